// How the plug-in recognises the player's top-level windows: all three share the
// class "iTunes"; the main window and the equalizer have these titles, and the one
// with any other title owns the tray icon.
#pragma once

#include <stdint.h>

constexpr char HostWindowClass[] = "iTunes";
constexpr char MainWindowTitle[] = "iTunes";
constexpr char EqualizerTitle[] = "Equalizer";

// The message the tray icon sends its owner; the low word of lParam is the mouse
// message, wParam the icon's identifier.
constexpr uint32_t TrayCallbackMessage = 0x8006;
