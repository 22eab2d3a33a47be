/*
 * Carries out the HostWindowOps table with Win32 calls on the handle each caller passes. Callers
 * reach the functions through the table that Win32HostWindowOps returns. Only opacity depends on
 * shared state: until ResolveLayeredAttributes has found its function, setting it does nothing.
 */
#include "platform/host_window_ops_win32.h"

namespace {

typedef BOOL(WINAPI* SetLayeredWindowAttributesFn)(HWND window, COLORREF key, BYTE alpha, DWORD flags);

// SetLayeredWindowAttributes, looked up at attach: systems without it get no opacity.
SetLayeredWindowAttributesFn LayeredAttributesFn;

bool Win32GetWindowRect(WindowHandle window, WindowRect* rect) {
  RECT outer;
  if (!GetWindowRect(window, &outer)) return false;
  *rect = WindowRect{outer.left, outer.top, outer.right, outer.bottom};
  return true;
}

// GetWindowLong answers 0 both for a failure and for a style of 0: only the error
// tells them apart.
bool Win32GetExStyle(WindowHandle window, uint32_t* style) {
  // A successful call need not clear the last error, so an older one would make a style of 0 look
  // like a failure.
  SetLastError(ERROR_SUCCESS);
  const LONG read = GetWindowLongA(window, GWL_EXSTYLE);
  *style = static_cast<uint32_t>(read);
  return read != 0 || GetLastError() == ERROR_SUCCESS;
}

void Win32SetExStyle(WindowHandle window, uint32_t style) {
  SetWindowLongA(window, GWL_EXSTYLE, static_cast<LONG>(style));
}

void Win32Show(WindowHandle window, bool shown) { ShowWindow(window, shown ? SW_SHOW : SW_HIDE); }

bool Win32IsVisible(WindowHandle window) { return IsWindowVisible(window) != FALSE; }

void Win32SetTopmost(WindowHandle window, bool topmost) {
  // The two flags make the system ignore the four zeros, which would otherwise move and shrink the
  // window.
  SetWindowPos(window, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void Win32SetOpacity(WindowHandle window, uint8_t alpha) {
  // LWA_ALPHA alone makes the color key of 0 unused. The window must already have the layered
  // style for this to take effect.
  if (LayeredAttributesFn != nullptr) LayeredAttributesFn(window, 0, alpha, LWA_ALPHA);
}

const HostWindowOps Win32WindowOps = {
    Win32GetWindowRect, Win32GetExStyle, Win32SetExStyle, Win32Show, Win32IsVisible, Win32SetTopmost, Win32SetOpacity,
};

}  // namespace

const HostWindowOps* Win32HostWindowOps() { return &Win32WindowOps; }

void ResolveLayeredAttributes() {
  // This takes no reference on the module, so there is nothing to release.
  HMODULE user32 = GetModuleHandleA("USER32.DLL");
  FARPROC found = user32 != nullptr ? GetProcAddress(user32, "SetLayeredWindowAttributes") : nullptr;
  LayeredAttributesFn = reinterpret_cast<SetLayeredWindowAttributesFn>(reinterpret_cast<void*>(found));
}
