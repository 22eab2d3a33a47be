// Which mode the player's window is in (mini or normal, from its height), how a
// mode's options are applied to it (taskbar button, opacity, always on top, hiding
// when minimised), and how the window is given back as the player had it.
#pragma once

#include <stdint.h>

#include "platform/host_window_ops.h"
#include "settings/settings_model.h"

constexpr int MiniModeHeightLimit = 70;
constexpr uint32_t SizeMinimized = 1;  // WM_SIZE's SIZE_MINIMIZED

// What the plug-in knows of, and has done to, the player's main window, and the
// operations it changes the window with.
struct PlayerWindow {
  const HostWindowOps* ops = nullptr;
  WindowHandle handle = nullptr;
  WindowMode mode = WindowMode::Normal;  // normal until the height is first read
  // The extended style as the player had it before the plug-in changed anything;
  // given back at detach.
  bool styleSaved = false;
  uint32_t playersExStyle = 0;
  // What the modes add their bits to: the player's style, less the app-window bit
  // once a mode without a taskbar button has been applied.
  uint32_t baseExStyle = 0;
  bool hiddenByPlugin = false;      // hidden on minimise and not shown since
  bool applyingAppearance = false;  // its own show notification must not apply the mode again
};

const ModeSettings& CurrentModeSettings(const PlayerWindow& window, const PluginSettings& settings);

// Under 70 is mini, over 70 normal; exactly 70 keeps the mode.
void UpdateModeFromHeight(PlayerWindow& window, uint32_t height);
// From the main window's outer height; keeps the mode when it cannot be read.
void UpdateModeFromWindow(PlayerWindow& window);

// Keeps the player's own extended style, once: a second attach finds the window
// already styled by the plug-in. A style that cannot be read is tried again at the
// next change.
void SavePlayersStyle(PlayerWindow& window);
// Whether the player's style is kept, reading it if not yet: only then may the
// plug-in change the window (style, opacity, topmost state, hiding), since only then
// can detaching give it back.
bool HoldsPlayersStyle(PlayerWindow& window);

void ApplyModeAppearance(PlayerWindow& window, bool showInTask, int32_t opacity);
void SetAlwaysOnTop(PlayerWindow& window, bool topmost);
// Appearance first, then always on top, from the current mode's settings.
void ApplyCurrentMode(PlayerWindow& window, const PluginSettings& settings);
// Shows an opacity on the window while Options previews it: the window is layered
// for it (a layered window is not drawn until its opacity is set). Nothing changes
// while the player's style is not held. Applying the mode again ends the preview.
void PreviewOpacity(PlayerWindow& window, uint8_t alpha);

// The main window's WM_SIZE and WM_SHOWWINDOW, before the player sees them.
void OnHostSized(PlayerWindow& window, const PluginSettings& settings, uintptr_t sizeType, intptr_t lParam);
void OnHostShown(PlayerWindow& window, const PluginSettings& settings, uintptr_t shown);

// Puts back the player's own extended style (taskbar button, no opacity of the
// plug-in's) and topmost state, and shows the window if the plug-in hid it.
void GiveBackPlayerWindow(PlayerWindow& window);
