// Makes each call the plug-in makes to the system fail, one per run, and checks that
// nothing breaks. One scripted run of the player is done clean first: load; attach,
// with the donation request answered by its donate button (the first change: it moves
// the settings to the user's own file, as the settings file in the Plug-Ins folder,
// which starts with a byte-order mark, cannot be written), and the overlay's server
// on; an events client of the overlay connected; plays with two outputs, one of them
// a history that passes its limit and is renamed, two of them within one second, so
// that both files get their time set again; the pointer over the tray
// icon; a stop; the menus in both modes; a mode change by resizing; Options with the
// Outputs dialog edited and cancelled, a file browsed for, and saved; Options' overlay
// dialog with its address copied, opened and saved in a page, and OK; Options' Discord
// dialog with the developer portal opened, the track shown with an id and a template,
// and OK, which turns the track in Discord on (off until then); the About box with the
// pointer over its link; Discord's READY and a ping, given only now (the fake Discord
// holds back its answer to the handshake), so that one activity goes, for play 4, at
// once, and none waits for Discord's 15 seconds; "Exit iTunes"; the clean-ups, unload.
//
// The calls to fail are chosen by call site, not by their order: the clean run records
// each place in the plug-in that called a failable import (the return address, as an
// offset from the module's base) and how often it was reached, and the files after
// each step. Then the same run is repeated, in a process of its own, once for each
// site's first call and once more for the last call of a site reached more than once
// (a loop's last round, a write late in the session), with that one call failing,
// and checked. A site of the clean run that no run made fail is an error, so the
// sweep's reach follows the code and cannot shrink unseen when the calls' order
// changes.
//
// The runs go on side by side, one per worker: each worker has a folder of its own
// (a copy of this program and of the plug-in, the outputs, the user's own folder), a
// Wine desktop of its own, as the plug-in finds the player's window by its class
// anywhere on its desktop, a port of its own for the overlay, and a fake Discord of its
// own on pipe names with the port after them (Discord's names are global to Wine; the
// plug-in's are routed to the worker's). Each worker first makes its own clean run, and
// all of them must agree on the sites.
//
// Known failures are named by a key that survives a rebuild, unlike an offset:
// FUNCTION@STEP#N CALL, the N-th site of FUNCTION (in the order the clean run first
// reached them) among those first reached in the script's step STEP, and CALL "first"
// or "last" (see fault_sweep_known.txt).
//
// usage: pemblark_fault_sweep.exe [known-failures-file]    the sweep; the environment's
//          PEMBLARK_SWEEP_WORKERS sets the number of workers (default: one per
//          processor, and at least 8; at most 50, the overlay's ports)
//        pemblark_fault_sweep.exe --run FUNCTION OFFSET CALL PORT  one run in this
//          program's folder, the overlay on PORT (CALL 0: the clean run)
#include <winsock2.h>
#include <windows.h>

#include <cxxabi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "player/player_records.h"
#include "resources/resource.h"
#include "testhost/dialog_driver.h"
#include "testhost/fake_discord.h"
#include "testhost/fault_injector.h"
#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/menu_watch.h"
#include "testhost/overlay_client.h"
#include "testhost/plugin_host.h"
#include "testhost/recorders.h"

namespace {

using testhost::PumpUntil;

// The attach timer ticks every 500 ms; waits are counted in its ticks.
constexpr DWORD AttachTimerPeriodMs = 500;
constexpr DWORD AttachWaitMs = 4 * AttachTimerPeriodMs;
constexpr DWORD MenuWaitMs = 2 * AttachTimerPeriodMs;
// A step may take this long, a dialog the dialog driver had to close (4 s after its
// script) included, with room for runs that share the processors.
constexpr DWORD StepBoundMs = 10000;
// A whole run, process start included.
constexpr DWORD RunBoundMs = 60000;
// The overlay answers a whole request at once; it closes a client that sent none in 5 s.
constexpr DWORD OverlayAnswerWaitMs = 5000;
// Each worker's overlay serves on a port of its own: this one and the next ones.
constexpr uint16_t FirstOverlayPort = 45300;
constexpr int OverlayPortCount = 50;
constexpr const char* OverlayWindowClass = "iTunesPemblarkOverlayServer";
constexpr const char* PresenceWindowClass = "iTunesPemblarkDiscordPresence";
// As the Discord dialog's step types it.
constexpr const char* DiscordApplicationId = "1234567890123456789";
// Discord's pong, and the frames the plug-in sends, arrive within its poll of half a
// second.
constexpr DWORD DiscordAnswerWaitMs = 5000;
constexpr char DiscordPing[] = "sweep ping";

constexpr const char* OptionsCaption = "iTunes Pemblark Options";
constexpr const char* AboutCaption = "About iTunes-Pemblark Plugin";
constexpr const char* DonationCaption = "Paypal Donation - iTunes Pemblark";
constexpr const char* OutputsCaption = "iTunes Pemblark Outputs";
constexpr const char* OverlayCaption = "iTunes Pemblark Browser Overlay";
constexpr const char* DiscordCaption = "iTunes Pemblark Discord";
constexpr int OutputThreeRow = 2;
constexpr int MiniOuterHeight = 60;
constexpr UINT MenuOfPopupMessage = 0x01E1;  // MN_GETHMENU

// A history grows to 1 MiB; a line that would take it further renames it to <path>.old.
constexpr size_t HistoryLimit = 1048576;

// A worker's folder: this program, Plug-Ins\ with the plug-in and its settings file,
// outputs\ with the files the plug-in writes, AppData\ as the user's own folder.
std::string Folder() { return testhost::ProgramFolder(); }
std::string OutputsFolder() { return Folder() + "outputs\\"; }
std::string AppDataFolder() { return Folder() + "AppData"; }
std::string NowPlayingPath() { return OutputsFolder() + "sweep-nowplaying.txt"; }
std::string HistoryPath() { return OutputsFolder() + "sweep-history.txt"; }
std::string OverlayPagePath() { return OutputsFolder() + "sweep-overlay.html"; }
std::string OldHistoryPath() { return HistoryPath() + ".old"; }
std::string BaselinePath() { return Folder() + "sweep-baseline.txt"; }
std::string ResultPath() { return Folder() + "sweep-result.txt"; }
constexpr const char* SettingsFileName = "iTunes_Pemblark_Settings.ini";
// This run's overlay port, from its command line.
uint16_t overlayPort = FirstOverlayPort;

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
         "[NormalMode]\r\nAlwaysOnTop=0\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=255\r\n"
         "[Overlay]\r\nServe=1\r\nPort=" +
         std::to_string(overlayPort) +
         // A key of the seed's own, so that the attach writes nothing and the donation
         // request's answer is still what moves the settings; the dialog makes a new one.
         "\r\nKey=a3c8e1f06b4d92e75f1a0c3b8d6e4f29\r\n";
}

// This run's Discord pipes: the names the plug-in opens, with the worker's port after them.
std::string DiscordPipeSuffix() { return "-sweep-" + std::to_string(overlayPort); }
constexpr const char* SeedNowPlaying = "What played before";
constexpr const char* SeedOldHistory = "An older history\r\n";

// 16 bytes short of the limit: the first play's line (29 bytes) renames the history.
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

// The two settings files: beside the plug-in, and in the user's own folder.
enum SettingsPlace { PluginsSettings, UserSettings, SettingsPlaceCount };
std::vector<std::string> SettingsPaths() { return {testhost::SettingsFilePath(), testhost::UserSettingsFilePath()}; }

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

std::string HexNumber(unsigned number) {
  char text[16];
  snprintf(text, sizeof text, "0x%x", number);
  return text;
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

// The names of the files and folders in `folder` (without a trailing backslash).
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

void RemoveTree(const std::string& folder, bool keepFolder = false);

void RemovePath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveTree(path);
  } else {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
}

// Removes a folder's files and folders, and the folder itself unless asked to keep it.
void RemoveTree(const std::string& folder, bool keepFolder) {
  for (const std::string& name : NamesIn(folder)) RemovePath(folder + "\\" + name);
  if (!keepFolder) RemoveDirectoryA(folder.c_str());
}

// ---------------------------------------------------------------------------------
// The clean run's record, shared by the sweep and its runs.

// A place in the plug-in that calls a failable import, as the clean run reached it.
struct Site {
  std::string function;
  unsigned offset;
  int calls;
  std::string step;  // the tag of the step that first reached it
  int ordinal;       // among the sites of `function` first reached in that step, from 1

  std::string Key() const { return function + "@" + step + "#" + std::to_string(ordinal); }
};

struct StepRecord {
  std::string nowPlaying;
  std::string historyAdded;
  std::string settings[SettingsPlaceCount];
};

struct Baseline {
  std::vector<Site> sites;
  std::vector<StepRecord> steps;
  std::vector<std::string> failable;
  int excluded = 0;
};

bool ReadBaseline(const std::string& path, Baseline& baseline) {
  std::string text = testhost::ReadFileBytes(path);
  if (text == NoFile) return false;
  for (const std::string& line : Lines(text)) {
    std::vector<std::string> words = Words(line);
    if (words.size() == 6 && words[0] == "site") {
      baseline.sites.push_back(Site{words[1], static_cast<unsigned>(strtoul(words[2].c_str(), nullptr, 0)),
                                    atoi(words[3].c_str()), words[4], atoi(words[5].c_str())});
    }
    if (words.size() == 6 && words[0] == "step") {
      baseline.steps.push_back(StepRecord{Unhex(words[2]), Unhex(words[3]), {Unhex(words[4]), Unhex(words[5])}});
    }
    if (words.size() == 2 && words[0] == "failable") baseline.failable.push_back(words[1]);
    if (words.size() >= 2 && words[0] == "excluded") ++baseline.excluded;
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

std::string ValueIn(const Ini& ini, const std::string& section, const std::string& key) {
  auto s = ini.find(section);
  if (s == ini.end()) return NoFile;
  auto k = s->second.find(key);
  return k == s->second.end() ? NoFile : k->second;
}

// The overlay's key is random, so no two runs share it: a new one, in a step, is
// right where the clean run made one in that step too, or where this run had none yet
// (its first making failed). Anywhere else it would be written over the key that the
// user's saved pages hold.
bool IsNewOverlayKeyAllowed(const std::string& value, const std::string& before, const std::string& cleanBefore,
                            const std::string& cleanAfter) {
  static const std::regex key("[0-9a-f]{32}");
  return std::regex_match(value, key) && (before == NoFile || cleanBefore != cleanAfter);
}

// After a step, a settings file is a valid INI file whose every key holds the value it
// had before the step, or the one the clean run's file had after it, and which lost
// no key. It may be missing only where it was missing before the step: no write may
// take it away, and before any call failed it is where the clean run wrote it. A file
// begun in the step may also hold the values of the file it was begun from.
void CheckSettingsAfterStep(const std::string& stepName, const std::string& path, const std::string& before,
                            const std::string& beganFrom, const std::string& cleanBefore,
                            const std::string& cleanAfter, bool anyCallFailed, std::vector<std::string>& broke) {
  const std::string after = "after step \"" + stepName + "\" the settings file " + path;
  std::string text = testhost::ReadFileBytes(path);
  if (text == NoFile) {
    if (before != NoFile) broke.push_back(after + " is gone");
    if (before == NoFile && cleanAfter != NoFile && !anyCallFailed)
      broke.push_back(after + " is missing, though no call had failed and the clean run wrote it");
    return;
  }
  // The seed's mark may stay while nothing else changed; a key written behind it would
  // be lost on Windows, whose profile functions do not skip it.
  if (StartsWithMark(text)) {
    text = WithoutMark(text);
    if (text != SeedSettings()) broke.push_back(after + " was written with the byte-order mark at its start");
  }
  Ini now, old, fresh, freshBefore;
  std::string why;
  if (!ParseIni(text, now, why)) {
    broke.push_back(after + " is no valid INI file: " + why);
    return;
  }
  ParseIni(WithoutMark(before != NoFile ? before : beganFrom), old, why);
  if (cleanAfter != NoFile) ParseIni(WithoutMark(cleanAfter), fresh, why);
  if (cleanBefore != NoFile) ParseIni(WithoutMark(cleanBefore), freshBefore, why);
  for (const auto& section : now) {
    for (const auto& key : section.second) {
      if (section.first == "Overlay" && key.first == "Key" &&
          IsNewOverlayKeyAllowed(key.second, ValueIn(old, "Overlay", "Key"), ValueIn(freshBefore, "Overlay", "Key"),
                                 ValueIn(fresh, "Overlay", "Key"))) {
        continue;
      }
      if (ValueIn(old, section.first, key.first) != key.second && ValueIn(fresh, section.first, key.first) != key.second) {
        broke.push_back(after + " holds " + section.first + "." + key.first + "=\"" + key.second +
                        "\", neither the value before the step nor the clean run's");
      }
    }
  }
  if (before == NoFile) return;
  for (const auto& section : old) {
    for (const auto& key : section.second) {
      if (ValueIn(now, section.first, key.first) == NoFile) broke.push_back(after + " lost " + section.first + "." + key.first);
    }
  }
}

// The folders the plug-in writes, and the only names that may stand there: a copy that
// never took its file's place ("*.pemblark-new" or any other scratch name) is left over.
struct WrittenFolder {
  std::string path;
  std::set<std::string> names;
};

std::vector<WrittenFolder> WrittenFolders() {
  return {{Folder() + "Plug-Ins", {testhost::PluginFileName, SettingsFileName}},
          {AppDataFolder(), {"iTunes Pemblark"}},
          {testhost::UserSettingsFolder(), {SettingsFileName}},
          {Folder() + "outputs",
           {"sweep-nowplaying.txt", "sweep-history.txt", "sweep-history.txt.old", "sweep-overlay.html"}}};
}

void CheckNothingLeftBeside(const std::string& stepName, std::set<std::string>& reported, std::vector<std::string>& broke) {
  for (const WrittenFolder& folder : WrittenFolders()) {
    for (const std::string& name : NamesIn(folder.path)) {
      const std::string path = folder.path + "\\" + name;
      if (folder.names.count(name) != 0 || !reported.insert(path).second) continue;
      broke.push_back("after step \"" + stepName + "\" the file " + path + " was left");
    }
  }
}

// ---------------------------------------------------------------------------------
// One run, in its own process.

FILE* result = nullptr;
const char* currentStep = "start";
std::string firedInStep;

void Report(const std::string& line) {
  fprintf(result, "%s\n", line.c_str());
  fflush(result);
}

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
  char line[200];
  snprintf(line, sizeof line, "crashed (exception 0x%08lX) in step \"%s\"",
           static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode), currentStep);
  if (testhost::FaultFired()) Report("fired " + (firedInStep.empty() ? std::string(currentStep) : firedInStep));
  Report(line);
  ExitProcess(3);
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
                     GetWindowLongA(window, GWL_EXSTYLE), IsWindowVisible(window) != FALSE, testhost::AlphaOf(window)};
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

// The overlay's events client, connected once the plug-in is attached and reading
// after every step. A failing call may refuse or drop it.
struct EventsClient {
  SOCKET socket = INVALID_SOCKET;
  std::string stream;
  bool open = false;
};

void ReadEvents(EventsClient& client) {
  if (client.open) client.open = testhost::ReadAvailable(client.socket, client.stream);
}

// Connects and asks for the events; waits for the state the server sends at once, or
// for the connection's end.
void ConnectEventsClient(EventsClient& client) {
  client.socket = testhost::ConnectToOverlay(AF_INET, overlayPort);
  client.open = client.socket != INVALID_SOCKET &&
                testhost::SendAll(client.socket, testhost::OverlayRequest("/events", overlayPort));
  PumpUntil(
      [&] {
        ReadEvents(client);
        return !client.open || !testhost::TrackEvents(client.stream).empty();
      },
      OverlayAnswerWaitMs);
}

// After unload: the events came in order, none skipped, and the overlay's port binds
// again at once, on every loopback address, as the next load will bind it. Only the
// socket whose closing the system refused may hold it; it is closed here first.
void CheckOverlayAfterUnload(const EventsClient& client, bool baselineRun, const std::string& failing,
                             std::vector<std::string>& broke) {
  const std::vector<std::string> events = testhost::TrackEvents(client.stream);
  if (baselineRun && events.size() < 2)
    broke.push_back("the overlay's events client got " + std::to_string(events.size()) +
                    " event(s), not the state at connecting and the plays after it");
  for (size_t i = 1; i < events.size(); ++i) {
    if (testhost::SequenceOf(events[i]) != testhost::SequenceOf(events[i - 1]) + 1)
      broke.push_back("the overlay's event " + std::to_string(i) + " is not the one after the one before: " +
                      events[i - 1] + " then " + events[i]);
  }
  if (failing == "closesocket" && testhost::RefusedObject() != nullptr)
    closesocket(reinterpret_cast<SOCKET>(testhost::RefusedObject()));
  const std::string taken = testhost::PortBindFailure(overlayPort);
  if (!taken.empty()) broke.push_back("after unload the overlay's port is not free: " + taken);
  const HWND server = FindWindowExA(HWND_MESSAGE, nullptr, OverlayWindowClass, nullptr);
  if (server != nullptr && server != testhost::RefusedObject()) broke.push_back("the overlay's window was left");
}

// What the session sends Discord: the handshake at the Discord dialog's OK, the pong,
// play 4's activity with the dialog's lines (the State template "\u266A {album} {artist}",
// typed before the default, and the member list showing Details). A run whose failed
// call lost the connection sends less, or tries again with another handshake; one whose
// failed call kept the dialog from storing its lines sends others; nothing else.
bool IsSessionFrame(const testhost::ReceivedFrame& frame, bool baselineRun) {
  static const std::regex activity(
      "\\{\"cmd\":\"SET_ACTIVITY\",\"args\":\\{\"pid\":[0-9]+,\"activity\":\\{\"type\":2,"
      "\"status_display_type\":2,\"details\":\"Fourth Song\",\"state\":\"\xE2\x99\xAA Four The Fourth Band\","
      "\"timestamps\":\\{\"start\":[0-9]+\\}\\}\\},\"nonce\":\"[0-9]+\"\\}");
  static const std::regex anyLines(
      "\\{\"cmd\":\"SET_ACTIVITY\",\"args\":\\{\"pid\":[0-9]+,\"activity\":\\{\"type\":2,"
      "\"status_display_type\":[0-2](,\"details\":\"[^\"]*\")?(,\"state\":\"[^\"]*\")?,"
      "\"timestamps\":\\{\"start\":[0-9]+\\}\\}\\},\"nonce\":\"[0-9]+\"\\}");
  switch (frame.opcode) {
    case testhost::HandshakeOpcode:
      return frame.payload == std::string("{\"v\":1,\"client_id\":\"") + DiscordApplicationId + "\"}";
    case testhost::PongOpcode:
      return frame.payload == DiscordPing;
    case testhost::FrameOpcode:
      return std::regex_match(frame.payload, baselineRun ? activity : anyLines);
  }
  return false;
}

// After unload: the pipe is closed (but where the system refused to close a handle: it
// stays), Discord got only what the session sends, and the presence's window is gone.
void CheckDiscordAfterUnload(const testhost::FakeDiscord& discord, bool baselineRun, const std::string& failing,
                             std::vector<std::string>& broke) {
  if (failing != "CloseHandle" &&
      !PumpUntil([&] { return discord.Disconnections() == discord.Connections(); }, DiscordAnswerWaitMs))
    broke.push_back("after unload Discord's pipe is still open");
  const std::vector<testhost::ReceivedFrame> frames = discord.Frames();
  std::string got;
  for (const testhost::ReceivedFrame& frame : frames) {
    const std::string described = " op " + std::to_string(frame.opcode) + " " + Describe(frame.payload);
    got += described;
    if (!IsSessionFrame(frame, baselineRun)) broke.push_back("Discord got a frame the session sends none of:" + described);
  }
  if (baselineRun && (frames.size() != 3 || frames[0].opcode != testhost::HandshakeOpcode ||
                      frames[1].opcode != testhost::PongOpcode || frames[2].opcode != testhost::FrameOpcode))
    broke.push_back("Discord got, instead of the handshake, the pong and play 4's activity:" + got);
  const HWND window = FindWindowExA(HWND_MESSAGE, nullptr, PresenceWindowClass, nullptr);
  if (window != nullptr && window != testhost::RefusedObject()) broke.push_back("the Discord presence's window was left");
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

// The plug-in sets a file's time again once the second of two writes to it is over, by
// a timer. So that every clean run makes the same calls, the script decides which
// writes share a second: after each step the files it wrote are dated back, to a
// second of that step's long ago, so that no write falls in the second of the one
// before it; only plays 2 and 3 are sent within one second, from just after its start,
// and play 3's step waits for both files' times to be set again.
constexpr ULONGLONG FileTimeUnitsPerSecond = 10000000;
constexpr ULONGLONG FileTimeUnitsPerMs = 10000;
constexpr ULONGLONG DatedBackFrom = 126227808000000000ULL;  // 2001-01-01 00:00 UTC
// Any time after this one was written in the step, not dated back.
constexpr ULONGLONG DatedBackUntil = DatedBackFrom + 3600 * FileTimeUnitsPerSecond;
// Plays sent in this part of a second have the rest of it for the session's checks
// between them.
constexpr ULONGLONG FreshSecondFromMs = 20;
constexpr ULONGLONG FreshSecondToMs = 250;
constexpr DWORD FreshSecondWaitMs = 3000;
// The plug-in sets the time again within 1.5 s of the write; with room for runs that
// share the processors.
constexpr DWORD TimeSetAgainWaitMs = 3000;

ULONGLONG SecondOf(ULONGLONG fileTime) { return fileTime / FileTimeUnitsPerSecond; }

void DateBackWrittenFiles(int second) {
  const ULONGLONG time = DatedBackFrom + static_cast<ULONGLONG>(second) * FileTimeUnitsPerSecond;
  const FILETIME lastWrite = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  for (const std::string& path : TrackedPaths()) {
    const FileStamp stamp = StampOf(path);
    if (!stamp.exists || stamp.lastWrite < DatedBackUntil) continue;
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    SetFileTime(file, nullptr, nullptr, &lastWrite);
    CloseHandle(file);
  }
}

bool WaitForFreshSecond() {
  return PumpUntil([] {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG time = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const ULONGLONG intoSecond = time % FileTimeUnitsPerSecond;
    return intoSecond >= FreshSecondFromMs * FileTimeUnitsPerMs && intoSecond < FreshSecondToMs * FileTimeUnitsPerMs;
  }, FreshSecondWaitMs);
}

// Until the files written last have a time in a later second than the write gave them;
// false when they do not get one.
bool WaitForTimesSetAgain(const std::vector<std::string>& paths) {
  std::vector<ULONGLONG> written;
  for (const std::string& path : paths) written.push_back(StampOf(path).lastWrite);
  return PumpUntil([&] {
    for (size_t i = 0; i < paths.size(); ++i) {
      if (SecondOf(StampOf(paths[i]).lastWrite) <= SecondOf(written[i])) return false;
    }
    return true;
  }, TimeSetAgainWaitMs);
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

// The sites the run reached so far, beyond those already numbered, each with the step
// that first reached it and its number among that function's sites first reached there.
void NumberNewSites(const std::string& stepTag, std::vector<Site>& numbered) {
  const std::vector<testhost::CallSite> reached = testhost::CallSites();
  std::map<std::string, int> inStep;
  for (size_t i = numbered.size(); i < reached.size(); ++i) {
    const testhost::CallSite& site = reached[i];
    numbered.push_back(Site{site.function, site.offset, 0, stepTag, ++inStep[site.function]});
  }
  for (size_t i = 0; i < reached.size(); ++i) numbered[i].calls = reached[i].calls;
}

int RunOnce(const std::string& failing, unsigned offset, int call) {
  const bool baselineRun = call == 0;
  result = fopen(ResultPath().c_str(), "w");
  if (result == nullptr) return 2;
  SetUnhandledExceptionFilter(ReportCrash);
  Baseline baseline;
  if (!baselineRun && !ReadBaseline(BaselinePath(), baseline)) {
    Report("no clean run to compare with");
    return 1;
  }

  // The events client's own Winsock, whatever the plug-in's does.
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
    Report("could not start Winsock");
    return 1;
  }

  // Everything an earlier run in this folder left goes; then the files as the user had them.
  testhost::AnswerAppDataFolder(AppDataFolder());
  RemoveTree(AppDataFolder(), true);
  RemoveTree(Folder() + "outputs", true);
  for (const std::string& name : NamesIn(Folder() + "Plug-Ins")) {
    if (name != testhost::PluginFileName) RemovePath(Folder() + "Plug-Ins\\" + name);
  }
  CreateDirectoryA(AppDataFolder().c_str(), nullptr);
  CreateDirectoryA((Folder() + "outputs").c_str(), nullptr);
  testhost::WriteFileBytes(testhost::SettingsFilePath(), ByteOrderMark + SeedSettings());
  testhost::WriteFileBytes(NowPlayingPath(), SeedNowPlaying);
  testhost::WriteFileBytes(HistoryPath(), SeedHistory());
  testhost::WriteFileBytes(OldHistoryPath(), SeedOldHistory);
  DateBackWrittenFiles(0);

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

  // Discord, whose answer to the handshake waits for its step.
  testhost::FakeDiscord discord(0, DiscordPipeSuffix());
  discord.AnswerHandshakeWith(testhost::HandshakeAnswer::Hold);
  discord.AnswerActivities(false);
  if (!discord.Start()) {
    Report("could not start the fake Discord");
    return 1;
  }
  testhost::RouteDiscordPipes(DiscordPipeSuffix());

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

  testhost::PluginHost host;
  if (!host.Load()) {
    Report(host.LastError());
    return 1;
  }
  HMODULE module = host.Module();
  testhost::ImportSurvey survey = testhost::InstallFaultInjector(module);
  testhost::FailOneCall(failing, offset, call);
  // The file the user picks in Options' save-file dialog.
  testhost::AnswerSaveFile(NowPlayingPath());

  std::vector<std::string> broke;
  // A dialog is left open only where the plug-in's own EndDialog for it was refused.
  testhost::WhenDialogLeftOpen([&](HWND dialog, const std::string& caption) {
    if (dialog != testhost::RefusedObject())
      broke.push_back("in step \"" + std::string(currentStep) + "\" the dialog \"" + caption +
                      "\" did not close when its script ended");
  });
  TrackedFiles files = ReadTrackedFiles(nullptr);
  std::string settingsBefore[SettingsPlaceCount];
  for (int place = 0; place < SettingsPlaceCount; ++place) settingsBefore[place] = testhost::ReadFileBytes(SettingsPaths()[place]);
  std::vector<StepRecord> stepRecords;
  std::vector<Site> sites;
  std::set<std::string> leftReported;
  int stepIndex = 0;
  bool firedBefore = false;
  EventsClient eventsClient;

  auto step = [&](const char* tag, const char* name, const std::function<void()>& action, bool dateBack = true) {
    currentStep = name;
    DWORD start = GetTickCount();
    action();
    ReadEvents(eventsClient);
    DWORD took = GetTickCount() - start;
    if (took > StepBoundMs) broke.push_back(std::string("step \"") + name + "\" took " + std::to_string(took) + " ms");
    if (dateBack) DateBackWrittenFiles(stepIndex + 1);
    const bool firedHere = testhost::FaultFired() && !firedBefore;
    if (firedHere) firedInStep = tag;
    firedBefore = testhost::FaultFired();
    NumberNewSites(tag, sites);
    TrackedFiles now = ReadTrackedFiles(&files);
    std::string settingsNow[SettingsPlaceCount];
    for (int place = 0; place < SettingsPlaceCount; ++place) settingsNow[place] = testhost::ReadFileBytes(SettingsPaths()[place]);
    if (baselineRun) {
      stepRecords.push_back(StepRecord{now[NowPlayingFile], AddedToHistory(files[HistoryFile], now[HistoryFile]),
                                       {settingsNow[PluginsSettings], settingsNow[UserSettings]}});
    } else if (stepIndex < static_cast<int>(baseline.steps.size())) {
      const StepRecord& clean = baseline.steps[stepIndex];
      // Even the failing write itself must leave a file whole: a replacement goes to a
      // new file first, and a history is cut back to its lines.
      CheckTrackedFiles(name, files, now, clean.nowPlaying, clean.historyAdded, broke);
      for (int place = 0; place < SettingsPlaceCount; ++place) {
        const std::string cleanBefore = stepIndex > 0 ? baseline.steps[stepIndex - 1].settings[place]
                                        : place == PluginsSettings ? ByteOrderMark + SeedSettings()
                                                                   : std::string(NoFile);
        CheckSettingsAfterStep(name, SettingsPaths()[place], settingsBefore[place], settingsBefore[PluginsSettings],
                               cleanBefore, clean.settings[place], firedBefore, broke);
      }
    }
    CheckNothingLeftBeside(name, leftReported, broke);
    files = std::move(now);
    for (int place = 0; place < SettingsPlaceCount; ++place) settingsBefore[place] = settingsNow[place];
    ++stepIndex;
  };

  TrackRecord tracks[] = {testhost::MakeTrack("first song", "the first band", "one"),
                          testhost::MakeTrack("second song", "the second band", "two"),
                          testhost::MakeTrack("third song", "the third band", "three"),
                          testhost::MakeTrack("fourth song", "the fourth band", "four")};

  step("init", "entry init and visual init", [&] {
    host.InitEntry();
    host.InitVisual();
  });
  step("attach", "attach, with the donation request answered by its donate button", [&] {
    testhost::WhenDialogOpens(DonationCaption, [](HWND dialog) { ClickLink(dialog, IDC_DONATE_LINK); });
    PumpUntil([&] { return Hooked(windows); }, AttachWaitMs);
    testhost::PumpMessages(50);
    testhost::StopWatchingDialogs();
  });
  step("client", "an events client of the overlay connects", [&] { ConnectEventsClient(eventsClient); });
  step("play-1", "play 1, past the history's limit", [&] { host.Play(&tracks[0]); });
  step("tray", "the pointer over the tray icon", [&] {
    SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  });
  step("play-2", "play 2, just after a second's start", [&] {
    if (!WaitForFreshSecond()) broke.push_back("the clock never came to the start of a second");
    host.Play(&tracks[1]);
  }, false);
  step("play-3", "play 3 within play 2's second, and the files' times set again once it is over", [&] {
    host.Play(&tracks[2]);
    // A failed call may leave a time as the write gave it; the clean run may not, or the
    // sweep would not reach the calls that set it.
    if (!WaitForTimesSetAgain({NowPlayingPath(), HistoryPath()}) && baselineRun)
      broke.push_back("the files written twice within one second kept the time of the second write");
  });
  step("stop", "stop", [&] { host.SendVisual(HostCode::Stop, nullptr); });
  step("menu-normal", "menu toggle, normal mode", [&] { ToggleFromMenu(windows, IDM_NORMAL_ON_TOP); });
  step("to-mini", "resize to the mini player", [&] {
    Resize(windows, MiniOuterHeight);
    testhost::PumpMessages(20);
  });
  step("menu-mini", "menu toggle, mini mode", [&] { ToggleFromMenu(windows, IDM_MINI_ON_TOP); });
  step("to-normal", "resize to the normal window", [&] {
    Resize(windows, testhost::NormalHeight);
    testhost::PumpMessages(20);
  });
  step("options", "Options: the Outputs dialog edited and cancelled, a file browsed for, changed and saved", [&] {
    // A stop text begun for output 3, then thought better of.
    testhost::WhenDialogOpens(OutputsCaption, [](HWND dialog) {
      testhost::SelectListRow(dialog, IDC_OUTPUTS_LIST, OutputThreeRow);
      testhost::Type(dialog, IDC_OUTPUT_STOP_TEXT, L"O");
      testhost::Click(dialog, IDCANCEL);
    });
    testhost::WhenDialogOpens(OptionsCaption, [](HWND dialog) {
      testhost::Click(dialog, IDC_NORMAL_HIDE_ON_MIN);
      testhost::Click(dialog, IDC_OPEN_OUTPUTS);
      testhost::Click(dialog, IDC_BROWSE);
      testhost::Click(dialog, IDC_SAVE);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    testhost::StopWatchingDialogs();
  });
  step("overlay", "the overlay dialog: its address copied, opened, a new key, saved in a page, and OK", [&] {
    testhost::AnswerSaveFile(OverlayPagePath());
    testhost::WhenDialogOpens(OverlayCaption, [](HWND dialog) {
      testhost::Click(dialog, IDC_OVERLAY_COPY);
      testhost::Click(dialog, IDC_OVERLAY_OPEN);
      testhost::Click(dialog, IDC_OVERLAY_NEW_KEY);
      testhost::Click(dialog, IDC_OVERLAY_SAVE_PAGE);
      testhost::Click(dialog, IDOK);
      // A server that could not start keeps the dialog open, saying why.
      if (IsWindow(dialog)) testhost::Click(dialog, IDCANCEL);
    });
    testhost::WhenDialogOpens(OptionsCaption, [](HWND dialog) {
      testhost::Click(dialog, IDC_OPEN_OVERLAY);
      testhost::Click(dialog, IDC_CANCEL);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    testhost::StopWatchingDialogs();
    testhost::AnswerSaveFile(NowPlayingPath());
  });
  step("discord", "the Discord dialog: the developer portal opened, the track shown with an id and a template, and OK",
       [&] {
    testhost::WhenDialogOpens(DiscordCaption, [](HWND dialog) {
      testhost::Click(dialog, IDC_DISCORD_PORTAL);
      testhost::Click(dialog, IDC_DISCORD_ENABLED);
      testhost::Type(dialog, IDC_DISCORD_APPLICATION_ID, L"1234567890123456789");
      testhost::Type(dialog, IDC_DISCORD_STATE, L"\u266A {album} ");
      testhost::Click(dialog, IDC_DISCORD_SHOW_DETAILS);
      testhost::Click(dialog, IDOK);
      // An id the system did not give back keeps the dialog open, saying why.
      if (IsWindow(dialog)) testhost::Click(dialog, IDCANCEL);
    });
    testhost::WhenDialogOpens(OptionsCaption, [](HWND dialog) {
      testhost::Click(dialog, IDC_OPEN_DISCORD);
      testhost::Click(dialog, IDC_CANCEL);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    testhost::StopWatchingDialogs();
  });
  step("about", "About, the pointer over its link", [&] {
    testhost::WhenDialogOpens(AboutCaption, [](HWND dialog) {
      PointerOver(dialog);
      PointerOver(GetDlgItem(dialog, IDC_ABOUT_MAKER_LINK));
      SendMessageA(dialog, WM_CLOSE, 0, 0);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_ABOUT, 0);
    testhost::StopWatchingDialogs();
  });
  step("discord-ready", "Discord's READY and a ping, the handshake held since the Discord dialog's OK", [&] {
    // A failed call may have left no connection to answer on.
    if (discord.Connections() == discord.Disconnections()) return;
    const size_t before = discord.Frames().size();
    discord.Send(testhost::DiscordFrameBytes(testhost::FrameOpcode, testhost::FakeReadyPayload) +
                 testhost::DiscordFrameBytes(testhost::PingOpcode, DiscordPing));
    if (!PumpUntil([&] { return discord.Frames().size() > before; }, DiscordAnswerWaitMs) && baselineRun)
      broke.push_back("Discord got no pong");
  });
  step("play-4", "play 4", [&] { host.Play(&tracks[3]); });
  // The player closes when asked to: its window gets WM_CLOSE, then the clean-ups.
  step("exit", "Exit iTunes", [&] {
    testhost::ClearHostMessages();
    SendMessageA(windows.main, WM_COMMAND, IDM_EXIT_PLAYER, 0);
    PumpUntil([&] { return testhost::CountHostMessages(windows.main, WM_CLOSE) == 1; }, MenuWaitMs);
  });
  step("visual-cleanup", "visual clean-up", [&] { host.CleanupVisual(); });
  step("entry-cleanup", "entry clean-up", [&] { host.CallEntry(HostCode::Cleanup, nullptr); });
  std::vector<testhost::MessageBoxCall> boxes = testhost::MessageBoxCalls();
  step("unload", "unload", [&] { host.Unload(); });
  const std::vector<testhost::CallSite> reached = testhost::CallSites();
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
  const bool cleanUp = firedInStep == "visual-cleanup" || firedInStep == "entry-cleanup" || firedInStep == "unload";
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
  // The menu or brush whose own release was refused cannot but stay: the system kept it.
  for (HMENU menu : testhost::MenusMade()) {
    if (IsMenu(menu) && menu != testhost::RefusedObject()) broke.push_back("a menu of the plug-in was left");
  }
  for (HBRUSH brush : testhost::BrushesMade()) {
    if (GetObjectType(brush) != 0 && brush != testhost::RefusedObject()) broke.push_back("a brush of the plug-in was left");
  }
  for (HWND window : ThreadWindows()) {
    if (windowsBefore.count(window) == 0 && window != testhost::RefusedObject())
      broke.push_back("a window of class " + ClassOf(window) + " was left");
  }
  CheckOverlayAfterUnload(eventsClient, baselineRun, failing, broke);
  CheckDiscordAfterUnload(discord, baselineRun, failing, broke);
  if (eventsClient.socket != INVALID_SOCKET) testhost::AbortConnection(eventsClient.socket);
  for (const testhost::MessageBoxCall& box : boxes) {
    if (baselineRun || !BoxAllowed(box, failing)) broke.push_back("a message box \"" + box.text + "\"");
  }

  if (baselineRun) {
    FILE* out = fopen(BaselinePath().c_str(), "w");
    for (const std::string& function : survey.failable) fprintf(out, "failable %s\n", function.c_str());
    for (const testhost::ExcludedImport& excluded : survey.excluded)
      fprintf(out, "excluded %s %s\n", excluded.function.c_str(), excluded.reason);
    for (const std::string& unknown : survey.unknown) fprintf(out, "unknown %s\n", unknown.c_str());
    for (const Site& site : sites)
      fprintf(out, "site %s 0x%x %d %s %d\n", site.function.c_str(), site.offset, site.calls, site.step.c_str(), site.ordinal);
    for (size_t i = 0; i < stepRecords.size(); ++i) {
      const StepRecord& record = stepRecords[i];
      fprintf(out, "step %zu %s %s %s %s\n", i, Hex(record.nowPlaying).c_str(), Hex(record.historyAdded).c_str(),
              Hex(record.settings[PluginsSettings]).c_str(), Hex(record.settings[UserSettings]).c_str());
    }
    fclose(out);
    for (const std::string& unknown : survey.unknown) broke.push_back("import " + unknown + " has no failure recipe and is not excluded");
  } else {
    if (testhost::FaultFired()) {
      Report("fired " + firedInStep);
    } else {
      broke.push_back("the call never came (the run took another path than the clean run)");
    }
    // The sites that only a failure leads to, which the sweep does not reach.
    std::set<std::pair<std::string, unsigned>> known;
    for (const Site& site : baseline.sites) known.insert({site.function, site.offset});
    for (const testhost::CallSite& site : reached) {
      if (known.count({site.function, site.offset}) == 0) Report("unswept " + site.function + " " + HexNumber(site.offset));
    }
  }
  testhost::WhenDialogLeftOpen(nullptr);
  for (const std::string& line : broke) Report(line);
  Report("done");
  fclose(result);
  // Windows that still call into the freed module would crash on their next message.
  if (procedureLost) ExitProcess(0);
  testhost::DestroyHostWindows(windows);
  return 0;
}

// ---------------------------------------------------------------------------------
// The sweep: a clean run in each worker, then one run per chosen call, the workers
// taking the next run as each finishes.

std::string SelfPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// Each worker's runs go on in a Wine desktop of its own. A desktop that is named in
// the prefix's list with a size is a virtual one, like the tests' own; without the
// size it would be the bare X server's, where each window's unmapping waits 2 s.
constexpr const char* DesktopsKey = "Software\\Wine\\Explorer\\Desktops";
constexpr const char* DesktopSize = "1024x768";

struct Worker {
  std::string folder;
  std::string desktop;
  uint16_t overlayPort;
};

std::string DesktopName(int worker) { return "pemblark-sweep-" + std::to_string(worker); }

bool PrepareWorker(int index, Worker& worker, std::string& why) {
  worker.folder = Folder() + "sweep\\worker-" + std::to_string(index) + "\\";
  worker.desktop = DesktopName(index);
  worker.overlayPort = static_cast<uint16_t>(FirstOverlayPort + index);
  RemoveTree(worker.folder.substr(0, worker.folder.size() - 1));
  CreateDirectoryA((Folder() + "sweep").c_str(), nullptr);
  if (!CreateDirectoryA(worker.folder.c_str(), nullptr) || !CreateDirectoryA((worker.folder + "Plug-Ins").c_str(), nullptr) ||
      !CopyFileA(SelfPath().c_str(), (worker.folder + "pemblark_fault_sweep.exe").c_str(), FALSE) ||
      !CopyFileA((testhost::PluginsFolder() + testhost::PluginFileName).c_str(),
                 (worker.folder + "Plug-Ins\\" + testhost::PluginFileName).c_str(), FALSE)) {
    why = "could not make the folder " + worker.folder + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, DesktopsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    why = "could not open the Wine desktops' key";
    return false;
  }
  RegSetValueExA(key, worker.desktop.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(DesktopSize), strlen(DesktopSize) + 1);
  RegCloseKey(key);
  return true;
}

void ForgetWorkerDesktops(const std::vector<Worker>& workers) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, DesktopsKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  for (const Worker& worker : workers) RegDeleteValueA(key, worker.desktop.c_str());
  RegCloseKey(key);
}

// A run: the call to fail (none for the clean run), and what came of it.
struct Run {
  const Site* site = nullptr;  // null: the clean run
  int call = 0;
  bool finished = false;
  bool fired = false;
  std::string firedIn;
  std::vector<std::string> broke;
  std::vector<std::string> unswept;
};

std::string CallName(const Run& run) { return run.call == 1 ? "first" : "last"; }

struct Running {
  HANDLE process = nullptr;
  DWORD startedAt = 0;
  Run* run = nullptr;
};

bool Start(const Worker& worker, Run& run, Running& running) {
  std::string command = "\"" + worker.folder + "pemblark_fault_sweep.exe\" --run " +
                        (run.site != nullptr ? run.site->function + " " + HexNumber(run.site->offset) : "- 0") + " " +
                        std::to_string(run.call) + " " + std::to_string(worker.overlayPort);
  DeleteFileA((worker.folder + "sweep-result.txt").c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  std::string desktop = worker.desktop;
  startup.lpDesktop = &desktop[0];
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, worker.folder.c_str(), &startup,
                      &process)) {
    run.broke.push_back("could not start the run (error " + std::to_string(GetLastError()) + ")");
    return false;
  }
  CloseHandle(process.hThread);
  running = Running{process.hProcess, GetTickCount(), &run};
  return true;
}

void Collect(const Worker& worker, Running& running, bool hung) {
  Run& run = *running.run;
  if (hung) {
    TerminateProcess(running.process, 4);
    WaitForSingleObject(running.process, INFINITE);
  }
  DWORD exitCode = 0;
  GetExitCodeProcess(running.process, &exitCode);
  CloseHandle(running.process);
  running = Running{};
  std::string text = testhost::ReadFileBytes(worker.folder + "sweep-result.txt");
  if (text == NoFile) text.clear();
  for (const std::string& line : Lines(text)) {
    if (line == "done") {
      run.finished = true;
    } else if (line.rfind("fired ", 0) == 0) {
      run.fired = true;
      run.firedIn = line.substr(6);
    } else if (line.rfind("unswept ", 0) == 0) {
      run.unswept.push_back(line.substr(8));
    } else {
      run.broke.push_back(line);
    }
  }
  if (hung) run.broke.push_back("the run did not end within " + std::to_string(RunBoundMs / 1000) + " s");
  if (!run.finished && !hung && run.broke.empty()) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
    run.broke.push_back(std::string("the run ended early, exit code ") + code);
  }
}

// Runs `runs` on the workers, each taking the next as it finishes one; with
// `onePerWorker`, run i goes to worker i instead (the clean runs).
void RunAll(const std::vector<Worker>& workers, std::vector<Run>& runs, bool onePerWorker) {
  std::vector<Running> running(workers.size());
  size_t next = 0;
  for (;;) {
    for (size_t w = 0; w < workers.size() && next < runs.size(); ++w) {
      if (running[w].process != nullptr) continue;
      if (onePerWorker && next != w) continue;
      Run& run = runs[next++];
      Start(workers[w], run, running[w]);
    }
    std::vector<HANDLE> handles;
    for (const Running& r : running) {
      if (r.process != nullptr) handles.push_back(r.process);
    }
    if (handles.empty()) {
      if (next >= runs.size()) return;
      continue;
    }
    constexpr DWORD LookAgainMs = 1000;
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, LookAgainMs);
    for (size_t w = 0; w < workers.size(); ++w) {
      if (running[w].process == nullptr) continue;
      const bool ended = WaitForSingleObject(running[w].process, 0) == WAIT_OBJECT_0;
      const bool hung = !ended && GetTickCount() - running[w].startedAt > RunBoundMs;
      if (ended || hung) Collect(workers[w], running[w], hung);
    }
  }
}

// The functions of the plug-in by their place, from the file's symbol table, to name
// a site's caller in a report (none when the file has no symbols).
struct FunctionSymbol {
  unsigned start;
  std::string name;
};

std::vector<FunctionSymbol> FunctionSymbols(const std::string& dllPath) {
  std::vector<FunctionSymbol> symbols;
  const std::string file = testhost::ReadFileBytes(dllPath);
  if (file == NoFile || file.size() < sizeof(IMAGE_DOS_HEADER)) return symbols;
  const char* bytes = file.data();
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes);
  if (static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS) > file.size()) return symbols;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(bytes + dos->e_lfanew);
  const auto* sections = IMAGE_FIRST_SECTION(nt);
  const size_t table = nt->FileHeader.PointerToSymbolTable;
  const size_t count = nt->FileHeader.NumberOfSymbols;
  constexpr size_t SymbolSize = 18;
  if (table == 0 || table + count * SymbolSize > file.size()) return symbols;
  const size_t strings = table + count * SymbolSize;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* symbol = reinterpret_cast<const unsigned char*>(bytes + table + i * SymbolSize);
    unsigned value, nameOffset;
    short section;
    unsigned short type;
    memcpy(&value, symbol + 8, 4);
    memcpy(&section, symbol + 12, 2);
    memcpy(&type, symbol + 14, 2);
    const int auxiliaries = symbol[17];
    if ((type & 0xF0) == 0x20 && section > 0 && section <= nt->FileHeader.NumberOfSections) {
      std::string name;
      memcpy(&nameOffset, symbol, 4);
      if (nameOffset == 0) {
        memcpy(&nameOffset, symbol + 4, 4);
        if (strings + nameOffset < file.size()) name = bytes + strings + nameOffset;
      } else {
        name.assign(reinterpret_cast<const char*>(symbol), strnlen(reinterpret_cast<const char*>(symbol), 8));
      }
      int status = 0;
      char* readable = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
      if (readable != nullptr) {
        name = readable;
        free(readable);
      }
      symbols.push_back(FunctionSymbol{sections[section - 1].VirtualAddress + value, name});
    }
    i += auxiliaries;
  }
  std::sort(symbols.begin(), symbols.end(), [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
  return symbols;
}

std::string CallerOf(const std::vector<FunctionSymbol>& symbols, unsigned offset) {
  auto after = std::upper_bound(symbols.begin(), symbols.end(), offset,
                                [](unsigned place, const FunctionSymbol& symbol) { return place < symbol.start; });
  return after == symbols.begin() ? std::string() : " in " + std::prev(after)->name;
}

// Known failures, one a line: FUNCTION@STEP#N CALL ("first" or "last"), and why, after it.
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

// A run spends most of its time waiting (the attach timer, the dialogs' and menus'
// timers, the Wine server), so runs beyond the processors' number still gain: on two
// cores, 8 workers took 130 s where 2 took 226 s; on eight, 16 did no better than 8.
constexpr int LeastWorkers = 8;

int WorkerCount() {
  char text[16] = {};
  if (GetEnvironmentVariableA("PEMBLARK_SWEEP_WORKERS", text, sizeof text) > 0 && atoi(text) > 0)
    return std::min(OverlayPortCount, atoi(text));
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return std::min(OverlayPortCount, std::max(LeastWorkers, static_cast<int>(system.dwNumberOfProcessors)));
}

std::string SiteList(const std::vector<Site>& sites) {
  std::string text;
  for (const Site& site : sites)
    text += site.Key() + " " + HexNumber(site.offset) + " " + std::to_string(site.calls) + "\n";
  return text;
}

int Sweep(const std::string& knownPath) {
  const DWORD start = GetTickCount();
  std::vector<Worker> workers(WorkerCount());
  for (size_t w = 0; w < workers.size(); ++w) {
    std::string why;
    if (!PrepareWorker(static_cast<int>(w), workers[w], why)) {
      printf("fault sweep: %s\n", why.c_str());
      ForgetWorkerDesktops(workers);
      return 1;
    }
  }

  // The clean run, in every worker: each later run compares with its own worker's.
  std::vector<Run> clean(workers.size());
  RunAll(workers, clean, true);
  std::vector<Baseline> baselines(workers.size());
  bool cleanFailed = false;
  for (size_t w = 0; w < workers.size(); ++w) {
    if (!clean[w].finished || !clean[w].broke.empty() || !ReadBaseline(workers[w].folder + "sweep-baseline.txt", baselines[w])) {
      printf("fault sweep: the clean run in %s failed:\n", workers[w].folder.c_str());
      for (const std::string& line : clean[w].broke) printf("  %s\n", line.c_str());
      cleanFailed = true;
    } else if (SiteList(baselines[w].sites) != SiteList(baselines[0].sites)) {
      printf("fault sweep: the clean runs differ in their call sites:\n%s--- against ---\n%s",
             SiteList(baselines[0].sites).c_str(), SiteList(baselines[w].sites).c_str());
      cleanFailed = true;
    }
  }
  if (cleanFailed) {
    ForgetWorkerDesktops(workers);
    return 1;
  }
  const Baseline& baseline = baselines[0];

  // Each site's first call, and the last of a site reached more than once.
  std::vector<Run> runs;
  int repeated = 0;
  for (const Site& site : baseline.sites) {
    Run first;
    first.site = &site;
    first.call = 1;
    runs.push_back(first);
    if (site.calls > 1) {
      Run last = first;
      last.call = site.calls;
      runs.push_back(last);
      ++repeated;
    }
  }
  RunAll(workers, runs, false);

  const std::vector<FunctionSymbol> symbols = FunctionSymbols(testhost::PluginsFolder() + testhost::PluginFileName);
  auto describe = [&](const Run& run) {
    std::string what;
    for (const std::string& line : run.broke) what += (what.empty() ? "" : "; ") + line;
    return run.site->Key() + " " + CallName(run) + " (" + HexNumber(run.site->offset) + CallerOf(symbols, run.site->offset) +
           ", call " + std::to_string(run.call) + " of " + std::to_string(run.site->calls) +
           (run.fired ? ", failed in step " + run.firedIn : std::string()) + "): " + what;
  };
  const std::set<std::string> known = ReadKnownFailures(knownPath);
  auto passed = [](const Run& run) { return run.finished && run.broke.empty(); };

  // A run that failed beside the others is run again alone, with the machine to
  // itself: one that passes then was failed by the load (a wait for the attach timer
  // or a menu that ran out), which is told but not counted.
  std::vector<Run> again;
  std::vector<size_t> againOf;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (passed(runs[i]) || known.count(runs[i].site->Key() + " " + CallName(runs[i])) != 0) continue;
    Run fresh;
    fresh.site = runs[i].site;
    fresh.call = runs[i].call;
    again.push_back(fresh);
    againOf.push_back(i);
  }
  RunAll(std::vector<Worker>(workers.begin(), workers.begin() + 1), again, false);
  ForgetWorkerDesktops(workers);
  std::vector<std::string> passedAlone;
  for (size_t j = 0; j < again.size(); ++j) {
    if (!passed(again[j])) continue;
    passedAlone.push_back(describe(runs[againOf[j]]));
    runs[againOf[j]] = again[j];
  }

  std::set<std::string> knownSeen, unswept, functionsCalled;
  std::set<const Site*> failedSites;
  std::vector<std::string> failures;
  int knownFailed = 0;
  for (const Run& run : runs) {
    functionsCalled.insert(run.site->function);
    if (run.fired) failedSites.insert(run.site);
    for (const std::string& site : run.unswept) unswept.insert(site);
    if (passed(run)) continue;
    const std::string key = run.site->Key() + " " + CallName(run);
    if (known.count(key) != 0) {
      ++knownFailed;
      knownSeen.insert(key);
      continue;
    }
    failures.push_back(describe(run));
  }
  for (const Site& site : baseline.sites) {
    if (failedSites.count(&site) == 0)
      failures.push_back(site.Key() + " (" + HexNumber(site.offset) + CallerOf(symbols, site.offset) +
                         "): a site of the clean run that no run made fail");
  }
  const DWORD seconds = (GetTickCount() - start + 500) / 1000;
  if (!passedAlone.empty()) {
    printf("fault sweep: %zu run(s) failed beside the others and passed alone:\n", passedAlone.size());
    for (const std::string& line : passedAlone) printf("  %s\n", line.c_str());
  }
  if (!failures.empty()) {
    printf("fault sweep: %zu new failure(s):\n", failures.size());
    for (const std::string& failure : failures) printf("  %s\n", failure.c_str());
  }
  std::string mended;
  for (const std::string& entry : known) {
    if (knownSeen.count(entry) == 0) mended += " " + entry;
  }
  printf("fault sweep: %zu imports, %zu failable (%zu called in the session), %d excluded; %zu call sites, "
         "%zu runs (each site's first call, and the last of the %d reached more than once), %zu workers; "
         "%zu new failures, %d known, %zu passed only alone; %zu sites reached only after another call failed; %lu s%s%s\n",
         baseline.failable.size() + baseline.excluded, baseline.failable.size(), functionsCalled.size(), baseline.excluded,
         baseline.sites.size(), runs.size(), repeated, workers.size(), failures.size(), knownFailed, passedAlone.size(),
         unswept.size(),
         static_cast<unsigned long>(seconds), mended.empty() ? "" : "; known failures that passed (take them off the list):",
         mended.c_str());
  return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc == 6 && strcmp(argv[1], "--run") == 0) {
    overlayPort = static_cast<uint16_t>(atoi(argv[5]));
    return RunOnce(argv[2], static_cast<unsigned>(strtoul(argv[3], nullptr, 0)), atoi(argv[4]));
  }
  return Sweep(argc >= 2 ? argv[1] : "");
}
