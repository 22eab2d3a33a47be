// An output's file whose text changed within the whole second its modification time
// already showed. A reader that goes by that second (a broadcaster's text source reads
// a file again only when the second of its time changes, and looks once a second)
// would never read the new text: such a file gets its time set again once the second
// is over, by a timer of the thread that wrote it.
#pragma once

// A file's time of last write (in the system's 100 ns units) and size, as the system
// reports them; `exists` false when it could not say.
struct OutputFileStamp {
  bool exists;
  unsigned long long lastWrite;
  unsigned long long size;
};

OutputFileStamp ReadOutputFileStamp(const char* path);

// After a write that changed the file at `path`, which before it had the stamp
// `before`: when the file's new time is in the same whole second as its time before,
// it is set again to the time of day once that second is over (within 1.5 seconds of
// the write), unless by then the file is gone or was written again. No heap, no thread.
void NoteOutputFileWritten(const char* path, const OutputFileStamp& before);

// Forgets the files waiting for their time and stops the timer, so that nothing calls
// into the module once it is unloaded.
void DropOutputFileTimeResets();
