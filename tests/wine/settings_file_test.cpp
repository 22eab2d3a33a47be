// The settings file through the real profile functions: a test-only build of the
// settings sources, run from beside the Plug-Ins folder like the player.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "settings/settings_file.h"
#include "tests/wine/test_files.h"
#include "testhost/plugin_host.h"

namespace {

void LoadAll() {
  LoadMiniModeSettings();
  LoadNormalModeSettings();
  LoadOutputSettings();
}

void ExpectMode(const ModeSettings& actual, ModeSettings expected, const char* which) {
  EXPECT_EQ(actual.AlwaysOnTop, expected.AlwaysOnTop) << which;
  EXPECT_EQ(actual.HideOnMin, expected.HideOnMin) << which;
  EXPECT_EQ(actual.ShowInTask, expected.ShowInTask) << which;
  EXPECT_EQ(actual.Opacity, expected.Opacity) << which;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA(SettingsFile().c_str());
    // Start from values no load would give, so a load that skips a field shows.
    MiniSettings = NormalSettings = ModeSettings{7, 7, 7, 7};
    OutputSettings.WriteEnabled = 7;
    strcpy(OutputSettings.OutputPath, "stale");
    BuildSettingsPath();
  }
  void TearDown() override { DeleteFileA(SettingsFile().c_str()); }
};

}  // namespace

TEST_F(SettingsFileTest, PathIsThePlayersPlugInsFolder) {
  char program[MAX_PATH];
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string expected = std::string(program);
  expected = expected.substr(0, expected.find_last_of('\\')) + "\\Plug-Ins\\iTunes_Pemblark_Settings.ini";
  EXPECT_STREQ(SettingsPath, expected.c_str());
}

TEST_F(SettingsFileTest, NoFileGivesTheDefaults) {
  LoadAll();
  ExpectMode(MiniSettings, {0, 0, 1, 255}, "mini");
  ExpectMode(NormalSettings, {0, 0, 1, 255}, "normal");
  EXPECT_EQ(OutputSettings.WriteEnabled, 0);
  EXPECT_STREQ(OutputSettings.OutputPath, "");
  EXPECT_EQ(ReadPromptState(), 0);
  EXPECT_EQ(GetFileAttributesA(SettingsFile().c_str()), INVALID_FILE_ATTRIBUTES) << "a load created the file";
}

TEST_F(SettingsFileTest, ValuesParseByTheirKind) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(),
               "[MiniMode]\r\nAlwaysOnTop=yes\r\nHideOnMin=-1\r\nShowInTask=0\r\nOpacity=0\r\n"
               "[NormalMode]\r\nAlwaysOnTop=1\r\nHideOnMin= +7\r\nShowInTask=abc\r\nOpacity=300\r\n"
               "[Misc]\r\nWriteToFile=4294967296\r\nFilePath=C:\\np.txt\r\nPaypal=-1\r\n"));
  LoadAll();
  ExpectMode(MiniSettings, {0, 1, 0, 255}, "mini");
  ExpectMode(NormalSettings, {1, 1, 0, 300}, "normal");
  EXPECT_EQ(OutputSettings.WriteEnabled, 0);
  EXPECT_STREQ(OutputSettings.OutputPath, "C:\\np.txt");
  EXPECT_EQ(ReadPromptState(), -1);

  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[NormalMode]\r\nOpacity=-20\r\n[Misc]\r\nWriteToFile=2\r\nFilePath=C:\\np.txt\r\n"));
  LoadAll();
  ExpectMode(MiniSettings, {0, 0, 1, 255}, "mini, section missing");
  ExpectMode(NormalSettings, {0, 0, 1, -20}, "normal, keys missing");
  EXPECT_EQ(OutputSettings.WriteEnabled, 1);
}

TEST_F(SettingsFileTest, WritingWithoutAPathLoadsDisabled) {
  for (const char* misc : {"WriteToFile=1\r\nFilePath=\r\n", "WriteToFile=1\r\n"}) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), std::string("[Misc]\r\n") + misc));
    LoadOutputSettings();
    EXPECT_EQ(OutputSettings.WriteEnabled, 0) << misc;
    EXPECT_STREQ(OutputSettings.OutputPath, "") << misc;
  }
  EXPECT_NE(ReadFileBytes(SettingsFile()).find("WriteToFile=1"), std::string::npos) << "the stored value changed";
}

TEST_F(SettingsFileTest, LongValuesAreCutToTheReadSize) {
  // The 1 after 49 zeros is past the read size, so the opacity reads as 0, which is 255.
  std::string cutOpacity = std::string(49, '0') + "1";
  std::string longPath = "C:\\" + std::string(300, 'p');
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[MiniMode]\r\nOpacity=" + cutOpacity + "\r\nHideOnMin=" + std::string(60, '1') +
                                   "\r\n[Misc]\r\nWriteToFile=1\r\nFilePath=" + longPath + "\r\n"));
  LoadAll();
  EXPECT_EQ(MiniSettings.Opacity, 255);
  EXPECT_EQ(MiniSettings.HideOnMin, 1);
  EXPECT_EQ(strlen(OutputSettings.OutputPath), 259u);
  EXPECT_EQ(std::string(OutputSettings.OutputPath), longPath.substr(0, 259));
  EXPECT_EQ(OutputSettings.WriteEnabled, 1);
}

TEST_F(SettingsFileTest, WritesCreateTheFileAndStoreOneOrZero) {
  WriteFlag(SettingsSection::MiniMode, SettingsKey::AlwaysOnTop, 1);
  WriteFlag(SettingsSection::NormalMode, SettingsKey::ShowInTask, 0);
  WriteFlag(SettingsSection::NormalMode, SettingsKey::HideOnMin, 7);
  WriteSetting(SettingsSection::Misc, SettingsKey::Paypal, "5");
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[MiniMode]\r\nAlwaysOnTop=1\r\n"
            "[NormalMode]\r\nShowInTask=0\r\nHideOnMin=0\r\n"
            "[Misc]\r\nPaypal=5\r\n");

  WriteFlag(SettingsSection::MiniMode, SettingsKey::AlwaysOnTop, 0);
  LoadMiniModeSettings();
  EXPECT_EQ(MiniSettings.AlwaysOnTop, 0);
  EXPECT_EQ(ReadPromptState(), 5);
}
