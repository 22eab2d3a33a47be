// Fuzz target for the three text passes together, as a play runs them, on code page
// 1252 and on 932, where a character is one byte or two. Input: one byte whose top
// bit chooses 932 and whose other bits choose the cut, then the text (at most a
// player's 255 characters).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "nowplaying/track_text.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t FieldSize = 256;
constexpr uint8_t DoubleByteChoice = 0x80;
// The cuts past the dense run from -8: the file's, and about the buffer's own bound.
constexpr int WideLimits[] = {128, 129, 200, 251, 252, 253, 1000};
// The bits below the code page's choose the cut: the dense run, then the wide ones.
constexpr int DenseSelectors = DoubleByteChoice - static_cast<int>(sizeof WideLimits / sizeof WideLimits[0]);
constexpr char CutMark[] = "...";
constexpr size_t CutMarkLength = sizeof CutMark - 1;
// The buffer, less the mark and the terminator.
constexpr int LongestCut = FilteredTextSize - static_cast<int>(CutMarkLength) - 1;

void Require(bool condition) {
  if (!condition) abort();
}

int LimitFrom(uint8_t choice) {
  const int selector = choice & ~DoubleByteChoice;
  if (selector < DenseSelectors) return selector - 8;  // negative, zero, and the usual cuts
  return WideLimits[selector - DenseSelectors];
}

// The text as the code page splits it.
std::vector<std::string> Characters(const char* text, size_t length, const AnsiCodePageOps& codePage) {
  const std::string copy(text, length);  // terminated where the walk must stop
  std::vector<std::string> characters;
  for (size_t at = 0; at < length;) {
    const size_t size = codePage.characterLength(copy.c_str() + at);
    characters.push_back(copy.substr(at, size));
    at += size;
  }
  return characters;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The same character but for the case of an ASCII letter; a longer one byte for byte.
bool SameCharacter(const std::string& a, const std::string& b) {
  if (a.size() == 1 && b.size() == 1) return FoldAscii(a[0]) == FoldAscii(b[0]);
  return a == b;
}

bool SameCharacters(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameCharacter(a[i], b[i])) return false;
  }
  return true;
}

std::vector<std::string> WithoutSpaces(const std::vector<std::string>& characters) {
  std::vector<std::string> kept;
  for (const std::string& c : characters) {
    if (c != " ") kept.push_back(c);
  }
  return kept;
}

bool IsKept(const std::string& c, const AnsiCodePageOps& codePage) {
  return c == " " || c == "-" || c == "&" || codePage.isLetterOrDigit(c.data(), c.size());
}

// Only spaces go, and only ASCII letters change: every other character keeps its
// bytes and its place.
void CheckNormalised(const char* original, const char* normalised, const AnsiCodePageOps& codePage) {
  size_t length = strlen(normalised);
  Require(length <= strlen(original));
  Require(SameCharacters(WithoutSpaces(Characters(original, strlen(original), codePage)),
                         WithoutSpaces(Characters(normalised, length, codePage))));
  if (length == 0) return;
  Require(normalised[0] != ' ' && normalised[length - 1] != ' ');
  // Without a double space left, a second pass has nothing more to do.
  if (strstr(normalised, "  ") == nullptr) {
    char again[FieldSize];
    memcpy(again, normalised, length + 1);
    Require(strcmp(NormaliseTrackText(again, codePage), normalised) == 0);
  }
}

// The kept characters of those that lie whole within the limit, in their order, then
// the mark when the source is longer.
void CheckFiltered(const char* source, const char* filtered, int limit, const AnsiCodePageOps& codePage) {
  const size_t effectiveLimit = static_cast<size_t>(limit < 0 ? 0 : (limit > LongestCut ? LongestCut : limit));
  const size_t length = strlen(filtered);
  Require(length <= effectiveLimit + CutMarkLength);
  const bool cut = strlen(source) > effectiveLimit;
  size_t body = length;
  if (cut) {
    Require(length >= CutMarkLength && memcmp(filtered + length - CutMarkLength, CutMark, CutMarkLength) == 0);
    body -= CutMarkLength;
  }

  std::vector<std::string> expected;
  size_t end = 0;
  for (const std::string& c : Characters(source, strlen(source), codePage)) {
    end += c.size();
    if (end > effectiveLimit) break;
    if (IsKept(c, codePage)) expected.push_back(c);
  }
  // Walked by the code page's own boundaries, what was written reads as the same
  // characters: none split, none joined to the next, none ending within the mark.
  Require(SameCharacters(Characters(filtered, body, codePage), expected));
  size_t walked = 0;
  for (const std::string& c : Characters(filtered, length, codePage)) {
    if (walked == body) break;
    walked += c.size();
  }
  Require(walked == body);

  char again[FilteredTextSize];
  memcpy(again, filtered, length + 1);
  Require(strcmp(CapitaliseWords(again), filtered) == 0);
  if (!cut) {
    FilterAndCut(filtered, again, limit, codePage);
    Require(strcmp(again, filtered) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const AnsiCodePageOps& codePage = (data[0] & DoubleByteChoice) != 0 ? CodePage932 : Windows1252CodePage;
  int limit = LimitFrom(data[0]);
  char field[FieldSize] = {};
  size_t textLength = size - 1 < FieldSize - 1 ? size - 1 : FieldSize - 1;
  memcpy(field, data + 1, textLength);

  char original[FieldSize];
  memcpy(original, field, FieldSize);
  NormaliseTrackText(field, codePage);
  CheckNormalised(original, field, codePage);

  char filtered[FilteredTextSize];
  FilterAndCut(field, filtered, limit, codePage);
  CheckFiltered(field, filtered, limit, codePage);
  return 0;
}
