#include "platform/window_subclass.h"

bool InstallSubclass(WindowSubclass& subclass, HWND window, WNDPROC procedure) {
  const bool unicode = IsWindowUnicode(window) != FALSE;
  const LONG_PTR replacement = reinterpret_cast<LONG_PTR>(procedure);
  const LONG_PTR previous = unicode ? SetWindowLongPtrW(window, GWLP_WNDPROC, replacement)
                                    : SetWindowLongPtrA(window, GWLP_WNDPROC, replacement);
  if (previous == 0) return false;
  subclass.window = window;
  subclass.previous = reinterpret_cast<WNDPROC>(previous);
  subclass.unicode = unicode;
  return true;
}

LRESULT CallPreviousProc(const WindowSubclass& subclass, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return subclass.unicode ? CallWindowProcW(subclass.previous, window, message, wParam, lParam)
                          : CallWindowProcA(subclass.previous, window, message, wParam, lParam);
}

void RemoveSubclass(WindowSubclass& subclass) {
  if (subclass.previous == nullptr) return;
  const LONG_PTR previous = reinterpret_cast<LONG_PTR>(subclass.previous);
  if (subclass.unicode) {
    SetWindowLongPtrW(subclass.window, GWLP_WNDPROC, previous);
  } else {
    SetWindowLongPtrA(subclass.window, GWLP_WNDPROC, previous);
  }
  subclass = WindowSubclass{};
}
