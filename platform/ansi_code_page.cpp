#include "platform/ansi_code_page.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

size_t Utf8SequenceLength(const char* text, size_t left) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = at[0];
  size_t length = 0;
  // The second byte's range rules out overlong forms, surrogates and points past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || at[1] < low || at[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at[i])) return 0;
  }
  return length;
}

// A terminator is no continuation byte, so a sequence is never read past it.
size_t Utf8CharacterLength(const char* text) {
  const size_t length = Utf8SequenceLength(text, LongestUtf8Sequence);
  return length == 0 ? 1 : length;
}

size_t WholeCharactersLength(const char* text, size_t length, size_t limit, CharacterLengthFn characterLength) {
  if (limit > length) limit = length;
  size_t whole = 0;
  while (whole < limit) {
    const size_t next = characterLength(text + whole);
    if (next > limit - whole) break;
    whole += next;
  }
  return whole;
}
