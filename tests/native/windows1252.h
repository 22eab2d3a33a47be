// Code page 1252 (a Western Windows), for the native tests, the fuzz targets and the
// bench: its letter-or-digit test, and its conversions to and from UTF-8 as a table
// of what the system gives. The five bytes the code page leaves unassigned (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) are no characters here, so that a conversion can fail.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/ansi_code_page.h"

inline bool IsWindows1252LetterOrDigit(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return c >= 0xC0 && c != 0xD7 && c != 0xF7;
  }
}

// The characters of 0x80 to 0x9F; 0 where the code page assigns none. The other bytes
// stand for the code points of the same number.
constexpr uint16_t Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// What the system writes for a character the code page lacks.
constexpr char Windows1252DefaultCharacter = '?';

inline bool Windows1252ToUtf8(const char* ansi, size_t length, char* destination, size_t size, size_t* written) {
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(ansi[i]);
    const uint32_t point = byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : byte;
    if (point == 0 && byte != 0) return false;
    const size_t needed = point < 0x80 ? 1 : (point < 0x800 ? 2 : 3);
    if (size - used < needed) return false;
    if (needed == 1) {
      destination[used++] = static_cast<char>(point);
    } else if (needed == 2) {
      destination[used++] = static_cast<char>(0xC0 | (point >> 6));
      destination[used++] = static_cast<char>(0x80 | (point & 0x3F));
    } else {
      destination[used++] = static_cast<char>(0xE0 | (point >> 12));
      destination[used++] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      destination[used++] = static_cast<char>(0x80 | (point & 0x3F));
    }
  }
  *written = used;
  return true;
}

// The code point of the well-formed UTF-8 sequence at `at` (`left` bytes remain), its
// length in `length`; false for anything ill-formed.
inline bool DecodeUtf8(const unsigned char* at, size_t left, uint32_t* point, size_t* length) {
  const unsigned char lead = at[0];
  uint32_t value = 0;
  uint32_t smallest = 0;
  if (lead < 0x80) {
    *point = lead;
    *length = 1;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    *length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    *length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    *length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else {
    return false;
  }
  if (*length > left) return false;
  for (size_t i = 1; i < *length; ++i) {
    if ((at[i] & 0xC0) != 0x80) return false;
    value = (value << 6) | (at[i] & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *point = value;
  return true;
}

inline bool Utf8ToWindows1252(const char* utf8, size_t length, char* destination, size_t size, size_t* written) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
  size_t used = 0;
  for (size_t i = 0; i < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    if (!DecodeUtf8(bytes + i, length - i, &point, &sequence)) return false;
    i += sequence;
    char byte = Windows1252DefaultCharacter;
    if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) {
      byte = static_cast<char>(point);
    } else {
      for (int high = 0; high < 32; ++high) {
        if (Windows1252High[high] != 0 && Windows1252High[high] == point) byte = static_cast<char>(0x80 + high);
      }
    }
    if (used == size) return false;
    destination[used++] = byte;
  }
  *written = used;
  return true;
}

// Every byte a character of its own.
inline size_t Windows1252CharacterLength(const char*) { return 1; }

inline bool IsWindows1252CharacterLetterOrDigit(const char* character, size_t length) {
  return length == 1 && IsWindows1252LetterOrDigit(static_cast<unsigned char>(character[0]));
}

constexpr AnsiCodePageOps Windows1252CodePage = {Windows1252CharacterLength, IsWindows1252CharacterLetterOrDigit,
                                                 Windows1252ToUtf8, Utf8ToWindows1252};
