// Appending bytes to a fixed buffer: what the overlay's builders write their
// responses, JSON and page with, and the presence the JSON it sends to Discord. A
// write that would pass the end is cut there and marks the writer, so a bound that was
// set too small shows in the tests instead of running over memory.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct ByteWriter {
  char* start;
  size_t size;
  size_t used;
  bool overflowed;
};

inline ByteWriter StartWriting(char* start, size_t size) { return {start, size, 0, false}; }

inline void PutBytes(ByteWriter& writer, const char* bytes, size_t length) {
  const size_t room = writer.size - writer.used;
  if (length > room) {
    length = room;
    writer.overflowed = true;
  }
  memcpy(writer.start + writer.used, bytes, length);
  writer.used += length;
}

inline void PutText(ByteWriter& writer, const char* text) { PutBytes(writer, text, strlen(text)); }

inline void PutByte(ByteWriter& writer, char byte) { PutBytes(writer, &byte, 1); }

// The value in decimal, at least `width` digits (leading zeros).
inline void PutDecimal(ByteWriter& writer, uint64_t value, int width = 1) {
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count < width && count < static_cast<int>(sizeof digits)) digits[count++] = '0';
  while (count > 0) PutByte(writer, digits[--count]);
}

// One byte of UTF-8 text inside a JSON string: a quote, a backslash and the controls
// below 0x20 escaped (the short forms where JSON has them), every other byte as it is.
inline void PutJsonEscapedByte(ByteWriter& writer, unsigned char c) {
  static const char hex[] = "0123456789ABCDEF";
  switch (c) {
    case '"': PutText(writer, "\\\""); break;
    case '\\': PutText(writer, "\\\\"); break;
    case '\b': PutText(writer, "\\b"); break;
    case '\f': PutText(writer, "\\f"); break;
    case '\n': PutText(writer, "\\n"); break;
    case '\r': PutText(writer, "\\r"); break;
    case '\t': PutText(writer, "\\t"); break;
    default:
      if (c < 0x20) {
        const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        PutBytes(writer, escaped, sizeof escaped);
      } else {
        PutByte(writer, static_cast<char>(c));
      }
  }
}

// Bytes built into a builder's buffer: valid until its next build.
struct OverlayBytes {
  const char* bytes;
  size_t length;
};
