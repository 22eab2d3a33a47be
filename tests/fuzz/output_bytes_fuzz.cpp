// Fuzz target for the bytes of an output, built the way a play, a stop and the
// preview build them, with code page 1252 as the ANSI code page.
// Input: one byte of choices (the encoding, whether the output is a history), then the
// template, a zero byte, the stop text, a zero byte, and the text each of title,
// artist and album stands for. Carriage returns are taken out: no setting or cleaned
// text holds one.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "nowplaying/output_bytes.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t TextLimit = 255;

void Require(bool condition) {
  if (!condition) abort();
}

// Takes the next zero-terminated piece of the input, at most `limit` bytes, into `destination`.
size_t TakePiece(const char*& at, size_t& left, char* destination, size_t limit) {
  const size_t length = strnlen(at, left < limit ? left : limit);
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i) {
    if (at[i] != '\r') destination[kept++] = at[i];
  }
  destination[kept] = '\0';
  const size_t taken = length < left ? length + 1 : length;
  at += taken;
  left -= taken;
  return kept;
}

bool HasUnassignedByte(const char* text) {
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at != '\0'; ++at) {
    if (*at >= 0x80 && *at < 0xA0 && Windows1252High[*at - 0x80] == 0) return true;
  }
  return false;
}

bool IsWholeUtf8(const char* bytes, size_t length) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    if (!DecodeUtf8(at + i, length - i, &point, &sequence)) return false;
    i += sequence;
  }
  return true;
}

// Every line feed follows a CR, and the bytes never end on a CR whose LF was cut.
void RequireWholeLineEnds(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == '\n') Require(i > 0 && bytes[i - 1] == '\r');
    if (bytes[i] == '\r') Require(i + 1 < length && bytes[i + 1] == '\n');
  }
}

OutputBytesBuilder Builder;
OutputBytesBuilder OtherBuilder;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const OutputEncoding encodings[] = {OutputEncoding::Ansi, OutputEncoding::Utf8, OutputEncoding::Utf8WithBom};
  OutputSettingsRecord output = {};
  output.Encoding = encodings[data[0] % 3];
  output.Append = (data[0] & 0x10) != 0;
  const char* at = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  TakePiece(at, left, output.Format, sizeof output.Format - 1);
  TakePiece(at, left, output.StopText, sizeof output.StopText - 1);
  char text[TextLimit + 1];
  TakePiece(at, left, text, TextLimit);
  const OutputTemplateTexts texts = {text, text, text, "2024-02-29", "07:05:09"};

  const OutputBytes track = BuildTrackBytes(Builder, output, texts, Windows1252CodePage);
  Require(track.length <= OutputFileLimit);
  RequireWholeLineEnds(track.bytes, track.length);
  // With nothing that fails to convert, a UTF-8 file is UTF-8 throughout, cut or not.
  const bool converts = !HasUnassignedByte(output.Format) && !HasUnassignedByte(text);
  if (output.Encoding != OutputEncoding::Ansi && converts) Require(IsWholeUtf8(track.bytes, track.length));
  const bool marked = track.length >= Utf8ByteOrderMarkLength &&
                      memcmp(track.bytes, Utf8ByteOrderMark, Utf8ByteOrderMarkLength) == 0;
  if (output.Encoding == OutputEncoding::Utf8WithBom && !output.Append && converts && track.length > 0) {
    Require(marked);
  }

  // The same bytes from a builder that has just built something else: no build leans
  // on what an earlier one left.
  BuildStopBytes(OtherBuilder, output, Windows1252CodePage);
  const OutputBytes again = BuildTrackBytes(OtherBuilder, output, texts, Windows1252CodePage);
  Require(again.length == track.length && memcmp(again.bytes, track.bytes, track.length) == 0);

  const OutputBytes preview = BuildPreviewBytes(OtherBuilder, output, texts, Windows1252CodePage);
  const size_t lineEnd = output.Append ? 2 : 0;
  Require(preview.length == track.length + lineEnd && memcmp(preview.bytes, track.bytes, track.length) == 0);
  if (output.Append) Require(memcmp(preview.bytes + track.length, "\r\n", 2) == 0);

  const OutputBytes stop = BuildStopBytes(Builder, output, Windows1252CodePage);
  Require(stop.length <= OutputFileLimit);
  RequireWholeLineEnds(stop.bytes, stop.length);
  if (output.Encoding != OutputEncoding::Ansi && !HasUnassignedByte(output.StopText)) {
    Require(IsWholeUtf8(stop.bytes, stop.length));
  }
  return 0;
}
