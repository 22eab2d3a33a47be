// When the presence may speak to Discord: pure procedures over small records the
// caller keeps, at times the caller reads from a clock of milliseconds that does not
// wrap (GetTickCount64, not GetTickCount). Builds without windows.h.
//
// Activity: Discord takes at most one SET_ACTIVITY in DiscordActivityIntervalMs and
// drops the others without a word. So the first after READY goes at once, and a change
// within the interval after a send waits for its end; the changes made while it waits
// are one, the latest, so a track skipped in the meantime never reaches Discord. A
// clear, when playback stops, is a change like any other. What to send is the caller's:
// the schedule knows only that something waits.
//
// Connecting: while Discord is not there (no pipe, or the pipe closed), the next try
// comes DiscordConnectIntervalMs after the last, at the earliest; the first try after
// presence is switched on, or its settings change, comes at once.
#pragma once

#include <stdint.h>

constexpr uint64_t DiscordActivityIntervalMs = 15000;
constexpr uint64_t DiscordConnectIntervalMs = 15000;

// Something that may happen once an interval, the first time at once.
struct DiscordPace {
  uint64_t intervalMs;
  bool happened;
  uint64_t lastMs;
};

struct DiscordActivitySchedule {
  DiscordPace pace;
  bool pending;  // a change not yet sent
};

struct DiscordConnectSchedule {
  DiscordPace pace;
};

// At READY: nothing sent on this connection and nothing waiting. The caller then notes
// a change when it has something to show; a new connection shows nothing until then.
void StartActivitySchedule(DiscordActivitySchedule& schedule, uint64_t intervalMs = DiscordActivityIntervalMs);
// The activity to show changed (a track began, or playback stopped).
void NoteActivityChange(DiscordActivitySchedule& schedule);
// The earliest time the next SET_ACTIVITY may go, whether or not one waits: 0 before
// the first on the connection.
uint64_t NextActivitySendAt(const DiscordActivitySchedule& schedule);
// Whether a change waits and may go at `nowMs`.
bool ActivitySendDue(const DiscordActivitySchedule& schedule, uint64_t nowMs);
// The latest change went at `nowMs`: nothing waits until the next change.
void NoteActivitySent(DiscordActivitySchedule& schedule, uint64_t nowMs);

// Presence switched on, or its settings changed: the next try may come at once.
void StartConnectSchedule(DiscordConnectSchedule& schedule, uint64_t intervalMs = DiscordConnectIntervalMs);
// The earliest time of the next try: 0 before the first.
uint64_t NextConnectAt(const DiscordConnectSchedule& schedule);
bool ConnectDue(const DiscordConnectSchedule& schedule, uint64_t nowMs);
// A try began at `nowMs`, whatever came of it.
void NoteConnectTry(DiscordConnectSchedule& schedule, uint64_t nowMs);

// How long from `nowMs` until `atMs`: 0 once it has come. For the caller's timer.
uint64_t MillisecondsUntil(uint64_t atMs, uint64_t nowMs);
