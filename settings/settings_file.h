// The plug-in's options: the settings file in the player's Plug-Ins folder and its
// copy in memory. Values are read when a load runs (at attach and after the Options
// dialog is saved); every write goes straight to the file.
#pragma once

#include "settings/settings_model.h"

constexpr int SettingsPathSize = 260;

// The settings file's full path; empty when it could not be built, and then reads
// give the defaults and writes go nowhere.
extern char SettingsPath[SettingsPathSize];

namespace SettingsSection {
constexpr const char* MiniMode = "MiniMode";
constexpr const char* NormalMode = "NormalMode";
constexpr const char* Misc = "Misc";
}  // namespace SettingsSection

namespace SettingsKey {
constexpr const char* AlwaysOnTop = "AlwaysOnTop";
constexpr const char* HideOnMin = "HideOnMin";
constexpr const char* ShowInTask = "ShowInTask";
constexpr const char* Opacity = "Opacity";
constexpr const char* WriteToFile = "WriteToFile";
constexpr const char* FilePath = "FilePath";
constexpr const char* Paypal = "Paypal";
}  // namespace SettingsKey

// The player's folder + "\Plug-Ins\iTunes_Pemblark_Settings.ini".
void BuildSettingsPath();

void LoadMiniModeSettings();
void LoadNormalModeSettings();
void LoadOutputSettings();
// The donation request's state, Misc/Paypal.
int32_t ReadPromptState();

void WriteSetting(const char* section, const char* key, const char* value);
// Writes "1" when flag is 1, otherwise "0".
void WriteFlag(const char* section, const char* key, int flag);
