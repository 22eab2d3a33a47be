#include "settings/settings_model.h"

#include <ctype.h>

PluginSettings Settings;

namespace {

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

OutputEncoding ParseOutputEncoding(const char* value) {
  if (EqualsIgnoringAsciiCase(value, "UTF-8")) return OutputEncoding::Utf8;
  if (EqualsIgnoringAsciiCase(value, "UTF-8-BOM")) return OutputEncoding::Utf8WithBom;
  return OutputEncoding::Ansi;
}
