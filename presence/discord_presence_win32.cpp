#include "presence/discord_presence.h"

#include <windows.h>
#include <string.h>

#include <initializer_list>
#include <type_traits>

#include "platform/ansi_code_page.h"
#include "platform/bounded_text.h"
#include "platform/this_module.h"
#include "presence/discord_lines.h"

static_assert(sizeof(OVERLAPPED) <= DiscordOverlappedSize && alignof(OVERLAPPED) <= 8,
              "the record holds an OVERLAPPED of this build");

namespace {

constexpr char PresenceWindowClass[] = "iTunesPemblarkDiscordPresence";
constexpr UINT_PTR PresenceTimerId = 1;
// Discord's pipes: \\.\pipe\discord-ipc-0 to -9, the first that opens (a second Discord,
// Canary or PTB, may hold 0).
constexpr wchar_t PipeNameStem[] = L"\\\\.\\pipe\\discord-ipc-";
constexpr int PipeIndexCount = 10;
constexpr size_t PipeNameLength = sizeof PipeNameStem / sizeof PipeNameStem[0] - 1;
// A retry's tick comes this long after the moment it is due, so that the clock,
// whatever its granularity, reads it due.
constexpr unsigned RetrySlackMs = 50;
// How long stopping waits for the system to end the cancelled read and write, which
// write into the record: after it the module may be unloaded. The system ends them at
// once; should it not, the module stays loaded for them.
constexpr DWORD CancelWaitMs = 1000;
// Completions taken at one look: a Discord that sends without pause is read in turns
// with the player's own messages.
constexpr int CompletionsPerLook = 8;
constexpr uint64_t FileTimeTicksPerSecond = 10000000;
constexpr uint64_t SecondsFrom1601To1970 = 11644473600ull;
constexpr char ReadyEvent[] = "READY";

LRESULT CALLBACK PresenceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&PresenceWindowProc), WNDPROC>::value, "window procedure");

// The record whose window the class's procedure serves: there is one such window at a
// time. The record is its owner's; this only tells the timer's messages where it is,
// without asking the system at each tick.
DiscordPresence* WindowsPresence = nullptr;

HANDLE PipeOf(const DiscordPresence& presence) { return static_cast<HANDLE>(presence.pipe); }
HWND WindowOf(const DiscordPresence& presence) { return static_cast<HWND>(presence.window); }
OVERLAPPED& OverlappedOf(DiscordPipeOperation& operation) {
  return *reinterpret_cast<OVERLAPPED*>(operation.overlapped);
}

bool Running(const DiscordPresence& presence) { return presence.window != nullptr; }

uint64_t UnixSecondsNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return ticks / FileTimeTicksPerSecond - SecondsFrom1601To1970;
}

void KeepReportText(DiscordPresence& presence, const char* text) {
  const size_t length =
      WholeCharactersLength(text, strlen(text), sizeof presence.reportText - 1, Utf8CharacterLength);
  memcpy(presence.reportText, text, length);
  presence.reportText[length] = '\0';
}

bool SameLines(const DiscordSettings& a, const DiscordSettings& b) {
  return strcmp(a.Details, b.Details) == 0 && strcmp(a.State, b.State) == 0 && a.StatusDisplay == b.StatusDisplay;
}

bool SameSettings(const DiscordSettings& a, const DiscordSettings& b) {
  return a.Enabled == b.Enabled && strcmp(a.ApplicationId, b.ApplicationId) == 0 && SameLines(a, b);
}

// ---- The pipe's read and write ----

void Disconnect(DiscordPresence& presence);

// False when the operation could not start: the pipe is broken.
bool StartedOrPending(BOOL done) {
  if (done) return true;
  const DWORD error = GetLastError();
  // A message-mode pipe ends a read at the buffer's end with the rest waiting.
  return error == ERROR_IO_PENDING || error == ERROR_MORE_DATA;
}

OVERLAPPED& FreshOverlapped(DiscordPipeOperation& operation) {
  OVERLAPPED& overlapped = OverlappedOf(operation);
  ZeroMemory(&overlapped, sizeof overlapped);
  overlapped.hEvent = operation.event;
  return overlapped;
}

bool StartRead(DiscordPresence& presence) {
  OVERLAPPED& overlapped = FreshOverlapped(presence.reading);
  if (!StartedOrPending(ReadFile(PipeOf(presence), presence.received, sizeof presence.received, nullptr, &overlapped))) {
    return false;
  }
  presence.reading.inFlight = true;
  return true;
}

// The frame's payload stands at sending + DiscordFrameHeaderSize already, or is copied
// there; the write is one frame, whole.
bool WriteFrame(DiscordPresence& presence, DiscordOpcode opcode, const char* payload, size_t length) {
  const size_t size = WriteDiscordFrame(presence.sending, sizeof presence.sending, opcode, payload, length);
  if (size == 0 || (opcode == DiscordOpcode::Frame && length == 0)) return false;
  OVERLAPPED& overlapped = FreshOverlapped(presence.writing);
  const BOOL done = WriteFile(PipeOf(presence), presence.sending, static_cast<DWORD>(size), nullptr, &overlapped);
  if (!StartedOrPending(done)) return false;
  // A write the pipe's buffer took at once is over: only one it could not take yet
  // stays in flight.
  presence.writing.inFlight = !done;
  presence.writeLength = static_cast<uint32_t>(size);
  return true;
}

char* PayloadPlace(DiscordPresence& presence) { return presence.sending + DiscordFrameHeaderSize; }
constexpr size_t PayloadRoom = DiscordWriteBufferSize - DiscordFrameHeaderSize;

// Whether the operation in flight is over: then it is no longer in flight, and `bytes`
// and the result say how it went.
bool Finished(DiscordPresence& presence, DiscordPipeOperation& operation, DWORD& bytes, bool& succeeded) {
  OVERLAPPED& overlapped = OverlappedOf(operation);
  if (!operation.inFlight || !HasOverlappedIoCompleted(&overlapped)) return false;
  operation.inFlight = false;
  bytes = 0;
  succeeded = GetOverlappedResult(PipeOf(presence), &overlapped, &bytes, FALSE) != FALSE ||
              GetLastError() == ERROR_MORE_DATA;
  return true;
}

// Waits, bounded, for a cancelled operation to be over: false when the system has not
// ended it, and the record must stay where it is. The event, which the system sets after
// its last write into the record, says so, rather than the OVERLAPPED's status, which it
// writes first.
bool Cancelled(DiscordPipeOperation& operation) {
  if (!operation.inFlight) return true;
  operation.inFlight = false;
  return WaitForSingleObject(operation.event, CancelWaitMs) == WAIT_OBJECT_0 &&
         HasOverlappedIoCompleted(&OverlappedOf(operation));
}

// False when a read or write could not be seen to its end: the module then stays loaded
// and the events open, as the system may still write into the record and set them.
bool ClosePipe(DiscordPresence& presence) {
  presence.link = DiscordLink::Closed;
  presence.pongWaiting = false;
  presence.receivedLength = 0;
  presence.receivedTaken = 0;
  if (presence.pipe == nullptr) return true;
  if (presence.reading.inFlight || presence.writing.inFlight) CancelIo(PipeOf(presence));
  // Closing the pipe ends whatever the cancel left, from any thread.
  CloseHandle(PipeOf(presence));
  presence.pipe = nullptr;
  const bool readOver = Cancelled(presence.reading);
  const bool writeOver = Cancelled(presence.writing);
  if (readOver && writeOver) return true;
  KeepThisModuleLoaded();
  return false;
}

// ---- What Discord says ----

void OnReady(DiscordPresence& presence, const char* userName) {
  presence.link = DiscordLink::Ready;
  presence.status = DiscordPresenceStatus::Showing;
  KeepReportText(presence, userName);
  StartActivitySchedule(presence.activity);
  // A new connection shows nothing until told: a stop has nothing to clear there.
  if (presence.playing) NoteActivityChange(presence.activity);
}

void StopRunning(DiscordPresence& presence);

// Discord ends the connection with a close frame: a refused id (code 4000, "Invalid
// Client ID"), which is not offered again.
void OnClose(DiscordPresence& presence, const DiscordMessage& message) {
  CopyTextBounded(presence.refusedId, sizeof presence.refusedId, presence.settings.ApplicationId);
  KeepReportText(presence, message.message);
  StopRunning(presence);
  presence.status = DiscordPresenceStatus::Refused;
}

// False when the frame ended the connection.
bool OnFrame(DiscordPresence& presence, const DiscordReadResult& frame) {
  DiscordMessage message;
  switch (frame.opcode) {
    case DiscordOpcode::Ping:
      presence.pongWaiting = true;
      presence.pingPayload = frame.payload;
      presence.pingLength = frame.length;
      return true;
    case DiscordOpcode::Close:
      ReadDiscordMessage(message, frame.payload, frame.length);
      OnClose(presence, message);
      return false;
    case DiscordOpcode::Frame:
      // A payload that is no JSON object is dropped; so is any event but the READY that
      // answers the handshake (answers to SET_ACTIVITY, errors).
      if (presence.link == DiscordLink::Handshake && ReadDiscordMessage(message, frame.payload, frame.length) &&
          strcmp(message.evt, ReadyEvent) == 0) {
        OnReady(presence, message.userName);
      }
      return true;
    case DiscordOpcode::Handshake:
    case DiscordOpcode::Pong:
      return true;
  }
  return true;
}

// Feeds the frame reader the bytes of the last read that it has not taken, answering
// a ping as soon as the write before it is over; reads on once all are taken.
void TakeReceived(DiscordPresence& presence) {
  for (;;) {
    if (presence.pongWaiting) {
      if (presence.writing.inFlight) return;
      presence.pongWaiting = false;
      if (!WriteFrame(presence, DiscordOpcode::Pong, presence.pingPayload, presence.pingLength)) {
        Disconnect(presence);
        return;
      }
    }
    if (presence.receivedTaken >= presence.receivedLength) break;
    const DiscordReadResult result = ReadDiscordFrame(presence.reader, presence.received + presence.receivedTaken,
                                                      presence.receivedLength - presence.receivedTaken);
    presence.receivedTaken += result.consumed;
    if (result.outcome == DiscordReadOutcome::Broken) {
      // Nothing after it can be trusted to start a frame.
      Disconnect(presence);
      return;
    }
    if (result.outcome == DiscordReadOutcome::Frame && !OnFrame(presence, result)) return;
  }
  if (!presence.reading.inFlight && !StartRead(presence)) Disconnect(presence);
}

// Whether a read or write was over.
bool LookAtPipe(DiscordPresence& presence) {
  DWORD bytes = 0;
  bool succeeded = false;
  bool any = false;
  if (Finished(presence, presence.writing, bytes, succeeded)) {
    any = true;
    if (!succeeded || bytes != presence.writeLength) {
      Disconnect(presence);
      return true;
    }
    if (presence.pongWaiting) TakeReceived(presence);
  }
  if (presence.link != DiscordLink::Closed && Finished(presence, presence.reading, bytes, succeeded)) {
    any = true;
    // ERROR_BROKEN_PIPE: Discord quit.
    if (!succeeded) {
      Disconnect(presence);
      return true;
    }
    presence.receivedLength = bytes;
    presence.receivedTaken = 0;
    TakeReceived(presence);
  }
  return any;
}

// ---- Connecting and sending ----

HANDLE OpenDiscordPipe() {
  wchar_t name[PipeNameLength + 2];
  memcpy(name, PipeNameStem, sizeof PipeNameStem);
  for (int index = 0; index < PipeIndexCount; ++index) {
    name[PipeNameLength] = static_cast<wchar_t>(L'0' + index);
    name[PipeNameLength + 1] = L'\0';
    // Busy (another client holds it) or absent: the next one.
    const HANDLE pipe = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) return pipe;
  }
  return INVALID_HANDLE_VALUE;
}

void TryConnect(DiscordPresence& presence, uint64_t nowMs) {
  NoteConnectTry(presence.connect, nowMs);
  const HANDLE pipe = OpenDiscordPipe();
  if (pipe == INVALID_HANDLE_VALUE) return;
  presence.pipe = pipe;
  presence.link = DiscordLink::Handshake;
  StartDiscordFrameReader(presence.reader);
  const size_t length = WriteDiscordHandshake(PayloadPlace(presence), PayloadRoom, presence.settings.ApplicationId);
  if (length == 0 || !WriteFrame(presence, DiscordOpcode::Handshake, PayloadPlace(presence), length) ||
      !StartRead(presence)) {
    Disconnect(presence);
  }
}

void SendActivityIfDue(DiscordPresence& presence, uint64_t nowMs) {
  if (presence.link != DiscordLink::Ready || presence.writing.inFlight || presence.pongWaiting ||
      !ActivitySendDue(presence.activity, nowMs)) {
    return;
  }
  const uint32_t pid = GetCurrentProcessId();
  size_t length = 0;
  if (presence.playing) {
    DiscordLines lines;
    const DiscordLineTexts texts = {presence.texts[0], presence.texts[1], presence.texts[2]};
    BuildDiscordLines(presence.settings, texts, SystemAnsiCodePage, lines);
    const DiscordActivity activity = {pid, presence.settings.StatusDisplay, lines.details, lines.state,
                                      presence.startUnixSeconds};
    length = WriteDiscordActivity(PayloadPlace(presence), PayloadRoom, activity, ++presence.nonce);
  } else {
    length = WriteDiscordClearActivity(PayloadPlace(presence), PayloadRoom, pid, ++presence.nonce);
  }
  NoteActivitySent(presence.activity, nowMs);
  if (!WriteFrame(presence, DiscordOpcode::Frame, PayloadPlace(presence), length)) Disconnect(presence);
}

// The timer runs while presence does: at the poll's pace while a read or write is in
// flight (always, once connected), else until the next try. It is set again only when
// that pace changes.
void ArmTimer(DiscordPresence& presence, uint64_t nowMs) {
  // A try whose pipe could not be seen closed stops presence.
  if (!Running(presence)) return;
  uint64_t wanted = DiscordPollPeriodMs;
  if (!presence.reading.inFlight && !presence.writing.inFlight) {
    wanted = MillisecondsUntil(NextConnectAt(presence.connect), nowMs) + RetrySlackMs;
  }
  const unsigned period = wanted > DiscordConnectIntervalMs + RetrySlackMs
                              ? static_cast<unsigned>(DiscordConnectIntervalMs + RetrySlackMs)
                              : static_cast<unsigned>(wanted);
  if (period == presence.timerPeriodMs) return;
  presence.timerPeriodMs = SetTimer(WindowOf(presence), PresenceTimerId, period, nullptr) != 0 ? period : 0;
}

// Does whatever is due now: takes the pipe's finished reads and writes, tries to
// connect, sends the activity; then sets the timer for what is left.
void Advance(DiscordPresence& presence) {
  for (int look = 0; look < CompletionsPerLook && Running(presence) && LookAtPipe(presence); ++look) {
  }
  if (!Running(presence)) return;  // Discord refused the id
  const uint64_t nowMs = GetTickCount64();
  if (presence.link == DiscordLink::Closed && ConnectDue(presence.connect, nowMs)) TryConnect(presence, nowMs);
  SendActivityIfDue(presence, nowMs);
  ArmTimer(presence, nowMs);
}

void Disconnect(DiscordPresence& presence) {
  if (!ClosePipe(presence)) {
    // The system still holds the pipe's events for an operation it has not ended.
    presence.reading.event = nullptr;
    presence.writing.event = nullptr;
    StopRunning(presence);
  }
  presence.status = DiscordPresenceStatus::Waiting;
  presence.reportText[0] = '\0';
}

// ---- The window and its timer ----

LRESULT OnPresenceTimer(HWND window, WPARAM timer) {
  DiscordPresence* presence = WindowsPresence;
  if (presence != nullptr && WindowOf(*presence) == window && timer == PresenceTimerId) Advance(*presence);
  return 0;
}

LRESULT CALLBACK PresenceWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      return OnPresenceTimer(window, wParam);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterPresenceClass(DiscordPresence& presence) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = PresenceWindowProc;
  windowClass.hInstance = ThisModule();
  windowClass.lpszClassName = PresenceWindowClass;
  presence.classRegistered = RegisterClassA(&windowClass) != 0;
  // A class an earlier load could not unregister names a procedure of that load's:
  // replaced, so that no window of it is made.
  if (!presence.classRegistered && GetLastError() == ERROR_CLASS_ALREADY_EXISTS &&
      UnregisterClassA(PresenceWindowClass, ThisModule()) != FALSE) {
    presence.classRegistered = RegisterClassA(&windowClass) != 0;
  }
  return presence.classRegistered;
}

// The window, its class and the pipe's events; false when the system gave one of them
// not, and then nothing is left made.
bool StartRunning(DiscordPresence& presence) {
  if (RegisterPresenceClass(presence)) {
    presence.window =
        CreateWindowExA(0, PresenceWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ThisModule(), nullptr);
  }
  if (presence.window != nullptr) WindowsPresence = &presence;
  for (DiscordPipeOperation* operation : {&presence.reading, &presence.writing}) {
    operation->inFlight = false;
    if (presence.window != nullptr) operation->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  if (presence.window == nullptr || presence.reading.event == nullptr || presence.writing.event == nullptr) {
    StopRunning(presence);
    return false;
  }
  presence.link = DiscordLink::Closed;
  presence.timerPeriodMs = 0;
  StartConnectSchedule(presence.connect);
  return true;
}

void StopRunning(DiscordPresence& presence) {
  const bool ended = ClosePipe(presence);
  // The window goes with its timer. One the system would not destroy keeps the module
  // loaded, as its procedure is here; it finds no record from then on.
  if (presence.window != nullptr && DestroyWindow(WindowOf(presence)) == FALSE) KeepThisModuleLoaded();
  presence.window = nullptr;
  presence.timerPeriodMs = 0;
  if (WindowsPresence == &presence) WindowsPresence = nullptr;
  if (presence.classRegistered) UnregisterClassA(PresenceWindowClass, ThisModule());
  presence.classRegistered = false;
  for (DiscordPipeOperation* operation : {&presence.reading, &presence.writing}) {
    if (ended && operation->event != nullptr) CloseHandle(operation->event);
    operation->event = nullptr;
  }
}

}  // namespace

DiscordPresenceReport ApplyDiscordSettings(DiscordPresence& presence, const DiscordSettings& settings) {
  if (!SameSettings(presence.settings, settings)) presence.refusedId[0] = '\0';
  const bool sameId = strcmp(presence.settings.ApplicationId, settings.ApplicationId) == 0;
  const bool sameLines = SameLines(presence.settings, settings);
  presence.settings = settings;
  if (!settings.Enabled || !IsDiscordApplicationId(settings.ApplicationId) ||
      strcmp(presence.refusedId, settings.ApplicationId) == 0) {
    StopRunning(presence);
    presence.status = !settings.Enabled                               ? DiscordPresenceStatus::Off
                      : !IsDiscordApplicationId(settings.ApplicationId) ? DiscordPresenceStatus::NoApplicationId
                                                                        : DiscordPresenceStatus::Refused;
    return ReportDiscordPresence(presence);
  }
  if (Running(presence) && !sameId) {
    // Discord knows the connection by the id of its handshake.
    Disconnect(presence);
    StartConnectSchedule(presence.connect);
  }
  if (!Running(presence)) {
    presence.status = DiscordPresenceStatus::Waiting;
    presence.reportText[0] = '\0';
    if (!StartRunning(presence)) return ReportDiscordPresence(presence);
  } else if (!sameLines && presence.link == DiscordLink::Ready && presence.playing) {
    NoteActivityChange(presence.activity);
  }
  Advance(presence);
  return ReportDiscordPresence(presence);
}

DiscordPresenceReport ReportDiscordPresence(const DiscordPresence& presence) {
  DiscordPresenceReport report = {};
  report.status = presence.status;
  if (presence.status == DiscordPresenceStatus::Showing || presence.status == DiscordPresenceStatus::Refused) {
    CopyTextBounded(report.text, sizeof report.text, presence.reportText);
  }
  return report;
}

void DiscordTrackPlayed(DiscordPresence& presence, const DiscordTrackTexts& cleaned) {
  const char* texts[DiscordTrackTextCount] = {cleaned.title, cleaned.artist, cleaned.album};
  for (int index = 0; index < DiscordTrackTextCount; ++index) {
    CopyTextBounded(presence.texts[index], DiscordTrackTextSize, texts[index] != nullptr ? texts[index] : "");
  }
  presence.playing = true;
  presence.startUnixSeconds = UnixSecondsNow();
  if (!Running(presence)) return;
  if (presence.link == DiscordLink::Ready) NoteActivityChange(presence.activity);
  Advance(presence);
}

void DiscordPlaybackStopped(DiscordPresence& presence) {
  presence.playing = false;
  if (!Running(presence)) return;
  if (presence.link == DiscordLink::Ready) NoteActivityChange(presence.activity);
  Advance(presence);
}

void StopDiscordPresence(DiscordPresence& presence) {
  StopRunning(presence);
  presence.status = DiscordPresenceStatus::Off;
}
