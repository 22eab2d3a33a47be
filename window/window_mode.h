// Which mode the player's window is in (mini or normal, from its height), and how a
// mode's options are applied to it: taskbar button, opacity, always on top, and
// hiding when minimised.
#pragma once

#include <stdint.h>

#include "platform/host_window_ops.h"
#include "settings/settings_model.h"

constexpr int MiniModeHeightLimit = 70;
constexpr uint32_t SizeMinimized = 1;  // WM_SIZE's SIZE_MINIMIZED

extern WindowHandle HostMainWindow;
// 1 for mini, 0 for normal.
extern int IsMiniMode;
// The main window's extended style as captured at attach, less the app-window bit
// once a mode without a taskbar button has been applied.
extern uint32_t SavedExStyle;

// MiniSettings in mini mode, else NormalSettings.
ModeSettings& CurrentModeSettings();

// Under 70 is mini, over 70 normal; exactly 70 keeps the mode.
void UpdateModeFromHeight(uint32_t height);
// From the main window's outer height; keeps the mode when it cannot be read.
void UpdateModeFromWindow();

void ApplyModeAppearance(int showInTask, int32_t opacity);
void SetAlwaysOnTop(WindowHandle window, int flag);
// Appearance first, then always on top, from the current mode's settings.
void ApplyCurrentMode();

// The main window's WM_SIZE and WM_SHOWWINDOW, before the player sees them.
void OnHostSized(uintptr_t sizeType, intptr_t lParam);
void OnHostShown(uintptr_t shown);
