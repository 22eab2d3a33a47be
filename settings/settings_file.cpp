#include "settings/settings_file.h"

#include <windows.h>
#include <shlwapi.h>
#include <string.h>

#include "platform/bounded_text.h"
#include "settings/setting_number.h"

char SettingsPath[SettingsPathSize];

namespace {

constexpr char PluginsFolderAndFile[] = "\\Plug-Ins\\iTunes_Pemblark_Settings.ini";
constexpr DWORD ValueReadSize = 50;

constexpr const char* FlagOffDefault = "0";
constexpr const char* FlagOnDefault = "1";
constexpr const char* OpacityDefault = "255";
constexpr const char* FilePathDefault = "";
constexpr const char* PromptStateDefault = "0";

// The profile functions resolve an empty or relative name against the Windows
// folder, so without a built path nothing is read: the defaults stand.
void ReadSetting(const char* section, const char* key, const char* fallback, char* value, DWORD size) {
  if (SettingsPath[0] == '\0') {
    CopyTextBounded(value, size, fallback);
    return;
  }
  GetPrivateProfileStringA(section, key, fallback, value, size, SettingsPath);
}

int ReadFlag(const char* section, const char* key, const char* fallback) {
  char value[ValueReadSize];
  ReadSetting(section, key, fallback, value, sizeof value);
  return ParseSettingFlag(value);
}

void LoadModeSettings(const char* section, ModeSettings& settings) {
  char opacity[ValueReadSize];
  settings.AlwaysOnTop = ReadFlag(section, SettingsKey::AlwaysOnTop, FlagOffDefault);
  settings.HideOnMin = ReadFlag(section, SettingsKey::HideOnMin, FlagOffDefault);
  settings.ShowInTask = ReadFlag(section, SettingsKey::ShowInTask, FlagOnDefault);
  ReadSetting(section, SettingsKey::Opacity, OpacityDefault, opacity, sizeof opacity);
  settings.Opacity = ParseSettingOpacity(opacity);
}

}  // namespace

void BuildSettingsPath() {
  SettingsPath[0] = '\0';
  char path[SettingsPathSize];
  DWORD length = GetModuleFileNameA(nullptr, path, SettingsPathSize);
  if (length == 0 || length >= static_cast<DWORD>(SettingsPathSize)) return;
  PathRemoveFileSpecA(path);
  size_t folderLength = strlen(path);
  if (folderLength + sizeof PluginsFolderAndFile > sizeof path) return;
  memcpy(path + folderLength, PluginsFolderAndFile, sizeof PluginsFolderAndFile);
  memcpy(SettingsPath, path, sizeof path);
}

void LoadMiniModeSettings() { LoadModeSettings(SettingsSection::MiniMode, MiniSettings); }

void LoadNormalModeSettings() { LoadModeSettings(SettingsSection::NormalMode, NormalSettings); }

void LoadOutputSettings() {
  OutputSettings.WriteEnabled = ReadFlag(SettingsSection::Misc, SettingsKey::WriteToFile, FlagOffDefault);
  ReadSetting(SettingsSection::Misc, SettingsKey::FilePath, FilePathDefault, OutputSettings.OutputPath,
              sizeof OutputSettings.OutputPath);
  if (OutputSettings.OutputPath[0] == '\0') OutputSettings.WriteEnabled = 0;
}

int32_t ReadPromptState() {
  char value[ValueReadSize];
  ReadSetting(SettingsSection::Misc, SettingsKey::Paypal, PromptStateDefault, value, sizeof value);
  return ParseSettingNumber(value);
}

void WriteSetting(const char* section, const char* key, const char* value) {
  if (SettingsPath[0] == '\0') return;
  WritePrivateProfileStringA(section, key, value, SettingsPath);
}

void WriteFlag(const char* section, const char* key, int flag) { WriteSetting(section, key, flag == 1 ? "1" : "0"); }
