// Makes each call the plug-in makes to the system fail, one per run, and checks that
// nothing breaks. One scripted run of the player is done clean first: load; attach,
// with the donation request answered by its donate button (the first change: it moves
// the settings to the user's own file, as the settings file in the Plug-Ins folder,
// which starts with a byte-order mark, cannot be written); plays with two outputs, one
// of them a history that passes its limit and is renamed; the pointer over the tray
// icon; a stop; the menus in both modes; a mode change by resizing; Options with the
// Outputs dialog edited and cancelled, a file browsed for, and saved; the About box
// with the pointer over its link; "Exit iTunes"; the clean-ups, unload. That baseline
// counts the calls of each failable import and records the files after each step.
// Then the same run is repeated in a process of its own for each chosen call of each
// import, with that call failing, and checked.
//
// usage: pemblark_fault_sweep.exe [known-failures-file]   the sweep
//        pemblark_fault_sweep.exe --run FUNCTION CALL     one run (CALL 0: the baseline)
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/player_records.h"
#include "testhost/dialog_driver.h"
#include "testhost/fault_injector.h"
#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/menu_watch.h"
#include "testhost/plugin_host.h"
#include "testhost/recorders.h"

namespace {

// The attach timer ticks every 500 ms; waits are counted in its ticks.
constexpr DWORD AttachTimerPeriodMs = 500;
constexpr DWORD AttachWaitMs = 4 * AttachTimerPeriodMs;
constexpr DWORD MenuWaitMs = 2 * AttachTimerPeriodMs;
// A step may take this long; a dialog the script could not close is closed by the
// dialog driver after 4 s, which still counts as finished.
constexpr DWORD StepBoundMs = 6000;
// A whole run, process start included.
constexpr DWORD RunBoundMs = 40000;
// Calls swept per function: the first few and the last.
constexpr int FirstCallsSwept = 3;

constexpr const char* OptionsCaption = "iTunes Pemblark Options";
constexpr const char* AboutCaption = "About iTunes-Pemblark Plugin";
constexpr const char* DonationCaption = "Paypal Donation - iTunes Pemblark";
constexpr const char* OutputsCaption = "iTunes Pemblark Outputs";
constexpr int OptionsNormalHide = 1014;
constexpr int OptionsSave = 1009;
constexpr int OptionsBrowse = 1017;
constexpr int OptionsOpenOutputs = 1021;
constexpr int DonateLink = 1020;
constexpr int MakerLink = 1022;
constexpr int OutputsList = 1030;
constexpr int OutputsStopText = 1042;
constexpr int OutputThreeRow = 2;
constexpr UINT OptionsCommand = 8001;
constexpr UINT AboutCommand = 9001;
constexpr UINT ExitCommand = 9002;
constexpr int MiniOuterHeight = 60;
constexpr UINT NormalAlwaysOnTopCommand = 7001;
constexpr UINT MiniAlwaysOnTopCommand = 6001;
constexpr UINT MenuOfPopupMessage = 0x01E1;  // MN_GETHMENU

// A history grows to 1 MiB; a line that would take it further renames it to <path>.old.
constexpr size_t HistoryLimit = 1048576;

std::string Folder() { return testhost::ProgramFolder(); }
std::string NowPlayingPath() { return Folder() + "sweep-nowplaying.txt"; }
std::string HistoryPath() { return Folder() + "sweep-history.txt"; }
std::string OldHistoryPath() { return HistoryPath() + ".old"; }
std::string BaselinePath() { return Folder() + "sweep-baseline.txt"; }
std::string ResultPath() { return Folder() + "sweep-result.txt"; }

// Output 1's file as typed by hand, with forward slashes. Options' browse later picks
// the same file under its usual name: the key changes, and output 1 writes to one file
// whether or not the choice was stored.
std::string NowPlayingPathTyped() {
  std::string path = NowPlayingPath();
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Saved by an editor that puts a UTF-8 byte-order mark first, which the plug-in removes.
constexpr const char* ByteOrderMark = "\xEF\xBB\xBF";

bool StartsWithMark(const std::string& text) { return text.compare(0, strlen(ByteOrderMark), ByteOrderMark) == 0; }
std::string WithoutMark(const std::string& text) {
  return StartsWithMark(text) ? text.substr(strlen(ByteOrderMark)) : text;
}

// The files before the run: what "old" means for the settings and the outputs.
std::string SeedSettings() {
  return "[Misc]\r\nWriteToFile=1\r\nFilePath=" + NowPlayingPathTyped() +
         "\r\nStopText=Nothing playing\r\n"
         "[Output2]\r\nWriteToFile=1\r\nFilePath=" +
         HistoryPath() +
         "\r\nEncoding=UTF-8\r\nAppend=1\r\nFormat={artist} - {title}\r\nStopText=Stopped\r\n"
         "[MiniMode]\r\nAlwaysOnTop=0\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=200\r\n"
         "[NormalMode]\r\nAlwaysOnTop=0\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=255\r\n";
}
constexpr const char* SeedNowPlaying = "What played before";
constexpr const char* SeedOldHistory = "An older history\r\n";

// 16 bytes short of the limit: the first play's line (29 bytes) renames the history.
// That rename is the plug-in's third MoveFileExA, so the sweep makes it fail.
std::string SeedHistory() {
  const std::string line = "Earlier - Line\r\n";
  std::string text;
  while (text.size() + line.size() <= HistoryLimit - line.size()) text += line;
  return text;
}

// The files the session writes besides the settings, checked after each step.
enum TrackedFile { NowPlayingFile, HistoryFile, OldHistoryFile, TrackedFileCount };
constexpr const char* NoFile = "<no file>";  // as ReadFileBytes reads a missing file

std::vector<std::string> TrackedPaths() { return {NowPlayingPath(), HistoryPath(), OldHistoryPath()}; }

std::string Hex(const std::string& bytes) {
  std::string text;
  char two[3];
  for (unsigned char c : bytes) {
    snprintf(two, sizeof two, "%02x", c);
    text += two;
  }
  return text.empty() ? "-" : text;
}

std::string Unhex(const std::string& text) {
  std::string bytes;
  if (text == "-") return bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes += static_cast<char>(strtol(text.substr(i, 2).c_str(), nullptr, 16));
  return bytes;
}

// A file's bytes for a report: whole when short, else their size and end.
std::string Describe(const std::string& bytes) {
  constexpr size_t Shown = 120;
  if (bytes.size() <= Shown) return "\"" + bytes + "\"";
  return std::to_string(bytes.size()) + " bytes ending \"" + bytes.substr(bytes.size() - Shown / 2) + "\"";
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (end < text.size() || !line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// ---------------------------------------------------------------------------------
// One run, in its own process.

FILE* result = nullptr;
const char* currentStep = "start";

void Report(const std::string& line) {
  fprintf(result, "%s\n", line.c_str());
  fflush(result);
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  char line[200];
  snprintf(line, sizeof line, "crashed (exception 0x%08lX) in step \"%s\"",
           static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode), currentStep);
  Report(line);
  ExitProcess(3);
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= milliseconds) return done();
    testhost::PumpMessages(20);
  }
  return true;
}

int AlphaOf(HWND window) {
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(window, nullptr, &alpha, &flags)) return -1;
  return (flags & LWA_ALPHA) ? alpha : -1;
}

struct WindowState {
  bool ownProcedure;
  LONG style;
  LONG exStyle;
  bool visible;
  int alpha;
};

WindowState StateOf(HWND window) {
  return WindowState{testhost::HasPlayersOwnProcedure(window), GetWindowLongA(window, GWL_STYLE),
                     GetWindowLongA(window, GWL_EXSTYLE), IsWindowVisible(window) != FALSE, AlphaOf(window)};
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM windows) {
  reinterpret_cast<std::set<HWND>*>(windows)->insert(window);
  return TRUE;
}

std::set<HWND> ThreadWindows() {
  std::set<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

// A procedure that could not be given back is left in place, passing every message
// on, with the module kept loaded for it: sound, as long as the player still gets its
// messages through it.
bool PassesOnFromAKeptModule(HWND window) {
  constexpr UINT Probe = WM_USER + 77;
  if (GetModuleHandleA((testhost::PluginsFolder() + testhost::PluginFileName).c_str()) == nullptr) return false;
  testhost::ClearHostMessages();
  SendMessageA(window, Probe, 0, 0);
  return testhost::CountHostMessages(window, Probe) == 1;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// What the baseline saw, for the faulted runs to compare with.
struct Baseline {
  std::map<std::string, int> calls;
  std::vector<std::string> nowPlayingAfterStep;
  std::vector<std::string> historyAddedByStep;
  std::string settings;
  std::string userSettings;
  long gdiDelta = 0;
  long userDelta = 0;
};

bool ReadBaseline(Baseline& baseline) {
  std::string text = testhost::ReadFileBytes(BaselinePath());
  if (text == NoFile) return false;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> words = Words(line);
    if (words.size() == 3 && words[0] == "calls") baseline.calls[words[1]] = atoi(words[2].c_str());
    if (words.size() == 4 && words[0] == "step") {
      baseline.nowPlayingAfterStep.push_back(Unhex(words[2]));
      baseline.historyAddedByStep.push_back(Unhex(words[3]));
    }
    if (words.size() == 2 && words[0] == "settings") baseline.settings = Unhex(words[1]);
    if (words.size() == 2 && words[0] == "usersettings") baseline.userSettings = Unhex(words[1]);
    if (words.size() == 3 && words[0] == "gui") {
      baseline.gdiDelta = atol(words[1].c_str());
      baseline.userDelta = atol(words[2].c_str());
    }
  }
  return true;
}

using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Parses an INI file as the profile functions write it; false, with the reason, when
// a line is neither a section, a key nor blank, or a section or key comes twice.
bool ParseIni(const std::string& text, Ini& ini, std::string& why) {
  std::string section;
  std::set<std::string> sections;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      if (line.back() != ']') return why = "a cut section line \"" + line + "\"", false;
      section = line.substr(1, line.size() - 2);
      if (!sections.insert(section).second) return why = "section [" + section + "] twice", false;
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string::npos || section.empty()) return why = "a line that is no key \"" + line + "\"", false;
    std::string key = line.substr(0, equals);
    if (ini[section].count(key) != 0) return why = "key " + section + "." + key + " twice", false;
    ini[section][key] = line.substr(equals + 1);
  }
  return true;
}

// Each key of the file holds its old value or the one the baseline stored, and no old
// key is lost.
void CheckSettingsFile(const std::string& path, const std::string& seed, const Ini& old, const Ini& fresh,
                       std::vector<std::string>& broke) {
  std::string text = testhost::ReadFileBytes(path);
  if (text == NoFile) return;
  // The seed's mark may stay while nothing else changed; a key written behind it would
  // be lost on Windows, whose profile functions do not skip it.
  if (StartsWithMark(text)) {
    text = WithoutMark(text);
    if (text != seed) broke.push_back("settings file " + path + " was written with the byte-order mark at its start");
  }
  Ini now;
  std::string why;
  if (!ParseIni(text, now, why)) {
    broke.push_back("settings file " + path + " is no valid INI file: " + why);
    return;
  }
  auto valueIn = [](const Ini& ini, const std::string& section, const std::string& key, std::string& value) {
    auto s = ini.find(section);
    if (s == ini.end()) return false;
    auto k = s->second.find(key);
    if (k == s->second.end()) return false;
    value = k->second;
    return true;
  };
  for (const auto& section : now) {
    for (const auto& key : section.second) {
      std::string before, after;
      bool wasOld = valueIn(old, section.first, key.first, before) && before == key.second;
      bool isNew = valueIn(fresh, section.first, key.first, after) && after == key.second;
      if (!wasOld && !isNew) {
        broke.push_back("settings key " + section.first + "." + key.first + "=\"" + key.second +
                        "\" is neither the old value nor the new one");
      }
    }
  }
  for (const auto& section : old) {
    for (const auto& key : section.second) {
      std::string value;
      if (!valueIn(now, section.first, key.first, value)) {
        broke.push_back("settings key " + section.first + "." + key.first + " was lost");
      }
    }
  }
}

// The message boxes the plug-in shows, and the failures each belongs to.
struct AllowedBox {
  const char* textStart;
  std::set<std::string> functions;
};

bool BoxAllowed(const testhost::MessageBoxCall& box, const std::string& failing) {
  static const AllowedBox allowed[] = {
      {"Could Not Find iTunes Window", {"FindWindowA"}},
      {"An Error Occured Subclassing", {"SetWindowLongPtrW", "SetWindowLongPtrA"}},
      {"Load of Mini Menu Failed", {"CreatePopupMenu"}},
      {"Load of Normal Menu Failed", {"CreatePopupMenu"}},
  };
  for (const AllowedBox& entry : allowed) {
    if (box.text.compare(0, strlen(entry.textStart), entry.textStart) == 0) return entry.functions.count(failing) != 0;
  }
  return false;
}

bool Hooked(const testhost::HostWindows& windows) { return !testhost::HasPlayersOwnProcedure(windows.main); }

// A right-click on the top strip, and the keys that choose the item `id` of the menu
// (Esc when the menu lacks it): by the item, not its place, since a failed call may
// have left an item out.
void ToggleFromMenu(const testhost::HostWindows& windows, UINT id) {
  testhost::WatchForPopupMenu(
      [id](HWND popup) {
        testhost::OpenedMenu menu = testhost::DescribeMenu(
            reinterpret_cast<HMENU>(SendMessageA(popup, MenuOfPopupMessage, 0, 0)));
        int downs = 0;
        bool found = false;
        for (const testhost::MenuItem& item : menu.items) {
          if (item.separator) continue;
          ++downs;
          if (item.id == id) {
            found = true;
            break;
          }
        }
        if (!found) {
          PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
          return;
        }
        for (int i = 0; i < downs; ++i) PostMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(popup, WM_KEYDOWN, VK_RETURN, 0);
      },
      testhost::AfterShown::LeaveOpen);
  testhost::ClearHostMessages();
  SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 5));
  testhost::StopWatchingPopupMenu();
  PumpUntil([&] { return testhost::CountHostMessages(windows.main, WM_COMMAND) == 1; }, MenuWaitMs);
}

void Resize(const testhost::HostWindows& windows, int height) {
  SetWindowPos(windows.main, nullptr, 0, 0, testhost::NormalWidth, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The cursor message the system sends when the pointer moves over `window`.
void PointerOver(HWND window) {
  SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// What a click on a link (a static control that notifies) sends its dialog.
void ClickLink(HWND dialog, int link) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(link, STN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, link)));
}

// The file's bytes for appending to: a missing file holds none.
std::string Body(const std::string& bytes) { return bytes == NoFile ? std::string() : bytes; }

// The lines a step added to the history: what it added at the end, or the whole new
// file when the history was renamed.
std::string AddedToHistory(const std::string& before, const std::string& after) {
  if (after == before) return std::string();
  const std::string body = Body(before);
  if (after.compare(0, body.size(), body) == 0) return after.substr(body.size());
  return Body(after);
}

struct FileStamp {
  bool exists;
  ULONGLONG size;
  ULONGLONG lastWrite;
};

FileStamp StampOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return FileStamp{false, 0, 0};
  return FileStamp{true, (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                   (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime};
}

// The tracked files' bytes, shared between one step's reading and the next. The
// history and its .old are a megabyte each and most steps touch neither; as a history
// only grows or is renamed, their size and time of last write tell when to read them
// again. Output 1 is small and rewritten whole, often to as many bytes within one tick
// of the file system's clock: it is always read.
struct TrackedFiles {
  std::vector<FileStamp> stamps;
  std::vector<std::shared_ptr<const std::string>> bytes;
  const std::string& operator[](int file) const { return *bytes[file]; }
};

TrackedFiles ReadTrackedFiles(const TrackedFiles* before) {
  const std::vector<std::string> paths = TrackedPaths();
  TrackedFiles files;
  for (int i = 0; i < TrackedFileCount; ++i) {
    files.stamps.push_back(StampOf(paths[i]));
    const FileStamp& now = files.stamps.back();
    if (before != nullptr && i != NowPlayingFile) {
      const FileStamp& then = before->stamps[i];
      if (now.exists == then.exists && now.size == then.size && now.lastWrite == then.lastWrite) {
        files.bytes.push_back(before->bytes[i]);
        continue;
      }
    }
    files.bytes.push_back(std::make_shared<const std::string>(testhost::ReadFileBytes(paths[i])));
  }
  return files;
}

// What a step may leave in the files, given what they held before it in this run and
// what it wrote in the baseline. Output 1 is as before or as in the baseline. The
// history is as before, or has the baseline's new lines at its end, or, when they do
// not fit, was renamed to .old (replacing it) and a new file holds them; a rename
// followed by a failed write leaves no history, only the .old.
void CheckTrackedFiles(const std::string& stepName, const TrackedFiles& before, const TrackedFiles& now,
                       const std::string& wantNowPlaying, const std::string& added, std::vector<std::string>& broke) {
  if (now[NowPlayingFile] != before[NowPlayingFile] && now[NowPlayingFile] != wantNowPlaying) {
    broke.push_back("after step \"" + stepName + "\" " + NowPlayingPath() + " holds " + Describe(now[NowPlayingFile]) +
                    ", neither what it held before (" + Describe(before[NowPlayingFile]) + ") nor a complete write (" +
                    Describe(wantNowPlaying) + ")");
  }
  const std::string history = Body(before[HistoryFile]);
  const bool unchanged = now[HistoryFile] == before[HistoryFile] && now[OldHistoryFile] == before[OldHistoryFile];
  bool written = false;
  std::string expected = "nothing added";
  if (!added.empty() && (history.empty() || history.size() + added.size() <= HistoryLimit)) {
    expected = "the lines " + Describe(added) + " added at its end";
    written = now[HistoryFile].size() == history.size() + added.size() &&
              now[HistoryFile].compare(0, history.size(), history) == 0 &&
              now[HistoryFile].compare(history.size(), added.size(), added) == 0 &&
              now[OldHistoryFile] == before[OldHistoryFile];
  } else if (!added.empty()) {
    expected = "it renamed to .old and a new file with " + Describe(added);
    // The new file may also be missing (not made) or empty (its line failed and was
    // taken back): the lines before are whole in the .old file.
    written = now[OldHistoryFile] == before[HistoryFile] &&
              (now[HistoryFile] == added || now[HistoryFile] == NoFile || now[HistoryFile].empty());
  }
  if (!unchanged && !written) {
    broke.push_back("after step \"" + stepName + "\" the history holds " + Describe(now[HistoryFile]) +
                    " and its .old " + Describe(now[OldHistoryFile]) + ", neither as before (" +
                    Describe(before[HistoryFile]) + ", .old " + Describe(before[OldHistoryFile]) + ") nor with " +
                    expected);
  }
}

int RunOnce(const std::string& failing, int call) {
  const bool baselineRun = call == 0;
  result = fopen(ResultPath().c_str(), "w");
  if (result == nullptr) return 2;
  SetUnhandledExceptionFilter(ReportCrash);
  Baseline baseline;
  if (!baselineRun && !ReadBaseline(baseline)) {
    Report("no baseline to compare with");
    return 1;
  }

  testhost::RemoveUserSettings();
  testhost::WriteFileBytes(testhost::SettingsFilePath(), ByteOrderMark + SeedSettings());
  testhost::WriteFileBytes(NowPlayingPath(), SeedNowPlaying);
  testhost::WriteFileBytes(HistoryPath(), SeedHistory());
  testhost::WriteFileBytes(OldHistoryPath(), SeedOldHistory);
  Ini oldSettings;
  std::string why;
  ParseIni(SeedSettings(), oldSettings, why);

  // Another program holds the settings file in the Plug-Ins folder, letting others read
  // it but not write it: the plug-in reads it, and the first change moves the settings
  // to the user's own file. (It goes the same way as under Program Files, where the
  // user may not write the folder, and costs no change of the folder's permissions.)
  HANDLE heldSettings = CreateFileA(testhost::SettingsFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (heldSettings == INVALID_HANDLE_VALUE) {
    Report("could not hold the settings file");
    return 1;
  }

  testhost::HostWindows windows;
  if (!testhost::CreateHostWindows(windows)) {
    Report("could not create the player's windows");
    return 1;
  }
  testhost::PumpMessages(50);
  const HWND playerWindows[] = {windows.main, windows.equalizer, windows.trayOwner};
  const char* playerWindowNames[] = {"main window", "equalizer", "tray icon's owner"};
  WindowState before[3];
  for (int i = 0; i < 3; ++i) before[i] = StateOf(playerWindows[i]);
  const std::set<HWND> windowsBefore = ThreadWindows();
  const long gdiBefore = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  const long userBefore = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));

  testhost::PluginHost host;
  if (!host.Load()) {
    Report(host.LastError());
    return 1;
  }
  HMODULE module = host.Module();
  testhost::ImportSurvey survey = testhost::InstallFaultInjector(module);
  testhost::FailOneCall(failing, call);
  // The file the user picks in Options' save-file dialog.
  testhost::AnswerSaveFile(NowPlayingPath());

  std::vector<std::string> broke;
  TrackedFiles files = ReadTrackedFiles(nullptr);
  std::vector<std::string> nowPlayingAfterStep, historyAddedByStep;
  int stepIndex = 0;
  bool firedBefore = false;
  std::string firedInStep;

  auto step = [&](const char* name, const std::function<void()>& action) {
    currentStep = name;
    DWORD start = GetTickCount();
    action();
    DWORD took = GetTickCount() - start;
    if (took > StepBoundMs) broke.push_back(std::string("step \"") + name + "\" took " + std::to_string(took) + " ms");
    const bool firedHere = testhost::FaultFired() && !firedBefore;
    if (firedHere) firedInStep = name;
    firedBefore = testhost::FaultFired();
    TrackedFiles now = ReadTrackedFiles(&files);
    if (baselineRun) {
      nowPlayingAfterStep.push_back(now[NowPlayingFile]);
      historyAddedByStep.push_back(AddedToHistory(files[HistoryFile], now[HistoryFile]));
    } else if (stepIndex < static_cast<int>(baseline.nowPlayingAfterStep.size())) {
      // Even the failing write itself must leave a file whole: a replacement goes to a
      // new file first, and a history is cut back to its lines.
      CheckTrackedFiles(name, files, now, baseline.nowPlayingAfterStep[stepIndex],
                        baseline.historyAddedByStep[stepIndex], broke);
    }
    files = std::move(now);
    ++stepIndex;
  };

  TrackRecord tracks[] = {testhost::MakeTrack("first song", "the first band", "one"),
                          testhost::MakeTrack("second song", "the second band", "two"),
                          testhost::MakeTrack("third song", "the third band", "three"),
                          testhost::MakeTrack("fourth song", "the fourth band", "four")};

  step("entry init and visual init", [&] {
    host.InitEntry();
    host.InitVisual();
  });
  step("attach, with the donation request answered by its donate button", [&] {
    testhost::WhenDialogOpens(DonationCaption, [](HWND dialog) { ClickLink(dialog, DonateLink); });
    PumpUntil([&] { return Hooked(windows); }, AttachWaitMs);
    testhost::PumpMessages(50);
    testhost::StopWatchingDialogs();
  });
  step("play 1, past the history's limit", [&] { host.Play(&tracks[0]); });
  step("the pointer over the tray icon", [&] {
    SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  });
  step("play 2", [&] { host.Play(&tracks[1]); });
  step("play 3", [&] { host.Play(&tracks[2]); });
  step("stop", [&] { host.SendVisual(HostCode::Stop, nullptr); });
  step("menu toggle, normal mode", [&] { ToggleFromMenu(windows, NormalAlwaysOnTopCommand); });
  step("resize to the mini player", [&] {
    Resize(windows, MiniOuterHeight);
    testhost::PumpMessages(20);
  });
  step("menu toggle, mini mode", [&] { ToggleFromMenu(windows, MiniAlwaysOnTopCommand); });
  step("resize to the normal window", [&] {
    Resize(windows, testhost::NormalHeight);
    testhost::PumpMessages(20);
  });
  step("Options: the Outputs dialog edited and cancelled, a file browsed for, changed and saved", [&] {
    // A stop text begun for output 3, then thought better of.
    testhost::WhenDialogOpens(OutputsCaption, [](HWND dialog) {
      testhost::SelectListRow(dialog, OutputsList, OutputThreeRow);
      testhost::Type(dialog, OutputsStopText, L"O");
      testhost::Click(dialog, IDCANCEL);
    });
    testhost::WhenDialogOpens(OptionsCaption, [](HWND dialog) {
      testhost::Click(dialog, OptionsNormalHide);
      testhost::Click(dialog, OptionsOpenOutputs);
      testhost::Click(dialog, OptionsBrowse);
      testhost::Click(dialog, OptionsSave);
    });
    SendMessageA(windows.main, WM_COMMAND, OptionsCommand, 0);
    testhost::StopWatchingDialogs();
  });
  step("About, the pointer over its link", [&] {
    testhost::WhenDialogOpens(AboutCaption, [](HWND dialog) {
      PointerOver(dialog);
      PointerOver(GetDlgItem(dialog, MakerLink));
      SendMessageA(dialog, WM_CLOSE, 0, 0);
    });
    SendMessageA(windows.main, WM_COMMAND, AboutCommand, 0);
    testhost::StopWatchingDialogs();
  });
  step("play 4", [&] { host.Play(&tracks[3]); });
  // The player closes when asked to: its window gets WM_CLOSE, then the clean-ups.
  step("Exit iTunes", [&] {
    testhost::ClearHostMessages();
    SendMessageA(windows.main, WM_COMMAND, ExitCommand, 0);
    PumpUntil([&] { return testhost::CountHostMessages(windows.main, WM_CLOSE) == 1; }, MenuWaitMs);
  });
  step("visual clean-up", [&] { host.CleanupVisual(); });
  step("entry clean-up", [&] { host.CallEntry(HostCode::Cleanup, nullptr); });
  std::vector<testhost::MessageBoxCall> boxes = testhost::MessageBoxCalls();
  step("unload", [&] { host.Unload(); });
  CloseHandle(heldSettings);
  currentStep = "checks after unload";

  // Before anything can call into the freed module: its timers, then the windows.
  for (UINT_PTR timer : testhost::ThreadTimersMade()) {
    if (KillTimer(nullptr, timer)) broke.push_back("a timer of the plug-in was left running");
  }
  bool procedureLost = false;
  // A give-back the system itself refused leaves what it was to undo, as a menu whose
  // destruction was refused stays: the clean-up's SetWindowPos gives back the topmost
  // state, and nothing else could.
  const bool cleanUp = firedInStep == "visual clean-up" || firedInStep == "entry clean-up" || firedInStep == "unload";
  const LONG exStyleChecked = failing == "SetWindowPos" && cleanUp ? ~static_cast<LONG>(WS_EX_TOPMOST) : ~0L;
  for (int i = 0; i < 3; ++i) {
    WindowState after = StateOf(playerWindows[i]);
    const std::string name = playerWindowNames[i];
    if (!after.ownProcedure && !PassesOnFromAKeptModule(playerWindows[i])) {
      procedureLost = true;
      broke.push_back("the " + name + " does not have its own procedure after unload");
    }
    if (after.style != before[i].style) broke.push_back("the " + name + "'s style differs from before load");
    if ((after.exStyle & exStyleChecked) != (before[i].exStyle & exStyleChecked)) broke.push_back("the " + name + "'s extended style differs from before load");
    if (after.visible != before[i].visible) broke.push_back("the " + name + "'s visibility differs from before load");
    if (after.alpha != before[i].alpha) broke.push_back("the " + name + "'s opacity differs from before load");
  }
  // A menu or brush whose own release was refused cannot but stay: the system kept it.
  for (HMENU menu : testhost::MenusMade()) {
    if (IsMenu(menu) && failing != "DestroyMenu") broke.push_back("a menu of the plug-in was left");
  }
  for (HBRUSH brush : testhost::BrushesMade()) {
    if (GetObjectType(brush) != 0 && failing != "DeleteObject") broke.push_back("a brush of the plug-in was left");
  }
  for (HWND window : ThreadWindows()) {
    if (windowsBefore.count(window) == 0) broke.push_back("a window of class " + ClassOf(window) + " was left");
  }
  const long gdiDelta = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) - gdiBefore;
  const long userDelta = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) - userBefore;
  for (const testhost::MessageBoxCall& box : boxes) {
    if (baselineRun || !BoxAllowed(box, failing)) broke.push_back("a message box \"" + box.text + "\"");
  }

  if (baselineRun) {
    FILE* out = fopen(BaselinePath().c_str(), "w");
    for (const std::string& function : survey.failable) fprintf(out, "calls %s %d\n", function.c_str(), testhost::CallCount(function));
    for (const testhost::ExcludedImport& excluded : survey.excluded)
      fprintf(out, "excluded %s %s\n", excluded.function.c_str(), excluded.reason);
    for (const std::string& unknown : survey.unknown) fprintf(out, "unknown %s\n", unknown.c_str());
    for (size_t i = 0; i < nowPlayingAfterStep.size(); ++i)
      fprintf(out, "step %zu %s %s\n", i, Hex(nowPlayingAfterStep[i]).c_str(), Hex(historyAddedByStep[i]).c_str());
    fprintf(out, "settings %s\n", Hex(testhost::ReadFileBytes(testhost::SettingsFilePath())).c_str());
    fprintf(out, "usersettings %s\n", Hex(testhost::ReadFileBytes(testhost::UserSettingsFilePath())).c_str());
    fprintf(out, "gui %ld %ld %ld %ld\n", gdiDelta, userDelta, gdiBefore, userBefore);
    fclose(out);
    for (const std::string& unknown : survey.unknown) broke.push_back("import " + unknown + " has no failure recipe and is not excluded");
  } else {
    if (!testhost::FaultFired()) broke.push_back("the call never came (the run took another path than the baseline)");
    Ini freshPlugins, freshUser;
    ParseIni(WithoutMark(baseline.settings), freshPlugins, why);
    ParseIni(WithoutMark(baseline.userSettings), freshUser, why);
    CheckSettingsFile(testhost::SettingsFilePath(), SeedSettings(), oldSettings, freshPlugins, broke);
    CheckSettingsFile(testhost::UserSettingsFilePath(), SeedSettings(), oldSettings, freshUser, broke);
    if (gdiDelta != baseline.gdiDelta) broke.push_back("GDI objects: " + std::to_string(gdiDelta - baseline.gdiDelta) + " more than the baseline");
    if (userDelta != baseline.userDelta)
      broke.push_back("USER objects: " + std::to_string(userDelta - baseline.userDelta) + " more than the baseline");
  }
  for (const std::string& line : broke) Report(line);
  Report("done");
  fclose(result);
  // Windows that still call into the freed module would crash on their next message.
  if (procedureLost) ExitProcess(0);
  testhost::DestroyHostWindows(windows);
  return 0;
}

// ---------------------------------------------------------------------------------
// The sweep: the baseline, then one process per failed call.

struct RunOutcome {
  bool finished = false;
  std::vector<std::string> broke;
};

std::string SelfPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

RunOutcome Spawn(const std::string& function, int call) {
  RunOutcome outcome;
  DeleteFileA(ResultPath().c_str());
  std::string command = "\"" + SelfPath() + "\" --run " + function + " " + std::to_string(call);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    outcome.broke.push_back("could not start the run (error " + std::to_string(GetLastError()) + ")");
    return outcome;
  }
  bool hung = WaitForSingleObject(process.hProcess, RunBoundMs) == WAIT_TIMEOUT;
  if (hung) {
    TerminateProcess(process.hProcess, 4);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::string text = testhost::ReadFileBytes(ResultPath());
  if (text == NoFile) text.clear();
  for (const std::string& line : Lines(text)) {
    if (line == "done") {
      outcome.finished = true;
    } else {
      outcome.broke.push_back(line);
    }
  }
  if (hung) outcome.broke.push_back("the run did not end within " + std::to_string(RunBoundMs / 1000) + " s");
  if (!outcome.finished && !hung && outcome.broke.empty()) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
    outcome.broke.push_back(std::string("the run ended early, exit code ") + code);
  }
  return outcome;
}

// Known failures, one a line: FUNCTION CALL (a number, or "last") and why, after it.
std::set<std::string> ReadKnownFailures(const std::string& path) {
  std::set<std::string> known;
  std::string text = testhost::ReadFileBytes(path);
  if (text == NoFile) return known;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> words = Words(line);
    if (words.size() >= 2 && words[0][0] != '#') known.insert(words[0] + " " + words[1]);
  }
  return known;
}

struct Failure {
  std::string function;
  int call;
  std::string what;
};

int Sweep(const std::string& knownPath) {
  DWORD start = GetTickCount();
  RunOutcome clean = Spawn("baseline", 0);
  if (!clean.finished || !clean.broke.empty()) {
    printf("fault sweep: the clean run itself failed:\n");
    for (const std::string& line : clean.broke) printf("  %s\n", line.c_str());
    return 1;
  }
  Baseline baseline;
  ReadBaseline(baseline);
  int excluded = 0;
  for (const std::string& line : Lines(testhost::ReadFileBytes(BaselinePath()))) excluded += line.rfind("excluded ", 0) == 0;

  const std::set<std::string> known = ReadKnownFailures(knownPath);
  std::vector<Failure> failures;
  std::set<std::string> knownSeen;
  int runs = 0, knownFailed = 0, functionsCalled = 0;
  for (const auto& entry : baseline.calls) {
    const std::string& function = entry.first;
    const int count = entry.second;
    if (count > 0) ++functionsCalled;
    std::vector<int> calls;
    for (int call = 1; call <= std::min(count, FirstCallsSwept); ++call) calls.push_back(call);
    if (count > FirstCallsSwept) calls.push_back(count);
    for (int call : calls) {
      ++runs;
      RunOutcome outcome = Spawn(function, call);
      if (outcome.finished && outcome.broke.empty()) continue;
      std::string key = function + " " + std::to_string(call);
      std::string lastKey = function + " last";
      if (known.count(key) != 0 || (call == count && known.count(lastKey) != 0)) {
        ++knownFailed;
        knownSeen.insert(known.count(key) != 0 ? key : lastKey);
        continue;
      }
      std::string what;
      for (const std::string& line : outcome.broke) what += (what.empty() ? "" : "; ") + line;
      failures.push_back(Failure{function, call, what});
    }
  }
  DWORD seconds = (GetTickCount() - start + 500) / 1000;
  if (!failures.empty()) {
    printf("fault sweep: %zu new failure(s) in %d runs:\n", failures.size(), runs);
    printf("%-28s %-5s %s\n", "function", "call", "outcome");
    for (const Failure& failure : failures) printf("%-28s %-5d %s\n", failure.function.c_str(), failure.call, failure.what.c_str());
  }
  std::string mended;
  for (const std::string& entry : known) {
    if (knownSeen.count(entry) == 0) mended += " " + entry;
  }
  printf("fault sweep: %zu imports, %d failable (%d called in the run), %d excluded; %d runs, each failing one call; "
         "%zu new failures, %d known; %lu s%s%s\n",
         baseline.calls.size() + excluded, static_cast<int>(baseline.calls.size()), functionsCalled, excluded, runs,
         failures.size(), knownFailed, static_cast<unsigned long>(seconds),
         mended.empty() ? "" : "; known failures that passed (take them off the list):", mended.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc == 4 && strcmp(argv[1], "--run") == 0) return RunOnce(argv[2], atoi(argv[3]));
  return Sweep(argc >= 2 ? argv[1] : "");
}
