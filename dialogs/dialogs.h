// The plug-in's dialogs: Options (with its Outputs, browser overlay and Discord dialogs), About
// and the donation request, with the web pages they open. All are modal and owned by
// the window the caller names (the player's main window).
#pragma once

#include <windows.h>

#include "overlay/overlay_server.h"
#include "presence/discord_presence.h"
#include "settings/settings_model.h"

// Centres a dialog over its owner, a caption's height higher.
void CenterOverOwner(HWND dialog, HWND owner);

enum class OptionsOutcome { NotShown, Cancelled, Saved };

// How Options shows an opacity on the player's window while its slider moves: the
// window's owner does it, since a dialog never changes the player's window itself.
struct OpacityPreview {
  void (*show)(void* context, uint8_t alpha);
  void* context;
};

// How the overlay dialog reaches the overlay's server, which the dialog's owner keeps:
// `apply` brings it in line with the overlay's settings, and with `report` says what
// it then does; `useKey` hands it a key the dialog made (a new one, or the first, for a
// saved page) without touching anything else.
struct OverlayServerControl {
  OverlayServerReport (*apply)(void* context, const OverlaySettings& settings);
  OverlayServerReport (*report)(void* context);
  void (*useKey)(void* context, const char* key);
  void* context;
};

// How the Discord dialog reaches the track in Discord, which the dialog's owner keeps:
// `apply` brings it in line with the settings, and with `report` says what it then
// does.
struct DiscordPresenceControl {
  DiscordPresenceReport (*apply)(void* context, const DiscordSettings& settings);
  DiscordPresenceReport (*report)(void* context);
  void* context;
};

// Options: edits every setting at once, starting from `settings` (the settings as
// loaded, which it changes only through the settings file). The opacity slider of
// `currentMode` is the one enabled, and moving it shows the opacity through
// `preview`, so after the dialog the caller applies the mode again; after Saved it
// reloads the settings first (and brings the overlay's server in line with them).
// `overlay` goes to the overlay dialog, `discord` to the Discord dialog.
OptionsOutcome OpenOptionsDialog(HWND player, WindowMode currentMode, const PluginSettings& settings,
                                 const OpacityPreview& preview, const OverlayServerControl& overlay,
                                 const DiscordPresenceControl& discord);

// Outputs: every output's file, template, encoding, stop text and append, with a
// preview of the file's text. True after OK, which has stored them, loaded them again
// (into `settings`, the settings as loaded) and brought every output's file in line;
// false after Cancel, which stored nothing.
bool OpenOutputsDialog(HWND owner, const PluginSettings& settings);

// The browser overlay: whether it is served, its port, and its address to copy, open
// in a browser or save a page for, with what the server is doing, as `server` reports
// it; the address other pages read with the overlay's key, and New key. OK stores Serve
// and Port (into the settings as loaded too) and starts, moves or stops the server at
// once through `server`, but stays open while a server it asked for does not serve (a
// port in use, a refused network), saying so; Cancel stores nothing more and leaves the
// server as it was. A new key, or the first one that a saved page needs, is stored and
// handed to the server at once, whichever button ends the dialog. True after OK.
// `overlay`: the settings as loaded, which the dialog starts from.
bool OpenOverlayDialog(HWND owner, const OverlaySettings& overlay, const OverlayServerControl& server);

// The track in Discord: "Show the track in Discord", the user's application's id (with
// a note on why one typed is none, and a button that opens Discord's developer portal
// to make one), the Details and State templates with a live preview of the two lines
// and of the member list from the track being played (a sample track while nothing
// plays), what the member list shows after "Listening to", and what presence does, as
// `presence` reports it, looked at again while the dialog is open. OK stores the keys
// that changed (into the settings as loaded too) and brings presence in line at once
// through `presence`, but stays open, saying why, while the track is to be shown
// without an id that is one; Cancel stores nothing and leaves presence as it was. True
// after OK. `discord`: the settings as loaded, which the dialog starts from.
bool OpenDiscordDialog(HWND owner, const DiscordSettings& discord, const DiscordPresenceControl& presence);

// The path the user chose in a save-file dialog owned by `owner`; empty when
// cancelled. Writes into `path`, which holds MAX_PATH bytes.
void ChooseOutputFile(HWND owner, char* path);

// About, the "Donate..." command, and the donation request offered at attach.
void OpenAboutDialog(HWND owner);
void OpenDonationPage(HWND owner);
void MaybeShowDonationPrompt(HWND owner);
