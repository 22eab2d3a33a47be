// The plug-in's dialogs: Options (with its Outputs dialog), About and the donation
// request, with the web pages they open. All are modal and owned by the window the caller names (the player's
// main window).
#pragma once

#include <windows.h>

#include "settings/settings_model.h"

// Centres a dialog over its owner, a caption's height higher.
void CenterOverOwner(HWND dialog, HWND owner);

enum class OptionsOutcome { NotShown, Cancelled, Saved };

// Options: edits every setting at once. The opacity slider of `currentMode` is the
// one enabled, and moving it previews the opacity on `player`, so after the dialog
// the caller applies the mode again; after Saved it reloads the settings first.
OptionsOutcome OpenOptionsDialog(HWND player, WindowMode currentMode);

// Outputs: every output's file, template, encoding, stop text and append, with a
// preview of the file's text. True after OK, which has stored them, loaded them again
// and brought every output's file in line; false after Cancel, which stored nothing.
bool OpenOutputsDialog(HWND owner);

// The path the user chose in a save-file dialog owned by `owner`; empty when
// cancelled. Writes into `path`, which holds MAX_PATH bytes.
void ChooseOutputFile(HWND owner, char* path);

// About, the "Donate..." command, and the donation request offered at attach.
void OpenAboutDialog(HWND owner);
void OpenDonationPage(HWND owner);
void MaybeShowDonationPrompt(HWND owner);
