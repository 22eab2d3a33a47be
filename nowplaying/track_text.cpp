#include "nowplaying/track_text.h"

#include <string.h>

namespace {

constexpr char Space = ' ';
constexpr char CutMark[] = "...";
constexpr int CutMarkLength = sizeof CutMark - 1;
// The longest cut that still leaves room for the mark and the terminator.
constexpr int LongestCut = FilteredTextSize - CutMarkLength - 1;

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsKept(char c, LetterOrDigitTest isLetterOrDigit) {
  return c == Space || c == '-' || c == '&' || isLetterOrDigit(static_cast<unsigned char>(c));
}

}  // namespace

char* NormaliseTrackText(char* text) {
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == Space) text[--length] = '\0';

  size_t leading = 0;
  while (text[leading] == Space) ++leading;
  memmove(text, text + leading, length - leading + 1);
  if (text[0] == '\0') return text;

  // One pass, reading ahead of writing: of two spaces in a row the first is dropped,
  // once per position, so a run of n spaces keeps ceil(n/2) of them.
  text[0] = ToUpperAscii(text[0]);
  size_t written = 1;
  for (size_t read = 1; text[read] != '\0'; ++read) {
    if (text[read] == Space && text[read + 1] == Space) ++read;
    char c = text[read];
    text[written] = text[written - 1] == Space ? ToUpperAscii(c) : ToLowerAscii(c);
    ++written;
  }
  text[written] = '\0';
  return text;
}

void FilterAndCut(const char* source, char* destination, int limit, LetterOrDigitTest isLetterOrDigit) {
  if (limit < 0) limit = 0;
  if (limit > LongestCut) limit = LongestCut;

  char filtered[FilteredTextSize];
  int kept = 0;
  int scanned = 0;
  for (; source[scanned] != '\0' && scanned < limit; ++scanned) {
    if (IsKept(source[scanned], isLetterOrDigit)) filtered[kept++] = source[scanned];
  }
  // Only a source longer than the limit is marked: one of exactly `limit` is whole.
  if (scanned == limit && source[scanned] != '\0') {
    memcpy(filtered + kept, CutMark, CutMarkLength);
    kept += CutMarkLength;
  }
  filtered[kept] = '\0';
  CapitaliseWords(filtered);
  memcpy(destination, filtered, static_cast<size_t>(kept) + 1);
}

char* CapitaliseWords(char* text) {
  bool atWordStart = true;
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == Space) {
      atWordStart = true;
    } else {
      if (atWordStart) *c = ToUpperAscii(*c);
      atWordStart = false;
    }
  }
  return text;
}
