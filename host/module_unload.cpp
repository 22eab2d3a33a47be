// The system's notice that the module is being unloaded.
#include <windows.h>

#include "nowplaying/now_playing.h"
#include "window/attach.h"

// A player that frees the module without its visual clean-up message (it skipped it,
// or its start-up failed) would leave its windows, the attach timer and the overlay's
// sockets calling into freed code, and the system writing the end of Discord's pipe
// read into freed memory. This runs under the loader lock, where Winsock is not cleaned
// up; the pipe's cancelled read is waited for there, as it involves no other thread. A file still waiting for its time to be set again keeps the time it
// has: the timer outlives the player's clean-up, not the module. At process exit
// (reserved is not null) nothing of the player is touched: its windows are going anyway.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    DetachFromHost(WinsockRelease::LeaveStarted);
    StopOutputFileTimer();
  }
  return TRUE;
}
