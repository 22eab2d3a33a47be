/*
 * Gives the player's window a right-click menu for each of its two modes and turns the chosen
 * commands into stored settings and changes to the window. A click in a strip at the top opens the
 * menu that fits the window's present size, and the choice comes back to the same window as a
 * WM_COMMAND handled here. The check marks carry state: a reload sets them from the settings, and
 * a toggle reads the mark, flips it and stores the result. The menus must therefore be built
 * before the first reload, which also hands the overlay and Discord settings to their services.
 */
#include "window/popup_menus.h"

#include "dialogs/dialogs.h"
#include "nowplaying/now_playing.h"
#include "resources/resource.h"
#include "settings/settings_file.h"

namespace {

// The top strip where a right-click opens the menu, in client pixels.
constexpr int NormalStripBottom = 24;
constexpr int NormalStripRightMargin = 64;
constexpr int MiniStripBottom = 9;
constexpr int MiniStripLeft = 20;

const WindowMode BothModes[] = {WindowMode::Mini, WindowMode::Normal};

// A row of the menus that is the same in both modes; the mode's options come between
// the first separator and the second.
struct MenuRow {
  UINT id;
  const char* label;  // null for a separator
};

const MenuRow RowsBeforeOptions[] = {
    {IDM_OPTIONS, "Plugin Options"},
    {0, nullptr},
};

const MenuRow RowsAfterOptions[] = {
    {0, nullptr},
    {IDM_ABOUT, "About Plugin.."},
    {IDM_DONATE, "Donate..."},
    {0, nullptr},
    {IDM_EXIT_PLAYER, "Exit iTunes"},
};

// Indexed by IndexOf(mode), so the order of the texts must follow the mode's index.
const char* const MenuFailureText[WindowModeCount] = {"Load of Mini Menu Failed, Report Error",
                                                      "Load of Normal Menu Failed, Report Error"};

void AppendRows(HMENU menu, const MenuRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].label == nullptr) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING, rows[i].id, rows[i].label);
    }
  }
}

// A menu that cannot be created is reported to the user and returned as null; its slot then stays
// null and a right-click opens nothing for that mode.
HMENU BuildPopupMenu(WindowMode mode) {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) {
    MessageBoxA(nullptr, MenuFailureText[IndexOf(mode)], "Plugin Error", MB_OK);
    return nullptr;
  }
  AppendRows(menu, RowsBeforeOptions, sizeof RowsBeforeOptions / sizeof RowsBeforeOptions[0]);
  for (const ModeOption& option : ModeOptions) {
    // The command identifier differs per mode, which later lets a WM_COMMAND tell by itself whose
    // option was chosen. An option without a label gets no menu item.
    if (option.menuLabel != nullptr) AppendMenuA(menu, MF_STRING, option.menuCommand[IndexOf(mode)], option.menuLabel);
  }
  AppendRows(menu, RowsAfterOptions, sizeof RowsAfterOptions / sizeof RowsAfterOptions[0]);
  // TRUE makes the 0 a position rather than a command identifier: the first row, the plug-in's
  // options, becomes the default item.
  SetMenuDefaultItem(menu, 0, TRUE);
  return menu;
}

void SyncMenuChecks(const PopupMenus& menus, WindowMode mode, const ModeSettings& values) {
  for (const ModeOption& option : ModeOptions) {
    if (option.menuLabel == nullptr) continue;
    CheckMenuItem(menus.byMode[IndexOf(mode)], option.menuCommand[IndexOf(mode)],
                  values.*option.flag ? MF_CHECKED : MF_UNCHECKED);
  }
}

// After the user chooses an item the menu reports it highlighted as well, so only
// the check bit is read; an item that cannot be read counts as unchecked.
bool IsChecked(HMENU menu, UINT id) {
  const UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
  // GetMenuState reports a missing item as -1, which has every bit set; without the first test it
  // would pass for a checked one.
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

// The menu's check mark decides the new value, not the setting in memory.
void ToggleOption(const PopupMenus& menus, PlayerWindow& window, const PluginSettings& settings, WindowMode mode,
                  const ModeOption& option) {
  HMENU menu = menus.byMode[IndexOf(mode)];
  const UINT id = option.menuCommand[IndexOf(mode)];
  const bool on = !IsChecked(menu, id);
  CheckMenuItem(menu, id, on ? MF_CHECKED : MF_UNCHECKED);
  StoreModeFlag(mode, option, on);
  // These two options act on the window at once. Any other flag is only stored here.
  if (option.flag == &ModeSettings::AlwaysOnTop) {
    SetAlwaysOnTop(window, on);
  } else if (option.flag == &ModeSettings::ShowInTask) {
    // The appearance is set as a whole, so the mode's opacity goes along with the new taskbar
    // choice.
    ApplyModeAppearance(window, on, ModeSettingsOf(settings, mode).Opacity);
  }
}

// A check item of a mode's option: toggled, and true; false for any other command.
bool ToggleIfModeOption(const PopupMenus& menus, PlayerWindow& window, const PluginSettings& settings, UINT id) {
  for (WindowMode mode : BothModes) {
    for (const ModeOption& option : ModeOptions) {
      if (option.menuLabel != nullptr && option.menuCommand[IndexOf(mode)] == id) {
        ToggleOption(menus, window, settings, mode, option);
        return true;
      }
    }
  }
  return false;
}

// This and the adapters below give the dialog plain functions with an untyped context. The cast
// holds only while EditOptions pairs each function with the object of its type.
void ShowOpacityOnPlayer(void* window, uint8_t alpha) { PreviewOpacity(*static_cast<PlayerWindow*>(window), alpha); }

OverlayServerReport ApplyToOverlay(void* overlay, const OverlaySettings& settings) {
  return ApplyOverlaySettings(*static_cast<OverlayServer*>(overlay), settings);
}

OverlayServerReport ReportOfOverlay(void* overlay) { return ReportOverlayServer(*static_cast<OverlayServer*>(overlay)); }

void KeyOfOverlay(void* overlay, const char* key) { UseOverlayKey(*static_cast<OverlayServer*>(overlay), key); }

DiscordPresenceReport ApplyToDiscord(void* presence, const DiscordSettings& settings) {
  return ApplyDiscordSettings(*static_cast<DiscordPresence*>(presence), settings);
}

DiscordPresenceReport ReportOfDiscord(void* presence) {
  return ReportDiscordPresence(*static_cast<DiscordPresence*>(presence));
}

// The dialog previews the opacity on the window, so once it has been open the mode
// is applied again, from the saved settings or the unchanged ones.
void EditOptions(const PopupMenus& menus, PlayerWindow& window, TrackServices& services,
                 const PluginSettings& settings) {
  const OpacityPreview preview = {ShowOpacityOnPlayer, &window};
  const OverlayServerControl server = {ApplyToOverlay, ReportOfOverlay, KeyOfOverlay, &services.overlay};
  const DiscordPresenceControl discord = {ApplyToDiscord, ReportOfDiscord, &services.discord};
  const OptionsOutcome outcome = OpenOptionsDialog(window.handle, window.mode, settings, preview, server, discord);
  if (outcome == OptionsOutcome::NotShown) return;
  // The reload refreshes what `settings` refers to, so it must come before the mode is applied
  // from it.
  if (outcome == OptionsOutcome::Saved) ReloadSettings(menus, window, services, settings);
  ApplyCurrentMode(window, settings);
}

bool InNormalStrip(UINT x, UINT y, LONG width) {
  // Compared as signed, because the right limit drops below zero for a window narrower than the
  // margin: a width of 50 gives -14 and no x matches. A width of 640 accepts x up to 576.
  return static_cast<LONG>(x) <= width - NormalStripRightMargin && y <= static_cast<UINT>(NormalStripBottom);
}

bool InMiniStrip(UINT x, UINT y, LONG width) {
  return x >= static_cast<UINT>(MiniStripLeft) && static_cast<LONG>(x) <= width &&
         y <= static_cast<UINT>(MiniStripBottom);
}

}  // namespace

void ReloadSettings(const PopupMenus& menus, PlayerWindow& window, TrackServices& services,
                    const PluginSettings& settings) {
  // Nothing below reads the mode; it is brought up to date for the ApplyCurrentMode that callers
  // run after the reload.
  UpdateModeFromWindow(window);
  for (WindowMode mode : BothModes) {
    LoadModeSettings(mode);
    // Comes after the mode's load, since the marks are taken from the values just read.
    SyncMenuChecks(menus, mode, ModeSettingsOf(settings, mode));
  }
  LoadOutputSettings();
  LoadOverlaySettings();
  // A server to serve needs its key for other origins; the first start makes it.
  if (settings.overlay.Serve) EnsureOverlayKey();
  ApplyOverlaySettings(services.overlay, settings.overlay);
  LoadDiscordSettings();
  ApplyDiscordSettings(services.discord, settings.discord);
  RefreshOutputFiles(settings);
}

void BuildPopupMenus(PopupMenus& menus) {
  // Building again, as a second attach does, frees the earlier menus first.
  DestroyPopupMenus(menus);
  for (WindowMode mode : BothModes) menus.byMode[IndexOf(mode)] = BuildPopupMenu(mode);
}

void DestroyPopupMenus(PopupMenus& menus) {
  for (HMENU& menu : menus.byMode) {
    if (menu != nullptr) DestroyMenu(menu);
    // A cleared slot makes a second destroy harmless and keeps a right-click from using a freed
    // handle.
    menu = nullptr;
  }
}

// True means the click was used: the hook then returns without passing it to the player. False
// lets the player have it.
bool OnHostRightButtonDown(const PopupMenus& menus, const PlayerWindow& window, LPARAM lParam) {
  UINT x = LOWORD(lParam);
  UINT y = HIWORD(lParam);
  RECT outer;
  if (!GetWindowRect(window.handle, &outer)) return false;
  LONG width = outer.right - outer.left;
  // Measured from the window at the click, not taken from its stored mode. A height equal to the
  // limit counts as mini.
  bool normalSize = outer.bottom - outer.top > MiniModeHeightLimit;
  if (normalSize ? !InNormalStrip(x, y, width) : !InMiniStrip(x, y, width)) return false;

  // The message carries client coordinates, while TrackPopupMenu wants screen ones.
  POINT cursor;
  GetCursorPos(&cursor);
  // Without its owner in the foreground, a popup menu does not close when the user clicks
  // elsewhere.
  SetForegroundWindow(window.handle);
  HMENU menu = menus.byMode[IndexOf(normalSize ? WindowMode::Normal : WindowMode::Mini)];
  if (menu != nullptr) TrackPopupMenu(menu, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window.handle, nullptr);
  return true;
}

void OnHostCommand(const PopupMenus& menus, PlayerWindow& window, TrackServices& services,
                   const PluginSettings& settings, UINT id) {
  // Mode options go first, as their identifiers come from the option table; the switch handles the
  // fixed rows. An identifier found in neither changes nothing here, and the hook passes the
  // command on to the player in every case.
  if (ToggleIfModeOption(menus, window, settings, id)) return;
  switch (id) {
    case IDM_OPTIONS:
      EditOptions(menus, window, services, settings);
      break;
    case IDM_ABOUT:
      OpenAboutDialog(window.handle);
      break;
    case IDM_DONATE:
      OpenDonationPage(window.handle);
      break;
    case IDM_EXIT_PLAYER:
      // Posted rather than sent, so the window starts closing only after this command's handling
      // has returned.
      PostMessageA(window.handle, WM_CLOSE, 0, 0);
      break;
  }
}
