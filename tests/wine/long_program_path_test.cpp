// Run by tests/wine/run-from-long-path.sh from a folder whose path is too long for
// the player's path buffer: the settings path cannot be built, so reads give the
// defaults and writes go nowhere (the script then checks that no file appeared).
#include <gtest/gtest.h>
#include <windows.h>

#include "settings/settings_file.h"

TEST(LongProgramPath, SettingsReadDefaultsAndWriteNothing) {
  char program[SettingsPathSize];
  if (GetModuleFileNameA(nullptr, program, SettingsPathSize) < static_cast<DWORD>(SettingsPathSize)) {
    GTEST_SKIP() << "runs only from a path of 260 characters or more";
  }
  LocateSettingsFile();
  EXPECT_STREQ(SettingsFilePath(), "");

  WriteFlag(SettingsSection::MiniMode, "AlwaysOnTop", 1);
  WriteSetting(SettingsSection::Misc, SettingsKey::Paypal, "5");
  WriteSetting(SettingsSection::Misc, SettingsKey::FilePath, "C:\\np.txt");
  LoadModeSettings(WindowMode::Mini);
  LoadOutputSettings();
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Mini).AlwaysOnTop, 0);
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Mini).ShowInTask, 1);
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Mini).Opacity, 255);
  EXPECT_STREQ(LoadedSettings().outputs[0].OutputPath, "");
  EXPECT_EQ(ReadPromptState(), 0);

  char fromWindowsFolder[50];
  GetPrivateProfileStringA("Misc", "Paypal", "none", fromWindowsFolder, sizeof fromWindowsFolder,
                           "iTunes_Pemblark_Settings.ini");
  EXPECT_STREQ(fromWindowsFolder, "none") << "a write reached the Windows folder";
}
