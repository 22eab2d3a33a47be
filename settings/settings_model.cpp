/*
 * Interprets and checks setting values from their text alone, keeping no state between calls.
 */
#include "settings/settings_model.h"

#include <ctype.h>

#include "platform/ansi_code_page.h"

namespace {

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    // tolower is undefined for negative values other than EOF, hence the casts.
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
  }
  // Equal only if both ended together: "UTF-8" against "UTF-8-BOM" stops with '\0' facing '-'.
  return *a == *b;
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
    const size_t length = Utf8CharacterLength(reinterpret_cast<const char*>(at));
    // ASCII was passed above, so length 1 here marks a byte that starts no valid character.
    if (length == 1) return false;
    beyondAscii = true;
    at += length;
  }
  return beyondAscii;
}

bool IsDiscordApplicationId(const char* id) {
  int32_t digits = 0;
  for (; id[digits] != '\0'; ++digits) {
    // With 20 digits counted, a 21st character fails here, whatever it is.
    if (id[digits] < '0' || id[digits] > '9' || digits == LongestDiscordApplicationId) return false;
  }
  return digits >= ShortestDiscordApplicationId;
}
