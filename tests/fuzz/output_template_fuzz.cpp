// Fuzz target for the now-playing file's template and bytes, as a play runs them, on
// code page 1252 and on 932, where a character is one byte or two.
// Input: one byte whose top bit chooses 932 and whose other bits the output buffer's
// size, then the template (at most the settings file's 259 characters), a zero byte,
// and the text every placeholder ({date} and {time} included) stands for.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <string>
#include <vector>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t FormatLimit = 259;
constexpr size_t TextLimit = 131;  // a cleaned text at its longest, "..." included
constexpr size_t LargestOutput = 4096;
constexpr uint8_t DoubleByteChoice = 0x80;
constexpr uint8_t LargestOutputChoice = 0x7F;

void Require(bool condition) {
  if (!condition) abort();
}

// The text as the code page splits it.
std::vector<std::string> Characters(const std::string& text, CharacterLengthFn characterLength) {
  std::vector<std::string> characters;
  for (size_t at = 0; at < text.size();) {
    const size_t size = characterLength(text.c_str() + at);
    characters.push_back(text.substr(at, size));
    at += size;
  }
  return characters;
}

std::string Joined(const std::vector<std::string>& characters) {
  std::string joined;
  for (const std::string& c : characters) joined += c;
  return joined;
}

// What the expansion must give when nothing is cut, as the characters it is made of:
// those of the template, each placeholder's text in its place and each escape's
// meaning. A placeholder or an escape begins only where a character of the template
// does; both are ASCII, one character a byte.
std::vector<std::string> ExpectedCharacters(const std::string& format, const std::string& text,
                                            CharacterLengthFn characterLength) {
  static const char* const placeholders[] = {"{title}", "{artist}", "{album}", "{date}", "{time}"};
  const std::vector<std::string> textCharacters = Characters(text, characterLength);
  const std::vector<std::string> formatCharacters = Characters(format, characterLength);
  std::vector<std::string> expected;
  for (size_t i = 0, at = 0; i < formatCharacters.size(); at += formatCharacters[i].size(), ++i) {
    const char* rest = format.c_str() + at;
    const char* const* name = placeholders;
    while (name != std::end(placeholders) && strncmp(rest, *name, strlen(*name)) != 0) ++name;
    if (name != std::end(placeholders)) {
      expected.insert(expected.end(), textCharacters.begin(), textCharacters.end());
      const size_t taken = strlen(*name) - 1;
      i += taken;
      at += taken;
    } else if (rest[0] == '\\' && (rest[1] == 'n' || rest[1] == '\\')) {
      expected.push_back(rest[1] == 'n' ? "\n" : "\\");
      ++i;
      ++at;
    } else {
      expected.push_back(formatCharacters[i]);
    }
  }
  return expected;
}

// A cleaned text never ends in a lead byte alone (the filter keeps none): one there
// would read as a character with whatever the template puts after it.
void DropLeadByteAtTheEnd(char* text) {
  const std::vector<std::string> characters = Characters(text, CodePage932.characterLength);
  if (!characters.empty() && characters.back().size() == 1 &&
      IsLeadByte(Japanese932, static_cast<unsigned char>(characters.back()[0]))) {
    text[strlen(text) - 1] = '\0';
  }
}

// A valid UTF-8 text made from any bytes, with sequences of every length: ASCII stays,
// 0x80-0xDF become two bytes, 0xE0-0xEF three, 0xF0-0xFF four. Returns the length.
size_t EncodeAsUtf8(const unsigned char* bytes, size_t count, unsigned char* utf8) {
  size_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    if (b < 0x80) {
      utf8[used++] = b;
    } else if (b < 0xE0) {
      uint32_t point = 0x80u + (b - 0x80u) * 7u;  // U+0080 to U+03A9
      utf8[used++] = static_cast<unsigned char>(0xC0 | (point >> 6));
      utf8[used++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    } else if (b < 0xF0) {
      uint32_t point = 0x20ACu + (b & 0x0Fu);  // the euro sign and its neighbours
      utf8[used++] = static_cast<unsigned char>(0xE0 | (point >> 12));
      utf8[used++] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
      utf8[used++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    } else {
      uint32_t point = 0x1F3B5u + (b & 0x0Fu);  // musical symbols beyond the basic plane
      utf8[used++] = static_cast<unsigned char>(0xF0 | (point >> 18));
      utf8[used++] = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
      utf8[used++] = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
      utf8[used++] = static_cast<unsigned char>(0x80 | (point & 0x3F));
    }
  }
  return used;
}

// The length of the sequence a lead byte starts; 0 for a continuation byte.
size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// A cut of valid UTF-8 is right when it is the longest start within the limit made of
// whole characters.
void RequireCutOnABoundary(const unsigned char* utf8, size_t length, size_t limit, size_t cut) {
  Require(cut <= length && cut <= limit);
  if (length <= limit) {
    Require(cut == length);
    return;
  }
  Require((utf8[cut] & 0xC0) != 0x80);
  size_t at = 0;
  while (at < cut) {
    size_t sequence = SequenceLength(utf8[at]);
    Require(sequence > 0);
    at += sequence;
  }
  Require(at == cut);
  Require(cut + SequenceLength(utf8[cut]) > limit);  // the next character would not fit
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool doubleByte = (data[0] & DoubleByteChoice) != 0;
  const CharacterLengthFn characterLength = doubleByte ? CodePage932.characterLength : Windows1252CharacterLength;
  const uint8_t sizeChoice = data[0] & ~DoubleByteChoice;
  const size_t outputSize = sizeChoice == LargestOutputChoice ? LargestOutput : sizeChoice;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  size_t restSize = size - 1;

  char format[FormatLimit + 1] = {};
  size_t formatLength = strnlen(rest, restSize < FormatLimit ? restSize : FormatLimit);
  memcpy(format, rest, formatLength);
  char text[TextLimit + 1] = {};
  if (formatLength < restSize) {
    const char* source = rest + formatLength + 1;
    size_t available = restSize - formatLength - 1;
    memcpy(text, source, strnlen(source, available < TextLimit ? available : TextLimit));
  }
  if (doubleByte) DropLeadByteAtTheEnd(text);

  // Exactly the buffer's size, so that a write past it is caught.
  char* output = static_cast<char*>(malloc(outputSize == 0 ? 1 : outputSize));
  const OutputTemplateTexts texts = {text, text, text, text, text};
  size_t length = ExpandOutputTemplate(format, texts, output, outputSize, characterLength);
  if (outputSize == 0) {
    Require(length == 0);
  } else {
    Require(length < outputSize && output[length] == '\0' && strlen(output) == length);
    // The expected characters up to the first that does not fit whole, and nothing
    // after it; read by the code page, the output is those same characters.
    std::vector<std::string> fitting;
    size_t fittingLength = 0;
    for (const std::string& c : ExpectedCharacters(format, text, characterLength)) {
      if (fittingLength + c.size() > outputSize - 1) break;
      fitting.push_back(c);
      fittingLength += c.size();
    }
    const std::string expanded(output, length);
    Require(expanded == Joined(fitting));
    Require(Characters(expanded, characterLength) == fitting);

    // The file's bytes: each line feed as CR LF, up to the first character (or pair)
    // that does not fit whole.
    std::string expectedBytes;
    for (const std::string& c : fitting) {
      const std::string piece = c == "\n" ? "\r\n" : c;
      if (expectedBytes.size() + piece.size() > LargestOutput) break;
      expectedBytes += piece;
    }
    char* bytes = static_cast<char*>(malloc(LargestOutput));
    const size_t byteCount = TextToFileBytes(output, bytes, LargestOutput, characterLength);
    Require(std::string(bytes, byteCount) == expectedBytes);
    free(bytes);

    unsigned char* utf8 = static_cast<unsigned char*>(malloc(4 * length + 1));
    size_t utf8Length = EncodeAsUtf8(reinterpret_cast<const unsigned char*>(output), length, utf8);
    size_t limit = utf8Length / 2 + data[0] % 4;
    RequireCutOnABoundary(utf8, utf8Length, limit,
                          Utf8CutLength(reinterpret_cast<const char*>(utf8), utf8Length, limit));
    free(utf8);
  }
  free(output);
  return 0;
}
