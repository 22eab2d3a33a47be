// The popup menus on the top strip of the player's main window, one per mode, and
// the commands they carry.
#pragma once

#include <windows.h>

#include "settings/settings_model.h"
#include "window/window_mode.h"

namespace MenuCommand {
constexpr UINT MiniAlwaysOnTop = 6001;
constexpr UINT MiniHideOnMin = 6002;
constexpr UINT MiniShowInTask = 6003;
constexpr UINT NormalAlwaysOnTop = 7001;
constexpr UINT NormalHideOnMin = 7002;
constexpr UINT NormalShowInTask = 7003;
constexpr UINT Options = 8001;
constexpr UINT About = 9001;
constexpr UINT ExitPlayer = 9002;
constexpr UINT Donate = 9003;
}  // namespace MenuCommand

struct PopupMenus {
  HMENU byMode[WindowModeCount];  // by IndexOf(mode); null where one could not be made
};

// Builds both menus, destroying any built before.
void BuildPopupMenus(PopupMenus& menus);
void DestroyPopupMenus(PopupMenus& menus);
// Reads every setting again, with the mode from the window's height; the check marks
// follow, and the now-playing file.
void ReloadSettings(const PopupMenus& menus, PlayerWindow& window);
// True when the click was in the top strip: the menu opened and the player must not
// see the click.
bool OnHostRightButtonDown(const PopupMenus& menus, const PlayerWindow& window, LPARAM lParam);
void OnHostCommand(const PopupMenus& menus, PlayerWindow& window, UINT id);
