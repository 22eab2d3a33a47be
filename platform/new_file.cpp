#include "platform/new_file.h"

#include <windows.h>
#include <string.h>

bool BuildNewFilePath(const char* path, char* newPath, size_t size) {
  const size_t pathLength = strlen(path);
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
