#include "nowplaying/output_file.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "nowplaying/output_bytes.h"

namespace {

constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t Utf8ByteOrderMarkLength = sizeof Utf8ByteOrderMark - 1;
// A character of the ANSI code page takes at most three bytes in UTF-8.
constexpr size_t Utf8BytesPerAnsiByte = 3;

// Fixed buffers: a play allocates nothing.
char AnsiBytes[OutputFileLimit];
WCHAR WideText[OutputFileLimit];
char Utf8Bytes[Utf8ByteOrderMarkLength + Utf8BytesPerAnsiByte * OutputFileLimit];

// The UTF-8 form of the ANSI bytes, byte-order mark first when asked for, cut to the
// limit on a character's boundary; 0 when it cannot be made whole.
size_t ConvertToUtf8(const char* ansi, size_t length, bool byteOrderMark) {
  int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, static_cast<int>(length), WideText,
                                 static_cast<int>(OutputFileLimit));
  if (wide <= 0) return 0;
  size_t start = 0;
  if (byteOrderMark) {
    memcpy(Utf8Bytes, Utf8ByteOrderMark, Utf8ByteOrderMarkLength);
    start = Utf8ByteOrderMarkLength;
  }
  int converted = WideCharToMultiByte(CP_UTF8, 0, WideText, wide, Utf8Bytes + start,
                                      static_cast<int>(sizeof Utf8Bytes - start), nullptr, nullptr);
  if (converted <= 0) return 0;
  return Utf8CutLength(Utf8Bytes, start + static_cast<size_t>(converted), OutputFileLimit);
}

}  // namespace

size_t BuildOutputBytes(const char* text, OutputEncoding encoding, const char** bytes) {
  *bytes = AnsiBytes;
  size_t length = TextToFileBytes(text, AnsiBytes, sizeof AnsiBytes);
  if (length > 0 && encoding != OutputEncoding::Ansi) {
    size_t utf8 = ConvertToUtf8(AnsiBytes, length, encoding == OutputEncoding::Utf8WithBom);
    if (utf8 > 0) {
      *bytes = Utf8Bytes;
      length = utf8;
    }
  }
  return length;
}

void ReplaceOutputFile(const char* path, const char* text, OutputEncoding encoding) {
  const char* bytes = nullptr;
  const size_t length = BuildOutputBytes(text, encoding, &bytes);
  // Binary mode: the bytes are final. The file is opened shared for reading and
  // writing, and never kept open.
  FILE* file = fopen(path, "wb");
  if (file == nullptr) return;
  if (length > 0) fwrite(bytes, 1, length, file);
  fclose(file);
}
