#include "nowplaying/output_template.h"

#include <string.h>

namespace {

struct Placeholder {
  const char* name;
  size_t length;
};

constexpr Placeholder Title = {"{title}", 7};
constexpr Placeholder Artist = {"{artist}", 8};
constexpr Placeholder Album = {"{album}", 7};

bool StartsWith(const char* text, const Placeholder& placeholder) {
  return strncmp(text, placeholder.name, placeholder.length) == 0;
}

// The text built so far; appends stop at the buffer's end, terminator kept in place.
struct BoundedText {
  char* buffer;
  size_t size;
  size_t used;
};

void Append(BoundedText& output, const char* text, size_t length) {
  size_t room = output.size - 1 - output.used;
  if (length > room) length = room;
  memcpy(output.buffer + output.used, text, length);
  output.used += length;
  output.buffer[output.used] = '\0';
}

void Append(BoundedText& output, const char* text) { Append(output, text, strlen(text)); }

}  // namespace

size_t ExpandOutputTemplate(const char* format, const char* title, const char* artist, const char* album,
                            char* destination, size_t size) {
  if (size == 0) return 0;
  BoundedText output = {destination, size, 0};
  destination[0] = '\0';
  const char* at = format;
  while (*at != '\0') {
    if (StartsWith(at, Title)) {
      Append(output, title);
      at += Title.length;
    } else if (StartsWith(at, Artist)) {
      Append(output, artist);
      at += Artist.length;
    } else if (StartsWith(at, Album)) {
      Append(output, album);
      at += Album.length;
    } else if (at[0] == '\\' && at[1] == 'n') {
      Append(output, "\n", 1);
      at += 2;
    } else if (at[0] == '\\' && at[1] == '\\') {
      Append(output, "\\", 1);
      at += 2;
    } else {
      Append(output, at, 1);
      at += 1;
    }
  }
  return output.used;
}
