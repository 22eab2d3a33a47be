// Waiting for the player's main window, attaching to it once it is enabled, and the
// hooks that route its messages and those of the tray icon's owner; detaching undoes
// each thing attaching did.
#pragma once

#include <windows.h>

#include "window/track_services.h"

constexpr UINT AttachTimerPeriod = 500;

// Starts waiting for the main window; a start while attached attaches again without
// hooking anything twice. The overlay's server and the track in Discord, which the
// attachment keeps from then on, are the ones each play and stop is handed to.
TrackServices& StartAttach();
// Also run when the module is unloaded without the player's clean-up message, so
// that no window, timer or socket is left calling into freed code; there, under the
// loader lock, Winsock is left started (`release`).
void DetachFromHost(WinsockRelease release = WinsockRelease::Cleanup);
// Once attached, hooks the tray icon's owner if it appeared after the attach.
void HookTrayOwnerIfMissing();
