#include "dialogs/dialogs.h"
#include "window/window_mode.h"

void CenterOverHost(HWND dialog) {
  RECT host;
  RECT placed;
  if (!GetWindowRect(HostMainWindow, &host) || !GetWindowRect(dialog, &placed)) return;
  LONG hostWidth = host.right - host.left;
  LONG hostHeight = host.bottom - host.top;
  LONG width = placed.right - placed.left;
  LONG height = placed.bottom - placed.top;
  int x = placed.left + (hostWidth - width) / 2;
  int y = placed.top + (hostHeight - height) / 2 - GetSystemMetrics(SM_CYCAPTION);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE);
}
