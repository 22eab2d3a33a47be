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
  LoadModeSettings(WindowMode::Mini);
  LoadModeSettings(WindowMode::Normal);
  LoadOutputSettings();
  LoadDiscordSettings();
}

struct DiscordValues {
  bool enabled;
  std::string applicationId;
  std::string details;
  std::string state;
  DiscordStatusDisplay display;
};

DiscordSettings Discord(const DiscordValues& values) {
  DiscordSettings discord = {};
  discord.Enabled = values.enabled;
  snprintf(discord.ApplicationId, sizeof discord.ApplicationId, "%s", values.applicationId.c_str());
  snprintf(discord.Details, sizeof discord.Details, "%s", values.details.c_str());
  snprintf(discord.State, sizeof discord.State, "%s", values.state.c_str());
  discord.StatusDisplay = values.display;
  return discord;
}

void ExpectDiscord(const DiscordValues& expected, const std::string& which) {
  const DiscordSettings& loaded = LoadedSettings().discord;
  EXPECT_EQ(loaded.Enabled, expected.enabled) << which;
  EXPECT_EQ(loaded.ApplicationId, expected.applicationId) << which;
  EXPECT_EQ(loaded.Details, expected.details) << which;
  EXPECT_EQ(loaded.State, expected.state) << which;
  EXPECT_EQ(static_cast<int>(loaded.StatusDisplay), static_cast<int>(expected.display)) << which;
}

OverlaySettings Overlay(bool serve, uint16_t port) {
  OverlaySettings overlay = {};
  overlay.Serve = serve;
  overlay.Port = port;
  overlay.KeepAliveSeconds = DefaultOverlayKeepAliveSeconds;
  return overlay;
}

void ExpectMode(const ModeSettings& actual, ModeSettings expected, const char* which) {
  EXPECT_EQ(actual.AlwaysOnTop, expected.AlwaysOnTop) << which;
  EXPECT_EQ(actual.HideOnMin, expected.HideOnMin) << which;
  EXPECT_EQ(actual.ShowInTask, expected.ShowInTask) << which;
  EXPECT_EQ(actual.Opacity, expected.Opacity) << which;
}

constexpr const char* StaleSettings =
    "[MiniMode]\r\nAlwaysOnTop=1\r\nHideOnMin=1\r\nShowInTask=0\r\nOpacity=7\r\n"
    "[NormalMode]\r\nAlwaysOnTop=1\r\nHideOnMin=1\r\nShowInTask=0\r\nOpacity=7\r\n"
    "[Misc]\r\nWriteToFile=1\r\nFilePath=stale\r\n"
    "[Discord]\r\nEnabled=1\r\nApplicationId=99999999999999999\r\nDetails=stale\r\nState=stale\r\n"
    "StatusDisplay=2\r\n";

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA(SettingsFile().c_str());
    testhost::RemoveUserSettings();
    // Start from values no load would give, so a load that skips a field shows.
    WriteFileBytes(SettingsFile(), StaleSettings);
    LocateSettingsFile();
    LoadAll();
    DeleteFileA(SettingsFile().c_str());
    LocateSettingsFile();
  }
  void TearDown() override {
    DeleteFileA(SettingsFile().c_str());
    testhost::RemoveUserSettings();
  }
};

}  // namespace

TEST_F(SettingsFileTest, PathIsThePlayersPlugInsFolder) { EXPECT_STREQ(SettingsFilePath(), SettingsFile().c_str()); }

TEST_F(SettingsFileTest, NoFileGivesTheDefaults) {
  LoadAll();
  ExpectMode(ModeSettingsOf(LoadedSettings(), WindowMode::Mini), {0, 0, 1, 255}, "mini");
  ExpectMode(ModeSettingsOf(LoadedSettings(), WindowMode::Normal), {0, 0, 1, 255}, "normal");
  EXPECT_EQ(LoadedSettings().outputs[0].WriteEnabled, 0);
  EXPECT_STREQ(LoadedSettings().outputs[0].OutputPath, "");
  EXPECT_EQ(ReadPromptState(), 0);
  EXPECT_EQ(GetFileAttributesA(SettingsFile().c_str()), INVALID_FILE_ATTRIBUTES) << "a load created the file";
}

TEST_F(SettingsFileTest, ValuesParseByTheirKind) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(),
               "[MiniMode]\r\nAlwaysOnTop=yes\r\nHideOnMin=-1\r\nShowInTask=0\r\nOpacity=0\r\n"
               "[NormalMode]\r\nAlwaysOnTop=1\r\nHideOnMin= +7\r\nShowInTask=abc\r\nOpacity=300\r\n"
               "[Misc]\r\nWriteToFile=4294967296\r\nFilePath=C:\\np.txt\r\nPaypal=-1\r\n"));
  LoadAll();
  ExpectMode(ModeSettingsOf(LoadedSettings(), WindowMode::Mini), {0, 1, 0, 255}, "mini");
  ExpectMode(ModeSettingsOf(LoadedSettings(), WindowMode::Normal), {1, 1, 0, 300}, "normal");
  EXPECT_EQ(LoadedSettings().outputs[0].WriteEnabled, 0);
  EXPECT_STREQ(LoadedSettings().outputs[0].OutputPath, "C:\\np.txt");
  EXPECT_EQ(ReadPromptState(), -1);

  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[NormalMode]\r\nOpacity=-20\r\n[Misc]\r\nWriteToFile=2\r\nFilePath=C:\\np.txt\r\n"));
  LoadAll();
  ExpectMode(ModeSettingsOf(LoadedSettings(), WindowMode::Mini), {0, 0, 1, 255}, "mini, section missing");
  ExpectMode(ModeSettingsOf(LoadedSettings(), WindowMode::Normal), {0, 0, 1, -20}, "normal, keys missing");
  EXPECT_EQ(LoadedSettings().outputs[0].WriteEnabled, 1);
}

TEST_F(SettingsFileTest, WritingWithoutAPathLoadsDisabled) {
  for (const char* misc : {"WriteToFile=1\r\nFilePath=\r\n", "WriteToFile=1\r\n"}) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), std::string("[Misc]\r\n") + misc));
    LoadOutputSettings();
    EXPECT_EQ(LoadedSettings().outputs[0].WriteEnabled, 0) << misc;
    EXPECT_STREQ(LoadedSettings().outputs[0].OutputPath, "") << misc;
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
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Mini).Opacity, 255);
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Mini).HideOnMin, 1);
  EXPECT_EQ(strlen(LoadedSettings().outputs[0].OutputPath), 259u);
  EXPECT_EQ(std::string(LoadedSettings().outputs[0].OutputPath), longPath.substr(0, 259));
  EXPECT_EQ(LoadedSettings().outputs[0].WriteEnabled, 1);
}

TEST_F(SettingsFileTest, WritesCreateTheFileAndStoreOneOrZero) {
  WriteFlag(SettingsSection::MiniMode, "AlwaysOnTop", true);
  WriteFlag(SettingsSection::NormalMode, "ShowInTask", false);
  WriteFlag(SettingsSection::NormalMode, "HideOnMin", false);
  WriteSetting(SettingsSection::Misc, SettingsKey::Paypal, "5");
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[MiniMode]\r\nAlwaysOnTop=1\r\n"
            "[NormalMode]\r\nShowInTask=0\r\nHideOnMin=0\r\n"
            "[Misc]\r\nPaypal=5\r\n");

  LocateSettingsFile();  // the next attach, with the file in place
  WriteFlag(SettingsSection::MiniMode, "AlwaysOnTop", false);
  LoadModeSettings(WindowMode::Mini);
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Mini).AlwaysOnTop, 0);
  EXPECT_EQ(ReadPromptState(), 5);
  EXPECT_FALSE(FileExists(UserSettingsFile())) << "a writable Plug-Ins folder keeps the settings";
}

TEST_F(SettingsFileTest, OverlaySettingsLoadOffOnTheDefaultPortAndStoreBothKeys) {
  WriteFileBytes(SettingsFile(), "[Overlay]\r\nServe=1\r\nPort=9000\r\nKeepAliveSeconds=2\r\n");
  LoadOverlaySettings();
  EXPECT_TRUE(LoadedSettings().overlay.Serve);
  EXPECT_EQ(LoadedSettings().overlay.Port, 9000);
  EXPECT_EQ(LoadedSettings().overlay.KeepAliveSeconds, 2);

  DeleteFileA(SettingsFile().c_str());
  LoadOverlaySettings();
  EXPECT_FALSE(LoadedSettings().overlay.Serve);
  EXPECT_EQ(LoadedSettings().overlay.Port, 8975);
  EXPECT_EQ(LoadedSettings().overlay.KeepAliveSeconds, 15);

  StoreOverlaySettings(Overlay(true, 65535));
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Overlay]\r\nServe=1\r\nPort=65535\r\n");
  LoadOverlaySettings();
  EXPECT_TRUE(LoadedSettings().overlay.Serve);
  EXPECT_EQ(LoadedSettings().overlay.Port, 65535);
}

// What the file holds may be newer than what the plug-in read (edited by hand since, or
// a read that failed and gave the default): a key stored as it was read is not written.
TEST_F(SettingsFileTest, OverlaySettingsStoreOnlyTheKeysThatChanged) {
  WriteFileBytes(SettingsFile(), "[Overlay]\r\nServe=1\r\nPort=9000\r\n");
  LoadOverlaySettings();
  WriteFileBytes(SettingsFile(), "[Overlay]\r\nServe=1\r\nPort=9100\r\n");

  StoreOverlaySettings(Overlay(true, 9000));
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Overlay]\r\nServe=1\r\nPort=9100\r\n");
  StoreOverlaySettings(Overlay(false, 9000));
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Overlay]\r\nServe=0\r\nPort=9100\r\n");
  StoreOverlaySettings(Overlay(false, 9200));
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Overlay]\r\nServe=0\r\nPort=9200\r\n");
}

// The key is made once, by the system's random generator, and kept; a key that the
// file holds is never written over but by a new key asked for.
TEST_F(SettingsFileTest, OverlayKeyIsMadeOnceKeptAndWrittenOnlyWhenNew) {
  const std::string seed = "[Overlay]\r\nServe=1\r\nPort=9000\r\n";
  WriteFileBytes(SettingsFile(), seed);
  LoadOverlaySettings();
  EXPECT_STREQ(LoadedSettings().overlay.Key, "");
  const std::string made = EnsureOverlayKey();
  ASSERT_TRUE(IsRandomKeyText(made.c_str())) << made;
  EXPECT_EQ(ReadFileBytes(SettingsFile()), seed + "Key=" + made + "\r\n");
  EXPECT_EQ(EnsureOverlayKey(), made);
  StoreOverlaySettings(Overlay(false, 9001));
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Overlay]\r\nServe=0\r\nPort=9001\r\nKey=" + made + "\r\n");
  LoadOverlaySettings();
  EXPECT_EQ(LoadedSettings().overlay.Key, made) << "kept across starts";

  // Another installation's file, or the next, gets a key of its own.
  DeleteFileA(SettingsFile().c_str());
  LoadOverlaySettings();
  const std::string another = EnsureOverlayKey();
  EXPECT_TRUE(IsRandomKeyText(another.c_str()));
  EXPECT_NE(another, made);

  // A load that gave no key (the file was written since) is read again before a key
  // is made: the key in the file stays, unwritten.
  WriteFileBytes(SettingsFile(), seed);
  LoadOverlaySettings();
  const std::string held = seed + "Key=" + made + "\r\n";
  WriteFileBytes(SettingsFile(), held);
  EXPECT_EQ(EnsureOverlayKey(), made);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), held);

  const std::string renewed = RenewOverlayKey();
  EXPECT_TRUE(IsRandomKeyText(renewed.c_str()));
  EXPECT_NE(renewed, made);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), seed + "Key=" + renewed + "\r\n");
  EXPECT_EQ(EnsureOverlayKey(), renewed);
}

TEST_F(SettingsFileTest, AnOverlayKeyThatIsNoneIsReplaced) {
  for (const char* none : {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdef0",
                           "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdeg", "\"\""}) {
    SCOPED_TRACE(none);
    WriteFileBytes(SettingsFile(), std::string("[Overlay]\r\nKey=") + none + "\r\n");
    LoadOverlaySettings();
    EXPECT_STREQ(LoadedSettings().overlay.Key, "");
    const std::string made = EnsureOverlayKey();
    EXPECT_TRUE(IsRandomKeyText(made.c_str()));
    EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Overlay]\r\nKey=" + made + "\r\n");
  }
}

// Each load brings the overlay's server in line with what it read: a read the system
// failed (here the file held by another program that shares nothing, and the profile
// functions give the defaults) keeps what was loaded last, not the defaults.
TEST_F(SettingsFileTest, OverlaySettingsKeepTheLastLoadWhenTheFileCannotBeRead) {
  const std::string key = "6b2e9d04c7a15f38e0d94b7c2a61f5e8";
  WriteFileBytes(SettingsFile(), "[Overlay]\r\nServe=1\r\nPort=9000\r\nKeepAliveSeconds=3\r\nKey=" + key + "\r\n");
  LoadOverlaySettings();
  HANDLE held = CreateFileA(SettingsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  LoadOverlaySettings();
  CloseHandle(held);
  EXPECT_TRUE(LoadedSettings().overlay.Serve);
  EXPECT_EQ(LoadedSettings().overlay.Port, 9000);
  EXPECT_EQ(LoadedSettings().overlay.KeepAliveSeconds, 3);
  EXPECT_EQ(LoadedSettings().overlay.Key, key);
}

// A load without a key, then the file held when a key is wanted: its key may be there
// now, so none is made, and nothing is written over it.
TEST_F(SettingsFileTest, NoOverlayKeyIsMadeWhileTheFileCannotBeRead) {
  const std::string seed = "[Overlay]\r\nServe=1\r\nPort=9000\r\n";
  WriteFileBytes(SettingsFile(), seed);
  LoadOverlaySettings();
  HANDLE held = CreateFileA(SettingsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string none = EnsureOverlayKey();
  CloseHandle(held);
  EXPECT_EQ(none, "");
  EXPECT_EQ(ReadFileBytes(SettingsFile()), seed);
  const std::string made = EnsureOverlayKey();
  ASSERT_TRUE(IsRandomKeyText(made.c_str())) << made;
  EXPECT_EQ(ReadFileBytes(SettingsFile()), seed + "Key=" + made + "\r\n");
}

TEST_F(SettingsFileTest, DiscordSettingsLoadOffWithTheDefaultLinesAndReadWhatTheSectionHolds) {
  LoadDiscordSettings();
  ExpectDiscord({false, "", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}, "no file");

  struct Case {
    const char* section;
    DiscordValues loaded;
  };
  const Case cases[] = {
      {"Enabled=1\r\nApplicationId=1234567890123456789\r\nDetails={title} ({album})\r\nState=by {artist}\r\n"
       "StatusDisplay=1\r\n",
       {true, "1234567890123456789", "{title} ({album})", "by {artist}", DiscordStatusDisplay::State}},
      // Templates are kept as their bytes: typed in UTF-8, or in the ANSI code page.
      {"Details=\xE2\x99\xAA {title}\r\nState={artist} \x96 {album}\r\nStatusDisplay=2\r\n",
       {false, "", "\xE2\x99\xAA {title}", "{artist} \x96 {album}", DiscordStatusDisplay::Details}},
      // An empty template stands for the default; a display out of range is the name's.
      {"Enabled=yes\r\nDetails=\r\nState=\"\"\r\nStatusDisplay=3\r\n",
       {false, "", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}},
      {"Enabled=-1\r\nStatusDisplay=-1\r\n", {true, "", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}},
      // An id that is none is kept as written, cut to its size: presence tells it apart.
      {"ApplicationId= 12345 abc \r\n", {false, "12345 abc", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}},
      {"ApplicationId=1234567890123456789012345678901234567890\r\n",
       {false, "1234567890123456789012345678901", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), std::string("[Discord]\r\n") + c.section));
    LoadDiscordSettings();
    ExpectDiscord(c.loaded, c.section);
  }
}

// What the file holds may be newer than what the plug-in read (edited by hand since):
// a key stored as it was read is not written.
TEST_F(SettingsFileTest, DiscordSettingsStoreOnlyTheKeysThatChanged) {
  LoadDiscordSettings();
  StoreDiscordSettings(Discord({false, "", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}));
  EXPECT_FALSE(FileExists(SettingsFile())) << "the defaults stored as loaded wrote something";
  StoreDiscordSettings(Discord({true, "1234567890123456789", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}));
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[Discord]\r\nEnabled=1\r\nApplicationId=1234567890123456789\r\n");

  const std::string edited =
      "[Discord]\r\nEnabled=1\r\nApplicationId=11111111111111111\r\nDetails=edited\r\nStatusDisplay=2\r\n";
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), edited));
  StoreDiscordSettings(Discord({true, "1234567890123456789", "{title}", "{artist}", DiscordStatusDisplay::ApplicationName}));
  EXPECT_EQ(ReadFileBytes(SettingsFile()), edited);

  StoreDiscordSettings(Discord({true, "1234567890123456789", "\xE2\x99\xAA {title}", "{album}", DiscordStatusDisplay::State}));
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[Discord]\r\nEnabled=1\r\nApplicationId=11111111111111111\r\nDetails=\xE2\x99\xAA {title}\r\n"
            "StatusDisplay=1\r\nState={album}\r\n");
  StoreDiscordSettings(Discord({false, "22222222222222222", "\xE2\x99\xAA {title}", "{album}", DiscordStatusDisplay::State}));
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[Discord]\r\nEnabled=0\r\nApplicationId=22222222222222222\r\nDetails=\xE2\x99\xAA {title}\r\n"
            "StatusDisplay=1\r\nState={album}\r\n");
  LoadDiscordSettings();
  ExpectDiscord({false, "22222222222222222", "\xE2\x99\xAA {title}", "{album}", DiscordStatusDisplay::State}, "stored");
}

// Each load brings presence in line with what it read: a read the system failed (the
// file held by another program that shares nothing) keeps what was loaded last.
TEST_F(SettingsFileTest, DiscordSettingsKeepTheLastLoadWhenTheFileCannotBeRead) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Discord]\r\nEnabled=1\r\nApplicationId=1234567890123456789\r\n"
                                             "Details={album}\r\nState={title}\r\nStatusDisplay=2\r\n"));
  LoadDiscordSettings();
  HANDLE held = CreateFileA(SettingsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  LoadDiscordSettings();
  CloseHandle(held);
  ExpectDiscord({true, "1234567890123456789", "{album}", "{title}", DiscordStatusDisplay::Details}, "held");
}

// The player under Program Files: a standard user can write nothing in its folder.
TEST_F(SettingsFileTest, UnwritablePlugInsFolderMovesTheSettingsToTheUsersFolder) {
  struct Case {
    const char* administrators;  // the Plug-Ins file prepared by an administrator, or none
    const char* usersFile;       // the per-user file after the first write
  };
  const Case cases[] = {
      {nullptr, "[NormalMode]\r\nAlwaysOnTop=1\r\n"},
      {"[NormalMode]\r\nOpacity=200\r\n[Misc]\r\nPaypal=5\r\n",
       "[NormalMode]\r\nOpacity=200\r\nAlwaysOnTop=1\r\n[Misc]\r\nPaypal=5\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.administrators != nullptr ? "with an administrator's file" : "without a settings file");
    DeleteFileA(SettingsFile().c_str());
    testhost::RemoveUserSettings();
    if (c.administrators != nullptr) {
      ASSERT_TRUE(WriteFileBytes(SettingsFile(), c.administrators));
    }
    const std::string pluginsFile = ReadFileBytes(SettingsFile());
    {
      testhost::UnwritableFolder locked(testhost::PluginsFolder());
      ASSERT_TRUE(locked.Holds()) << "the Plug-Ins folder could not be made unwritable";
      LocateSettingsFile();
      LoadAll();
      EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Normal).Opacity, c.administrators != nullptr ? 200 : 255);
      EXPECT_EQ(ReadPromptState(), c.administrators != nullptr ? 5 : 0);
      EXPECT_FALSE(FileExists(UserSettingsFolder())) << "created before anything was written";

      WriteFlag(SettingsSection::NormalMode, "AlwaysOnTop", 1);
      EXPECT_EQ(ReadFileBytes(UserSettingsFile()), c.usersFile);
      LoadModeSettings(WindowMode::Normal);
      EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Normal).AlwaysOnTop, 1);

      LocateSettingsFile();  // the next attach
      WriteSetting(SettingsSection::Misc, SettingsKey::FilePath, "C:\\np.txt");
      LoadAll();
      EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Normal).AlwaysOnTop, 1);
      EXPECT_STREQ(LoadedSettings().outputs[0].OutputPath, "C:\\np.txt");
    }
    // Once the user has a file of their own, it wins even where the shared one could be written.
    LocateSettingsFile();
    WriteFlag(SettingsSection::MiniMode, "HideOnMin", 1);
    LoadAll();
    EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Normal).AlwaysOnTop, 1);
    EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Mini).HideOnMin, 1);
    EXPECT_EQ(ReadFileBytes(SettingsFile()), pluginsFile) << "the Plug-Ins file changed";
  }
}

TEST_F(SettingsFileTest, WithNeitherPlaceWritableReadsWorkAndWritesGoNowhere) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[NormalMode]\r\nOpacity=200\r\n"));
  ASSERT_TRUE(WriteFileBytes(UserSettingsFolder(), "a file where the user's folder would go"));
  testhost::UnwritableFolder locked(testhost::PluginsFolder());
  ASSERT_TRUE(locked.Holds()) << "the Plug-Ins folder could not be made unwritable";
  LocateSettingsFile();
  WriteFlag(SettingsSection::NormalMode, "AlwaysOnTop", 1);
  WriteSetting(SettingsSection::Misc, SettingsKey::Paypal, "5");
  LoadAll();
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Normal).Opacity, 200);
  EXPECT_EQ(ModeSettingsOf(LoadedSettings(), WindowMode::Normal).AlwaysOnTop, 0);
  EXPECT_EQ(ReadPromptState(), 0);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), "[NormalMode]\r\nOpacity=200\r\n");
  EXPECT_FALSE(FileExists(UserSettingsFile()));
}

// An editor that saves UTF-8 may begin the file with the byte-order mark, which
// Windows' profile functions do not skip: the first section would be lost there.
// Wine's profile code reads past it, so the test holds the file's bytes: the mark is
// gone before the file is read or written, and every other byte is as it was.
TEST_F(SettingsFileTest, AUtf8ByteOrderMarkIsRemovedAndNothingElseChanges) {
  const std::string bom = "\xEF\xBB\xBF";
  // Past the block in which the bytes are moved, so that a seam between blocks shows.
  const std::string comment = "; " + std::string(5000, 'c') + "\r\n";
  const std::string body = "[Misc]\r\nWriteToFile=1\r\nFilePath=C:\\caf\xC3\xA9.txt\r\n" + comment +
                           "[Output2]\r\nFormat={artist} \xE2\x80\x93 {title}\r\n";
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), bom + body));
  LocateSettingsFile();
  EXPECT_TRUE(ReadFileBytes(SettingsFile()) == bom + body) << "finding the file changed it";
  DropSettingsByteOrderMark();  // the attach's next step
  EXPECT_TRUE(ReadFileBytes(SettingsFile()) == body) << "the file is not its bytes without the mark";
  LoadOutputSettings();
  EXPECT_EQ(LoadedSettings().outputs[0].WriteEnabled, 1);
  EXPECT_STREQ(LoadedSettings().outputs[1].Format, "{artist} \xE2\x80\x93 {title}");

  // Saved again by the editor while the player runs: the next write removes it first.
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), bom + body));
  WriteSetting(SettingsSection::Misc, SettingsKey::Paypal, "5");
  // Where the profile functions put the new key is their own affair; the mark is gone.
  const std::string written = ReadFileBytes(SettingsFile());
  EXPECT_EQ(written.substr(0, 8), "[Misc]\r\n");
  EXPECT_NE(written.find("Paypal=5\r\n"), std::string::npos);
  EXPECT_EQ(written.size(), body.size() + strlen("Paypal=5\r\n"));

  // A mark alone, and a file that only starts like one, are handled as bytes too.
  for (const std::string& bytes : {bom, std::string("\xEF\xBB[Misc]\r\n")}) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), bytes));
    LocateSettingsFile();
    DropSettingsByteOrderMark();
    EXPECT_EQ(ReadFileBytes(SettingsFile()), bytes == bom ? "" : bytes);
  }
}
