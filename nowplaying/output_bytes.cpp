#include "nowplaying/output_bytes.h"

namespace {

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t TextToFileBytes(const char* text, char* destination, size_t size) {
  size_t used = 0;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n') {
      if (size - used < 2) break;
      destination[used++] = '\r';
      destination[used++] = '\n';
    } else {
      if (used == size) break;
      destination[used++] = *at;
    }
  }
  return used;
}

size_t Utf8CutLength(const char* utf8, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t cut = limit;
  while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(utf8[cut]))) --cut;
  return cut;
}
