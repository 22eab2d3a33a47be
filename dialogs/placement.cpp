/*
 * Shifts a dialog from its initial position by half the size difference to its owner, or leaves it
 * there when either rectangle cannot be read.
 */
#include "dialogs/dialogs.h"

void CenterOverOwner(HWND dialog, HWND owner) {
  RECT host;
  RECT placed;
  if (!GetWindowRect(owner, &host) || !GetWindowRect(dialog, &placed)) return;
  LONG hostWidth = host.right - host.left;
  LONG hostHeight = host.bottom - host.top;
  LONG width = placed.right - placed.left;
  LONG height = placed.bottom - placed.top;
  int x = placed.left + (hostWidth - width) / 2;
  // A 600-high owner and a 200-high dialog give 200 down, less one caption height.
  int y = placed.top + (hostHeight - height) / 2 - GetSystemMetrics(SM_CYCAPTION);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE);
}
