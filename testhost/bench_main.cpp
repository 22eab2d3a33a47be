// What the plug-in costs the player, measured side by side in one run, each against
// the floor it could reach:
//  - a play message with the now-playing file written, against writing the same
//    bytes with a bare fopen/fwrite/fclose in this process; and a play with all eight
//    outputs on, against eight bare writes of their bytes;
//  - a message through the hooked main window, against the same message to an
//    identical window that is not hooked.
// It also counts the plug-in's own heap allocations on both paths.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/import_patch.h"
#include "testhost/plugin_host.h"

namespace {

constexpr int Rounds = 7;
constexpr int PlaysPerRound = 400;
constexpr int MessagesPerRound = 40000;
constexpr UINT BenchMessage = WM_USER + 77;
constexpr int OutputCount = 8;

// The eight outputs' sections, each kind of template and encoding among them.
const char* const OutputSections[OutputCount] = {"Misc",    "Output2", "Output3", "Output4",
                                                 "Output5", "Output6", "Output7", "Output8"};
const char* const OutputLines[OutputCount] = {
    "",
    "Format={title}\r\n",
    "Format={artist}\r\nEncoding=UTF-8\r\n",
    "Format={artist} - {title}\r\nEncoding=UTF-8-BOM\r\nStopText=Nothing playing\r\n",
    "Format={album}\r\n",
    "Format={\"title\":\"{title}\",\"artist\":\"{artist}\",\"at\":\"{date} {time}\"}\r\nEncoding=UTF-8\r\n",
    "Format={artist} \xE2\x80\x93 {title} \xE2\x99\xAA\r\nEncoding=UTF-8\r\n",
    "Format={artist} \xE2\x80\x93 {title}\r\n",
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

std::string ReadBinary(const std::string& path) {
  FILE* in = fopen(path.c_str(), "rb");
  char buffer[8192] = {};
  size_t length = in != nullptr ? fread(buffer, 1, sizeof buffer, in) : 0;
  if (in != nullptr) fclose(in);
  return std::string(buffer, length);
}

void WriteBare(const std::string& path, const std::string& bytes) {
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), out);
  fclose(out);
}

// The settings with every output on, output N writing bench-output-N.txt.
std::string EightOutputs(std::string (&files)[OutputCount]) {
  std::string settings;
  for (int i = 0; i < OutputCount; ++i) {
    files[i] = testhost::ProgramFolder() + "bench-output-" + std::to_string(i + 1) + ".txt";
    settings += std::string("[") + OutputSections[i] + "]\r\n" + (i == 0 ? "Paypal=5\r\n" : "") +
                "WriteToFile=1\r\nFilePath=" + files[i] + "\r\n" + OutputLines[i];
  }
  return settings;
}

struct PlayCost {
  double eightOutputs;
  double eightBareWrites;
  unsigned long allocations;
};

// A second start of the plug-in with all eight outputs on: plays against bare writes.
PlayCost MeasureEightOutputs(const testhost::HostWindows& windows, const TrackRecord& track) {
  std::string files[OutputCount];
  testhost::WriteFileBytes(testhost::SettingsFilePath(), EightOutputs(files));
  testhost::PluginHost host;
  PlayCost cost = {0, 0, 0};
  if (!host.Load()) return cost;
  CountAllocations(host.Module());
  host.InitEntry();
  host.InitVisual();
  for (int waited = 0; waited < 2000 && !Hooked(windows.main); waited += 50) testhost::PumpMessages(50);
  TrackRecord sent = track;
  host.Play(&sent);
  std::string bytes[OutputCount];
  std::string bareFiles[OutputCount];
  for (int i = 0; i < OutputCount; ++i) {
    bytes[i] = ReadBinary(files[i]);
    bareFiles[i] = files[i] + ".bare";
  }
  std::vector<double> plays, bareWrites;
  for (int round = 0; round < Rounds; ++round) {
    unsigned long before = allocations;
    plays.push_back(Time([&] {
      sent = track;
      host.Play(&sent);
    }, PlaysPerRound));
    cost.allocations += allocations - before;
    bareWrites.push_back(Time([&] {
      for (int i = 0; i < OutputCount; ++i) WriteBare(bareFiles[i], bytes[i]);
    }, PlaysPerRound));
  }
  cost.eightOutputs = Median(plays);
  cost.eightBareWrites = Median(bareWrites);
  host.CleanupVisual();
  host.CallEntry(HostCode::Cleanup, nullptr);
  host.Unload();
  for (int i = 0; i < OutputCount; ++i) {
    DeleteFileA(files[i].c_str());
    DeleteFileA(bareFiles[i].c_str());
  }
  return cost;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string file = testhost::ProgramFolder() + "bench-nowplaying.txt";
  const std::string bareFile = testhost::ProgramFolder() + "bench-bare.txt";
  const std::string settings = testhost::SettingsFilePath();
  testhost::WriteFileBytes(settings, "[Misc]\r\nPaypal=5\r\nWriteToFile=1\r\nFilePath=" + file + "\r\n");

  testhost::HostWindows windows;
  testhost::PluginHost host;
  if (!testhost::CreateHostWindows(windows) || !host.Load()) {
    printf("could not start: %s\n", host.LastError().c_str());
    return 1;
  }
  CountAllocations(host.Module());
  host.InitEntry();
  host.InitVisual();
  for (int waited = 0; waited < 2000 && !Hooked(windows.main); waited += 50) testhost::PumpMessages(50);
  if (!Hooked(windows.main)) {
    printf("the plug-in did not attach\n");
    return 1;
  }
  // The twin is created after the attach, so the plug-in never looks at it.
  HWND twin = CreateWindowExA(WS_EX_APPWINDOW, testhost::HostWindowClass, "Twin", WS_OVERLAPPEDWINDOW, 60, 60, 640,
                              420, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);

  const TrackRecord track = testhost::MakeTrack("the quiet hours before morning (live 2003)", "NORTH  river BAND",
                                                "songs... from the shore");
  TrackRecord sent = track;
  host.Play(&sent);
  std::string written;
  {
    FILE* in = fopen(file.c_str(), "r");  // text mode: the text as the plug-in built it
    char buffer[1024] = {};
    size_t length = in != nullptr ? fread(buffer, 1, sizeof buffer - 1, in) : 0;
    if (in != nullptr) fclose(in);
    written.assign(buffer, length);
  }

  HWND subclassed = CreateWindowExA(WS_EX_APPWINDOW, testhost::HostWindowClass, "Subclassed twin", WS_OVERLAPPEDWINDOW,
                                    60, 60, 640, 420, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  twinPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(subclassed, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PassEverythingOn)));

  std::vector<double> plays, bareWrites, hooked, unhooked, bareSubclass;
  unsigned long playAllocations = 0;
  unsigned long hookAllocations = 0;
  for (int round = 0; round < Rounds; ++round) {
    unsigned long before = allocations;
    plays.push_back(Time([&] {
      sent = track;
      host.Play(&sent);
    }, PlaysPerRound));
    playAllocations += allocations - before;
    bareWrites.push_back(Time([&] {
      FILE* out = fopen(bareFile.c_str(), "w");
      if (out != nullptr) {
        fwrite(written.data(), 1, written.size(), out);
        fclose(out);
      }
    }, PlaysPerRound));
    before = allocations;
    hooked.push_back(Time([&] { SendMessageA(windows.main, BenchMessage, 1, 2); }, MessagesPerRound));
    hookAllocations += allocations - before;
    unhooked.push_back(Time([&] { SendMessageA(twin, BenchMessage, 1, 2); }, MessagesPerRound));
    bareSubclass.push_back(Time([&] { SendMessageA(subclassed, BenchMessage, 1, 2); }, MessagesPerRound));
    testhost::ClearHostMessages();
  }

  DestroyWindow(twin);
  SetWindowLongPtrW(subclassed, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(twinPrevious));
  DestroyWindow(subclassed);
  host.CleanupVisual();
  host.CallEntry(HostCode::Cleanup, nullptr);
  host.Unload();
  const PlayCost eight = MeasureEightOutputs(windows, track);
  double play = Median(plays), bare = Median(bareWrites), hook = Median(hooked), plain = Median(unhooked);
  double passOn = Median(bareSubclass);
  printf("play message with the file written: %8.2f us   bare fopen/fwrite/fclose: %8.2f us   ratio %.2f (target 1.20)\n",
         play * 1e6, bare * 1e6, play / bare);
  printf("  with all eight outputs on:          %8.2f us   eight bare writes:        %8.2f us   ratio %.2f (target 1.20)\n",
         eight.eightOutputs * 1e6, eight.eightBareWrites * 1e6, eight.eightOutputs / eight.eightBareWrites);
  printf("message to the hooked main window:  %8.3f us   same to an unhooked twin:  %8.3f us   ratio %.2f (target 1.10)\n",
         hook * 1e6, plain * 1e6, hook / plain);
  printf("  for comparison, a subclass that only passes messages on: %.3f us, ratio %.2f; the plug-in's hook "
         "against it: %.2f\n",
         passOn * 1e6, passOn / plain, hook / passOn);
  printf("heap allocations by the plug-in: %lu on %d plays, %lu on %d plays to eight outputs, %lu on %d hooked "
         "messages\n",
         playAllocations, Rounds * PlaysPerRound, eight.allocations, Rounds * PlaysPerRound, hookAllocations,
         Rounds * MessagesPerRound);

  testhost::DestroyHostWindows(windows);
  DeleteFileA(file.c_str());
  DeleteFileA(bareFile.c_str());
  DeleteFileA(settings.c_str());
  return 0;
}
