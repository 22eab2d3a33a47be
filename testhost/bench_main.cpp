// What the plug-in costs the player, measured side by side in one run, each against
// the floor it could reach:
//  - a play message with the now-playing file written, against a bare write of the
//    same bytes that never shows a reader a part of them: fopen/fwrite/fclose of a
//    new file beside the old one, which then takes its place (MoveFileExA); and, for
//    comparison, against the same bytes written over the file itself in place;
//  - the same with all eight outputs on, against eight such bare writes;
//  - a message through the hooked main window, against the same message to an
//    identical window that is not hooked;
//  - the same play as the first with the browser overlay serving eight events
//    clients, against it with the overlay off and eight bare non-blocking sends of
//    the same event, one on each of eight loopback connections of the bench's own
//    whose receivers drain them: the least that play can cost under Wine, where each
//    socket call is a round trip to the Wine server (the ratio to the play off alone
//    beside it). The server starts at the attach, so on and off take turns by loads,
//    in short rounds, and the sends are timed in the rounds of both, before each
//    play;
//  - the time from a play message to an events client's holding the whole event,
//    with one client and with eight, against a bare loopback send and receive of the
//    same bytes (and, with eight, against a bare send to each and the receives);
//  - the same play as the first with the track in Discord on, connected to a fake
//    Discord (testhost/fake_discord.h), against it with presence off, taking turns by
//    loads like the overlay's; and the one play of each load that sends the activity.
// It also counts heap allocations on these paths: the plug-in's own, and, on the
// overlay's and presence's plays, any module's on the plug-in's behalf
// (testhost/heap_watch.h).
//
// A figure is worth something only for the configuration it claims, so before timing
// the bench removes per-user settings another run left (the plug-in would prefer
// them to the file written here), and it checks, before and after the timing, that
// each output's file holds the bytes written out below, and that each timed play
// replaced every output's file rather than writing it in place (the plug-in's way
// out when a file cannot be replaced). Each events client must receive, byte for
// byte, the head, the state on connecting and one event per play, in order; each
// bare send must be taken whole, and the bare receives must get the bytes sent. A
// play with the overlay that takes from the heap fails the run too, and so does a
// heap watch that cannot see Winsock's allocations. Anything else wrong ends the run
// with the reason and exit code 1; a target missed is only printed.
//
// The jobs of a comparison take turns one at a time and each turn is timed: the
// machine is shared, and what others do then falls on the jobs alike. A job's
// figure is the median of its turns (the hook's, of its rounds), which a few turns
// slowed by others do not move.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <regex>

#include "testhost/fake_discord.h"
#include "testhost/files.h"
#include "testhost/heap_watch.h"
#include "testhost/host_windows.h"
#include "testhost/import_patch.h"
#include "testhost/overlay_client.h"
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

// A start of the plug-in with the outputs' settings (and any more given), attached to
// the host's windows.
bool StartPlugin(testhost::PluginHost& host, const testhost::HostWindows& windows, const std::vector<Output>& outputs,
                 const std::string& moreSettings = "") {
  DeleteOutputFiles(outputs);
  const std::string settings = SettingsFor(outputs) + moreSettings;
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

// ---- The browser overlay ----
//
// Events clients of the bench's own, on 127.0.0.1, read without blocking: the plug-in
// runs on this thread, so a client that waited for its bytes would wait for ever.

constexpr uint16_t OverlayPort = 45261;
constexpr uint16_t FloorPort = 45262;
constexpr int EventsClientCount = 8;
// The overlay on and off take turns by loads (the server starts at the attach), in
// rounds short enough that the machine's load falls on both alike.
constexpr int OverlayRounds = 10;
constexpr int PlaysPerRound = 150;
constexpr int LatencyPlays = 1500;
constexpr DWORD EventWaitMs = 5000;

// What an events client is sent, byte for byte: the head (asked for without the
// overlay's key, so shared with no other origin), the wait before a browser connects
// again, the state on connecting (nothing played yet in this load), then an event at
// each play. The moment of a play may be any digits; the sequence is followed by the
// bench, one more at each event.
const char EventsHead[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\nCache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n\r\nretry: 2000\n";
const char StoppedEventStart[] =
    "event: track\ndata: {\"version\":1,\"state\":\"stopped\",\"title\":\"\",\"artist\":\"\",\"album\":\"\","
    "\"raw\":{\"title\":\"\",\"artist\":\"\",\"album\":\"\"},\"started\":null,\"sequence\":";
const char PlayingEventStart[] =
    "event: track\ndata: {\"version\":1,\"state\":\"playing\",\"title\":\"The Quiet Hours Before Morning Live 2003\","
    "\"artist\":\"North River Band\",\"album\":\"Songs From The Shore\",\"raw\":{\"title\":\"the quiet hours before "
    "morning (live 2003)\",\"artist\":\"NORTH  river BAND\",\"album\":\"songs... from the shore\"},"
    "\"started\":\"####-##-##T##:##:##Z\",\"sequence\":";
const char EventEnd[] = "}\n\n";
const char EventsRequest[] = "GET /events HTTP/1.1\r\nHost: 127.0.0.1:45261\r\n\r\n";

struct EventsClient {
  SOCKET socket = INVALID_SOCKET;
  std::string name;
  std::string unread;  // received, not yet taken apart
  bool headTaken = false;
  unsigned long events = 0;  // whole events taken, the one on connecting among them
  uint64_t sequence = 0;     // the last event's
  std::string lastEvent;     // the bytes of the last event
  std::string fault;         // the first thing wrong with what it received
};

// Runs the messages waiting for this thread (the plug-in's sockets among them) and returns.
void RunWaitingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Whether `block` (an event with its blank line) is `start` (any digits where it has
// AnyDigit), a sequence and the end; the sequence is put in `sequence`.
bool IsEvent(const std::string& block, const char* start, uint64_t* sequence) {
  const size_t startLength = strlen(start);
  const size_t endLength = sizeof EventEnd - 1;
  if (block.size() <= startLength + endLength || !Matches(block.substr(0, startLength), start) ||
      block.compare(block.size() - endLength, endLength, EventEnd) != 0) {
    return false;
  }
  const std::string digits = block.substr(startLength, block.size() - startLength - endLength);
  if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  *sequence = std::stoull(digits);
  return true;
}

void Fault(EventsClient& client, const std::string& fault) {
  if (client.fault.empty()) client.fault = fault;
}

// Takes the whole events out of what the client received, checking each.
void TakeEvents(EventsClient& client) {
  if (!client.headTaken) {
    const size_t headLength = sizeof EventsHead - 1;
    if (client.unread.size() < headLength) return;
    if (client.unread.compare(0, headLength, EventsHead) != 0) {
      Fault(client, "began with " + Shown(client.unread.substr(0, headLength)) + ", expected " + Shown(EventsHead));
    }
    client.unread.erase(0, headLength);
    client.headTaken = true;
  }
  for (size_t end = client.unread.find("\n\n"); client.fault.empty() && end != std::string::npos;
       end = client.unread.find("\n\n")) {
    const std::string block = client.unread.substr(0, end + 2);
    client.unread.erase(0, end + 2);
    // A quiet stream's comment is no event.
    if (block[0] == ':') continue;
    const char* start = client.events == 0 ? StoppedEventStart : PlayingEventStart;
    uint64_t sequence = 0;
    if (!IsEvent(block, start, &sequence)) {
      Fault(client, "event " + std::to_string(client.events + 1) + " is " + Shown(block) + ", expected " +
                        Shown(std::string(start) + "<sequence>" + EventEnd));
    } else if (client.events > 0 && sequence != client.sequence + 1) {
      Fault(client, "event " + std::to_string(client.events + 1) + " has the sequence " + std::to_string(sequence) +
                        ", expected " + std::to_string(client.sequence + 1) + ": events missing or repeated");
    }
    client.sequence = sequence;
    client.lastEvent = block;
    ++client.events;
  }
}

// Reads each client until it has taken `events` events (running the plug-in's
// messages meanwhile), or the time is up; false, with the client's fault, otherwise.
bool ReceiveEvents(std::vector<EventsClient>& clients, unsigned long events) {
  const DWORD start = GetTickCount();
  bool all = false;
  while (!all && GetTickCount() - start < EventWaitMs) {
    RunWaitingMessages();
    all = true;
    for (EventsClient& client : clients) {
      if (!client.fault.empty()) return false;
      if (client.events >= events) continue;
      if (!testhost::ReadAvailable(client.socket, client.unread)) Fault(client, "the server closed the connection");
      TakeEvents(client);
      all = all && client.events >= events;
    }
  }
  for (EventsClient& client : clients) {
    if (client.fault.empty() && client.events != events) {
      Fault(client, "has " + std::to_string(client.events) + " event(s) after " + std::to_string(EventWaitMs) +
                        " ms, expected " + std::to_string(events));
    }
  }
  return all && std::all_of(clients.begin(), clients.end(), [](const EventsClient& c) { return c.fault.empty(); });
}

bool SaysWhatIsWrong(const std::vector<EventsClient>& clients, const char* when) {
  bool wrong = false;
  for (const EventsClient& client : clients) {
    if (client.fault.empty()) continue;
    printf("bench: %s, %s %s\n", when, client.name.c_str(), client.fault.c_str());
    wrong = true;
  }
  return wrong;
}

// The clients, each reading /events and holding the state on connecting.
bool ConnectEventsClients(std::vector<EventsClient>& clients, int count) {
  for (int index = 0; index < count; ++index) {
    EventsClient client;
    client.name = "events client " + std::to_string(index + 1);
    client.socket = testhost::ConnectToOverlay(AF_INET, OverlayPort);
    if (client.socket == INVALID_SOCKET) {
      printf("bench: %s could not connect to 127.0.0.1:%u: the overlay is not serving\n", client.name.c_str(),
             OverlayPort);
      return false;
    }
    const int length = static_cast<int>(sizeof EventsRequest - 1);
    if (send(client.socket, EventsRequest, length, 0) != length) Fault(client, "could not send its request");
    clients.push_back(client);
  }
  return ReceiveEvents(clients, 1) || !SaysWhatIsWrong(clients, "on connecting");
}

void CloseEventsClients(std::vector<EventsClient>& clients) {
  for (EventsClient& client : clients) closesocket(client.socket);
  clients.clear();
}

std::string OverlaySettings(bool serve) {
  return std::string("[Overlay]\r\nServe=") + (serve ? "1" : "0") + "\r\nPort=" + std::to_string(OverlayPort) + "\r\n";
}

// Heap calls on the timed plays: the plug-in's own (its C runtime imports), and all
// the watch saw (any module's, on the plug-in's behalf).
struct PlayHeap {
  unsigned long own = 0;
  unsigned long watched = 0;
  unsigned long plays = 0;
};

// One timed play, with the heap watched around it; its start in `started`.
double TimedPlay(testhost::PluginHost& host, const TrackRecord& track, PlayHeap& heap, double* started = nullptr) {
  TrackRecord sent = track;
  const unsigned long ownBefore = allocations;
  const unsigned long watchedBefore = testhost::WatchedHeapCalls();
  testhost::ArmHeapWatch(true);
  const double start = Seconds();
  host.Play(&sent);
  const double took = Seconds() - start;
  if (started != nullptr) *started = start;
  testhost::ArmHeapWatch(false);
  heap.own += allocations - ownBefore;
  heap.watched += testhost::WatchedHeapCalls() - watchedBefore;
  ++heap.plays;
  return took;
}

// The floor of an event's way to its clients: loopback connections of the bench's
// own, one per client, and the same bytes sent on them and received whole. Both ends
// are non-blocking, as the plug-in's sockets (WSAAsyncSelect) and its clients are.
struct LoopbackPair {
  SOCKET sender = INVALID_SOCKET;
  SOCKET receiver = INVALID_SOCKET;
  std::string received;
};

bool OpenLoopbackPairs(std::vector<LoopbackPair>& pairs, int count) {
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const BOOL on = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(FloorPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool open =
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, count) == 0;
  for (int index = 0; open && index < count; ++index) {
    LoopbackPair pair;
    pair.receiver = testhost::ConnectToOverlay(AF_INET, FloorPort);
    pair.sender = accept(listener, nullptr, nullptr);
    pairs.push_back(pair);
    u_long nonBlocking = 1;
    open = pair.sender != INVALID_SOCKET && pair.receiver != INVALID_SOCKET &&
           ioctlsocket(pair.sender, FIONBIO, &nonBlocking) == 0;
  }
  closesocket(listener);
  return open;
}

void CloseLoopbackPairs(std::vector<LoopbackPair>& pairs) {
  for (LoopbackPair& pair : pairs) {
    closesocket(pair.sender);
    closesocket(pair.receiver);
  }
  pairs.clear();
}

// One bare send of the whole of `bytes`; false, having said why, when the system took
// less: its receiver was not drained, and the floor would not be a send's.
bool SendBare(LoopbackPair& pair, const std::string& bytes) {
  const int length = static_cast<int>(bytes.size());
  const int sent = send(pair.sender, bytes.data(), length, 0);
  if (sent == length) return true;
  printf("bench: a bare send on the bench's own connection took %d of %d bytes (error %d)\n", sent, length,
         sent == SOCKET_ERROR ? WSAGetLastError() : 0);
  return false;
}

bool ReceiveWhole(LoopbackPair& pair, const std::string& bytes, double deadline) {
  while (pair.received.size() < bytes.size()) {
    if (!testhost::ReadAvailable(pair.receiver, pair.received) || Seconds() > deadline) break;
  }
  if (pair.received == bytes) return true;
  printf("bench: a bare loopback receive got %s, expected %s\n", Shown(pair.received).c_str(), Shown(bytes).c_str());
  return false;
}

// The bytes sent on every connection, timed, then received whole on each (untimed),
// so that the next sends find every buffer empty, as the plug-in's do.
bool TimeBareSends(std::vector<LoopbackPair>& pairs, const std::string& bytes, std::vector<double>& sends) {
  for (LoopbackPair& pair : pairs) pair.received.clear();
  const double start = Seconds();
  for (LoopbackPair& pair : pairs) {
    if (!SendBare(pair, bytes)) return false;
  }
  sends.push_back(Seconds() - start);
  const double deadline = Seconds() + EventWaitMs / 1000.0;
  for (LoopbackPair& pair : pairs) {
    if (!ReceiveWhole(pair, bytes, deadline)) return false;
  }
  return true;
}

struct OverlayCost {
  std::vector<double> off, on;
  // The event sent bare on a connection per client, in the rounds of both.
  std::vector<double> sends;
  std::string event;  // the bytes of the last event the clients received
  PlayHeap offHeap, onHeap;
};

// With the overlay off, nothing may answer on its port.
bool NothingServes() {
  const SOCKET socket = testhost::ConnectToOverlay(AF_INET, OverlayPort);
  if (socket == INVALID_SOCKET) return true;
  closesocket(socket);
  printf("bench: something answers on 127.0.0.1:%u with the overlay off\n", OverlayPort);
  return false;
}

// One load, the overlay on (with its clients) or off, its plays timed, and the bare
// sends of the event timed before each.
bool TimeOverlayRound(const testhost::HostWindows& windows, const TrackRecord& track, std::vector<Output>& outputs,
                      std::vector<LoopbackPair>& pairs, bool serve, OverlayCost& cost) {
  testhost::PluginHost host;
  std::vector<EventsClient> clients;
  bool timed = StartPlugin(host, windows, outputs, OverlaySettings(serve));
  if (timed) testhost::WatchHeapCalls();
  if (timed && serve) timed = ConnectEventsClients(clients, EventsClientCount);
  if (timed && !serve) timed = NothingServes();
  timed = timed && PlayWritesEveryFile(host, track, outputs);
  unsigned long events = 2;
  if (timed && serve) timed = ReceiveEvents(clients, events) || !SaysWhatIsWrong(clients, "after a play");
  if (timed && serve) cost.event = clients[0].lastEvent;
  if (timed && cost.event.empty()) {
    printf("bench: a round with the overlay off came before any event to send bare\n");
    timed = false;
  }
  auto play = [&] {
    if (!serve) {
      cost.off.push_back(TimedPlay(host, track, cost.offHeap));
      RunWaitingMessages();
      return true;
    }
    cost.on.push_back(TimedPlay(host, track, cost.onHeap));
    if (!ReceiveEvents(clients, ++events) && SaysWhatIsWrong(clients, "after a timed play")) return false;
    cost.event = clients[0].lastEvent;
    return true;
  };
  // Every play, on or off, follows eight sends and their receives, as any overlay's
  // play follows the sends of the one before: under Wine a play just after them takes
  // longer (by about 0.3 ms when measured), and a play off that followed a play alone
  // would be timed on a quieter Wine server than the plays it is the floor of.
  for (int turn = 0; timed && turn < PlaysPerRound; ++turn) {
    timed = TimeBareSends(pairs, cost.event, cost.sends) && play();
  }
  timed = timed && CheckOutputs(outputs, serve ? "after the plays with the overlay on" : "after the plays with it off");
  if (host.Loaded()) StopPlugin(host, outputs);
  CloseEventsClients(clients);
  return timed;
}

bool MeasureOverlayCost(const testhost::HostWindows& windows, const TrackRecord& track, std::vector<Output>& outputs,
                        std::vector<LoopbackPair>& pairs, OverlayCost& cost) {
  for (int round = 0; round < OverlayRounds; ++round) {
    // Each takes the first place in every other round; the overlay in the first, whose
    // clients' event the bare sends then send in the rounds without it.
    const bool serveFirst = round % 2 == 0;
    if (!TimeOverlayRound(windows, track, outputs, pairs, serveFirst, cost) ||
        !TimeOverlayRound(windows, track, outputs, pairs, !serveFirst, cost)) {
      return false;
    }
  }
  return true;
}

// Receives on the client until it holds a whole event more: whole events end with a
// blank line, and the server sends each in one piece.
bool ReceiveOneEvent(EventsClient& client, double deadline) {
  for (;;) {
    if (!testhost::ReadAvailable(client.socket, client.unread)) return false;
    const size_t size = client.unread.size();
    if (size >= 2 && client.unread.compare(size - 2, 2, "\n\n") == 0) return true;
    if (Seconds() > deadline) return false;
    RunWaitingMessages();
  }
}

struct EventLatency {
  std::vector<double> play, first, last;
  // One send and its receive; a send on each connection (one per client), then the
  // first receive, and all the receives.
  std::vector<double> floor, allSends, allFirst, allLast;
  PlayHeap heap;
  size_t eventBytes = 0;
};

// Plays with the overlay alone (no file written), each timed from the play message
// until the first client read holds its event and until the last one does, taking
// turns with the bare sends and receives of the same bytes.
bool TimeEventLatency(testhost::PluginHost& host, const TrackRecord& track, std::vector<EventsClient>& clients,
                      std::vector<LoopbackPair>& allPairs, EventLatency& latency) {
  // A connection of the bench's own per client.
  std::vector<LoopbackPair*> pairs;
  for (size_t index = 0; index < clients.size(); ++index) pairs.push_back(&allPairs[index]);
  // The bytes of a play's event, as the clients received them.
  const std::string event = clients[0].lastEvent;
  latency.eventBytes = event.size();
  for (EventsClient& client : clients) client.unread.reserve(2 * event.size());
  for (LoopbackPair* pair : pairs) pair->received.reserve(2 * event.size());
  unsigned long events = clients[0].events;
  auto play = [&] {
    const double deadline = Seconds() + EventWaitMs / 1000.0;
    double start = 0;
    latency.play.push_back(TimedPlay(host, track, latency.heap, &start));
    for (size_t index = 0; index < clients.size(); ++index) {
      if (!ReceiveOneEvent(clients[index], deadline)) break;
      const double took = Seconds() - start;
      if (index == 0) latency.first.push_back(took);
      if (index + 1 == clients.size()) latency.last.push_back(took);
    }
    return ReceiveEvents(clients, ++events) || !SaysWhatIsWrong(clients, "after a timed play");
  };
  auto bare = [&] {
    LoopbackPair& pair = *pairs[0];
    pair.received.clear();
    const double start = Seconds();
    if (!SendBare(pair, event)) return false;
    const bool whole = ReceiveWhole(pair, event, start + EventWaitMs / 1000.0);
    latency.floor.push_back(Seconds() - start);
    return whole;
  };
  auto bareAll = [&] {
    // With one client, the bare send above is the whole floor.
    if (pairs.size() == 1) return true;
    for (LoopbackPair* pair : pairs) pair->received.clear();
    const double start = Seconds();
    for (LoopbackPair* pair : pairs) {
      if (!SendBare(*pair, event)) return false;
    }
    latency.allSends.push_back(Seconds() - start);
    for (size_t index = 0; index < pairs.size(); ++index) {
      if (!ReceiveWhole(*pairs[index], event, start + EventWaitMs / 1000.0)) return false;
      const double took = Seconds() - start;
      if (index == 0) latency.allFirst.push_back(took);
      if (index + 1 == pairs.size()) latency.allLast.push_back(took);
    }
    return true;
  };
  for (int turn = 0; turn < LatencyPlays; ++turn) {
    // Each job takes each place in a turn in turn, so none always follows another.
    bool right;
    switch (turn % 3) {
      case 0:
        right = play() && bare() && bareAll();
        break;
      case 1:
        right = bare() && bareAll() && play();
        break;
      default:
        right = bareAll() && play() && bare();
        break;
    }
    if (!right) return false;
  }
  return true;
}

bool MeasureEventLatency(const testhost::HostWindows& windows, const TrackRecord& track,
                         std::vector<LoopbackPair>& pairs, int clientCount, EventLatency& latency) {
  testhost::PluginHost host;
  std::vector<EventsClient> clients;
  const std::vector<Output> noOutputs;
  bool measured =
      StartPlugin(host, windows, noOutputs, "[Misc]\r\nPaypal=5\r\nWriteToFile=0\r\n" + OverlaySettings(true));
  if (measured) testhost::WatchHeapCalls();
  measured = measured && ConnectEventsClients(clients, clientCount);
  if (measured) {
    TrackRecord sent = track;
    host.Play(&sent);
    measured = ReceiveEvents(clients, 2) || !SaysWhatIsWrong(clients, "after a play");
  }
  measured = measured && TimeEventLatency(host, track, clients, pairs, latency);
  if (host.Loaded()) StopPlugin(host, noOutputs);
  CloseEventsClients(clients);
  return measured;
}

// The watch's zero says something only if it sees what Winsock takes from the heap:
// resolving a numeric address allocates the answer's list.
bool WatchSeesWinsock(unsigned long* seen) {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // Once unwatched first, so that what it loads on its first call is loaded, and watched.
  if (getaddrinfo("127.0.0.1", "45261", &hints, &found) == 0) freeaddrinfo(found);
  testhost::WatchHeapCalls();
  const unsigned long before = testhost::WatchedHeapCalls();
  testhost::ArmHeapWatch(true);
  const bool resolved = getaddrinfo("127.0.0.1", "45261", &hints, &found) == 0;
  if (resolved) freeaddrinfo(found);
  testhost::ArmHeapWatch(false);
  *seen = testhost::WatchedHeapCalls() - before;
  return resolved && *seen > 0;
}

// False, having said why, when a play took from the heap (the plug-in's own calls, or
// any module's on its behalf beyond what the same play takes with the overlay off).
bool NoPlayAllocates(const OverlayCost& cost, const std::vector<const EventLatency*>& latencies) {
  bool none = true;
  for (const EventLatency* latency : latencies) {
    if (latency->heap.own == 0 && latency->heap.watched == 0) continue;
    printf("bench: %lu plays with the overlay alone took %lu heap calls of the plug-in's own and %lu in all\n",
           latency->heap.plays, latency->heap.own, latency->heap.watched);
    none = false;
  }
  if (cost.onHeap.own != 0 || cost.offHeap.own != 0) {
    printf("bench: the plug-in's own heap calls on the plays with the file: %lu with the overlay on, %lu off\n",
           cost.onHeap.own, cost.offHeap.own);
    none = false;
  }
  if (cost.onHeap.watched != cost.offHeap.watched) {
    printf("bench: %lu plays with the file took %lu heap calls with the overlay on and %lu with it off\n",
           cost.onHeap.plays, cost.onHeap.watched, cost.offHeap.watched);
    none = false;
  }
  return none;
}

// ---- The track in Discord ----
//
// A fake Discord on a pipe of this program's answers each load's handshake (the bench
// sends READY with a ping, and waits for the pong, so that the plays are timed on a
// connection Discord has taken). The first play after READY sends the activity at
// once; Discord's 15 seconds hold back the rest of the round's, which are only
// recorded. Every load must send the handshake, the pong and that one activity, byte
// for byte; with presence off, nothing may reach the pipe. The plays are timed with the
// file written, and again without it, where any heap call on a play is the plug-in's
// doing.

constexpr int PresenceRounds = 10;
constexpr int PresencePlaysPerRound = 150;
constexpr DWORD DiscordWaitMs = 5000;
constexpr char DiscordBenchId[] = "1234567890123456789";
constexpr char DiscordBenchPing[] = "bench ping";
constexpr char NoFileSettings[] = "[Misc]\r\nPaypal=5\r\nWriteToFile=0\r\n";

std::string DiscordSettings(bool on) {
  return std::string("[Discord]\r\nEnabled=") + (on ? "1" : "0") + "\r\nApplicationId=" + DiscordBenchId + "\r\n";
}

struct PresenceCost {
  std::vector<double> off, on;  // the plays after each load's first
  std::vector<double> firstOff, firstOn;  // each load's first: with presence on, the one that sends
  PlayHeap offHeap, onHeap;
};

// Runs the messages until the fake holds `count` frames, or says so.
bool DiscordGot(const testhost::FakeDiscord& discord, size_t count, const char* what) {
  const double deadline = Seconds() + DiscordWaitMs / 1000.0;
  while (discord.Frames().size() < count) {
    if (Seconds() > deadline) {
      printf("bench: the fake Discord got no %s\n", what);
      return false;
    }
    RunWaitingMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// The frames of a load with presence on: the handshake, the pong, the track's activity.
bool SentWhatPresenceSends(const std::vector<testhost::ReceivedFrame>& frames, size_t from) {
  static const std::regex activity(
      "\\{\"cmd\":\"SET_ACTIVITY\",\"args\":\\{\"pid\":" + std::to_string(GetCurrentProcessId()) +
      ",\"activity\":\\{\"type\":2,\"status_display_type\":0,\"details\":\"The Quiet Hours Before Morning Live "
      "2003\",\"state\":\"North River Band\",\"timestamps\":\\{\"start\":[0-9]+\\}\\}\\},\"nonce\":\"[0-9]+\"\\}");
  const bool sent = frames.size() == from + 3 && frames[from].opcode == testhost::HandshakeOpcode &&
                    frames[from].payload == std::string("{\"v\":1,\"client_id\":\"") + DiscordBenchId + "\"}" &&
                    frames[from + 1].opcode == testhost::PongOpcode && frames[from + 1].payload == DiscordBenchPing &&
                    frames[from + 2].opcode == testhost::FrameOpcode && std::regex_match(frames[from + 2].payload, activity);
  if (sent) return true;
  printf("bench: the fake Discord got, instead of the handshake, the pong and one activity:\n");
  for (size_t index = from; index < frames.size(); ++index) {
    printf("  op %u %s\n", frames[index].opcode, Shown(frames[index].payload).c_str());
  }
  return false;
}

// One load, presence on (connected) or off, and its plays timed.
bool TimePresenceRound(const testhost::HostWindows& windows, const TrackRecord& track, std::vector<Output>& outputs,
                       const std::string& moreSettings, testhost::FakeDiscord& discord, bool on, PresenceCost& cost) {
  testhost::PluginHost host;
  const size_t before = discord.Frames().size();
  const int connections = discord.Connections();
  bool timed = StartPlugin(host, windows, outputs, moreSettings + DiscordSettings(on));
  if (timed) testhost::WatchHeapCalls();
  if (timed && on) {
    timed = DiscordGot(discord, before + 1, "handshake");
    discord.Send(testhost::DiscordFrameBytes(testhost::FrameOpcode, testhost::FakeReadyPayload) +
                 testhost::DiscordFrameBytes(testhost::PingOpcode, DiscordBenchPing));
    timed = timed && DiscordGot(discord, before + 2, "pong");
  }
  for (int play = 0; timed && play < PresencePlaysPerRound; ++play) {
    std::vector<double>& times = play == 0 ? (on ? cost.firstOn : cost.firstOff) : (on ? cost.on : cost.off);
    times.push_back(TimedPlay(host, track, on ? cost.onHeap : cost.offHeap));
    RunWaitingMessages();
  }
  timed = timed && CheckOutputs(outputs, on ? "after the plays with presence on" : "after the plays with it off");
  if (timed && on) timed = DiscordGot(discord, before + 3, "activity") && SentWhatPresenceSends(discord.Frames(), before);
  if (host.Loaded()) StopPlugin(host, outputs);
  if (timed && !on && (discord.Connections() != connections || discord.Frames().size() != before)) {
    printf("bench: the plug-in reached Discord's pipe with presence off\n");
    timed = false;
  }
  return timed;
}

bool TimePresenceRounds(const testhost::HostWindows& windows, const TrackRecord& track, std::vector<Output>& outputs,
                        const std::string& moreSettings, testhost::FakeDiscord& discord, PresenceCost& cost) {
  for (int round = 0; round < PresenceRounds; ++round) {
    const bool onFirst = round % 2 == 1;
    if (!TimePresenceRound(windows, track, outputs, moreSettings, discord, onFirst, cost) ||
        !TimePresenceRound(windows, track, outputs, moreSettings, discord, !onFirst, cost)) {
      return false;
    }
  }
  return true;
}

// With the file written, and without it.
bool MeasurePresenceCost(const testhost::HostWindows& windows, const TrackRecord& track, std::vector<Output>& outputs,
                         PresenceCost& withFile, PresenceCost& noFile) {
  testhost::FakeDiscord discord(0);
  discord.AnswerHandshakeWith(testhost::HandshakeAnswer::Hold);
  std::vector<Output> noOutputs;
  if (!discord.Start()) {
    printf("bench: could not start the fake Discord\n");
    return false;
  }
  if (!TimePresenceRounds(windows, track, outputs, "", discord, withFile) ||
      !TimePresenceRounds(windows, track, noOutputs, NoFileSettings, discord, noFile)) {
    return false;
  }
  if (withFile.onHeap.own == 0 && noFile.onHeap.own == 0 && noFile.onHeap.watched == 0) return true;
  printf(
      "bench: plays with presence on took heap calls: %lu of the plug-in's own on %lu plays with the file, %lu of its "
      "own and %lu in all on %lu plays without it\n",
      withFile.onHeap.own, withFile.onHeap.plays, noFile.onHeap.own, noFile.onHeap.watched, noFile.onHeap.plays);
  return false;
}

void ReportPresenceCost(const PresenceCost& withFile, const PresenceCost& noFile) {
  const double on = Median(withFile.on), off = Median(withFile.off);
  printf(
      "play message, the track in Discord on (connected): %8.2f us   the same play, presence off: %8.2f us   "
      "ratio %.2f (target 1.20)\n",
      on * 1e6, off * 1e6, on / off);
  const double bareOn = Median(noFile.on), bareOff = Median(noFile.off);
  printf("  the same plays without the file: %.2f us with presence on, %.2f us off, ratio %.2f\n", bareOn * 1e6,
         bareOff * 1e6, bareOn / bareOff);
  const double sending = Median(withFile.firstOn), firstOff = Median(withFile.firstOff);
  printf(
      "  the play that sends the activity (a load's first after READY): %.2f us, against a load's first play with "
      "presence off: %.2f us, %.2f\n",
      sending * 1e6, firstOff * 1e6, sending / firstOff);
  printf(
      "heap calls on presence's plays: the plug-in's own, %lu on %lu plays with the file; any module's on its behalf, "
      "%lu on %lu plays without it (with the file, %lu with presence on and %lu with it off)\n",
      withFile.onHeap.own, withFile.onHeap.plays, noFile.onHeap.watched, noFile.onHeap.plays, withFile.onHeap.watched,
      withFile.offHeap.watched);
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  WSADATA winsock;
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
    printf("bench: Winsock did not start\n");
    return 1;
  }
  unsigned long winsockHeapCalls = 0;
  if (!WatchSeesWinsock(&winsockHeapCalls)) {
    printf("bench: the heap watch saw no heap call in getaddrinfo: it would not see Winsock's either\n");
    return 1;
  }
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
  OverlayCost overlay;
  EventLatency oneClient, clients;
  PresenceCost presence, presenceNoFile;
  std::vector<LoopbackPair> pairs;
  bool measured =
      MeasureOutputs(windows, track, one, &single, &hook) && MeasureOutputs(windows, track, eight, &all, nullptr);
  if (measured && !OpenLoopbackPairs(pairs, EventsClientCount)) {
    printf("bench: could not open the bench's own connections on 127.0.0.1:%u for the floor\n", FloorPort);
    measured = false;
  }
  measured = measured && MeasureOverlayCost(windows, track, one, pairs, overlay) &&
             MeasureEventLatency(windows, track, pairs, 1, oneClient) &&
             MeasureEventLatency(windows, track, pairs, EventsClientCount, clients);
  measured = measured && MeasurePresenceCost(windows, track, one, presence, presenceNoFile);
  CloseLoopbackPairs(pairs);
  testhost::DestroyHostWindows(windows);
  DeleteFileA(testhost::SettingsFilePath().c_str());
  WSACleanup();
  if (!measured || !NoPlayAllocates(overlay, {&oneClient, &clients})) return 1;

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
  const double on = Median(overlay.on), off = Median(overlay.off);
  // Under Wine the overlay cannot tell its clients for less than a send each.
  const double sends = Median(overlay.sends), sendsFloor = off + sends;
  printf(
      "play message, the overlay serving %d events clients: %8.2f us   the same play, the overlay off: %8.2f us   "
      "ratio %.2f   and with %d bare non-blocking sends of its event: %8.2f us   ratio %.2f (target 1.20)\n",
      EventsClientCount, on * 1e6, off * 1e6, on / off, EventsClientCount, sendsFloor * 1e6, on / sendsFloor);
  printf(
      "  the %d bare sends of the same %zu bytes, one on each loopback connection of the bench's own, timed in "
      "the same rounds: %.2f us; what the overlay adds (%.2f us) against them: %.2f\n",
      EventsClientCount, overlay.event.size(), sends * 1e6, (on - off) * 1e6, (on - off) / sends);
  const double alone = Median(oneClient.first), floor = Median(oneClient.floor);
  printf(
      "play message to an events client's having its event: %7.2f us   bare loopback send and receive of the same "
      "%zu bytes: %7.2f us   ratio %.2f (target 3.00)\n",
      alone * 1e6, oneClient.eventBytes, floor * 1e6, alone / floor);
  const double first = Median(clients.first), last = Median(clients.last), floorThen = Median(clients.floor);
  printf(
      "  with %d clients: to the first read %.2f us, ratio %.2f; to the last %.2f us, ratio %.2f (the floor then: "
      "%.2f us)\n",
      EventsClientCount, first * 1e6, first / floorThen, last * 1e6, last / floorThen, floorThen * 1e6);
  const double allFirst = Median(clients.allFirst), allLast = Median(clients.allLast);
  printf(
      "  for comparison, a bare send to each of %d connections and the first receive: %.2f us, the first client "
      "against it: %.2f; and every receive: %.2f us, the last client against it: %.2f\n",
      EventsClientCount, allFirst * 1e6, first / allFirst, allLast * 1e6, last / allLast);
  const double played = Median(clients.play), allSends = Median(clients.allSends);
  printf(
      "  the play itself, no file written: %.2f us with one client; with %d, %.2f us, against a bare send to each "
      "connection: %.2f us, %.2f\n",
      Median(oneClient.play) * 1e6, EventsClientCount, played * 1e6, allSends * 1e6, played / allSends);
  printf(
      "heap calls on the overlay's plays, the plug-in's own and any module's on its behalf: %lu on %lu plays with "
      "no file; with the file, %lu on %lu plays with the overlay on and %lu with it off (the watch saw %lu in one "
      "getaddrinfo)\n",
      oneClient.heap.watched + clients.heap.watched, oneClient.heap.plays + clients.heap.plays, overlay.onHeap.watched,
      overlay.onHeap.plays, overlay.offHeap.watched, winsockHeapCalls);
  ReportPresenceCost(presence, presenceNoFile);
  return 0;
}
