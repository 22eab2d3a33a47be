// The browser overlay's server: the overlay page, the state as JSON, the last plays as
// JSON and the events stream, on the loopback addresses alone, run in the player's
// thread by the messages of a window of the plug-in's own (no threads, non-blocking
// sockets). Its memory is taken once when it starts and given back when it stops; a
// play or a request takes none. A play hands its event to each client without waiting
// on any.
//
// There is one server, an `OverlayServer` record its owner keeps (the attachment to
// the player's window) and hands to these procedures; its fields are this folder's
// alone to read and change.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "overlay/now_state.h"
#include "overlay/play_history.h"
#include "platform/random_key.h"
#include "settings/settings_model.h"

enum class OverlayServerStatus : uint8_t {
  Off,             // not asked for, or stopped
  Serving,         // listening on 127.0.0.1 (and ::1 where the system has it)
  PortInUse,       // another program holds the port: the plug-in runs on without the server
  NetworkRefused,  // the system gave no sockets, window or memory for it
};

// What the server does now, and the port that is about: the one it serves on, or the
// one it was last asked for and could not take.
struct OverlayServerReport {
  OverlayServerStatus status;
  uint16_t port;
};

// At most this many clients at once; the next is answered 503 and closed.
constexpr int OverlayClientLimit = 32;
// A client that has not sent a whole request this long after connecting is closed, and
// one whose answer is out is closed this long after, whatever either keeps sending.
constexpr unsigned OverlayRequestTimeoutMs = 5000;
// An events client with more than this many bytes waiting in the plug-in (beyond what
// the system's socket took) stopped reading: it is dropped.
constexpr unsigned OverlayPendingLimit = 64 * 1024;

// Whether stopping the server gives Winsock back. The module's unload notice runs
// under the system's loader lock, where WSACleanup must not be called (it may wait on
// Winsock's own threads and libraries); there Winsock stays started for the process,
// which costs nothing, as ws2_32 is loaded with the module and outlives its unload.
enum class WinsockRelease : uint8_t { Cleanup, LeaveStarted };

constexpr int OverlayListenerCount = 2;  // 127.0.0.1, ::1

// The server's block: its clients' table and buffers, taken when it starts.
struct OverlayServerBlock;

// All its fields start at zero, so that its keeper's record takes no room in the module's
// file (a record with another starting value is stored there whole).
struct OverlayServer {
  OverlayServerStatus status = OverlayServerStatus::Off;
  uint16_t port = 0;
  unsigned keepAliveMs = 0;  // the settings' own, from every apply
  bool winsockStarted = false;
  bool classRegistered = false;
  void* window = nullptr;  // the message-only window the sockets' messages go to
  // A listener whose accept the system refused for want of something (not a client that
  // went): the next tick asks it again, rather than a stream of messages doing so.
  bool acceptAgain[OverlayListenerCount] = {};
  unsigned long lastTick = 0;  // the clock when the deadlines were last looked at
  OverlayServerBlock* block = nullptr;
  NowStateBytes now = {};        // built in the block at each play and stop
  OverlayBytes historyJson = {};  // built in the block at each play and at the start
  // The state served, kept while the server is off as well: while a track plays, it is
  // the newest of the plays.
  bool playing = false;
  uint64_t sequence = 0;  // 0 until first needed
  // The plays since the module was loaded, kept while the server is off and across its
  // stops and starts, as the state is: a widget started later still lists them.
  PlayHistory history = {};
  // What another origin reads the state with; empty: no other origin reads. Kept while
  // the server is off as well.
  char key[RandomKeyTextSize] = {};
};

// Brings the server in line with the overlay's settings: stopped when they do not ask
// for it, started or moved to their port when it does not serve there, and left with
// its clients when it does; their key is used as UseOverlayKey says. Says what it then
// does.
OverlayServerReport ApplyOverlaySettings(OverlayServer& server, const OverlaySettings& settings);
OverlayServerReport ReportOverlayServer(const OverlayServer& server);

// Closes every socket, destroys the window and gives its class and memory back:
// nothing is left that could call into the module once it is unloaded.
void StopOverlayServer(OverlayServer& server, WinsockRelease release = WinsockRelease::Cleanup);

// The key another origin reads the state with from now on ("" or anything but a key
// lets none), kept whether or not the server runs; ApplyOverlaySettings takes the
// settings' own. A key other than the last one ends the events streams opened with that
// one, so that the pages and widgets holding it stop reading.
void UseOverlayKey(OverlayServer& server, const char* key);

// The state served: a play (the texts as the player sent them and as the now-playing
// file has them, in the ANSI code page), or a stop. Each is sent at once to every
// events client; a play is the newest of the history too, a stop is none.
void OverlayTrackPlayed(OverlayServer& server, const OverlayTexts& raw, const OverlayTexts& cleaned);
void OverlayPlaybackStopped(OverlayServer& server);
