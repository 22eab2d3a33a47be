#include "settings/settings_model.h"

#include <ctype.h>

namespace {

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

// The length of the well-formed UTF-8 sequence at `at`; 0 when it is not one.
int Utf8SequenceLength(const unsigned char* at) {
  const unsigned char lead = at[0];
  int length = 0;
  unsigned char low = 0x80;  // the second byte's range, which rules out overlong forms and surrogates
  unsigned char high = 0xBF;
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
  if (at[1] < low || at[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if ((at[i] & 0xC0) != 0x80) return 0;  // the terminator fails here too
  }
  return length;
}

}  // namespace

OutputEncoding ParseOutputEncoding(const char* value) {
  if (EqualsIgnoringAsciiCase(value, "UTF-8")) return OutputEncoding::Utf8;
  if (EqualsIgnoringAsciiCase(value, "UTF-8-BOM")) return OutputEncoding::Utf8WithBom;
  return OutputEncoding::Ansi;
}

bool IsUtf8SettingText(const char* value) {
  bool beyondAscii = false;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(value);
  while (*at != '\0') {
    if (*at < 0x80) {
      ++at;
      continue;
    }
    int length = Utf8SequenceLength(at);
    if (length == 0) return false;
    beyondAscii = true;
    at += length;
  }
  return beyondAscii;
}
