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
  WNDPROC previous = nullptr;  // the window's own procedure; null while not installed
  bool unicode = false;
};

// Installs `procedure` on `window`; false, with nothing installed, when the system refuses.
bool InstallSubclass(WindowSubclass& subclass, HWND window, WNDPROC procedure);
// Passes a message on to the window's own procedure.
LRESULT CallPreviousProc(const WindowSubclass& subclass, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Puts the window's own procedure back, when one is installed.
void RemoveSubclass(WindowSubclass& subclass);
