// Waiting for the player's main window, attaching to it once it is enabled, and the
// hook that routes its messages; detaching puts the player's procedures back.
#pragma once

#include <windows.h>

constexpr UINT_PTR AttachTimerId = 6548;
constexpr UINT AttachTimerPeriod = 500;

extern WNDPROC PreviousMainProc;
extern int AttachDone;

void StartAttach();
VOID CALLBACK AttachTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
void AttachToHost();
void ReloadSettings();
LRESULT CALLBACK MainWindowHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DetachFromHost();
