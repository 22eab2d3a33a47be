#include "window/attach.h"

#include <commctrl.h>

#include <type_traits>

#include "dialogs/dialogs.h"
#include "host/host_windows.h"
#include "nowplaying/now_playing.h"
#include "nowplaying/tray_tooltip.h"
#include "platform/host_window_ops_win32.h"
#include "settings/settings_file.h"
#include "window/popup_menus.h"
#include "window/window_mode.h"

WNDPROC PreviousMainProc;
int AttachDone;

namespace {

static_assert(std::is_same<decltype(&AttachTimerProc), TIMERPROC>::value, "timer callback");
static_assert(std::is_same<decltype(&MainWindowHookProc), WNDPROC>::value, "window procedure");

// The running attach timer. With no main window at start the timer belongs to the
// thread, and the system chooses its identifier.
HWND AttachTimerWindow;
UINT_PTR RunningAttachTimer;

void StopAttachTimer() {
  if (RunningAttachTimer != 0) KillTimer(AttachTimerWindow, RunningAttachTimer);
  RunningAttachTimer = 0;
  AttachTimerWindow = nullptr;
}

HWND FindMainWindow() { return FindWindowA(HostWindowClass, nullptr); }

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
  if (PreviousMainProc != nullptr) return;
  PreviousMainProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(HostMainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MainWindowHookProc)));
  if (PreviousMainProc == nullptr) {
    MessageBoxA(nullptr, "An Error Occured Subclassing the iTunes window, Please report this error", "Plugin Error",
                MB_ICONERROR);
  }
}

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(PreviousMainProc, window, message, wParam, lParam);
}

}  // namespace

void StartAttach() {
  AttachDone = 0;
  StopAttachTimer();
  HostMainWindow = FindMainWindow();
  AttachTimerWindow = HostMainWindow;
  RunningAttachTimer = SetTimer(HostMainWindow, AttachTimerId, AttachTimerPeriod, AttachTimerProc);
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
  if (PreviousMainProc != nullptr) {
    SetWindowLongPtrA(HostMainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviousMainProc));
    PreviousMainProc = nullptr;
  }
  DestroyPopupMenus();
}
