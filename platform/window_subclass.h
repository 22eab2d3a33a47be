// Replacing the window procedure of a window the plug-in does not own, and putting
// it back. The player's windows are Unicode windows: an ANSI replacement would make
// the system treat them as ANSI windows and convert every text that passes through
// them to the code page and back, losing what the code page cannot hold. So a
// Unicode window is hooked, called on and restored with the wide functions, and any
// other window with the ANSI ones.
#pragma once

#include <windows.h>

struct WindowSubclass {
  HWND window = nullptr;
  WNDPROC procedure = nullptr;  // ours
  WNDPROC previous = nullptr;   // the window's own procedure; null while not installed
  bool unicode = false;
};

// Installs `procedure` on `window`; false, with nothing installed, when the system refuses.
bool InstallSubclass(WindowSubclass& subclass, HWND window, WNDPROC procedure);
// Passes a message on to the window's own procedure.
LRESULT CallPreviousProc(const WindowSubclass& subclass, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Puts the window's own procedure back, when one is installed, and forgets it. When
// it cannot (another subclass now sits above ours and would be cut out, or the system
// refuses), ours stays installed, the record stays for CallPreviousProc and the module
// stays loaded for the life of the process: the caller's procedure must then only
// pass messages on.
void RemoveSubclass(WindowSubclass& subclass);
