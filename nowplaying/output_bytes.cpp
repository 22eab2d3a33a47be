/*
 * Builds the bytes of an output's file from its template or stop text, in one of two ways. A
 * setting typed in UTF-8 is worked on in UTF-8 and converted only for an ANSI file; any other
 * setting, or one whose conversion fails, is worked on as ANSI bytes and converted only for a
 * UTF-8 file. Both ways end in TextToFileBytes, which writes the line ends, and keep to the file's
 * limit. Every step works in the caller's builder, so a result must be used before the next build
 * with it.
 */
#include "nowplaying/output_bytes.h"

#include <string.h>

namespace {

constexpr char CrLf[] = "\r\n";
constexpr size_t CrLfLength = sizeof CrLf - 1;

static_assert(Utf8FilledLimit <= ConvertibleTextLimit, "a filled UTF-8 template converts whole");
static_assert(OutputFileLimit <= ConvertibleTextLimit, "a file's ANSI bytes convert whole");

// The bytes after a character's first have 10 as their top bits: 0xA9 gives 0x80 here, while the
// first byte 0xC3 gives 0xC0.
bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The cut of the file's UTF-8 bytes at its limit, which keeps each character and each
// CR LF whole.
size_t FileCutLength(const char* utf8, size_t length) {
  size_t cut = Utf8CutLength(utf8, length, OutputFileLimit);
  // To Utf8CutLength, CR and LF are two whole characters, so its cut may part them. With CR at
  // 4095 and LF at 4096 the cut of 4096 moves to 4095, leaving out both. The test of cut against
  // length keeps the read inside the bytes.
  if (cut < length && cut > 0 && utf8[cut] == '\n' && utf8[cut - 1] == '\r') --cut;
  return cut;
}

// A history's lines carry no mark: it is written once, into a new or empty file.
OutputEncoding LineEncoding(const OutputSettingsRecord& output) {
  return output.Append && output.Encoding == OutputEncoding::Utf8WithBom ? OutputEncoding::Utf8 : output.Encoding;
}

// Where the UTF-8 bytes begin: after the byte-order mark when the encoding has one.
size_t StartUtf8Bytes(OutputBytesBuilder& builder, OutputEncoding encoding) {
  if (encoding != OutputEncoding::Utf8WithBom) return 0;
  memcpy(builder.utf8Bytes, Utf8ByteOrderMark, Utf8ByteOrderMarkLength);
  return Utf8ByteOrderMarkLength;
}

// The zero-terminated ANSI text in UTF-8, terminated, cut on a character to fit `size`;
// false when it does not convert.
bool AnsiTextToUtf8(OutputBytesBuilder& builder, const char* ansi, char* destination, size_t size,
                    const AnsiCodePageOps& codePage) {
  size_t converted = 0;
  // utf8Bytes is only scratch space here. The text must be copied out before the next conversion,
  // and before the file's own bytes are built in the same buffer.
  if (!codePage.toUtf8(ansi, strlen(ansi), builder.utf8Bytes, sizeof builder.utf8Bytes, &converted)) return false;
  const size_t length = Utf8CutLength(builder.utf8Bytes, converted, size - 1);
  memcpy(destination, builder.utf8Bytes, length);
  destination[length] = '\0';
  return true;
}

// The file's bytes for an ANSI text. A UTF-8 file whose bytes do not convert gets them as they are.
OutputBytes AnsiTextToFileBytes(OutputBytesBuilder& builder, const char* text, OutputEncoding encoding,
                                const AnsiCodePageOps& codePage) {
  const size_t length = TextToFileBytes(text, builder.ansiBytes, sizeof builder.ansiBytes, codePage.characterLength);
  // An empty text returns before the mark is placed, so its file is empty rather than a mark
  // alone. The ANSI bytes need no further cut, as their buffer is exactly as long as the file's
  // limit.
  if (length == 0 || encoding == OutputEncoding::Ansi) return {builder.ansiBytes, length};
  const size_t start = StartUtf8Bytes(builder, encoding);
  size_t converted = 0;
  if (!codePage.toUtf8(builder.ansiBytes, length, builder.utf8Bytes + start, sizeof builder.utf8Bytes - start,
                       &converted)) {
    // The mark already placed in utf8Bytes is left behind, so it never precedes ANSI bytes.
    return {builder.ansiBytes, length};
  }
  // Conversion can outgrow the limit: a mark and 4096 two-byte characters make 8195 bytes. Byte
  // 4096 is then the second of a character, so the file ends at 4095.
  return {builder.utf8Bytes, FileCutLength(builder.utf8Bytes, start + converted)};
}

// The file's bytes for a UTF-8 text: kept for a UTF-8 file, converted for an ANSI
// one. False, and nothing built, when that conversion fails.
bool Utf8TextToFileBytes(OutputBytesBuilder& builder, const char* text, OutputEncoding encoding,
                         const AnsiCodePageOps& codePage, OutputBytes* built) {
  if (encoding != OutputEncoding::Ansi) {
    const size_t start = StartUtf8Bytes(builder, encoding);
    // Line feeds may double in length, but this buffer has three times the file's limit, so a cut
    // at its end lies beyond the one FileCutLength makes.
    const size_t length =
        start + TextToFileBytes(text, builder.utf8Bytes + start, sizeof builder.utf8Bytes - start, Utf8CharacterLength);
    *built = {builder.utf8Bytes, FileCutLength(builder.utf8Bytes, length)};
    return true;
  }
  size_t converted = 0;
  if (!codePage.fromUtf8(text, strlen(text), builder.convertedAnsi, sizeof builder.convertedAnsi - 1, &converted)) {
    return false;
  }
  // The conversion reports a length, while TextToFileBytes reads up to a zero; the byte held back
  // from the size above is for this one.
  builder.convertedAnsi[converted] = '\0';
  *built = {builder.ansiBytes, TextToFileBytes(builder.convertedAnsi, builder.ansiBytes, sizeof builder.ansiBytes,
                                               codePage.characterLength)};
  return true;
}

OutputBytes BuildTemplateBytes(OutputBytesBuilder& builder, const char* format, const OutputTemplateTexts& texts,
                               OutputEncoding encoding, const AnsiCodePageOps& codePage) {
  // The first text that does not convert ends the attempt, and the half-filled UTF-8 buffers are
  // not read.
  if (IsUtf8SettingText(format) &&
      AnsiTextToUtf8(builder, texts.title, builder.utf8Title, sizeof builder.utf8Title, codePage) &&
      AnsiTextToUtf8(builder, texts.artist, builder.utf8Artist, sizeof builder.utf8Artist, codePage) &&
      AnsiTextToUtf8(builder, texts.album, builder.utf8Album, sizeof builder.utf8Album, codePage)) {
    const OutputTemplateTexts utf8 = {builder.utf8Title, builder.utf8Artist, builder.utf8Album, texts.date,
                                      texts.time};
    ExpandOutputTemplate(format, utf8, builder.filledUtf8, sizeof builder.filledUtf8, Utf8CharacterLength);
    OutputBytes built = {};
    if (Utf8TextToFileBytes(builder, builder.filledUtf8, encoding, codePage, &built)) return built;
  }
  // Starts again from the untouched ANSI texts, so nothing of a failed UTF-8 attempt gets into the
  // result.
  ExpandOutputTemplate(format, texts, builder.filledAnsi, sizeof builder.filledAnsi, codePage.characterLength);
  return AnsiTextToFileBytes(builder, builder.filledAnsi, encoding, codePage);
}

}  // namespace

OutputBytes BuildTrackBytes(OutputBytesBuilder& builder, const OutputSettingsRecord& output,
                            const OutputTemplateTexts& texts, const AnsiCodePageOps& codePage) {
  return BuildTemplateBytes(builder, output.Format, texts, LineEncoding(output), codePage);
}

OutputBytes BuildStopBytes(OutputBytesBuilder& builder, const OutputSettingsRecord& output,
                           const AnsiCodePageOps& codePage) {
  const OutputEncoding encoding = LineEncoding(output);
  OutputBytes built = {};
  // The second half fails only for an ANSI file; the stop text's bytes are then written as they
  // stand.
  if (IsUtf8SettingText(output.StopText) && Utf8TextToFileBytes(builder, output.StopText, encoding, codePage, &built)) {
    return built;
  }
  return AnsiTextToFileBytes(builder, output.StopText, encoding, codePage);
}

OutputBytes BuildPreviewBytes(OutputBytesBuilder& builder, const OutputSettingsRecord& output,
                              const OutputTemplateTexts& texts, const AnsiCodePageOps& codePage) {
  const OutputBytes line = BuildTrackBytes(builder, output, texts, codePage);
  if (!output.Append) return line;
  // The line lies in another of the builder's buffers, so the copy does not overlap. It is at most
  // OutputFileLimit long, which leaves previewLine's last two bytes for the CR LF.
  memcpy(builder.previewLine, line.bytes, line.length);
  memcpy(builder.previewLine + line.length, CrLf, CrLfLength);
  return {builder.previewLine, line.length + CrLfLength};
}

// Stops at the first piece that does not fit, even if a later one would: "a\nb" gives 3 bytes for
// a size of 3, but only the "a" for a size of 2. characterLength must return at least 1 for a byte
// other than zero, or the loop would not end.
size_t TextToFileBytes(const char* text, char* destination, size_t size, CharacterLengthFn characterLength) {
  size_t used = 0;
  const char* at = text;
  while (*at != '\0') {
    if (*at == '\n') {
      if (size - used < CrLfLength) break;
      memcpy(destination + used, CrLf, CrLfLength);
      used += CrLfLength;
      ++at;
    } else {
      const size_t length = characterLength(at);
      if (size - used < length) break;
      memcpy(destination + used, at, length);
      used += length;
      at += length;
    }
  }
  return used;
}

size_t Utf8CutLength(const char* utf8, size_t length, size_t limit) {
  if (length <= limit) return length;
  // The text is longer than the limit here, so the byte at the cut can be read. It steps back
  // while that byte continues a character: for 61 C3 A9 and a limit of 2, A9 moves the cut to 1,
  // before C3.
  size_t cut = limit;
  while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(utf8[cut]))) --cut;
  return cut;
}
