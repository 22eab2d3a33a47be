// The few operations on the player's main window that the window modes need. The
// mode policy is written against this table, so it builds and is tested without
// windows.h; the window code holds the Win32 one beside the window it acts on.
#pragma once

#include <stdint.h>

// The platform's window handle (HWND), named without windows.h.
struct HWND__;
typedef HWND__* WindowHandle;

struct WindowRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

namespace ExStyle {
constexpr uint32_t Topmost = 0x00000008;
constexpr uint32_t ToolWindow = 0x00000080;
constexpr uint32_t AppWindow = 0x00040000;
constexpr uint32_t Layered = 0x00080000;
}  // namespace ExStyle

struct HostWindowOps {
  // The outer rectangle in screen pixels; false when it cannot be read.
  bool (*GetWindowRect)(WindowHandle window, WindowRect* rect);
  // False when the style cannot be read (a style of 0 is a style).
  bool (*GetExStyle)(WindowHandle window, uint32_t* style);
  void (*SetExStyle)(WindowHandle window, uint32_t style);
  // ShowWindow with SW_SHOW or SW_HIDE.
  void (*Show)(WindowHandle window, bool shown);
  bool (*IsVisible)(WindowHandle window);
  // Only the topmost state changes: position and size stay.
  void (*SetTopmost)(WindowHandle window, bool topmost);
  // Whole-window opacity; does nothing where the system cannot make windows translucent.
  void (*SetOpacity)(WindowHandle window, uint8_t alpha);
};
