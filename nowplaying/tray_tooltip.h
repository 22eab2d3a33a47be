// Puts the now-playing text into the tooltip of the player's own tray icon. The
// plug-in does not own the icon: it hooks the window that does, and changes the
// tooltip only when the pointer moves over the icon after a play or stop.
#pragma once

#include <windows.h>

constexpr UINT TrayCallbackMessage = 0x8006;

void HookTrayOwner();
BOOL CALLBACK FindTrayOwnerProc(HWND window, LPARAM lParam);
LRESULT CALLBACK TrayOwnerHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void UpdateTrayTooltip(const char* text, WPARAM iconId);
void UnhookTrayOwner();
