// Fuzz target for the three text passes together, as a play runs them. Input: one
// byte that chooses the cut, then the text (at most a player's 255 characters).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "nowplaying/track_text.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t FieldSize = 256;

void Require(bool condition) {
  if (!condition) abort();
}

int LimitFrom(uint8_t selector) {
  if (selector >= 250) return 256 + (selector - 250) * 200;  // beyond the buffer
  return static_cast<int>(selector) - 8;                     // negative, zero, and the usual cuts
}

bool IsKept(char c) {
  return c == ' ' || c == '-' || c == '&' || IsWindows1252LetterOrDigit(static_cast<unsigned char>(c));
}

void CheckNormalised(const char* original, const char* normalised) {
  size_t length = strlen(normalised);
  Require(length <= strlen(original));
  if (length == 0) return;
  Require(normalised[0] != ' ' && normalised[length - 1] != ' ');
  // Without a double space left, a second pass has nothing more to do.
  if (strstr(normalised, "  ") == nullptr) {
    char again[FieldSize];
    memcpy(again, normalised, length + 1);
    Require(strcmp(NormaliseTrackText(again, Windows1252CodePage), normalised) == 0);
  }
}

void CheckFiltered(const char* source, const char* filtered, int limit) {
  int effectiveLimit = limit < 0 ? 0 : (limit > 252 ? 252 : limit);
  size_t length = strlen(filtered);
  Require(length <= static_cast<size_t>(effectiveLimit) + 3);
  bool cut = strlen(source) > static_cast<size_t>(effectiveLimit);
  size_t body = length;
  if (cut) {
    Require(length >= 3 && memcmp(filtered + length - 3, "...", 3) == 0);
    body -= 3;
  }
  for (size_t i = 0; i < body; ++i) Require(IsKept(filtered[i]));

  char again[FilteredTextSize];
  memcpy(again, filtered, length + 1);
  Require(strcmp(CapitaliseWords(again), filtered) == 0);
  if (!cut) {
    FilterAndCut(filtered, again, limit, Windows1252CodePage);
    Require(strcmp(again, filtered) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int limit = LimitFrom(data[0]);
  char field[FieldSize] = {};
  size_t textLength = size - 1 < FieldSize - 1 ? size - 1 : FieldSize - 1;
  memcpy(field, data + 1, textLength);

  char original[FieldSize];
  memcpy(original, field, FieldSize);
  NormaliseTrackText(field, Windows1252CodePage);
  CheckNormalised(original, field);

  char filtered[FilteredTextSize];
  FilterAndCut(field, filtered, limit, Windows1252CodePage);
  CheckFiltered(field, filtered, limit);
  return 0;
}
