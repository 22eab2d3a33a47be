#include "presence/discord_schedule.h"

namespace {

void StartPace(DiscordPace& pace, uint64_t intervalMs) {
  pace.intervalMs = intervalMs;
  pace.happened = false;
  pace.lastMs = 0;
}

// A clock that reads earlier than the last time (it should not) waits a whole interval
// from that time, rather than letting a burst through; a sum past the clock's range
// stays at its end rather than coming round to allow everything.
uint64_t NextAllowedAt(const DiscordPace& pace) {
  if (!pace.happened) return 0;
  return pace.lastMs > UINT64_MAX - pace.intervalMs ? UINT64_MAX : pace.lastMs + pace.intervalMs;
}

void NoteHappened(DiscordPace& pace, uint64_t nowMs) {
  pace.happened = true;
  pace.lastMs = nowMs;
}

}  // namespace

void StartActivitySchedule(DiscordActivitySchedule& schedule, uint64_t intervalMs) {
  StartPace(schedule.pace, intervalMs);
  schedule.pending = false;
}

void NoteActivityChange(DiscordActivitySchedule& schedule) { schedule.pending = true; }

uint64_t NextActivitySendAt(const DiscordActivitySchedule& schedule) { return NextAllowedAt(schedule.pace); }

bool ActivitySendDue(const DiscordActivitySchedule& schedule, uint64_t nowMs) {
  return schedule.pending && nowMs >= NextAllowedAt(schedule.pace);
}

void NoteActivitySent(DiscordActivitySchedule& schedule, uint64_t nowMs) {
  NoteHappened(schedule.pace, nowMs);
  schedule.pending = false;
}

void StartConnectSchedule(DiscordConnectSchedule& schedule, uint64_t intervalMs) {
  StartPace(schedule.pace, intervalMs);
}

uint64_t NextConnectAt(const DiscordConnectSchedule& schedule) { return NextAllowedAt(schedule.pace); }

bool ConnectDue(const DiscordConnectSchedule& schedule, uint64_t nowMs) {
  return nowMs >= NextAllowedAt(schedule.pace);
}

void NoteConnectTry(DiscordConnectSchedule& schedule, uint64_t nowMs) { NoteHappened(schedule.pace, nowMs); }

uint64_t MillisecondsUntil(uint64_t atMs, uint64_t nowMs) { return atMs > nowMs ? atMs - nowMs : 0; }
