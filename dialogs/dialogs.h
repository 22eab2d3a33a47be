// The plug-in's dialogs: Options, About and the donation request, with the web pages
// they open. All are modal and owned by the player's main window.
#pragma once

#include <windows.h>

// Centres a dialog over the player's main window, a caption's height higher.
void CenterOverHost(HWND dialog);

// Options: edits every setting at once, with a live opacity preview.
void OpenOptionsDialog();
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ConfigureOpacitySlider(HWND slider);
void SetSliderPosition(HWND slider, LPARAM position);
// The path the user chose in a save-file dialog; empty when cancelled. Writes into
// `path`, which holds MAX_PATH bytes.
void ChooseOutputFile(HWND owner, char* path);

// About, the "Donate..." command, and the donation request offered at attach.
extern int LinkCursorShown;
void OpenAboutDialog();
void OpenDonationPage();
void MaybeShowDonationPrompt();
INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DonationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ShowLinkCursor(HWND control);
