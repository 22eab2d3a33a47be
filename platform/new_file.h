// A file written anew beside the one it is to replace, <path>.pemblark-new, and then
// moved into its place: a write that fails part way leaves the old file whole.
#pragma once

#include <stddef.h>

constexpr char NewFileSuffix[] = ".pemblark-new";

// <path>.pemblark-new into `newPath`; false when it does not fit.
bool BuildNewFilePath(const char* path, char* newPath, size_t size);
// The new file takes the place of `path`; false, with the new file deleted, when it
// cannot (a reader holds the old file without sharing its deletion).
bool PutNewFileInPlace(const char* newPath, const char* path);
// Deletes a new file that will not be used, a read-only copy too.
void DeleteNewFile(const char* newPath);

// A file the user named in a Unicode dialog, any character in its path: `bytes` are
// written whole to <path>.pemblark-new, which then takes the place of `path`. False,
// with nothing left beside `path` and an old file whole, when any part fails.
bool WriteFileAnew(const wchar_t* path, const char* bytes, size_t length);
