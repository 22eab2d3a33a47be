#include "nowplaying/output_file.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "nowplaying/output_bytes.h"
#include "platform/new_file.h"

namespace {

constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t Utf8ByteOrderMarkLength = sizeof Utf8ByteOrderMark - 1;
// A character of the ANSI code page takes at most three bytes in UTF-8.
constexpr size_t Utf8BytesPerAnsiByte = 3;

// A UTF-8 text given to be written may run this far past the file's limit, so that
// whatever cut it carries lies beyond the bytes kept.
constexpr size_t Utf8TextLimit = 2 * OutputFileLimit;
// A character of a double-byte ANSI code page takes two bytes.
constexpr size_t AnsiBytesPerWideChar = 2;
constexpr char CrLf[] = "\r\n";
constexpr size_t CrLfLength = sizeof CrLf - 1;
constexpr char OldSuffix[] = ".old";

// Fixed buffers: a play allocates nothing.
char AnsiBytes[OutputFileLimit];
WCHAR WideText[Utf8TextLimit + 1];
char Utf8Bytes[Utf8ByteOrderMarkLength + Utf8BytesPerAnsiByte * OutputFileLimit];
char AnsiText[AnsiBytesPerWideChar * Utf8TextLimit + 1];
char HistoryLine[Utf8ByteOrderMarkLength + Utf8BytesPerAnsiByte * OutputFileLimit + CrLfLength];
char OldHistoryPath[OutputPathSize + sizeof OldSuffix];
char NewFilePath[OutputPathSize + sizeof NewFileSuffix];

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

// The UTF-8 text's file bytes, cut on a character to the limit, after the mark when asked for.
size_t Utf8TextToFileBytes(const char* text, bool byteOrderMark) {
  size_t start = 0;
  if (byteOrderMark) {
    memcpy(Utf8Bytes, Utf8ByteOrderMark, Utf8ByteOrderMarkLength);
    start = Utf8ByteOrderMarkLength;
  }
  size_t length = start + TextToFileBytes(text, Utf8Bytes + start, sizeof Utf8Bytes - start);
  return Utf8CutLength(Utf8Bytes, length, OutputFileLimit);
}

// The UTF-8 text in the ANSI code page, each character it lacks as the system's
// default character (no look-alike chosen in its place); false when it cannot be converted.
bool Utf8TextToAnsi(const char* text) {
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, WideText, static_cast<int>(Utf8TextLimit + 1));
  if (wide <= 0) return false;
  int converted = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, WideText, wide, AnsiText,
                                      static_cast<int>(sizeof AnsiText), nullptr, nullptr);
  return converted > 0;
}

HANDLE OpenForAppending(const char* path) {
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Moves the full history aside to <path>.old; false when it stays where it is.
bool MoveHistoryAside(const char* path) {
  const size_t length = strlen(path);
  if (length + sizeof OldSuffix > sizeof OldHistoryPath) return false;
  memcpy(OldHistoryPath, path, length);
  memcpy(OldHistoryPath + length, OldSuffix, sizeof OldSuffix);
  return MoveFileExA(path, OldHistoryPath, MOVEFILE_REPLACE_EXISTING) != 0;
}

// Writes the bytes and closes the file; false when any part fails. Binary mode: the
// bytes are final. The file is opened shared for reading and writing,
// and never kept open.
bool WriteWholeFile(FILE* file, const char* bytes, size_t length) {
  const bool written = length == 0 || fwrite(bytes, 1, length, file) == length;
  // The buffered bytes reach the file at the close, which can fail too (a full disk).
  return fclose(file) == 0 && written;
}

enum class NewFile { Replaced, WriteFailed, Unusable };

// The bytes go to a new file beside the old one, which then takes its place, so that
// a failed write leaves the old bytes whole.
NewFile ReplaceWithNewFile(const char* path, const char* bytes, size_t length) {
  if (!BuildNewFilePath(path, NewFilePath, sizeof NewFilePath)) return NewFile::Unusable;
  FILE* file = fopen(NewFilePath, "wb");
  if (file == nullptr) return NewFile::Unusable;
  if (!WriteWholeFile(file, bytes, length)) {
    DeleteNewFile(NewFilePath);
    return NewFile::WriteFailed;
  }
  return PutNewFileInPlace(NewFilePath, path) ? NewFile::Replaced : NewFile::Unusable;
}

}  // namespace

bool BuildOutputBytesFromUtf8(const char* text, OutputEncoding encoding, const char** bytes, size_t* length) {
  if (encoding != OutputEncoding::Ansi) {
    *bytes = Utf8Bytes;
    *length = Utf8TextToFileBytes(text, encoding == OutputEncoding::Utf8WithBom);
    return true;
  }
  if (!Utf8TextToAnsi(text)) return false;
  *bytes = AnsiBytes;
  *length = TextToFileBytes(AnsiText, AnsiBytes, sizeof AnsiBytes);
  return true;
}

bool AnsiTextToUtf8(const char* ansi, char* destination, size_t size) {
  if (size == 0) return false;
  int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, WideText, static_cast<int>(Utf8TextLimit + 1));
  if (wide <= 0) return false;
  int converted = WideCharToMultiByte(CP_UTF8, 0, WideText, wide - 1, Utf8Bytes, static_cast<int>(sizeof Utf8Bytes),
                                      nullptr, nullptr);
  if (converted < 0 || (converted == 0 && wide > 1)) return false;
  size_t length = Utf8CutLength(Utf8Bytes, static_cast<size_t>(converted), size - 1);
  memcpy(destination, Utf8Bytes, length);
  destination[length] = '\0';
  return true;
}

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
  ReplaceOutputFileBytes(path, bytes, length);
}

void ReplaceOutputFileBytes(const char* path, const char* bytes, size_t length) {
  if (ReplaceWithNewFile(path, bytes, length) != NewFile::Unusable) return;
  // No file beside it could take its place: an overlay reads the file through a handle
  // that does not share deletion, so the file cannot be replaced while it is open, or
  // the folder takes no new file. The file is then written in place, as a reader that
  // shares writing lets it be, and a write that fails there leaves the file cut.
  FILE* file = fopen(path, "wb");
  if (file != nullptr) WriteWholeFile(file, bytes, length);
}

void AppendOutputLine(const char* path, const char* bytes, size_t length, bool byteOrderMarkIfNew) {
  HANDLE file = OpenForAppending(path);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return;
  }
  const size_t mark = byteOrderMarkIfNew ? Utf8ByteOrderMarkLength : 0;
  if (length > sizeof HistoryLine - mark - CrLfLength) length = sizeof HistoryLine - mark - CrLfLength;
  // A line takes the mark with it into a new file, so the mark counts where it will be written.
  if (size.QuadPart > 0 && size.QuadPart + static_cast<LONGLONG>(length + CrLfLength) > HistoryFileLimit) {
    CloseHandle(file);
    // Renamed, or nothing written: a history never passes its limit.
    if (!MoveHistoryAside(path)) return;
    file = OpenForAppending(path);
    if (file == INVALID_HANDLE_VALUE) return;
    size.QuadPart = 0;
  }
  size_t used = 0;
  if (size.QuadPart == 0 && mark > 0) {
    memcpy(HistoryLine, Utf8ByteOrderMark, mark);
    used = mark;
  }
  memcpy(HistoryLine + used, bytes, length);
  used += length;
  memcpy(HistoryLine + used, CrLf, CrLfLength);
  used += CrLfLength;
  const DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
  if (end != INVALID_SET_FILE_POINTER) {
    DWORD written = 0;
    if (!WriteFile(file, HistoryLine, static_cast<DWORD>(used), &written, nullptr) || written != used) {
      // Part of a line (a full disk) would join the next one: the history is cut back
      // to its lines before this one.
      SetFilePointer(file, static_cast<LONG>(end), nullptr, FILE_BEGIN);
      SetEndOfFile(file);
    }
  }
  CloseHandle(file);
}
