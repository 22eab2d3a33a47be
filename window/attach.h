// Waiting for the player's main window, attaching to it once it is enabled, and the
// hook that routes its messages; detaching puts the player's procedures back.
#pragma once

#include <windows.h>

constexpr UINT AttachTimerPeriod = 500;

extern int AttachDone;

void StartAttach();
VOID CALLBACK AttachTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
void AttachToHost();
void ReloadSettings();
LRESULT CALLBACK MainWindowHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Also run when the module is unloaded without the player's clean-up message, so
// that no window or timer is left calling into freed code.
void DetachFromHost();
