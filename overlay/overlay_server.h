// The browser overlay's server: the overlay page, the state as JSON and the events
// stream, on the loopback addresses alone, run in the player's thread by the messages
// of a window of the plug-in's own (no threads, non-blocking sockets). Its memory is
// taken once when it starts and given back when it stops; a play or a request takes
// none. A play hands its event to each client without waiting on any.
#pragma once

#include <stdint.h>

#include "overlay/now_state.h"

enum class OverlayServerStatus : uint8_t {
  Off,             // not asked for, or stopped
  Serving,         // listening on 127.0.0.1 (and ::1 where the system has it)
  PortInUse,       // another program holds the port: the plug-in runs on without the server
  NetworkRefused,  // the system gave no sockets, window or memory for it
};

// At most this many clients at once; the next is answered 503 and closed.
constexpr int OverlayClientLimit = 32;
// A client that has not sent a whole request this long after connecting is closed.
constexpr unsigned OverlayRequestTimeoutMs = 5000;
// An events client with more than this many bytes waiting in the plug-in (beyond what
// the system's socket took) stopped reading: it is dropped.
constexpr unsigned OverlayPendingLimit = 64 * 1024;
// An events stream quiet this long gets a comment line.
constexpr unsigned OverlayKeepAliveMs = 15000;

// Starts serving on `port` of the loopback addresses, after stopping a server already
// running. The outcome is in OverlayServerState().
void StartOverlayServer(uint16_t port);
// Whether stopping the server gives Winsock back. The module's unload notice runs
// under the system's loader lock, where WSACleanup must not be called (it may wait on
// Winsock's own threads and libraries); there Winsock stays started for the process,
// which costs nothing, as ws2_32 is loaded with the module and outlives its unload.
enum class WinsockRelease : uint8_t { Cleanup, LeaveStarted };

// Closes every socket, destroys the window and gives its class and memory back:
// nothing is left that could call into the module once it is unloaded.
void StopOverlayServer(WinsockRelease release = WinsockRelease::Cleanup);
OverlayServerStatus OverlayServerState();

// The overlay's key, kept whether or not the server runs: another origin reads the
// state only with it ("" lets none). A key other than the last one ends the events
// streams opened with that one, so that the pages and widgets holding it stop reading.
void SetOverlayKey(const char* key);

// The state served, kept whether or not the server runs: a play (the texts as the
// player sent them and as the now-playing file has them, in the ANSI code page), or a
// stop. Each is sent at once to every events client.
void OverlayTrackPlayed(const OverlayTexts& raw, const OverlayTexts& cleaned);
void OverlayPlaybackStopped();
