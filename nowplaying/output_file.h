// The writing of an output's bytes (built by output_bytes.h) to its file. A file
// written again within the second of its time gets its time set again once that
// second is over, through the `OutputFileTimes` record handed in (output_file_time.h);
// its bytes are as written.
#pragma once

#include <stddef.h>

#include "nowplaying/output_file_time.h"

// The longest a history grows: a line that would take it past this starts a new file,
// after the old one is renamed to <path>.old.
constexpr unsigned long HistoryFileLimit = 1048576;

// Replaces the file at `path` with the bytes; no bytes empty it. A file that cannot be
// opened is left alone. The bytes are written to <path>.pemblark-new, which then
// replaces the file, so a failed write leaves the old bytes; where the file cannot be
// replaced (a reader holds it open without sharing deletion) it is written in place.
void ReplaceOutputFileBytes(OutputFileTimes& times, const char* path, const char* bytes, size_t length);

// Adds the bytes and CR LF at the end of the file at `path`, creating it, with the
// UTF-8 byte-order mark first when asked for and the file is new or empty. Past
// HistoryFileLimit the file is renamed to <path>.old (replacing one there) and a new
// one begins with the line. A file that cannot be opened or renamed is left alone;
// a line that cannot be written whole leaves none of it.
void AppendOutputLine(OutputFileTimes& times, const char* path, const char* bytes, size_t length,
                      bool byteOrderMarkIfNew);
