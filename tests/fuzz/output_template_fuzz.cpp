// Fuzz target for the now-playing file's template and bytes, as a play runs them.
// Input: one byte that chooses the output buffer's size, then the template (at most
// the settings file's 259 characters), a zero byte, and the text every placeholder
// stands for.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"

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
  size_t length = ExpandOutputTemplate(format, text, text, text, output, outputSize);
  if (outputSize == 0) {
    Require(length == 0);
  } else {
    Require(length < outputSize && output[length] == '\0' && strlen(output) == length);
    size_t expected = ExpectedLength(format, strlen(text));
    Require(expected < outputSize ? length == expected : length == outputSize - 1);

    char* bytes = static_cast<char*>(malloc(LargestOutput));
    size_t byteCount = TextToFileBytes(output, bytes, LargestOutput);
    size_t lineFeeds = 0;
    for (size_t i = 0; i < length; ++i) lineFeeds += output[i] == '\n';
    Require(byteCount <= LargestOutput);
    if (length + lineFeeds <= LargestOutput) Require(byteCount == length + lineFeeds);
    for (size_t i = 0; i < byteCount; ++i) {
      if (bytes[i] == '\n') Require(i > 0 && bytes[i - 1] == '\r');
    }
    Require(Utf8CutLength(bytes, byteCount, byteCount / 2) <= byteCount / 2);
    free(bytes);
  }
  free(output);
  return 0;
}
