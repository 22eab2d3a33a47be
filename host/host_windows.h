// How the plug-in recognises the player's top-level windows: all three share the
// class "iTunes"; the main window and the equalizer have these titles, and the one
// with any other title owns the tray icon.
#pragma once

constexpr char HostWindowClass[] = "iTunes";
constexpr char MainWindowTitle[] = "iTunes";
constexpr char EqualizerTitle[] = "Equalizer";
