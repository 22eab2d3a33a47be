#include "platform/window_subclass.h"

#include "platform/this_module.h"

bool InstallSubclass(WindowSubclass& subclass, HWND window, WNDPROC procedure) {
  const bool unicode = IsWindowUnicode(window) != FALSE;
  const LONG_PTR replacement = reinterpret_cast<LONG_PTR>(procedure);
  const LONG_PTR previous = unicode ? SetWindowLongPtrW(window, GWLP_WNDPROC, replacement)
                                    : SetWindowLongPtrA(window, GWLP_WNDPROC, replacement);
  if (previous == 0) return false;
  subclass.window = window;
  subclass.procedure = procedure;
  subclass.previous = reinterpret_cast<WNDPROC>(previous);
  subclass.unicode = unicode;
  return true;
}

LRESULT CallPreviousProc(const WindowSubclass& subclass, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return subclass.unicode ? CallWindowProcW(subclass.previous, window, message, wParam, lParam)
                          : CallWindowProcA(subclass.previous, window, message, wParam, lParam);
}

namespace {

LONG_PTR CurrentProcedure(const WindowSubclass& subclass) {
  return subclass.unicode ? GetWindowLongPtrW(subclass.window, GWLP_WNDPROC)
                          : GetWindowLongPtrA(subclass.window, GWLP_WNDPROC);
}

}  // namespace

void RemoveSubclass(WindowSubclass& subclass) {
  if (subclass.previous == nullptr) return;
  // A window that is gone calls no procedure any more.
  if (IsWindow(subclass.window) == FALSE) {
    subclass = WindowSubclass{};
    return;
  }
  const LONG_PTR ours = reinterpret_cast<LONG_PTR>(subclass.procedure);
  const LONG_PTR previous = reinterpret_cast<LONG_PTR>(subclass.previous);
  // Whoever subclassed the window after us holds ours as its previous procedure and
  // calls it: restoring now would cut that subclass out of the chain.
  if (CurrentProcedure(subclass) == ours) {
    if (subclass.unicode) {
      SetWindowLongPtrW(subclass.window, GWLP_WNDPROC, previous);
    } else {
      SetWindowLongPtrA(subclass.window, GWLP_WNDPROC, previous);
    }
    // Zero is a failed read, not an answer: the window may still call ours.
    const LONG_PTR now = CurrentProcedure(subclass);
    if (now != ours && now != 0) {
      subclass = WindowSubclass{};
      return;
    }
  }
  // The window still calls into this module, now or through the subclass above ours:
  // unloading it would crash the player at the window's next message.
  KeepThisModuleLoaded();
}
