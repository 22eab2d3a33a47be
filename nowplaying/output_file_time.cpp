#include "nowplaying/output_file_time.h"

#include <windows.h>
#include <string.h>

#include <type_traits>

#include "platform/bounded_text.h"
#include "platform/this_module.h"
#include "settings/settings_model.h"

namespace {

constexpr unsigned long long FileTimeUnitsPerSecond = 10000000;
constexpr unsigned long long FileTimeUnitsPerMs = 10000;
// How often the timer looks while a file waits: its time is set again at most this
// long after its second is over, well within the 1.5 seconds a reader is promised.
constexpr UINT ResetTickMs = 100;
// A file whose time stays ahead of this computer's clock (a share's server keeps its
// own) is set again after this long all the same, so that the timer never ticks on.
constexpr unsigned long long LongestWaitMs = 2000;

struct WaitingFile {
  char path[OutputPathSize];
  OutputFileStamp written;     // as the write left it: another stamp means another write since
  unsigned long long notedAt;  // this computer's clock at the write
};

// The files written twice within one second of their time, until it is over: each
// output writes one file, so one place per output; a file finding none (outputs
// moved to other files within that second) keeps its time.
struct TimeResetRecord {
  WaitingFile files[OutputCount];
  int count;
  // Thread timer with a system-chosen identifier, like the attach timer: set on no
  // window of the player's, it can neither replace nor kill one of its timers.
  UINT_PTR timer;
};

TimeResetRecord TimeResets;

VOID CALLBACK TimeResetTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
static_assert(std::is_same<decltype(&TimeResetTimerProc), TIMERPROC>::value, "timer callback");

unsigned long long Joined(DWORD high, DWORD low) { return (static_cast<unsigned long long>(high) << 32) | low; }

unsigned long long WholeSecond(unsigned long long fileTime) { return fileTime / FileTimeUnitsPerSecond; }

unsigned long long Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return Joined(now.dwHighDateTime, now.dwLowDateTime);
}

bool SameStamp(const OutputFileStamp& a, const OutputFileStamp& b) {
  return a.exists == b.exists && a.lastWrite == b.lastWrite && a.size == b.size;
}

// A timer the system would not stop goes on calling this module: the module stays
// loaded for it, and the timer stops itself at its next tick.
void StopTimeResetTimer() {
  if (TimeResets.timer != 0 && KillTimer(nullptr, TimeResets.timer) == FALSE) KeepThisModuleLoaded();
  TimeResets.timer = 0;
}

bool SecondIsOver(const WaitingFile& file, unsigned long long now) {
  return WholeSecond(now) > WholeSecond(file.written.lastWrite) ||
         now - file.notedAt >= LongestWaitMs * FileTimeUnitsPerMs;
}

// Opened for its attributes alone and sharing everything, so that no reader or writer
// of the file is refused meanwhile; a file that is gone or was written again since is
// left as it is.
void SetTimeAgain(const WaitingFile& file, unsigned long long now) {
  HANDLE handle = CreateFileA(file.path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information)) {
    const OutputFileStamp stamp = {
        true, Joined(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime),
        Joined(information.nFileSizeHigh, information.nFileSizeLow)};
    if (SameStamp(stamp, file.written)) {
      FILETIME lastWrite = {static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)};
      SetFileTime(handle, nullptr, nullptr, &lastWrite);
    }
  }
  CloseHandle(handle);
}

VOID CALLBACK TimeResetTimerProc(HWND /*window*/, UINT message, UINT_PTR id, DWORD /*time*/) {
  if (message != WM_TIMER) return;
  if (id != TimeResets.timer) {
    KillTimer(nullptr, id);
    return;
  }
  const unsigned long long now = Now();
  int kept = 0;
  for (int index = 0; index < TimeResets.count; ++index) {
    if (SecondIsOver(TimeResets.files[index], now)) {
      SetTimeAgain(TimeResets.files[index], now);
      continue;
    }
    if (kept != index) TimeResets.files[kept] = TimeResets.files[index];
    ++kept;
  }
  TimeResets.count = kept;
  if (kept == 0) StopTimeResetTimer();
}

// The file's place in the record: the one it has, else a new one; -1 when full.
int PlaceFor(const char* path) {
  for (int index = 0; index < TimeResets.count; ++index) {
    if (strcmp(TimeResets.files[index].path, path) == 0) return index;
  }
  return TimeResets.count < OutputCount ? TimeResets.count : -1;
}

}  // namespace

OutputFileStamp ReadOutputFileStamp(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return OutputFileStamp{false, 0, 0};
  return OutputFileStamp{true, Joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
                         Joined(data.nFileSizeHigh, data.nFileSizeLow)};
}

void NoteOutputFileWritten(const char* path, const OutputFileStamp& before) {
  // A new file is seen by its reader as any change of time is: from none to one.
  if (!before.exists || strlen(path) >= OutputPathSize) return;
  const OutputFileStamp after = ReadOutputFileStamp(path);
  if (!after.exists || WholeSecond(after.lastWrite) != WholeSecond(before.lastWrite)) return;
  const int place = PlaceFor(path);
  if (place < 0) return;
  if (TimeResets.timer == 0) {
    TimeResets.timer = SetTimer(nullptr, 0, ResetTickMs, TimeResetTimerProc);
    if (TimeResets.timer == 0) return;
  }
  WaitingFile& file = TimeResets.files[place];
  CopyTextBounded(file.path, sizeof file.path, path);
  file.written = after;
  file.notedAt = Now();
  if (place == TimeResets.count) ++TimeResets.count;
}

void DropOutputFileTimeResets() {
  TimeResets.count = 0;
  StopTimeResetTimer();
}
