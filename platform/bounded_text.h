// Copies of zero-terminated texts into fixed buffers, always bounded and terminated.
#pragma once

#include <stddef.h>
#include <string.h>

// Copies as much of `source` as fits in `size` bytes, terminator included.
inline void CopyTextBounded(char* destination, size_t size, const char* source) {
  if (size == 0) return;
  size_t length = strnlen(source, size - 1);
  memcpy(destination, source, length);
  destination[length] = '\0';
}
