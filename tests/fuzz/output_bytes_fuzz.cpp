// Fuzz target for the bytes of an output, built the way a play, a stop and the
// preview build them, with code page 1252 or 932 as the ANSI code page.
// Input: one byte of choices (the encoding, whether the output is a history, whether
// the code page is 932), then the template, a zero byte, the stop text, a zero byte,
// and the text each of title, artist and album stands for. Carriage returns are taken
// out: no setting or cleaned text holds one.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "nowplaying/output_bytes.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

constexpr size_t TextLimit = 255;
constexpr uint8_t AppendChoice = 0x10;
constexpr uint8_t DoubleByteChoice = 0x20;
constexpr char Date[] = "2024-02-29";
constexpr char Time[] = "07:05:09";
// Room for any text of the inputs in UTF-8, three bytes to each of its bytes.
constexpr size_t Utf8Room = 3 * 1024;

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

bool Converts(const char* text, const AnsiCodePageOps& codePage) {
  char utf8[Utf8Room];
  size_t written = 0;
  return codePage.toUtf8(text, strlen(text), utf8, sizeof utf8, &written);
}

// A setting's text that a UTF-8 file gets whole: typed in UTF-8, or converting.
bool SettingConverts(const char* text, const AnsiCodePageOps& codePage) {
  return IsWholeUtf8(text, strlen(text)) || Converts(text, codePage);
}

// The bytes as the code page splits them.
std::vector<std::string> Characters(const char* bytes, size_t length, const AnsiCodePageOps& codePage) {
  const std::string text(bytes, length);
  std::vector<std::string> characters;
  for (size_t at = 0; at < length;) {
    const size_t size = codePage.characterLength(text.c_str() + at);
    characters.push_back(text.substr(at, size));
    at += size;
  }
  return characters;
}

// The characters an ANSI file may hold for these inputs: those of the input as the
// code page reads it, each of them through UTF-8 and back (a code page may hold a
// character twice, and gives back one of the two), and the code page's form of each
// character of an input typed in UTF-8.
void AddCharacters(std::set<std::string>& allowed, const char* input, const AnsiCodePageOps& codePage) {
  for (const std::string& c : Characters(input, strlen(input), codePage)) {
    allowed.insert(c);
    char utf8[LongestUtf8Character];
    char back[LongestUtf8Character];
    size_t inUtf8 = 0;
    size_t inAnsi = 0;
    if (codePage.toUtf8(c.data(), c.size(), utf8, sizeof utf8, &inUtf8) &&
        codePage.fromUtf8(utf8, inUtf8, back, sizeof back, &inAnsi)) {
      allowed.insert(std::string(back, inAnsi));
    }
  }
  if (!IsWholeUtf8(input, strlen(input))) return;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(input);
  for (size_t i = 0, length = strlen(input); i < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    DecodeUtf8(at + i, length - i, &point, &sequence);
    char ansi[LongestUtf8Character];
    size_t written = 0;
    if (codePage.fromUtf8(input + i, sequence, ansi, sizeof ansi, &written)) allowed.insert(std::string(ansi, written));
    i += sequence;
  }
}

// Read by the code page, the ANSI bytes hold only characters the inputs had whole: no
// character split by a cut or joined to the byte after it, and a lead byte alone only
// where an input had that byte alone.
void RequireWholeCharacters(const OutputBytes& built, const std::set<std::string>& allowed,
                            const AnsiCodePageOps& codePage) {
  for (const std::string& c : Characters(built.bytes, built.length, codePage)) Require(allowed.count(c) == 1);
}

// A cleaned text never ends in a lead byte alone (the filter keeps none): one there
// would read as a character with whatever the template puts after it.
void DropLeadByteAtTheEnd(char* text) {
  const std::vector<std::string> characters = Characters(text, strlen(text), CodePage932);
  if (!characters.empty() && characters.back().size() == 1 &&
      IsLeadByte(Japanese932, static_cast<unsigned char>(characters.back()[0]))) {
    text[strlen(text) - 1] = '\0';
  }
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
  const bool doubleByte = (data[0] & DoubleByteChoice) != 0;
  const AnsiCodePageOps& codePage = doubleByte ? CodePage932 : Windows1252CodePage;
  OutputSettingsRecord output = {};
  output.Encoding = encodings[data[0] % 3];
  output.Append = (data[0] & AppendChoice) != 0;
  const char* at = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  TakePiece(at, left, output.Format, sizeof output.Format - 1);
  TakePiece(at, left, output.StopText, sizeof output.StopText - 1);
  char text[TextLimit + 1];
  TakePiece(at, left, text, TextLimit);
  if (doubleByte) DropLeadByteAtTheEnd(text);
  const OutputTemplateTexts texts = {text, text, text, Date, Time};

  std::set<std::string> allowed = {"\r", "\n", std::string(1, MultibyteDefaultCharacter)};
  for (const char* input : {static_cast<const char*>(output.Format), static_cast<const char*>(output.StopText),
                            static_cast<const char*>(text), Date, Time}) {
    AddCharacters(allowed, input, codePage);
  }

  const OutputBytes track = BuildTrackBytes(Builder, output, texts, codePage);
  Require(track.length <= OutputFileLimit);
  RequireWholeLineEnds(track.bytes, track.length);
  if (output.Encoding == OutputEncoding::Ansi) RequireWholeCharacters(track, allowed, codePage);
  // With nothing that fails to convert, a UTF-8 file is UTF-8 throughout, cut or not.
  const bool converts = Converts(text, codePage) && SettingConverts(output.Format, codePage);
  if (output.Encoding != OutputEncoding::Ansi && converts) Require(IsWholeUtf8(track.bytes, track.length));
  const bool marked = track.length >= Utf8ByteOrderMarkLength &&
                      memcmp(track.bytes, Utf8ByteOrderMark, Utf8ByteOrderMarkLength) == 0;
  if (output.Encoding == OutputEncoding::Utf8WithBom && !output.Append && converts && track.length > 0) {
    Require(marked);
  }

  // The same bytes from a builder that has just built something else: no build leans
  // on what an earlier one left.
  BuildStopBytes(OtherBuilder, output, codePage);
  const OutputBytes again = BuildTrackBytes(OtherBuilder, output, texts, codePage);
  Require(again.length == track.length && memcmp(again.bytes, track.bytes, track.length) == 0);

  const OutputBytes preview = BuildPreviewBytes(OtherBuilder, output, texts, codePage);
  const size_t lineEnd = output.Append ? 2 : 0;
  Require(preview.length == track.length + lineEnd && memcmp(preview.bytes, track.bytes, track.length) == 0);
  if (output.Append) Require(memcmp(preview.bytes + track.length, "\r\n", 2) == 0);

  const OutputBytes stop = BuildStopBytes(Builder, output, codePage);
  Require(stop.length <= OutputFileLimit);
  RequireWholeLineEnds(stop.bytes, stop.length);
  if (output.Encoding == OutputEncoding::Ansi) RequireWholeCharacters(stop, allowed, codePage);
  if (output.Encoding != OutputEncoding::Ansi && SettingConverts(output.StopText, codePage)) {
    Require(IsWholeUtf8(stop.bytes, stop.length));
  }
  return 0;
}
