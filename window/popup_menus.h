// The popup menus on the top strip of the player's main window, one per mode, and
// the commands they carry.
#pragma once

#include <windows.h>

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

enum class MenuMode { Mini, Normal };

extern HMENU MiniMenu;
extern HMENU NormalMenu;

void BuildPopupMenus();
void DestroyPopupMenus();
// The three check marks of the mode's menu, from that mode's settings.
void SyncMenuChecks(MenuMode mode);
// True when the click was in the top strip: the menu opened and the player must not
// see the click.
bool OnHostRightButtonDown(LPARAM lParam);
void OnHostCommand(UINT id);
