// The popup menus on the top strip of the player's main window, one per mode, and
// the commands they carry (resource.h's IDM_ commands; each mode's check items are
// those of ModeOptions).
#pragma once

#include <windows.h>

#include "settings/settings_model.h"
#include "window/track_services.h"
#include "window/window_mode.h"

struct PopupMenus {
  HMENU byMode[WindowModeCount];  // by IndexOf(mode); null where one could not be made
};

// Builds both menus, destroying any built before.
void BuildPopupMenus(PopupMenus& menus);
void DestroyPopupMenus(PopupMenus& menus);
// Reads every setting again into `settings` (the settings as loaded), with the mode
// from the window's height; the check marks follow, the now-playing files, and the
// overlay's server and the track in Discord.
void ReloadSettings(const PopupMenus& menus, PlayerWindow& window, TrackServices& services,
                    const PluginSettings& settings);
// True when the click was in the top strip: the menu opened and the player must not
// see the click.
bool OnHostRightButtonDown(const PopupMenus& menus, const PlayerWindow& window, LPARAM lParam);
void OnHostCommand(const PopupMenus& menus, PlayerWindow& window, TrackServices& services,
                   const PluginSettings& settings, UINT id);
