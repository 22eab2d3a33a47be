#include "nowplaying/output_file_time.h"

#include <windows.h>
#include <string.h>

#include <type_traits>

#include "platform/bounded_text.h"
#include "platform/this_module.h"

namespace {

constexpr unsigned long long FileTimeUnitsPerSecond = 10000000;
constexpr unsigned long long FileTimeUnitsPerMs = 10000;
// How often the timer looks while a file waits: its time is set again at most this
// long after its second is over, well within the 1.5 seconds a reader is promised.
constexpr UINT ResetTickMs = 100;
// A file whose time stays ahead of this computer's clock (a share's server keeps its
// own) is set again after this long all the same, so that the timer never ticks on.
constexpr unsigned long long LongestWaitMs = 2000;

// The record whose timer is running. A thread timer's procedure is handed no pointer
// of its caller's, and there is one such timer at a time, set when a file first waits
// and killed when none does: this only tells its ticks where the owner's record is.
OutputFileTimes* TickingTimes = nullptr;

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
void StopTimeResetTimer(OutputFileTimes& times) {
  if (times.timer != 0 && KillTimer(nullptr, times.timer) == FALSE) KeepThisModuleLoaded();
  times.timer = 0;
  if (TickingTimes == &times) TickingTimes = nullptr;
}

bool SecondIsOver(const OutputFileWaiting& file, unsigned long long now) {
  return WholeSecond(now) > WholeSecond(file.written.lastWrite) ||
         now - file.notedAt >= LongestWaitMs * FileTimeUnitsPerMs;
}

// Opened for its attributes alone and sharing everything, so that no reader or writer
// of the file is refused meanwhile; a file that is gone or was written again since is
// left as it is.
void SetTimeAgain(const OutputFileWaiting& file, unsigned long long now) {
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
  OutputFileTimes* times = TickingTimes;
  if (times == nullptr || id != times->timer) {
    KillTimer(nullptr, id);
    return;
  }
  const unsigned long long now = Now();
  int kept = 0;
  for (int index = 0; index < times->count; ++index) {
    if (SecondIsOver(times->files[index], now)) {
      SetTimeAgain(times->files[index], now);
      continue;
    }
    if (kept != index) times->files[kept] = times->files[index];
    ++kept;
  }
  times->count = kept;
  if (kept == 0) StopTimeResetTimer(*times);
}

// The file's place in the record: the one it has, else a new one; -1 when full.
int PlaceFor(const OutputFileTimes& times, const char* path) {
  for (int index = 0; index < times.count; ++index) {
    if (strcmp(times.files[index].path, path) == 0) return index;
  }
  return times.count < OutputCount ? times.count : -1;
}

}  // namespace

OutputFileStamp ReadOutputFileStamp(const char* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return OutputFileStamp{false, 0, 0};
  return OutputFileStamp{true, Joined(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime),
                         Joined(data.nFileSizeHigh, data.nFileSizeLow)};
}

void NoteOutputFileWritten(OutputFileTimes& times, const char* path, const OutputFileStamp& before) {
  // A new file is seen by its reader as any change of time is: from none to one.
  if (!before.exists || strlen(path) >= OutputPathSize) return;
  const OutputFileStamp after = ReadOutputFileStamp(path);
  if (!after.exists || WholeSecond(after.lastWrite) != WholeSecond(before.lastWrite)) return;
  const int place = PlaceFor(times, path);
  if (place < 0) return;
  if (times.timer == 0) {
    times.timer = SetTimer(nullptr, 0, ResetTickMs, TimeResetTimerProc);
    if (times.timer == 0) return;
    TickingTimes = &times;
  }
  OutputFileWaiting& file = times.files[place];
  CopyTextBounded(file.path, sizeof file.path, path);
  file.written = after;
  file.notedAt = Now();
  if (place == times.count) ++times.count;
}

void DropOutputFileTimeResets(OutputFileTimes& times) {
  times.count = 0;
  StopTimeResetTimer(times);
}
