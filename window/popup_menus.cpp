#include "window/popup_menus.h"

#include "dialogs/dialogs.h"
#include "nowplaying/now_playing.h"
#include "settings/settings_file.h"

namespace {

// The top strip where a right-click opens the menu, in client pixels.
constexpr int NormalStripBottom = 24;
constexpr int NormalStripRightMargin = 64;
constexpr int MiniStripBottom = 9;
constexpr int MiniStripLeft = 20;

const WindowMode BothModes[] = {WindowMode::Mini, WindowMode::Normal};

struct MenuRow {
  UINT idByMode[WindowModeCount];
  const char* label;  // null for a separator
};

const MenuRow MenuRows[] = {
    {{MenuCommand::Options, MenuCommand::Options}, "Plugin Options"},
    {{0, 0}, nullptr},
    {{MenuCommand::MiniAlwaysOnTop, MenuCommand::NormalAlwaysOnTop}, "Always on Top"},
    {{MenuCommand::MiniHideOnMin, MenuCommand::NormalHideOnMin}, "Minimize to System Tray"},
    {{MenuCommand::MiniShowInTask, MenuCommand::NormalShowInTask}, "Show in Taskbar"},
    {{0, 0}, nullptr},
    {{MenuCommand::About, MenuCommand::About}, "About Plugin.."},
    {{MenuCommand::Donate, MenuCommand::Donate}, "Donate..."},
    {{0, 0}, nullptr},
    {{MenuCommand::ExitPlayer, MenuCommand::ExitPlayer}, "Exit iTunes"},
};

const char* const MenuFailureText[WindowModeCount] = {"Load of Mini Menu Failed, Report Error",
                                                      "Load of Normal Menu Failed, Report Error"};

// Which option of which mode a check item stands for.
struct CheckItem {
  UINT id;
  WindowMode mode;
  bool ModeSettings::*field;
  const char* key;
};

const CheckItem CheckItems[] = {
    {MenuCommand::MiniAlwaysOnTop, WindowMode::Mini, &ModeSettings::AlwaysOnTop, SettingsKey::AlwaysOnTop},
    {MenuCommand::MiniHideOnMin, WindowMode::Mini, &ModeSettings::HideOnMin, SettingsKey::HideOnMin},
    {MenuCommand::MiniShowInTask, WindowMode::Mini, &ModeSettings::ShowInTask, SettingsKey::ShowInTask},
    {MenuCommand::NormalAlwaysOnTop, WindowMode::Normal, &ModeSettings::AlwaysOnTop, SettingsKey::AlwaysOnTop},
    {MenuCommand::NormalHideOnMin, WindowMode::Normal, &ModeSettings::HideOnMin, SettingsKey::HideOnMin},
    {MenuCommand::NormalShowInTask, WindowMode::Normal, &ModeSettings::ShowInTask, SettingsKey::ShowInTask},
};

HMENU BuildPopupMenu(WindowMode mode) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) {
    MessageBoxA(nullptr, MenuFailureText[IndexOf(mode)], "Plugin Error", MB_OK);
    return nullptr;
  }
  for (const MenuRow& row : MenuRows) {
    if (row.label == nullptr) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING, row.idByMode[IndexOf(mode)], row.label);
    }
  }
  SetMenuDefaultItem(menu, 0, TRUE);
  return menu;
}

void SyncMenuChecks(const PopupMenus& menus, WindowMode mode) {
  const ModeSettings& settings = SettingsOf(mode);
  for (const CheckItem& item : CheckItems) {
    if (item.mode == mode) {
      CheckMenuItem(menus.byMode[IndexOf(mode)], item.id, settings.*item.field ? MF_CHECKED : MF_UNCHECKED);
    }
  }
}

// After the user chooses an item the menu reports it highlighted as well, so only
// the check bit is read; an item that cannot be read counts as unchecked.
bool IsChecked(HMENU menu, UINT id) {
  const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

// The menu's check mark decides the new value, not the setting in memory.
void ToggleOption(const PopupMenus& menus, PlayerWindow& window, const CheckItem& item) {
  HMENU menu = menus.byMode[IndexOf(item.mode)];
  const bool on = !IsChecked(menu, item.id);
  CheckMenuItem(menu, item.id, on ? MF_CHECKED : MF_UNCHECKED);
  StoreModeFlag(item.mode, item.field, item.key, on);
  if (item.field == &ModeSettings::AlwaysOnTop) {
    SetAlwaysOnTop(window, on);
  } else if (item.field == &ModeSettings::ShowInTask) {
    ApplyModeAppearance(window, on, SettingsOf(item.mode).Opacity);
  }
}

// The dialog previews the opacity on the window itself, so once it has been open the
// mode is applied again, from the saved settings or the unchanged ones.
void EditOptions(const PopupMenus& menus, PlayerWindow& window) {
  const OptionsOutcome outcome = OpenOptionsDialog(window.handle, window.mode);
  if (outcome == OptionsOutcome::NotShown) return;
  if (outcome == OptionsOutcome::Saved) ReloadSettings(menus, window);
  ApplyCurrentMode(window);
}

bool InNormalStrip(UINT x, UINT y, LONG width) {
  return static_cast<LONG>(x) <= width - NormalStripRightMargin && y <= static_cast<UINT>(NormalStripBottom);
}

bool InMiniStrip(UINT x, UINT y, LONG width) {
  return x >= static_cast<UINT>(MiniStripLeft) && static_cast<LONG>(x) <= width &&
         y <= static_cast<UINT>(MiniStripBottom);
}

}  // namespace

void ReloadSettings(const PopupMenus& menus, PlayerWindow& window) {
  UpdateModeFromWindow(window);
  for (WindowMode mode : BothModes) {
    LoadModeSettings(mode);
    SyncMenuChecks(menus, mode);
  }
  LoadOutputSettings();
  RefreshOutputFiles(LoadedSettings());
}

void BuildPopupMenus(PopupMenus& menus) {
  DestroyPopupMenus(menus);
  for (WindowMode mode : BothModes) menus.byMode[IndexOf(mode)] = BuildPopupMenu(mode);
}

void DestroyPopupMenus(PopupMenus& menus) {
  for (HMENU& menu : menus.byMode) {
    if (menu != nullptr) DestroyMenu(menu);
    menu = nullptr;
  }
}

bool OnHostRightButtonDown(const PopupMenus& menus, const PlayerWindow& window, LPARAM lParam) {
  UINT x = LOWORD(lParam);
  UINT y = HIWORD(lParam);
  RECT outer;
  if (!GetWindowRect(window.handle, &outer)) return false;
  LONG width = outer.right - outer.left;
  bool normalSize = outer.bottom - outer.top > MiniModeHeightLimit;
  if (normalSize ? !InNormalStrip(x, y, width) : !InMiniStrip(x, y, width)) return false;

  POINT cursor;
  GetCursorPos(&cursor);
  SetForegroundWindow(window.handle);
  HMENU menu = menus.byMode[IndexOf(normalSize ? WindowMode::Normal : WindowMode::Mini)];
  if (menu != nullptr) TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window.handle, nullptr);
  return true;
}

void OnHostCommand(const PopupMenus& menus, PlayerWindow& window, UINT id) {
  for (const CheckItem& item : CheckItems) {
    if (item.id == id) {
      ToggleOption(menus, window, item);
      return;
    }
  }
  switch (id) {
    case MenuCommand::Options:
      EditOptions(menus, window);
      break;
    case MenuCommand::About:
      OpenAboutDialog(window.handle);
      break;
    case MenuCommand::Donate:
      OpenDonationPage(window.handle);
      break;
    case MenuCommand::ExitPlayer:
      PostMessageA(window.handle, WM_CLOSE, 0, 0);
      break;
  }
}
