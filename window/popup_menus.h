// The popup menus on the top strip of the player's main window, one per mode, and
// the commands they carry.
#pragma once

#include <windows.h>

#include "resources/resource.h"
#include "settings/settings_model.h"
#include "window/window_mode.h"

namespace MenuCommand {
constexpr UINT MiniAlwaysOnTop = IDM_MINI_ON_TOP;
constexpr UINT MiniHideOnMin = IDM_MINI_HIDE_ON_MIN;
constexpr UINT MiniShowInTask = IDM_MINI_SHOW_IN_TASK;
constexpr UINT NormalAlwaysOnTop = IDM_NORMAL_ON_TOP;
constexpr UINT NormalHideOnMin = IDM_NORMAL_HIDE_ON_MIN;
constexpr UINT NormalShowInTask = IDM_NORMAL_SHOW_IN_TASK;
constexpr UINT Options = IDM_OPTIONS;
constexpr UINT About = IDM_ABOUT;
constexpr UINT ExitPlayer = IDM_EXIT_PLAYER;
constexpr UINT Donate = IDM_DONATE;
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
