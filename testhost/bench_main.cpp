// What the plug-in costs the player, measured side by side in one run, each against
// the floor it could reach:
//  - a play message with the now-playing file written, against a bare write of the
//    same bytes that never shows a reader a part of them: fopen/fwrite/fclose of a
//    new file beside the old one, which then takes its place (MoveFileExA); and, for
//    comparison, against the same bytes written over the file itself in place;
//  - the same with all eight outputs on, against eight such bare writes;
//  - a message through the hooked main window, against the same message to an
//    identical window that is not hooked.
// It also counts the plug-in's own heap allocations on both paths.
//
// A figure is worth something only for the configuration it claims, so before timing
// the bench removes per-user settings another run left (the plug-in would prefer
// them to the file written here), and it checks, before and after the timing, that
// each output's file holds the bytes written out below, and that each timed play
// replaced every output's file rather than writing it in place (the plug-in's way
// out when a file cannot be replaced). Anything else ends the run with the reason
// and exit code 1.
//
// The jobs of a comparison take turns one at a time and each turn is timed: the
// machine is shared, and what others do then falls on the jobs alike. A job's
// figure is the median of its turns (the hook's, of its rounds), which a few turns
// slowed by others do not move.
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/import_patch.h"
#include "testhost/plugin_host.h"

namespace {

constexpr int Plays = 1500;
constexpr int Rounds = 15;
constexpr int MessagesPerRound = 40000;
constexpr UINT BenchMessage = WM_USER + 77;
constexpr int OutputCount = 8;
constexpr UINT ExpectedAnsiCodePage = 1252;
// Stands for any decimal digit in an expected file: the moment of the play.
constexpr char AnyDigit = '#';
constexpr char BareNewSuffix[] = ".new";

const char* const TrackName = "the quiet hours before morning (live 2003)";
const char* const TrackArtist = "NORTH  river BAND";
const char* const TrackAlbum = "songs... from the shore";

// One output: its settings section, its keys beyond WriteToFile and FilePath, and the
// bytes a play of the track above leaves in its file (cleaned up: "The Quiet Hours
// Before Morning Live 2003", "North River Band", "Songs From The Shore").
struct OutputCase {
  const char* section;
  const char* keys;
  const char* expected;
};

// The default: three lines in the ANSI code page, no line end after the last.
const OutputCase OneOutput = {"Misc", "",
                              "The Quiet Hours Before Morning Live 2003\r\nNorth River Band\r\nSongs From The Shore"};

// Every kind of output: ANSI, UTF-8 and the byte-order mark, templates typed in
// UTF-8 (to a UTF-8 file, and to an ANSI file, where "–" is 0x96 in code page 1252),
// {date} and {time}, and a JSON template.
const OutputCase EightOutputs[OutputCount] = {
    OneOutput,
    {"Output2", "Format={title}\r\n", "The Quiet Hours Before Morning Live 2003"},
    {"Output3", "Format={artist}\r\nEncoding=UTF-8\r\n", "North River Band"},
    {"Output4", "Format={artist} - {title}\r\nEncoding=UTF-8-BOM\r\nStopText=Nothing playing\r\n",
     "\xEF\xBB\xBF"
     "North River Band - The Quiet Hours Before Morning Live 2003"},
    {"Output5", "Format={album}\r\n", "Songs From The Shore"},
    {"Output6", "Format={\"title\":\"{title}\",\"artist\":\"{artist}\",\"at\":\"{date} {time}\"}\r\nEncoding=UTF-8\r\n",
     "{\"title\":\"The Quiet Hours Before Morning Live 2003\",\"artist\":\"North River Band\","
     "\"at\":\"####-##-## ##:##:##\"}"},
    {"Output7", "Format={artist} \xE2\x80\x93 {title} \xE2\x99\xAA\r\nEncoding=UTF-8\r\n",
     "North River Band \xE2\x80\x93 The Quiet Hours Before Morning Live 2003 \xE2\x99\xAA"},
    {"Output8", "Format={artist} \xE2\x80\x93 {title}\r\n",
     "North River Band \x96"
     " The Quiet Hours Before Morning Live 2003"},
};

unsigned long allocations = 0;
void* (*realMalloc)(size_t);
void* (*realCalloc)(size_t, size_t);
void* (*realRealloc)(void*, size_t);

void* CountingMalloc(size_t size) {
  ++allocations;
  return realMalloc(size);
}
void* CountingCalloc(size_t count, size_t size) {
  ++allocations;
  return realCalloc(count, size);
}
void* CountingRealloc(void* block, size_t size) {
  ++allocations;
  return realRealloc(block, size);
}

// Files the plug-in moved into another's place: each play must replace each output's
// file, or the floor it is measured against is the wrong one.
unsigned long replacements = 0;
BOOL(WINAPI* realMoveFileExA)(LPCSTR, LPCSTR, DWORD);

BOOL WINAPI CountingMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  const BOOL moved = realMoveFileExA(from, to, flags);
  if (moved && (flags & MOVEFILE_REPLACE_EXISTING) != 0) ++replacements;
  return moved;
}

void CountReplacements(HMODULE module) {
  realMoveFileExA = reinterpret_cast<BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD)>(
      testhost::ReplaceImport(module, "kernel32.dll", "MoveFileExA", reinterpret_cast<void*>(CountingMoveFileExA)));
  if (realMoveFileExA == nullptr) realMoveFileExA = MoveFileExA;
}

void CountAllocations(HMODULE module) {
  realMalloc = reinterpret_cast<void* (*)(size_t)>(
      testhost::ReplaceImport(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(CountingMalloc)));
  realCalloc = reinterpret_cast<void* (*)(size_t, size_t)>(
      testhost::ReplaceImport(module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(CountingCalloc)));
  realRealloc = reinterpret_cast<void* (*)(void*, size_t)>(
      testhost::ReplaceImport(module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(CountingRealloc)));
  if (realMalloc == nullptr) realMalloc = malloc;
  if (realCalloc == nullptr) realCalloc = calloc;
  if (realRealloc == nullptr) realRealloc = realloc;
}

double Seconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Work>
double Time(Work work, int count) {
  double start = Seconds();
  for (int i = 0; i < count; ++i) work();
  return (Seconds() - start) / count;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The least any subclass of the player's Unicode windows can do: pass every message on.
WNDPROC twinPrevious;
LRESULT CALLBACK PassEverythingOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(twinPrevious, window, message, wParam, lParam);
}

bool Hooked(HWND window) { return !testhost::HasPlayersOwnProcedure(window); }

// The bytes as C escapes, so that a mismatch shows every byte.
std::string Shown(const std::string& bytes) {
  std::string shown = "\"";
  for (unsigned char c : bytes) {
    char escaped[8];
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + "\"";
}

bool Matches(const std::string& found, const std::string& expected) {
  if (found.size() != expected.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool digit = found[i] >= '0' && found[i] <= '9';
    if (expected[i] == AnyDigit ? !digit : found[i] != expected[i]) return false;
  }
  return true;
}

struct Output {
  const OutputCase* rule;
  std::string name;  // as a failure names it
  std::string path;
  std::string bytes;  // what the play wrote, once checked
};

std::vector<Output> OutputsOf(const OutputCase* cases, int count, const char* fileStem) {
  std::vector<Output> outputs;
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    outputs.push_back({&cases[i], "output " + number + " ([" + cases[i].section + "])",
                       testhost::ProgramFolder() + fileStem + (count > 1 ? "-" + number : "") + ".txt", ""});
  }
  return outputs;
}

std::string SettingsFor(const std::vector<Output>& outputs) {
  std::string settings;
  for (const Output& output : outputs) {
    settings += std::string("[") + output.rule->section + "]\r\n" + (&output == &outputs[0] ? "Paypal=5\r\n" : "") +
                "WriteToFile=1\r\nFilePath=" + output.path + "\r\n" + output.rule->keys;
  }
  return settings;
}

void DeleteOutputFiles(const std::vector<Output>& outputs) {
  for (const Output& output : outputs) {
    DeleteFileA(output.path.c_str());
    DeleteFileA((output.path + ".pemblark-new").c_str());
    DeleteFileA((output.path + ".bare").c_str());
    DeleteFileA((output.path + ".bare" + BareNewSuffix).c_str());
    DeleteFileA((output.path + ".in-place").c_str());
  }
}

// Whether every output's file holds its expected bytes, and nothing is left beside
// it; says what is wrong otherwise. The bytes found are kept for the bare writes.
bool CheckOutputs(std::vector<Output>& outputs, const char* when) {
  bool right = true;
  for (Output& output : outputs) {
    const bool exists = testhost::FileExists(output.path);
    output.bytes = exists ? testhost::ReadFileBytes(output.path) : "";
    if (!exists) {
      printf("bench: %s, %s wrote no file %s\n", when, output.name.c_str(), output.path.c_str());
      right = false;
    } else if (!Matches(output.bytes, output.rule->expected)) {
      printf("bench: %s, %s (%s) holds %s, expected %s\n", when, output.name.c_str(), output.path.c_str(),
             Shown(output.bytes).c_str(), Shown(output.rule->expected).c_str());
      right = false;
    }
    const std::string leftOver = output.path + ".pemblark-new";
    if (testhost::FileExists(leftOver)) {
      printf("bench: %s, %s left %s beside its file\n", when, output.name.c_str(), leftOver.c_str());
      right = false;
    }
  }
  return right;
}

// One play, after which each output's file must hold its expected bytes.
bool PlayWritesEveryFile(testhost::PluginHost& host, const TrackRecord& track, std::vector<Output>& outputs) {
  TrackRecord sent = track;
  host.Play(&sent);
  return CheckOutputs(outputs, "after a play");
}

// A start of the plug-in with the outputs' settings, attached to the host's windows.
bool StartPlugin(testhost::PluginHost& host, const testhost::HostWindows& windows, const std::vector<Output>& outputs) {
  DeleteOutputFiles(outputs);
  const std::string settings = SettingsFor(outputs);
  if (!testhost::WriteFileBytes(testhost::SettingsFilePath(), settings) ||
      testhost::ReadFileBytes(testhost::SettingsFilePath()) != settings) {
    printf("bench: could not write the settings file %s\n", testhost::SettingsFilePath().c_str());
    return false;
  }
  if (!host.Load()) {
    printf("bench: could not load the plug-in: %s\n", host.LastError().c_str());
    return false;
  }
  CountAllocations(host.Module());
  CountReplacements(host.Module());
  host.InitEntry();
  host.InitVisual();
  for (int waited = 0; waited < 2000 && !Hooked(windows.main); waited += 50) testhost::PumpMessages(50);
  if (!Hooked(windows.main)) {
    printf("bench: the plug-in did not attach\n");
    return false;
  }
  if (testhost::FileExists(testhost::UserSettingsFilePath())) {
    printf("bench: the plug-in made per-user settings (%s): the Plug-Ins folder's settings are not the ones used\n",
           testhost::UserSettingsFilePath().c_str());
    return false;
  }
  return true;
}

void StopPlugin(testhost::PluginHost& host, const std::vector<Output>& outputs) {
  host.CleanupVisual();
  host.CallEntry(HostCode::Cleanup, nullptr);
  host.Unload();
  DeleteOutputFiles(outputs);
}

// What a writer that must never show a reader a partial file cannot avoid: the bytes
// into a new file, which then takes the old one's place.
void WriteBareAndReplace(const std::string& path, const std::string& bytes) {
  const std::string newPath = path + BareNewSuffix;
  FILE* out = fopen(newPath.c_str(), "wb");
  if (out == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
  MoveFileExA(newPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// The bytes over the file itself: cheaper, but a reader can find the file empty or cut.
void WriteBareInPlace(const std::string& path, const std::string& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

struct PlayCost {
  double play;
  double replaced;  // the floor
  double inPlace;
  unsigned long allocations;
  unsigned long replacements;
};

// Plays against bare writes of the very bytes each play wrote, to files beside them.
// The three jobs take turns one at a time, so that whatever else the machine does
// falls on all three alike.
PlayCost MeasurePlays(testhost::PluginHost& host, const TrackRecord& track, const std::vector<Output>& outputs) {
  auto play = [&] {
    TrackRecord sent = track;
    host.Play(&sent);
  };
  auto replace = [&] {
    for (const Output& output : outputs) WriteBareAndReplace(output.path + ".bare", output.bytes);
  };
  auto overwrite = [&] {
    for (const Output& output : outputs) WriteBareInPlace(output.path + ".in-place", output.bytes);
  };
  // The bare files exist before their first timed write, as the plug-in's files do.
  replace();
  overwrite();
  PlayCost cost = {0, 0, 0, 0, 0};
  const unsigned long allocationsBefore = allocations;
  const unsigned long replacementsBefore = replacements;
  std::vector<double> plays, replaced, inPlace;
  auto timePlay = [&] { plays.push_back(Time(play, 1)); };
  auto timeReplace = [&] { replaced.push_back(Time(replace, 1)); };
  auto timeInPlace = [&] { inPlace.push_back(Time(overwrite, 1)); };
  for (int turn = 0; turn < Plays; ++turn) {
    // Each job takes each place in a turn in turn, so none always follows another.
    switch (turn % 3) {
      case 0:
        timePlay(), timeReplace(), timeInPlace();
        break;
      case 1:
        timeReplace(), timeInPlace(), timePlay();
        break;
      default:
        timeInPlace(), timePlay(), timeReplace();
        break;
    }
  }
  cost.allocations = allocations - allocationsBefore;
  cost.replacements = replacements - replacementsBefore;
  cost.play = Median(plays);
  cost.replaced = Median(replaced);
  cost.inPlace = Median(inPlace);
  return cost;
}

struct HookCost {
  double hooked;
  double unhooked;
  double passOn;
  unsigned long allocations;
};

HookCost MeasureHook(const testhost::HostWindows& windows) {
  // The twins are created after the attach, so the plug-in never looks at them.
  HWND twin = CreateWindowExA(WS_EX_APPWINDOW, testhost::HostWindowClass, "Twin", WS_OVERLAPPEDWINDOW, 60, 60, 640, 420,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  HWND subclassed = CreateWindowExA(WS_EX_APPWINDOW, testhost::HostWindowClass, "Subclassed twin", WS_OVERLAPPEDWINDOW,
                                    60, 60, 640, 420, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  twinPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(subclassed, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PassEverythingOn)));
  std::vector<double> hooked, unhooked, passOn;
  HookCost cost = {0, 0, 0, 0};
  for (int round = 0; round < Rounds; ++round) {
    unsigned long before = allocations;
    hooked.push_back(Time([&] { SendMessageA(windows.main, BenchMessage, 1, 2); }, MessagesPerRound));
    cost.allocations += allocations - before;
    unhooked.push_back(Time([&] { SendMessageA(twin, BenchMessage, 1, 2); }, MessagesPerRound));
    passOn.push_back(Time([&] { SendMessageA(subclassed, BenchMessage, 1, 2); }, MessagesPerRound));
    testhost::ClearHostMessages();
  }
  DestroyWindow(twin);
  SetWindowLongPtrW(subclassed, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(twinPrevious));
  DestroyWindow(subclassed);
  cost.hooked = Median(hooked);
  cost.unhooked = Median(unhooked);
  cost.passOn = Median(passOn);
  return cost;
}

// Plays and the floors with these outputs on; false, having said why, when the
// plug-in did not write what the bench claims to time. The hook is timed too when asked.
bool MeasureOutputs(const testhost::HostWindows& windows, const TrackRecord& track, std::vector<Output>& outputs,
                    PlayCost* plays, HookCost* hook) {
  testhost::PluginHost host;
  bool measured = StartPlugin(host, windows, outputs) && PlayWritesEveryFile(host, track, outputs);
  if (measured) {
    *plays = MeasurePlays(host, track, outputs);
    if (hook != nullptr) *hook = MeasureHook(windows);
    measured = CheckOutputs(outputs, "after the timed plays");
    const unsigned long expected = static_cast<unsigned long>(Plays * outputs.size());
    if (plays->replacements != expected) {
      printf("bench: the timed plays to %zu output(s) replaced %lu files, expected %lu: some were written in place\n",
             outputs.size(), plays->replacements, expected);
      measured = false;
    }
  }
  if (host.Loaded()) StopPlugin(host, outputs);
  return measured;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  // Once it exists, the plug-in prefers the user's own settings file to the one
  // written here beside it (the fault sweep leaves one in the prefix).
  testhost::RemoveUserSettings();
  if (testhost::FileExists(testhost::UserSettingsFilePath())) {
    printf("bench: per-user settings left by another run could not be removed: %s\n",
           testhost::UserSettingsFilePath().c_str());
    return 1;
  }
  if (GetACP() != ExpectedAnsiCodePage) {
    printf("bench: the ANSI code page is %u; the expected files are written for %u\n", GetACP(), ExpectedAnsiCodePage);
    return 1;
  }

  testhost::HostWindows windows;
  if (!testhost::CreateHostWindows(windows)) {
    printf("bench: could not create the player's windows\n");
    return 1;
  }
  const TrackRecord track = testhost::MakeTrack(TrackName, TrackArtist, TrackAlbum);
  std::vector<Output> one = OutputsOf(&OneOutput, 1, "bench-nowplaying");
  std::vector<Output> eight = OutputsOf(EightOutputs, OutputCount, "bench-output");
  PlayCost single = {}, all = {};
  HookCost hook = {};
  const bool measured =
      MeasureOutputs(windows, track, one, &single, &hook) && MeasureOutputs(windows, track, eight, &all, nullptr);
  testhost::DestroyHostWindows(windows);
  DeleteFileA(testhost::SettingsFilePath().c_str());
  if (!measured) return 1;

  printf(
      "play message with the file written: %8.2f us   bare write to a new file, then replace: %8.2f us   "
      "ratio %.2f (target 1.20)\n",
      single.play * 1e6, single.replaced * 1e6, single.play / single.replaced);
  printf(
      "  for comparison, a bare write in place (fopen/fwrite/fclose of the file itself): %.2f us; "
      "the play against it: %.2f\n",
      single.inPlace * 1e6, single.play / single.inPlace);
  printf(
      "  with all eight outputs on:        %8.2f us   eight bare writes, each then replacing: %8.2f us   "
      "ratio %.2f (target 1.20)\n",
      all.play * 1e6, all.replaced * 1e6, all.play / all.replaced);
  printf("  for comparison, eight bare writes in place: %.2f us; the plays against them: %.2f\n", all.inPlace * 1e6,
         all.play / all.inPlace);
  printf(
      "message to the hooked main window:  %8.3f us   same to an unhooked twin:  %8.3f us   ratio %.2f (target 1.10)\n",
      hook.hooked * 1e6, hook.unhooked * 1e6, hook.hooked / hook.unhooked);
  printf(
      "  for comparison, a subclass that only passes messages on: %.3f us, ratio %.2f; the plug-in's hook "
      "against it: %.2f\n",
      hook.passOn * 1e6, hook.passOn / hook.unhooked, hook.hooked / hook.passOn);
  printf(
      "heap allocations by the plug-in: %lu on %d plays, %lu on %d plays to eight outputs, %lu on %d hooked "
      "messages\n",
      single.allocations, Plays, all.allocations, Plays, hook.allocations, Rounds * MessagesPerRound);
  return 0;
}
