#include "presence/discord_lines.h"

#include <stdint.h>
#include <string.h>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"

namespace {

constexpr char ZeroWidthSpace[] = "\xE2\x80\x8B";
constexpr size_t ZeroWidthSpaceLength = sizeof ZeroWidthSpace - 1;
constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";
constexpr size_t ReplacementCharacterLength = sizeof ReplacementCharacter - 1;
// Discord refuses a line shorter than this many characters.
constexpr size_t ShortestLineCharacters = 2;
constexpr uint32_t FirstAstralPoint = 0x10000;
constexpr uint32_t Space = 0x20;
// The longest character of any code page in UTF-8.
constexpr size_t LongestUtf8Character = 4;
// The most bytes one UTF-16 unit of a line takes in UTF-8: a character of the Basic
// Multilingual Plane takes three for its one unit, one beyond it four for two.
constexpr size_t LongestUtf8PerUnit = 3;
static_assert(LongestUtf8PerUnit * DiscordLineCharacterLimit + ZeroWidthSpaceLength < DiscordLineSize,
              "a line at the limit, padded or not, fits with its terminator");

// The filled template is taken from its first OutputFileLimit bytes, as the file is.
struct LineScratch {
  char utf8Title[Utf8TrackTextSize];
  char utf8Artist[Utf8TrackTextSize];
  char utf8Album[Utf8TrackTextSize];
  char filledAnsi[OutputFileLimit + 1];
  char filled[Utf8BytesPerAnsiByte * OutputFileLimit + 1];
};

// Each build starts from nothing; the buffers only keep the builds off the stack.
LineScratch Scratch;

// The ANSI bytes in UTF-8, terminated, cut between two characters to fit `size`. Should
// they not convert whole, each character is converted alone, and a byte that begins no
// character of the code page becomes U+FFFD; the bytes after it are read again as the
// start of the next character.
size_t ToUtf8Replacing(const char* ansi, size_t length, char* utf8, size_t size, const AnsiCodePageOps& codePage) {
  size_t written = 0;
  if (codePage.toUtf8(ansi, length, utf8, size - 1, &written)) {
    utf8[written] = '\0';
    return written;
  }
  written = 0;
  size_t at = 0;
  while (at < length) {
    size_t characterLength = codePage.characterLength(ansi + at);
    if (characterLength > length - at) characterLength = length - at;
    char character[LongestUtf8Character];
    size_t converted = 0;
    const char* piece = character;
    if (!codePage.toUtf8(ansi + at, characterLength, character, sizeof character, &converted)) {
      piece = ReplacementCharacter;
      converted = ReplacementCharacterLength;
      characterLength = 1;
    }
    if (converted > size - 1 - written) break;
    memcpy(utf8 + written, piece, converted);
    written += converted;
    at += characterLength;
  }
  utf8[written] = '\0';
  return written;
}

// The template filled in UTF-8, in Scratch.filled; its length. A template typed in
// UTF-8 is filled with the texts in UTF-8, any other in the code page and then
// converted, as an output's file is.
size_t FillTemplate(const char* format, const DiscordLineTexts& texts, const AnsiCodePageOps& codePage) {
  if (IsUtf8SettingText(format)) {
    ToUtf8Replacing(texts.title, strlen(texts.title), Scratch.utf8Title, sizeof Scratch.utf8Title, codePage);
    ToUtf8Replacing(texts.artist, strlen(texts.artist), Scratch.utf8Artist, sizeof Scratch.utf8Artist, codePage);
    ToUtf8Replacing(texts.album, strlen(texts.album), Scratch.utf8Album, sizeof Scratch.utf8Album, codePage);
    const OutputTemplateTexts utf8 = {Scratch.utf8Title, Scratch.utf8Artist, Scratch.utf8Album, "", ""};
    return ExpandOutputTemplate(format, utf8, Scratch.filled, OutputFileLimit + 1, Utf8CharacterLength);
  }
  const OutputTemplateTexts ansi = {texts.title, texts.artist, texts.album, "", ""};
  const size_t length =
      ExpandOutputTemplate(format, ansi, Scratch.filledAnsi, sizeof Scratch.filledAnsi, codePage.characterLength);
  return ToUtf8Replacing(Scratch.filledAnsi, length, Scratch.filled, sizeof Scratch.filled, codePage);
}

// One character of the filled text, as it goes into the line.
struct LineCharacter {
  uint32_t point;
  const char* bytes;
  size_t length;  // in the filled text
  size_t shownLength;  // in the line
};

bool IsControl(uint32_t point) { return point < Space || (point >= 0x7F && point <= 0x9F); }

// What a JavaScript trim takes away (controls have become spaces already).
bool IsTrimmedSpace(uint32_t point) {
  switch (point) {
    case 0x0020: case 0x00A0: case 0x1680: case 0x180E: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return point >= 0x2000 && point <= 0x200A;
  }
}

uint32_t CodePointOf(const unsigned char* at, size_t length) {
  switch (length) {
    case 2:
      return (at[0] & 0x1Fu) << 6 | (at[1] & 0x3Fu);
    case 3:
      return (at[0] & 0x0Fu) << 12 | (at[1] & 0x3Fu) << 6 | (at[2] & 0x3Fu);
    case 4:
      return (at[0] & 0x07u) << 18 | (at[1] & 0x3Fu) << 12 | (at[2] & 0x3Fu) << 6 | (at[3] & 0x3Fu);
    default:
      return at[0];
  }
}

// The character at `at` (zero-terminated): a control as a space, a byte that begins
// no UTF-8 character as U+FFFD.
LineCharacter ReadCharacter(const char* at) {
  const size_t length = Utf8CharacterLength(at);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(at);
  if (length == 1 && bytes[0] >= 0x80) {
    return {0xFFFD, ReplacementCharacter, 1, ReplacementCharacterLength};
  }
  const uint32_t point = CodePointOf(bytes, length);
  if (IsControl(point)) return {Space, " ", length, 1};
  return {point, at, length, length};
}

size_t Utf16UnitsOf(uint32_t point) { return point >= FirstAstralPoint ? 2 : 1; }

// The filled text as Discord takes a line (see the header), into `line`.
void FitLine(const char* filled, size_t length, char (&line)[DiscordLineSize]) {
  const char* const end = filled + length;
  const char* at = filled;
  while (at < end) {
    const LineCharacter character = ReadCharacter(at);
    if (!IsTrimmedSpace(character.point)) break;
    at += character.length;
  }
  size_t used = 0;
  size_t units = 0;
  size_t characters = 0;
  size_t keptLength = 0;  // up to the last character that is no space
  size_t keptCharacters = 0;
  // Room is kept for the padding and the terminator.
  const size_t room = sizeof line - ZeroWidthSpaceLength - 1;
  while (at < end) {
    const LineCharacter character = ReadCharacter(at);
    units += Utf16UnitsOf(character.point);
    if (units > DiscordLineCharacterLimit || character.shownLength > room - used) break;
    memcpy(line + used, character.bytes, character.shownLength);
    used += character.shownLength;
    ++characters;
    if (!IsTrimmedSpace(character.point)) {
      keptLength = used;
      keptCharacters = characters;
    }
    at += character.length;
  }
  used = keptLength;
  if (keptCharacters > 0 && keptCharacters < ShortestLineCharacters) {
    memcpy(line + used, ZeroWidthSpace, ZeroWidthSpaceLength);
    used += ZeroWidthSpaceLength;
  }
  line[used] = '\0';
}

void BuildLine(const char* format, const DiscordLineTexts& texts, const AnsiCodePageOps& codePage,
               char (&line)[DiscordLineSize]) {
  const size_t length = FillTemplate(format, texts, codePage);
  FitLine(Scratch.filled, length, line);
}

}  // namespace

void BuildDiscordLines(const DiscordSettings& settings, const DiscordLineTexts& texts,
                       const AnsiCodePageOps& codePage, DiscordLines& lines) {
  BuildLine(settings.Details, texts, codePage, lines.details);
  BuildLine(settings.State, texts, codePage, lines.state);
}
