// Fuzz target for Discord's two lines, on code page 1252, on 932 and on 65001: from
// any template and texts, each line must be one Discord takes.
// Input: one byte whose value modulo 3 chooses the code page, then the Details
// template (at most the settings file's 259 bytes), a zero byte, the State template
// likewise, a zero byte, and the text that the title, the artist and the album each are.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "presence/discord_lines.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t TemplateLimit = 259;
constexpr size_t TextLimit = 255;  // the player's field
constexpr size_t ShortestLine = 2;
constexpr size_t LongestLine = 128;  // in UTF-16 units
constexpr uint32_t ZeroWidthSpace = 0x200B;
constexpr uint32_t FirstAstralPoint = 0x10000;

void Require(bool condition) {
  if (!condition) abort();
}

bool IsTrimmedByDiscord(uint32_t point) {
  return point <= 0x20 || (point >= 0x7F && point <= 0xA0) || point == 0x1680 || point == 0x180E ||
         (point >= 0x2000 && point <= 0x200A) || point == 0x2028 || point == 0x2029 || point == 0x202F ||
         point == 0x205F || point == 0x3000 || point == 0xFEFF;
}

// The next piece of the input, up to a zero byte or `limit` bytes, zero-terminated in
// `piece`; the input moves past it and its zero byte.
void TakePiece(const uint8_t*& data, size_t& size, char* piece, size_t limit) {
  const size_t length = strnlen(reinterpret_cast<const char*>(data), size < limit ? size : limit);
  memcpy(piece, data, length);
  piece[length] = '\0';
  const size_t taken = length < size ? length + 1 : length;
  data += taken;
  size -= taken;
}

// A line Discord takes: well-formed UTF-8 within its buffer; empty, or of at least two
// characters and at most 128 UTF-16 units (one more for a line of one character and
// its padding), with nothing Discord trims or cannot show at its ends, no control
// character within.
void RequireTakenByDiscord(const char (&line)[DiscordLineSize]) {
  const size_t length = strnlen(line, sizeof line);
  Require(length < sizeof line);
  if (length == 0) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line);
  size_t characters = 0;
  size_t units = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t beforeLast = 0;
  for (size_t at = 0; at < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    Require(DecodeUtf8(bytes + at, length - at, &point, &sequence));
    Require(point >= 0x20 && (point < 0x7F || point > 0x9F));
    if (characters == 0) first = point;
    beforeLast = last;
    last = point;
    ++characters;
    units += point >= FirstAstralPoint ? 2 : 1;
    at += sequence;
  }
  Require(characters >= ShortestLine);
  Require(!IsTrimmedByDiscord(first));
  if (characters == ShortestLine && last == ZeroWidthSpace) {
    Require(!IsTrimmedByDiscord(beforeLast));
    Require(units <= LongestLine + 1);
    return;
  }
  Require(!IsTrimmedByDiscord(last));
  Require(units <= LongestLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const AnsiCodePageOps* const codePages[] = {&Windows1252CodePage, &CodePage932, &CodePage65001};
  const AnsiCodePageOps& codePage = *codePages[data[0] % 3];
  ++data;
  --size;
  DiscordSettings settings = {};
  static_assert(sizeof settings.Details > TemplateLimit && sizeof settings.State > TemplateLimit, "templates fit");
  TakePiece(data, size, settings.Details, TemplateLimit);
  TakePiece(data, size, settings.State, TemplateLimit);
  char text[TextLimit + 1];
  TakePiece(data, size, text, TextLimit);

  DiscordLines lines;
  memset(&lines, '#', sizeof lines);
  BuildDiscordLines(settings, {text, text, text}, codePage, lines);
  RequireTakenByDiscord(lines.details);
  RequireTakenByDiscord(lines.state);
  return 0;
}
