// An output's file whose text changed within the whole second its modification time
// already showed. A reader that goes by that second (a broadcaster's text source reads
// a file again only when the second of its time changes, and looks once a second)
// would never read the new text: such a file gets its time set again once the second
// is over, by a timer of the thread that wrote it.
//
// The files waiting for that are an `OutputFileTimes` record its owner keeps (the
// now-playing outputs, which write the files) and hands to these procedures; its
// fields are output_file_time.cpp's alone to read and change.
#pragma once

#include <stdint.h>

#include "settings/settings_model.h"

// A file's time of last write (in the system's 100 ns units) and size, as the system
// reports them; `exists` false when it could not say.
struct OutputFileStamp {
  bool exists;
  unsigned long long lastWrite;
  unsigned long long size;
};

struct OutputFileWaiting {
  char path[OutputPathSize];
  OutputFileStamp written;     // as the write left it: another stamp means another write since
  unsigned long long notedAt;  // this computer's clock at the write
};

// The files written twice within one second of their time, until it is over: each
// output writes one file, so one place per output; a file finding none (outputs moved
// to other files within that second) keeps its time.
struct OutputFileTimes {
  OutputFileWaiting files[OutputCount] = {};
  int count = 0;
  // Thread timer with a system-chosen identifier, like the attach timer: set on no
  // window of the player's, it can neither replace nor kill one of its timers. It
  // runs only while a file waits.
  uintptr_t timer = 0;
};

OutputFileStamp ReadOutputFileStamp(const char* path);

// After a write that changed the file at `path`, which before it had the stamp
// `before`: when the file's new time is in the same whole second as its time before,
// it is set again to the time of day once that second is over (within 1.5 seconds of
// the write), unless by then the file is gone or was written again. No heap, no thread.
void NoteOutputFileWritten(OutputFileTimes& times, const char* path, const OutputFileStamp& before);

// Forgets the files waiting for their time and stops the timer, so that nothing calls
// into the module once it is unloaded.
void DropOutputFileTimeResets(OutputFileTimes& times);
