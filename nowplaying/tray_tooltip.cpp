/*
 * Hands a changed now-playing text to the tray icon when the mouse moves over it. Other mouse
 * messages return before TakeChangedTooltip is asked, and a null from it leaves the icon
 * untouched.
 */
#include "nowplaying/tray_tooltip.h"

#include <shellapi.h>
#include <string.h>

#include "nowplaying/now_playing.h"
#include "platform/bounded_text.h"

namespace {

constexpr int TooltipCopySize = 256;
// The first version of the icon data record holds 64 bytes of tooltip.
constexpr size_t FirstVersionTipSize = 64;

#if !defined(_WIN64)
static_assert(NOTIFYICONDATAA_V1_SIZE == 88, "the first icon data record is 88 bytes");
#endif

void UpdateTrayTooltip(HWND owner, WPARAM iconId, const char* text) {
  char copy[TooltipCopySize];
  CopyTextBounded(copy, sizeof copy, text);

  NOTIFYICONDATAA icon;
  memset(&icon, 0, sizeof icon);
  icon.cbSize = NOTIFYICONDATAA_V1_SIZE;
  icon.hWnd = owner;
  icon.uID = LOWORD(iconId);
  icon.uFlags = NIF_TIP;
  // The structure's `szTip` is longer, but `cbSize` declares the first version, which ends after
  // 64 bytes of it.
  CopyTextBounded(icon.szTip, FirstVersionTipSize, copy);
  Shell_NotifyIconA(NIM_MODIFY, &icon);
}

}  // namespace

void OnTrayIconMessage(HWND owner, WPARAM iconId, LPARAM mouseMessage) {
  if (LOWORD(mouseMessage) != WM_MOUSEMOVE) return;
  const char* text = TakeChangedTooltip();
  if (text != nullptr) UpdateTrayTooltip(owner, iconId, text);
}
