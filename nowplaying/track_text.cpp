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

bool IsKept(const char* character, size_t length, const AnsiCodePageOps& codePage) {
  if (length == 1 && (character[0] == Space || character[0] == '-' || character[0] == '&')) return true;
  return codePage.isLetterOrDigit(character, length);
}

}  // namespace

// A space is always a character of its own, so the spaces are trimmed byte by byte.
char* NormaliseTrackText(char* text, const AnsiCodePageOps& codePage) {
  size_t length = strlen(text);
  while (length > 0 && text[length - 1] == Space) text[--length] = '\0';

  size_t leading = 0;
  while (text[leading] == Space) ++leading;
  memmove(text, text + leading, length - leading + 1);
  if (text[0] == '\0') return text;

  // One pass, reading ahead of writing: of two spaces in a row the first is dropped,
  // once per position, so a run of n spaces keeps ceil(n/2) of them. A character of
  // more than one byte is moved whole and keeps its bytes.
  size_t read = codePage.characterLength(text);
  if (read == 1) text[0] = ToUpperAscii(text[0]);
  size_t written = read;
  while (text[read] != '\0') {
    if (text[read] == Space && text[read + 1] == Space) ++read;
    const size_t characterLength = codePage.characterLength(text + read);
    if (characterLength == 1) {
      const char c = text[read];
      text[written] = text[written - 1] == Space ? ToUpperAscii(c) : ToLowerAscii(c);
    } else {
      memmove(text + written, text + read, characterLength);
    }
    written += characterLength;
    read += characterLength;
  }
  text[written] = '\0';
  return text;
}

void FilterAndCut(const char* source, char* destination, int limit, const AnsiCodePageOps& codePage) {
  if (limit < 0) limit = 0;
  if (limit > LongestCut) limit = LongestCut;

  char filtered[FilteredTextSize];
  size_t kept = 0;
  size_t scanned = 0;
  while (source[scanned] != '\0') {
    const size_t length = codePage.characterLength(source + scanned);
    // A character that would reach past the limit is left out whole.
    if (scanned + length > static_cast<size_t>(limit)) break;
    if (IsKept(source + scanned, length, codePage)) {
      memcpy(filtered + kept, source + scanned, length);
      kept += length;
    }
    scanned += length;
  }
  // Only a source longer than what was scanned is marked: one of exactly `limit` is whole.
  if (source[scanned] != '\0') {
    memcpy(filtered + kept, CutMark, CutMarkLength);
    kept += CutMarkLength;
  }
  filtered[kept] = '\0';
  CapitaliseWords(filtered);
  memcpy(destination, filtered, kept + 1);
}

// Byte by byte, yet whole characters: a space is always a character of its own, and
// the first byte of a character of more than one byte is never an ASCII letter, so
// only a word's first character changes, and only when it is a single byte.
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
