#include "window/attach.h"

#include <commctrl.h>

#include <type_traits>

#include "dialogs/dialogs.h"
#include "host/host_windows.h"
#include "nowplaying/now_playing.h"
#include "nowplaying/tray_tooltip.h"
#include "platform/host_window_ops_win32.h"
#include "platform/window_subclass.h"
#include "settings/settings_file.h"
#include "window/popup_menus.h"
#include "window/window_mode.h"

int AttachDone;

namespace {

static_assert(std::is_same<decltype(&AttachTimerProc), TIMERPROC>::value, "timer callback");
static_assert(std::is_same<decltype(&MainWindowHookProc), WNDPROC>::value, "window procedure");

WindowSubclass MainWindowHook;

// The attach timer belongs to the thread and the system chooses its identifier: a
// timer set on the player's window could replace, and later kill, one of its own.
UINT_PTR RunningAttachTimer;

void StopAttachTimer() {
  if (RunningAttachTimer != 0) KillTimer(nullptr, RunningAttachTimer);
  RunningAttachTimer = 0;
}

// The equalizer shares the main window's class and may lie above it, so the title
// decides; a player whose main window has another title is found by class alone.
HWND FindMainWindow() {
  HWND window = FindWindowA(HostWindowClass, MainWindowTitle);
  return window != nullptr ? window : FindWindowA(HostWindowClass, nullptr);
}

void InitialiseCommonControls() {
  INITCOMMONCONTROLSEX controls;
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS;
  InitCommonControlsEx(&controls);
}

void HookMainWindow() {
  HostMainWindow = FindMainWindow();
  if (HostMainWindow == nullptr) {
    MessageBoxA(nullptr, "Could Not Find iTunes Window, Report Error", "Plugin Error", MB_ICONERROR);
    return;
  }
  // A second attach without a detach in between must not hook the hook itself.
  if (MainWindowHook.previous != nullptr) return;
  if (!InstallSubclass(MainWindowHook, HostMainWindow, MainWindowHookProc)) {
    MessageBoxA(nullptr, "An Error Occured Subclassing the iTunes window, Please report this error", "Plugin Error",
                MB_ICONERROR);
  }
}

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallPreviousProc(MainWindowHook, window, message, wParam, lParam);
}

}  // namespace

void StartAttach() {
  AttachDone = 0;
  StopAttachTimer();
  HostMainWindow = FindMainWindow();
  RunningAttachTimer = SetTimer(nullptr, 0, AttachTimerPeriod, AttachTimerProc);
}

VOID CALLBACK AttachTimerProc(HWND /*window*/, UINT message, UINT_PTR /*id*/, DWORD /*time*/) {
  if (message != WM_TIMER) return;
  if (IsWindowEnabled(FindMainWindow()) != 1) return;
  StopAttachTimer();
  if (AttachDone == 0) AttachToHost();
}

void AttachToHost() {
  AttachDone = 1;
  InitialiseCommonControls();
  ResolveLayeredAttributes();
  HookMainWindow();
  BuildSettingsPath();
  BuildPopupMenus();
  ReloadSettings();
  SavedExStyle = static_cast<uint32_t>(GetWindowLongA(HostMainWindow, GWL_EXSTYLE));
  ApplyCurrentMode();
  HookTrayOwner();
  MaybeShowDonationPrompt();
}

void ReloadSettings() {
  UpdateModeFromWindow();
  LoadMiniModeSettings();
  SyncMenuChecks(MenuMode::Mini);
  LoadNormalModeSettings();
  SyncMenuChecks(MenuMode::Normal);
  LoadOutputSettings();
  RefreshOutputFile();
}

LRESULT CALLBACK MainWindowHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      OnHostSized(wParam, lParam);
      break;
    case WM_SHOWWINDOW:
      OnHostShown(wParam);
      break;
    case WM_COMMAND:
      OnHostCommand(LOWORD(wParam));
      break;
    case WM_RBUTTONDOWN:
      if (OnHostRightButtonDown(lParam)) return 0;
      break;
  }
  return PassOn(window, message, wParam, lParam);
}

void DetachFromHost() {
  AttachDone = 1;
  StopAttachTimer();
  UnhookTrayOwner();
  RemoveSubclass(MainWindowHook);
  DestroyPopupMenus();
}
