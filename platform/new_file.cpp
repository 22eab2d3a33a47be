/*
 * Replaces a file by writing a sibling file and moving it over the old one, so the old content
 * stands until the new is complete. The char functions are steps for a caller that does its own
 * writing: build the path, write, then put in place or delete. WriteFileAnew runs the whole
 * sequence for a wide path, in one static path buffer, so its calls must not overlap.
 */
#include "platform/new_file.h"

#include <windows.h>
#include <string.h>
#include <wchar.h>

namespace {

constexpr wchar_t WideNewFileSuffix[] = L".pemblark-new";
static_assert(sizeof WideNewFileSuffix / sizeof(wchar_t) == sizeof NewFileSuffix, "one suffix");

// A save-file dialog gives at most this many characters, the terminator included.
constexpr size_t WidePathLimit = MAX_PATH;
wchar_t WideNewPath[WidePathLimit + sizeof NewFileSuffix];

void DeleteWideNewFile(const wchar_t* newPath) {
  // DeleteFileW refuses a read-only file, so that attribute goes first.
  SetFileAttributesW(newPath, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(newPath);
}

bool WriteAndClose(HANDLE file, const char* bytes, size_t length) {
  DWORD written = 0;
  const bool whole = length <= MAXDWORD && WriteFile(file, bytes, static_cast<DWORD>(length), &written, nullptr) &&
                     written == length;
  // CloseHandle stands first so that the handle is closed after a failed write too.
  return CloseHandle(file) && whole;
}

}  // namespace

bool BuildNewFilePath(const char* path, char* newPath, size_t size) {
  const size_t pathLength = strlen(path);
  // The suffix's size includes its terminator: a path of 10 characters needs 10 + 14 = 24 bytes.
  if (pathLength + sizeof NewFileSuffix > size) return false;
  memcpy(newPath, path, pathLength);
  memcpy(newPath + pathLength, NewFileSuffix, sizeof NewFileSuffix);
  return true;
}

bool PutNewFileInPlace(const char* newPath, const char* path) {
  if (MoveFileExA(newPath, path, MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteNewFile(newPath);
  return false;
}

void DeleteNewFile(const char* newPath) {
  SetFileAttributesA(newPath, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(newPath);
}

bool WriteFileAnew(const wchar_t* path, const char* bytes, size_t length) {
  const size_t pathLength = wcslen(path);
  if (pathLength >= WidePathLimit) return false;
  wmemcpy(WideNewPath, path, pathLength);
  wmemcpy(WideNewPath + pathLength, WideNewFileSuffix, sizeof NewFileSuffix);
  HANDLE file = CreateFileW(WideNewPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (WriteAndClose(file, bytes, length) && MoveFileExW(WideNewPath, path, MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteWideNewFile(WideNewPath);
  return false;
}
