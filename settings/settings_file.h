// The plug-in's options: the settings file and the settings in memory, which this
// folder alone changes. Values are read when a load runs (at attach and after the
// Options dialog is saved); every write goes straight to the file. The other folders
// are handed the settings in memory, read-only.
//
// The file lives in the player's Plug-Ins folder. A standard user cannot write there
// when the player is installed under Program Files, so when that file cannot be
// written the settings move to the user's own folder,
// %APPDATA%\iTunes Pemblark\iTunes_Pemblark_Settings.ini, starting from a copy of
// the Plug-Ins file; once that per-user file exists it is the one read and written.
//
// A UTF-8 byte-order mark at the start of the file (as editors that save UTF-8 put
// it there) is removed before the file is read at attach and before each write, so
// that Windows' profile functions, which do not skip it, keep the first section; a
// file whose mark cannot be removed takes no change.
#pragma once

#include "settings/mode_options.h"
#include "settings/settings_model.h"

constexpr int SettingsPathSize = 260;

// The settings as last loaded: they change only through the loads and the stores below.
const PluginSettings& LoadedSettings();

// The settings file that reads come from; empty when the player's folder could not
// be found, and then reads give the defaults and writes go nowhere.
const char* SettingsFilePath();

namespace SettingsSection {
constexpr const char* MiniMode = "MiniMode";
constexpr const char* NormalMode = "NormalMode";
constexpr const char* Misc = "Misc";
constexpr const char* Overlay = "Overlay";
constexpr const char* Discord = "Discord";
}  // namespace SettingsSection

// The keys of a mode's section are in ModeOptions.
namespace SettingsKey {
constexpr const char* WriteToFile = "WriteToFile";
constexpr const char* FilePath = "FilePath";
constexpr const char* Paypal = "Paypal";
constexpr const char* Encoding = "Encoding";
constexpr const char* Format = "Format";
constexpr const char* StopText = "StopText";
constexpr const char* Append = "Append";
constexpr const char* Serve = "Serve";
constexpr const char* Port = "Port";
constexpr const char* KeepAliveSeconds = "KeepAliveSeconds";
constexpr const char* Key = "Key";
constexpr const char* Enabled = "Enabled";
constexpr const char* ApplicationId = "ApplicationId";
constexpr const char* Details = "Details";
constexpr const char* State = "State";
constexpr const char* StatusDisplay = "StatusDisplay";
}  // namespace SettingsKey

// Finds the settings file, once per attach: the player's folder +
// "\Plug-Ins\iTunes_Pemblark_Settings.ini" while it can be written there, else the
// per-user file. Nothing is written in deciding.
void LocateSettingsFile();
// Removes a UTF-8 byte-order mark from the start of the file found, leaving every
// other byte: Windows' profile functions do not skip it and would lose the first
// section behind it. A file that cannot be written keeps its mark.
void DropSettingsByteOrderMark();

// The section that holds a mode's options.
const char* SectionOf(WindowMode mode);

// Every option of ModeOptions from the mode's section.
void LoadModeSettings(WindowMode mode);
// The section of an output, by its index from 0: "Misc", then "Output2" to "Output8".
const char* OutputSection(int index);
// Every output's WriteToFile, FilePath, and how its file is written: Encoding, Format,
// StopText, and for outputs 2 to 8 Append. [Output9] and higher are not read.
void LoadOutputSettings();
// The overlay's Serve, Port, KeepAliveSeconds and Key, from [Overlay]; a Key that is
// not one reads as none. A read the system failed keeps the overlay's settings as last
// loaded (the defaults, without a key, before any).
void LoadOverlaySettings();
// The overlay's Serve and Port, in memory and in the file at once; only the keys whose
// value differs from the settings in memory are written. KeepAliveSeconds is the
// file's alone: no dialog shows it. The key is not among them either: it changes only
// through the two below.
void StoreOverlaySettings(const OverlaySettings& overlay);
// The overlay's key, for a start of the server or a saved page: the one loaded, else
// one the file holds now, else a new one, stored at once. "" when there is none: the
// system could not read the file (a key made then could be written over the one it
// holds) or gave no random bytes, and then no other origin reads until a later call
// makes one.
const char* EnsureOverlayKey();
// [Discord]'s Enabled, ApplicationId, Details, State and StatusDisplay: off, no id and
// the default lines without the section; an empty template reads as the default, a
// StatusDisplay other than 0, 1 or 2 as 0. The id is kept as written (cut to its
// size): whether it is one is presence's to decide. A read the system failed keeps them
// as last loaded.
void LoadDiscordSettings();
// The same keys, in memory and in the file at once; only those whose value differs from
// the settings in memory are written.
void StoreDiscordSettings(const DiscordSettings& discord);
// A new key in place of the one loaded, stored at once, for the user who wants the
// pages and widgets holding the old one to stop reading. Null, with the old key kept,
// when the system gave no random bytes.
const char* RenewOverlayKey();
// The donation request's state, Misc/Paypal.
int32_t ReadPromptState();

void WriteSetting(const char* section, const char* key, const char* value);
// Writes "1" or "0".
void WriteFlag(const char* section, const char* key, bool on);
// One per-mode option's value to the file, as a flag or a number by its kind.
void WriteModeOption(WindowMode mode, const ModeOption& option, int32_t value);
// One on/off option of a mode, in memory and in the file at once.
void StoreModeFlag(WindowMode mode, const ModeOption& option, bool on);
// What output 1's WriteToFile is without the key.
bool DefaultWriteToFile();
