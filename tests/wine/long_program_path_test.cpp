// Run by tests/wine/run-from-long-path.sh from a folder whose path is too long for
// the player's path buffer: the settings path cannot be built, so reads give the
// defaults and writes go nowhere (the script then checks that no file appeared). Run
// from a shorter path it fails, since it would show nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include "settings/settings_file.h"

TEST(LongProgramPath, SettingsReadDefaultsAndWriteNothing) {
  char program[SettingsPathSize];
  ASSERT_EQ(GetModuleFileNameA(nullptr, program, SettingsPathSize), static_cast<DWORD>(SettingsPathSize))
      << "the program's path is shorter than 260 characters: run it from a deeper folder";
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
