#include "nowplaying/output_file.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "nowplaying/output_bytes.h"
#include "platform/new_file.h"

namespace {

constexpr char CrLf[] = "\r\n";
constexpr size_t CrLfLength = sizeof CrLf - 1;
constexpr char OldSuffix[] = ".old";

// Fixed buffers: a play allocates nothing.
char HistoryLine[Utf8ByteOrderMarkLength + Utf8BytesPerAnsiByte * OutputFileLimit + CrLfLength];
char OldHistoryPath[OutputPathSize + sizeof OldSuffix];
char NewFilePath[OutputPathSize + sizeof NewFileSuffix];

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

// True when the file now holds the bytes.
bool ReplaceBytes(const char* path, const char* bytes, size_t length) {
  const NewFile replaced = ReplaceWithNewFile(path, bytes, length);
  if (replaced != NewFile::Unusable) return replaced == NewFile::Replaced;
  // No file beside it could take its place: an overlay reads the file through a handle
  // that does not share deletion, so the file cannot be replaced while it is open, or
  // the folder takes no new file. The file is then written in place, as a reader that
  // shares writing lets it be, and a write that fails there leaves the file cut.
  FILE* file = fopen(path, "wb");
  return file != nullptr && WriteWholeFile(file, bytes, length);
}

// True when the file ends with the whole line.
bool AppendLine(const char* path, const char* bytes, size_t length, bool byteOrderMarkIfNew) {
  HANDLE file = OpenForAppending(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return false;
  }
  const size_t mark = byteOrderMarkIfNew ? Utf8ByteOrderMarkLength : 0;
  if (length > sizeof HistoryLine - mark - CrLfLength) length = sizeof HistoryLine - mark - CrLfLength;
  // A line takes the mark with it into a new file, so the mark counts where it will be written.
  if (size.QuadPart > 0 && size.QuadPart + static_cast<LONGLONG>(length + CrLfLength) > HistoryFileLimit) {
    CloseHandle(file);
    // Renamed, or nothing written: a history never passes its limit.
    if (!MoveHistoryAside(path)) return false;
    file = OpenForAppending(path);
    if (file == INVALID_HANDLE_VALUE) return false;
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
  bool appended = false;
  const DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
  if (end != INVALID_SET_FILE_POINTER) {
    DWORD written = 0;
    appended = WriteFile(file, HistoryLine, static_cast<DWORD>(used), &written, nullptr) && written == used;
    if (!appended) {
      // Part of a line (a full disk) would join the next one: the history is cut back
      // to its lines before this one.
      SetFilePointer(file, static_cast<LONG>(end), nullptr, FILE_BEGIN);
      SetEndOfFile(file);
    }
  }
  CloseHandle(file);
  return appended;
}

}  // namespace

// The file's stamp before the write tells whether the write stayed in its second.
void ReplaceOutputFileBytes(OutputFileTimes& times, const char* path, const char* bytes, size_t length) {
  const OutputFileStamp before = ReadOutputFileStamp(path);
  if (ReplaceBytes(path, bytes, length)) NoteOutputFileWritten(times, path, before);
}

void AppendOutputLine(OutputFileTimes& times, const char* path, const char* bytes, size_t length,
                      bool byteOrderMarkIfNew) {
  const OutputFileStamp before = ReadOutputFileStamp(path);
  if (AppendLine(path, bytes, length, byteOrderMarkIfNew)) NoteOutputFileWritten(times, path, before);
}
