// The track in Discord: the user's activity set through the Discord program's local
// pipe, from the player's thread alone (overlapped I/O, looked at by a timer only while
// there is something to do; no thread, no wait but a bounded one for the cancelled
// read and write when it stops). Off unless the settings ask for it: then no window,
// timer or handle of it exists.
//
// There is one, a `DiscordPresence` record its owner keeps (the attachment to the
// player's window) and hands to these procedures; its fields are this folder's alone
// to read and change. Every buffer is in the record: nothing is taken from the heap.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "presence/discord_frame.h"
#include "presence/discord_json.h"
#include "presence/discord_schedule.h"
#include "settings/settings_model.h"

enum class DiscordPresenceStatus : uint8_t {
  Off,                 // not asked for, or stopped
  NoApplicationId,     // asked for, without an id that is one: nothing is tried
  Waiting,             // Discord is not running, or has not answered yet
  Showing,             // Discord answered: `text` is the user's name
  Refused,             // Discord closed the connection: `text` is its message
};

// A user's name or Discord's message, UTF-8, cut between characters.
constexpr size_t DiscordReportTextSize = 128;

struct DiscordPresenceReport {
  DiscordPresenceStatus status;
  char text[DiscordReportTextSize];
};

// The texts of a play as the now-playing file has them, in the ANSI code page.
struct DiscordTrackTexts {
  const char* title;
  const char* artist;
  const char* album;
};

// While a read or write is in flight, the timer looks at it this often: presence's
// cost while Discord is connected (one timer message each time, which reads two fields
// of memory), and the most a pong, a READY's answer or a send whose 15 seconds are over
// waits beyond its moment.
constexpr unsigned DiscordPollPeriodMs = 500;

// What one read from the pipe takes; the frame reader keeps a frame across reads.
constexpr size_t DiscordReadChunkSize = 4096;
// The longest frame written: a pong, which carries back a ping's payload as the frame
// reader kept it; a handshake or an activity is shorter.
constexpr size_t DiscordLongestPayload =
    DiscordPayloadLimit > DiscordActivityLimit ? DiscordPayloadLimit : DiscordActivityLimit;
constexpr size_t DiscordWriteBufferSize = DiscordFrameHeaderSize + DiscordLongestPayload;
// A play's text as kept until it is sent (the now-playing texts are at most 128 bytes
// and "...").
constexpr size_t DiscordTrackTextSize = 256;
constexpr int DiscordTrackTextCount = 3;  // title, artist, album

// One overlapped read or write on the pipe: the system's OVERLAPPED (20 bytes in the
// 32-bit build, 32 in the 64-bit one) and the event it signals. They stay in the record,
// since the system writes into them until the operation is over.
constexpr size_t DiscordOverlappedSize = 32;
struct DiscordPipeOperation {
  alignas(8) unsigned char overlapped[DiscordOverlappedSize];
  void* event;
  bool inFlight;
};

enum class DiscordLink : uint8_t {
  Closed,     // no pipe: the next try waits for its time
  Handshake,  // the handshake is written: nothing else goes until READY
  Ready,      // activities may go, as Discord's limit allows
};

struct DiscordPresence {
  DiscordSettings settings = {};
  DiscordPresenceStatus status = DiscordPresenceStatus::Off;
  char reportText[DiscordReportTextSize] = {};
  // The id Discord refused: not offered again until the settings change or the module
  // is loaded again (the player's next start). Kept while stopped.
  char refusedId[DiscordApplicationIdSize] = {};

  // What Discord is to show, kept while presence is off too, so that switching it on
  // shows the track being played.
  bool playing = false;
  uint64_t startUnixSeconds = 0;
  char texts[DiscordTrackTextCount][DiscordTrackTextSize] = {};

  // While presence runs (on, with an id Discord has not refused): a message-only window
  // of its own class and its timer.
  void* window = nullptr;
  bool classRegistered = false;
  unsigned timerPeriodMs = 0;  // 0: no timer

  DiscordLink link = DiscordLink::Closed;
  void* pipe = nullptr;  // the pipe's handle while the link is not Closed
  DiscordConnectSchedule connect = {};
  DiscordActivitySchedule activity = {};
  uint64_t nonce = 0;  // the last one sent
  DiscordPipeOperation reading = {};
  DiscordPipeOperation writing = {};
  uint32_t writeLength = 0;  // of the write in flight
  // The bytes of the last read, and how many of them the frame reader has taken: a
  // ping's pong waits for the write before it, and the bytes after the ping wait with
  // it, so that the ping's payload stays where the reader keeps it.
  size_t receivedLength = 0;
  size_t receivedTaken = 0;
  bool pongWaiting = false;
  const char* pingPayload = nullptr;
  uint32_t pingLength = 0;
  // Buffers that start each use empty, left out of the record's initialisation (a
  // record of static storage starts as zeros).
  char received[DiscordReadChunkSize];
  char sending[DiscordWriteBufferSize];
  DiscordFrameReader reader;
};

// Brings presence in line with the settings: off, or connecting with their id and
// showing their lines. A change of any of them offers a refused id again. Says what it
// then does.
DiscordPresenceReport ApplyDiscordSettings(DiscordPresence& presence, const DiscordSettings& settings);
DiscordPresenceReport ReportDiscordPresence(const DiscordPresence& presence);

// A play (its moment taken here) and a stop: recorded at once, sent as Discord's limit
// allows (the first after READY at once, then one in 15 seconds, the latest).
void DiscordTrackPlayed(DiscordPresence& presence, const DiscordTrackTexts& cleaned);
void DiscordPlaybackStopped(DiscordPresence& presence);

// Closes the pipe and stops the timer, so that nothing is left that could call into the
// module once it is unloaded; Discord then clears the activity itself. Also run from the
// module's unload notice, under the loader lock: it waits for nothing but the system's
// cancelling of the pipe's own read and write, which write into the record.
void StopDiscordPresence(DiscordPresence& presence);
