// Puts the now-playing text into the tooltip of the player's own tray icon. The
// plug-in does not own the icon: the window that does is hooked, and the tooltip
// changes only when the pointer moves over the icon after a play or stop.
#pragma once

#include <windows.h>

// A message of the tray icon to its owner, `owner`, seen before the player sees it.
void OnTrayIconMessage(HWND owner, WPARAM iconId, LPARAM mouseMessage);
