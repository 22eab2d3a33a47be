#include "window/popup_menus.h"

#include "dialogs/dialogs.h"
#include "settings/settings_file.h"
#include "window/window_mode.h"

HMENU MiniMenu;
HMENU NormalMenu;

namespace {

// The top strip where a right-click opens the menu, in client pixels.
constexpr int NormalStripBottom = 24;
constexpr int NormalStripRightMargin = 64;
constexpr int MiniStripBottom = 9;
constexpr int MiniStripLeft = 20;

struct MenuRow {
  UINT miniId;
  UINT normalId;
  const char* label;  // null for a separator
};

const MenuRow MenuRows[] = {
    {MenuCommand::Options, MenuCommand::Options, "Plugin Options"},
    {0, 0, nullptr},
    {MenuCommand::MiniAlwaysOnTop, MenuCommand::NormalAlwaysOnTop, "Always on Top"},
    {MenuCommand::MiniHideOnMin, MenuCommand::NormalHideOnMin, "Minimize to System Tray"},
    {MenuCommand::MiniShowInTask, MenuCommand::NormalShowInTask, "Show in Taskbar"},
    {0, 0, nullptr},
    {MenuCommand::About, MenuCommand::About, "About Plugin.."},
    {MenuCommand::Donate, MenuCommand::Donate, "Donate..."},
    {0, 0, nullptr},
    {MenuCommand::ExitPlayer, MenuCommand::ExitPlayer, "Exit iTunes"},
};

// Which option of which mode a check item stands for.
struct CheckItem {
  UINT id;
  MenuMode mode;
  int ModeSettings::*field;
  const char* key;
};

const CheckItem CheckItems[] = {
    {MenuCommand::MiniAlwaysOnTop, MenuMode::Mini, &ModeSettings::AlwaysOnTop, SettingsKey::AlwaysOnTop},
    {MenuCommand::MiniHideOnMin, MenuMode::Mini, &ModeSettings::HideOnMin, SettingsKey::HideOnMin},
    {MenuCommand::MiniShowInTask, MenuMode::Mini, &ModeSettings::ShowInTask, SettingsKey::ShowInTask},
    {MenuCommand::NormalAlwaysOnTop, MenuMode::Normal, &ModeSettings::AlwaysOnTop, SettingsKey::AlwaysOnTop},
    {MenuCommand::NormalHideOnMin, MenuMode::Normal, &ModeSettings::HideOnMin, SettingsKey::HideOnMin},
    {MenuCommand::NormalShowInTask, MenuMode::Normal, &ModeSettings::ShowInTask, SettingsKey::ShowInTask},
};

HMENU MenuOf(MenuMode mode) { return mode == MenuMode::Mini ? MiniMenu : NormalMenu; }

ModeSettings& SettingsOf(MenuMode mode) { return mode == MenuMode::Mini ? MiniSettings : NormalSettings; }

const char* SectionOf(MenuMode mode) {
  return mode == MenuMode::Mini ? SettingsSection::MiniMode : SettingsSection::NormalMode;
}

HMENU BuildPopupMenu(MenuMode mode, const char* failureText) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) {
    MessageBoxA(nullptr, failureText, "Plugin Error", MB_OK);
    return nullptr;
  }
  for (const MenuRow& row : MenuRows) {
    if (row.label == nullptr) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING, mode == MenuMode::Mini ? row.miniId : row.normalId, row.label);
    }
  }
  SetMenuDefaultItem(menu, 0, TRUE);
  return menu;
}

// The menu's check mark decides the new value, not the setting in memory.
void ToggleOption(const CheckItem& item) {
  HMENU menu = MenuOf(item.mode);
  int value = GetMenuState(menu, item.id, MF_BYCOMMAND) == MF_CHECKED ? 0 : 1;
  CheckMenuItem(menu, item.id, value == 1 ? MF_CHECKED : MF_UNCHECKED);
  ModeSettings& settings = SettingsOf(item.mode);
  settings.*item.field = value;
  WriteFlag(SectionOf(item.mode), item.key, value);
  if (item.field == &ModeSettings::AlwaysOnTop) {
    SetAlwaysOnTop(HostMainWindow, value);
  } else if (item.field == &ModeSettings::ShowInTask) {
    ApplyModeAppearance(value, settings.Opacity);
  }
}

bool InNormalStrip(UINT x, UINT y, LONG width) {
  return static_cast<LONG>(x) <= width - NormalStripRightMargin && y <= static_cast<UINT>(NormalStripBottom);
}

bool InMiniStrip(UINT x, UINT y, LONG width) {
  return x >= static_cast<UINT>(MiniStripLeft) && static_cast<LONG>(x) <= width &&
         y <= static_cast<UINT>(MiniStripBottom);
}

}  // namespace

void BuildPopupMenus() {
  MiniMenu = BuildPopupMenu(MenuMode::Mini, "Load of Mini Menu Failed, Report Error");
  NormalMenu = BuildPopupMenu(MenuMode::Normal, "Load of Normal Menu Failed, Report Error");
}

void DestroyPopupMenus() {
  if (MiniMenu != nullptr) DestroyMenu(MiniMenu);
  if (NormalMenu != nullptr) DestroyMenu(NormalMenu);
  MiniMenu = NormalMenu = nullptr;
}

void SyncMenuChecks(MenuMode mode) {
  const ModeSettings& settings = SettingsOf(mode);
  for (const CheckItem& item : CheckItems) {
    if (item.mode == mode) CheckMenuItem(MenuOf(mode), item.id, settings.*item.field != 0 ? MF_CHECKED : MF_UNCHECKED);
  }
}

bool OnHostRightButtonDown(LPARAM lParam) {
  UINT x = LOWORD(lParam);
  UINT y = HIWORD(lParam);
  RECT outer;
  if (!GetWindowRect(HostMainWindow, &outer)) return false;
  LONG width = outer.right - outer.left;
  bool normalSize = outer.bottom - outer.top > MiniModeHeightLimit;
  if (normalSize ? !InNormalStrip(x, y, width) : !InMiniStrip(x, y, width)) return false;

  POINT cursor;
  GetCursorPos(&cursor);
  SetForegroundWindow(HostMainWindow);
  HMENU menu = normalSize ? NormalMenu : MiniMenu;
  if (menu != nullptr) TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, HostMainWindow, nullptr);
  return true;
}

void OnHostCommand(UINT id) {
  for (const CheckItem& item : CheckItems) {
    if (item.id == id) {
      ToggleOption(item);
      return;
    }
  }
  switch (id) {
    case MenuCommand::Options:
      OpenOptionsDialog();
      break;
    case MenuCommand::About:
      OpenAboutDialog();
      break;
    case MenuCommand::Donate:
      OpenDonationPage();
      break;
    case MenuCommand::ExitPlayer:
      PostMessageA(HostMainWindow, WM_CLOSE, 0, 0);
      break;
  }
}
