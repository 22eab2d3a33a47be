/*
 * Expands a line template in one pass from left to right, and writes dates and times at a fixed
 * length. At each character the expander looks for a placeholder, then for an escape, and
 * otherwise copies the character. Its output goes through one bounded buffer, so the cutting rule
 * stands in one place. Texts put in are not scanned again: a title holding {artist} keeps it as
 * written.
 */
#include "nowplaying/output_template.h"

#include <string.h>

namespace {

struct Placeholder {
  const char* name;
  size_t length;
};

// Each length is its name's without the terminator. StartsWith compares that many bytes and the
// expander skips as many, so the two must agree.
constexpr Placeholder Title = {"{title}", 7};
constexpr Placeholder Artist = {"{artist}", 8};
constexpr Placeholder Album = {"{album}", 7};
constexpr Placeholder Date = {"{date}", 6};
constexpr Placeholder Time = {"{time}", 6};

bool StartsWith(const char* text, const Placeholder& placeholder) {
  return strncmp(text, placeholder.name, placeholder.length) == 0;
}

// The text built so far; appends stop at the buffer's end, terminator kept in place.
// Once a text was cut, nothing more is added: a shorter piece after it would fit, and
// leave a gap.
struct BoundedText {
  char* buffer;
  size_t size;
  size_t used;
  bool full;
  CharacterLengthFn characterLength;
};

void Append(BoundedText& output, const char* text, size_t length) {
  if (output.full) return;
  // One byte stays reserved for the terminator: with a size of 8 and 5 used, 2 are left.
  const size_t room = output.size - 1 - output.used;
  if (length > room) {
    length = WholeCharactersLength(text, length, room, output.characterLength);
    output.full = true;
  }
  memcpy(output.buffer + output.used, text, length);
  output.used += length;
  output.buffer[output.used] = '\0';
}

void Append(BoundedText& output, const char* text) { Append(output, text, strlen(text)); }

int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// `digits` decimal digits of `value` (already within range), most significant first.
char* PutDigits(char* at, int value, int digits) {
  // Filled from the last digit back, so 7 in two digits comes out as "07".
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + digits;
}

}  // namespace

size_t ExpandOutputTemplate(const char* format, const OutputTemplateTexts& texts, char* destination, size_t size,
                            CharacterLengthFn characterLength) {
  // Without this, `size - 1` in Append would wrap around and the terminator would have no place.
  if (size == 0) return 0;
  BoundedText output = {destination, size, 0, false, characterLength};
  destination[0] = '\0';
  const char* at = format;
  while (*at != '\0') {
    if (StartsWith(at, Title)) {
      Append(output, texts.title);
      at += Title.length;
    } else if (StartsWith(at, Artist)) {
      Append(output, texts.artist);
      at += Artist.length;
    } else if (StartsWith(at, Album)) {
      Append(output, texts.album);
      at += Album.length;
    } else if (StartsWith(at, Date)) {
      Append(output, texts.date);
      at += Date.length;
    } else if (StartsWith(at, Time)) {
      Append(output, texts.time);
      at += Time.length;
    } else if (at[0] == '\\' && at[1] == 'n') {
      Append(output, "\n", 1);
      at += 2;
    } else if (at[0] == '\\' && at[1] == '\\') {
      Append(output, "\\", 1);
      at += 2;
    } else {
      // Stepping by whole characters keeps `at` off a character's second byte, where a "\" would
      // pass for an escape.
      const size_t length = characterLength(at);
      Append(output, at, length);
      at += length;
    }
  }
  return output.used;
}

// Clamping holds each field to its digits, so 4 + 1 + 2 + 1 + 2 and the terminator fill the 11
// bytes; year 12345 becomes 9999.
void FormatTemplateDate(int year, int month, int day, char (&destination)[TemplateDateSize]) {
  char* at = PutDigits(destination, Clamp(year, 0, 9999), 4);
  *at++ = '-';
  at = PutDigits(at, Clamp(month, 1, 12), 2);
  *at++ = '-';
  at = PutDigits(at, Clamp(day, 1, 31), 2);
  *at = '\0';
}

void FormatTemplateTime(int hour, int minute, int second, char (&destination)[TemplateTimeSize]) {
  char* at = PutDigits(destination, Clamp(hour, 0, 23), 2);
  *at++ = ':';
  at = PutDigits(at, Clamp(minute, 0, 59), 2);
  *at++ = ':';
  at = PutDigits(at, Clamp(second, 0, 59), 2);
  *at = '\0';
}
