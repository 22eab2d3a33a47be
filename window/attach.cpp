#include "window/attach.h"

#include <commctrl.h>
#include <string.h>

#include <type_traits>

#include "dialogs/dialogs.h"
#include "nowplaying/tray_tooltip.h"
#include "overlay/overlay_server.h"
#include "platform/ansi_code_page.h"
#include "platform/host_window_ops_win32.h"
#include "platform/this_module.h"
#include "platform/window_subclass.h"
#include "player/player_windows.h"
#include "settings/settings_file.h"
#include "window/popup_menus.h"
#include "window/window_mode.h"

namespace {

enum class AttachState {
  Detached,  // before the first start, and after the player's clean-up
  Waiting,   // started: the attach timer looks for an enabled main window
  Attached,
};

// Everything attaching sets up, so that detaching can undo each part.
struct AttachmentRecord {
  AttachState state = AttachState::Detached;
  // The attach timer belongs to the thread and the system chooses its identifier: a
  // timer set on the player's window could replace, and later kill, one of its own.
  UINT_PTR timer = 0;
  PlayerWindow player;
  WindowSubclass mainHook;
  WindowSubclass trayOwnerHook;
  PopupMenus menus = {};
};

AttachmentRecord Attachment;

// Started, moved and stopped by every load of the settings and the dialogs' OK; the
// visual handler hands them each play and stop. Beside the record above rather than in
// it: their fields all start at zero, so they take no room in the module's file, where
// a record with any other starting value (the window's mode) is stored whole.
TrackServices AttachedServices;

constexpr int WindowTextBufferSize = 255;

VOID CALLBACK AttachTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
LRESULT CALLBACK MainWindowHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TrayOwnerHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK FindTrayOwnerProc(HWND window, LPARAM hook);

static_assert(std::is_same<decltype(&AttachTimerProc), TIMERPROC>::value, "timer callback");
static_assert(std::is_same<decltype(&MainWindowHookProc), WNDPROC>::value, "window procedure");
static_assert(std::is_same<decltype(&TrayOwnerHookProc), WNDPROC>::value, "window procedure");
static_assert(std::is_same<decltype(&FindTrayOwnerProc), WNDENUMPROC>::value, "enumeration callback");

// A timer the system would not stop goes on calling this module: the module stays
// loaded for it, and the timer stops itself at its next tick (AttachTimerProc).
void StopAttachTimer() {
  if (Attachment.timer != 0 && KillTimer(nullptr, Attachment.timer) == FALSE) KeepThisModuleLoaded();
  Attachment.timer = 0;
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
  Attachment.player.handle = FindMainWindow();
  if (Attachment.player.handle == nullptr) {
    MessageBoxA(nullptr, "Could Not Find iTunes Window, Report Error", "Plugin Error", MB_ICONERROR);
    return;
  }
  // A second attach without a detach in between must not hook the hook itself.
  if (Attachment.mainHook.previous != nullptr) return;
  if (!InstallSubclass(Attachment.mainHook, Attachment.player.handle, MainWindowHookProc)) {
    MessageBoxA(nullptr, "An Error Occured Subclassing the iTunes window, Please report this error", "Plugin Error",
                MB_ICONERROR);
  }
}

// The tray icon's owner is the player's window of its class that is neither the main
// window nor the equalizer.
BOOL CALLBACK FindTrayOwnerProc(HWND window, LPARAM hook) {
  char text[WindowTextBufferSize];
  if (GetClassNameA(window, text, sizeof text) == 0 || strcmp(text, HostWindowClass) != 0) return TRUE;
  if (GetWindowTextA(window, text, sizeof text) == 0) text[0] = '\0';
  if (strcmp(text, MainWindowTitle) == 0 || strcmp(text, EqualizerTitle) == 0) return TRUE;
  InstallSubclass(*reinterpret_cast<WindowSubclass*>(hook), window, TrayOwnerHookProc);
  return FALSE;
}

void HookTrayOwner() {
  if (Attachment.trayOwnerHook.previous == nullptr) {
    EnumWindows(FindTrayOwnerProc, reinterpret_cast<LPARAM>(&Attachment.trayOwnerHook));
  }
}

void AttachToHost() {
  Attachment.state = AttachState::Attached;
  InitialiseCommonControls();
  ResolveLayeredAttributes();
  HookMainWindow();
  LocateSettingsFile();
  DropSettingsByteOrderMark();
  BuildPopupMenus(Attachment.menus);
  const PluginSettings& settings = LoadedSettings();
  // A port in use leaves the server off and the plug-in running; the server says why.
  // An attach again without a detach between finds a server of the last one running.
  ReloadSettings(Attachment.menus, Attachment.player, AttachedServices, settings);
  SavePlayersStyle(Attachment.player);
  ApplyCurrentMode(Attachment.player, settings);
  HookTrayOwner();
  MaybeShowDonationPrompt(Attachment.player.handle);
}

VOID CALLBACK AttachTimerProc(HWND /*window*/, UINT message, UINT_PTR id, DWORD /*time*/) {
  if (message != WM_TIMER) return;
  if (id != Attachment.timer) {
    KillTimer(nullptr, id);
    return;
  }
  if (IsWindowEnabled(FindMainWindow()) != 1) return;
  StopAttachTimer();
  if (Attachment.state == AttachState::Waiting) AttachToHost();
}

// A hook that could not be given back at detach stays installed (RemoveSubclass): it
// then passes every message on and acts on nothing, since the menus are gone and the
// window is the player's again.
LRESULT CALLBACK MainWindowHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Attachment.state != AttachState::Attached) {
    return CallPreviousProc(Attachment.mainHook, window, message, wParam, lParam);
  }
  switch (message) {
    case WM_SIZE:
      OnHostSized(Attachment.player, LoadedSettings(), wParam, lParam);
      break;
    case WM_SHOWWINDOW:
      OnHostShown(Attachment.player, LoadedSettings(), wParam);
      break;
    case WM_COMMAND:
      OnHostCommand(Attachment.menus, Attachment.player, AttachedServices, LoadedSettings(), LOWORD(wParam));
      break;
    case WM_RBUTTONDOWN:
      if (OnHostRightButtonDown(Attachment.menus, Attachment.player, lParam)) return 0;
      break;
  }
  return CallPreviousProc(Attachment.mainHook, window, message, wParam, lParam);
}

LRESULT CALLBACK TrayOwnerHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Attachment.state != AttachState::Attached) {
    return CallPreviousProc(Attachment.trayOwnerHook, window, message, wParam, lParam);
  }
  switch (message) {
    case TrayCallbackMessage:
      OnTrayIconMessage(window, wParam, lParam);
      break;
  }
  return CallPreviousProc(Attachment.trayOwnerHook, window, message, wParam, lParam);
}

// A hook left installed by an earlier detach is used again on its window; one whose
// window is gone is forgotten, so that the player's new window gets hooked.
void ForgetHookOfGoneWindow(WindowSubclass& hook) {
  if (hook.previous != nullptr && IsWindow(hook.window) == FALSE) hook = WindowSubclass{};
}

}  // namespace

TrackServices& StartAttach() {
  // Every text the plug-in scans or cuts goes by the code page's characters from here on.
  ReadSystemAnsiCodePage();
  Attachment.state = AttachState::Waiting;
  Attachment.player.ops = Win32HostWindowOps();
  ForgetHookOfGoneWindow(Attachment.mainHook);
  ForgetHookOfGoneWindow(Attachment.trayOwnerHook);
  StopAttachTimer();
  Attachment.player.handle = FindMainWindow();
  Attachment.timer = SetTimer(nullptr, 0, AttachTimerPeriod, AttachTimerProc);
  return AttachedServices;
}

void DetachFromHost(WinsockRelease release) {
  Attachment.state = AttachState::Detached;
  StopAttachTimer();
  RemoveSubclass(Attachment.trayOwnerHook);
  RemoveSubclass(Attachment.mainHook);
  GiveBackPlayerWindow(Attachment.player);
  DestroyPopupMenus(Attachment.menus);
  StopOverlayServer(AttachedServices.overlay, release);
  StopDiscordPresence(AttachedServices.discord);
}

void HookTrayOwnerIfMissing() {
  if (Attachment.state == AttachState::Attached) HookTrayOwner();
}
