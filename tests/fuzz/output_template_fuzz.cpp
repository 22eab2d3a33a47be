// Fuzz target for the now-playing file's template and bytes, as a play runs them.
// Input: one byte that chooses the output buffer's size, then the template (at most
// the settings file's 259 characters), a zero byte, and the text every placeholder
// ({date} and {time} included) stands for.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t FormatLimit = 259;
constexpr size_t TextLimit = 131;  // a cleaned text at its longest, "..." included
constexpr size_t LargestOutput = 4096;

void Require(bool condition) {
  if (!condition) abort();
}

// What the expansion must give when nothing is cut: counted without building it.
size_t ExpectedLength(const char* format, size_t textLength) {
  size_t length = 0;
  for (const char* at = format; *at != '\0';) {
    if (strncmp(at, "{title}", 7) == 0 || strncmp(at, "{album}", 7) == 0) {
      length += textLength;
      at += 7;
    } else if (strncmp(at, "{date}", 6) == 0 || strncmp(at, "{time}", 6) == 0) {
      length += textLength;
      at += 6;
    } else if (strncmp(at, "{artist}", 8) == 0) {
      length += textLength;
      at += 8;
    } else if (at[0] == '\\' && (at[1] == 'n' || at[1] == '\\')) {
      length += 1;
      at += 2;
    } else {
      length += 1;
      at += 1;
    }
  }
  return length;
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
  const size_t outputSize = data[0] == 255 ? LargestOutput : data[0];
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

  // Exactly the buffer's size, so that a write past it is caught.
  char* output = static_cast<char*>(malloc(outputSize == 0 ? 1 : outputSize));
  const OutputTemplateTexts texts = {text, text, text, text, text};
  size_t length = ExpandOutputTemplate(format, texts, output, outputSize, Windows1252CharacterLength);
  if (outputSize == 0) {
    Require(length == 0);
  } else {
    Require(length < outputSize && output[length] == '\0' && strlen(output) == length);
    size_t expected = ExpectedLength(format, strlen(text));
    Require(expected < outputSize ? length == expected : length == outputSize - 1);

    char* bytes = static_cast<char*>(malloc(LargestOutput));
    size_t byteCount = TextToFileBytes(output, bytes, LargestOutput, Windows1252CharacterLength);
    size_t lineFeeds = 0;
    for (size_t i = 0; i < length; ++i) lineFeeds += output[i] == '\n';
    Require(byteCount <= LargestOutput);
    if (length + lineFeeds <= LargestOutput) Require(byteCount == length + lineFeeds);
    for (size_t i = 0; i < byteCount; ++i) {
      if (bytes[i] == '\n') Require(i > 0 && bytes[i - 1] == '\r');
    }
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
