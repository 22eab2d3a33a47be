#include "nowplaying/tray_tooltip.h"

#include <shellapi.h>
#include <string.h>

#include <type_traits>

#include "host/host_windows.h"
#include "nowplaying/now_playing.h"
#include "platform/bounded_text.h"
#include "platform/window_subclass.h"

namespace {

WindowSubclass TrayOwnerHook;

constexpr int WindowTextBufferSize = 255;
constexpr int TooltipCopySize = 256;
// The first version of the icon data record holds 64 bytes of tooltip.
constexpr size_t FirstVersionTipSize = 64;

static_assert(std::is_same<decltype(&FindTrayOwnerProc), WNDENUMPROC>::value, "enumeration callback");
static_assert(std::is_same<decltype(&TrayOwnerHookProc), WNDPROC>::value, "window procedure");
#if !defined(_WIN64)
static_assert(NOTIFYICONDATAA_V1_SIZE == 88, "the first icon data record is 88 bytes");
#endif

bool IsPointerMoveOverIcon(UINT message, LPARAM lParam) {
  return message == TrayCallbackMessage && LOWORD(lParam) == WM_MOUSEMOVE;
}

}  // namespace

void HookTrayOwner() {
  if (TrayOwnerHook.previous == nullptr) EnumWindows(FindTrayOwnerProc, 0);
}

BOOL CALLBACK FindTrayOwnerProc(HWND window, LPARAM /*lParam*/) {
  char text[WindowTextBufferSize];
  if (GetClassNameA(window, text, sizeof text) == 0 || strcmp(text, HostWindowClass) != 0) return TRUE;
  if (GetWindowTextA(window, text, sizeof text) == 0) text[0] = '\0';
  if (strcmp(text, MainWindowTitle) == 0 || strcmp(text, EqualizerTitle) == 0) return TRUE;
  InstallSubclass(TrayOwnerHook, window, TrayOwnerHookProc);
  return FALSE;
}

LRESULT CALLBACK TrayOwnerHookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsPointerMoveOverIcon(message, lParam) && TooltipDirty == 1) {
    TooltipDirty = 0;
    UpdateTrayTooltip(TooltipText, wParam);
  }
  return CallPreviousProc(TrayOwnerHook, window, message, wParam, lParam);
}

void UpdateTrayTooltip(const char* text, WPARAM iconId) {
  char copy[TooltipCopySize];
  CopyTextBounded(copy, sizeof copy, text);

  NOTIFYICONDATAA icon;
  memset(&icon, 0, sizeof icon);
  icon.cbSize = NOTIFYICONDATAA_V1_SIZE;
  icon.hWnd = TrayOwnerHook.window;
  icon.uID = LOWORD(iconId);
  icon.uFlags = NIF_TIP;
  CopyTextBounded(icon.szTip, FirstVersionTipSize, copy);
  Shell_NotifyIconA(NIM_MODIFY, &icon);
}

void UnhookTrayOwner() { RemoveSubclass(TrayOwnerHook); }
