// Where the plug-in keeps its settings, seen from the player: beside the plug-in
// while that folder can be written, else in the user's own folder, so that choices
// survive a restart of a player installed under Program Files.
#include "resources/resource.h"
#include "tests/wine/plugin_fixture.h"

namespace {


bool IsTopmost(HWND window) { return (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

class SettingsPlaceTest : public PluginTest {
 protected:
  // Loads and attaches the plug-in as a player start does; true when the donation
  // request showed (it is closed at once).
  bool StartPlayer() {
    testhost::WhenDialogOpens(DonationCaption, [](HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); });
    if (!host.Loaded()) {
      EXPECT_TRUE(host.Load()) << host.LastError();
    }
    AttachPlugin();
    return !testhost::StopWatchingDialogs().empty();
  }

  // The user's choices: always on top from the menu, an opacity saved in Options.
  void ChooseOnTopAndOpacity(int opacity) {
    SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
    testhost::WhenDialogOpens(OptionsCaption, [&](HWND dialog) {
      testhost::MoveSlider(dialog, IDC_NORMAL_OPACITY, opacity);
      testhost::Click(dialog, IDC_SAVE);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    ASSERT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{OptionsCaption});
  }
};

}  // namespace

TEST_F(SettingsPlaceTest, ChoicesSurviveARestartWhenThePlugInsFolderIsUnwritable) {
  testhost::UnwritableFolder locked(testhost::PluginsFolder());
  ASSERT_TRUE(locked.Holds()) << "the Plug-Ins folder could not be made unwritable";
  EXPECT_TRUE(StartPlayer()) << "the donation request is due at the first start";
  ChooseOnTopAndOpacity(120);
  StopAndUnload();

  EXPECT_FALSE(StartPlayer()) << "the donation request came back";
  EXPECT_TRUE(IsTopmost(windows.main));
  EXPECT_EQ(AlphaOf(windows.main), 120);
  std::string stored = ReadFileBytes(UserSettingsFile());
  for (const char* line : {"Paypal=5\r\n", "AlwaysOnTop=1\r\n", "Opacity=120\r\n"}) {
    EXPECT_NE(stored.find(line), std::string::npos) << line << " is not in the user's file:\n" << stored;
  }
  EXPECT_FALSE(FileExists(SettingsFile()));
}

TEST_F(SettingsPlaceTest, AnAdministratorsSettingsCarryOverToTheUsersFile) {
  const std::string administrators = "[Misc]\r\nPaypal=5\r\n[NormalMode]\r\nOpacity=200\r\nShowInTask=0\r\n";
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), administrators));
  testhost::UnwritableFolder locked(testhost::PluginsFolder());
  ASSERT_TRUE(locked.Holds()) << "the Plug-Ins folder could not be made unwritable";
  EXPECT_FALSE(StartPlayer());
  EXPECT_EQ(AlphaOf(windows.main), 200);
  EXPECT_TRUE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(FileExists(UserSettingsFolder())) << "created before anything was written";

  SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
  EXPECT_EQ(ReadFileBytes(UserSettingsFile()),
            "[Misc]\r\nPaypal=5\r\n[NormalMode]\r\nOpacity=200\r\nShowInTask=0\r\nAlwaysOnTop=1\r\n");
  EXPECT_EQ(ReadFileBytes(SettingsFile()), administrators);
}

// The user's file begins as a copy of the administrator's. Where that copy cannot be
// made (another program holds the file), a user's file begun without them would hide
// them from then on: the change is not stored, and the next one copies them.
TEST_F(SettingsPlaceTest, AUsersFileIsNeverBegunWithoutTheAdministratorsSettings) {
  const std::string administrators = "[Misc]\r\nPaypal=5\r\n[NormalMode]\r\nOpacity=200\r\nShowInTask=0\r\n";
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), administrators));
  testhost::UnwritableFolder locked(testhost::PluginsFolder());
  ASSERT_TRUE(locked.Holds()) << "the Plug-Ins folder could not be made unwritable";
  EXPECT_FALSE(StartPlayer());
  HANDLE held = CreateFileA(SettingsFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
  CloseHandle(held);
  EXPECT_FALSE(FileExists(UserSettingsFile()));
  // The menu's check mark went on with the change not stored; this one takes it off.
  SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
  EXPECT_EQ(ReadFileBytes(UserSettingsFile()), administrators + "AlwaysOnTop=0\r\n");
}

TEST_F(SettingsPlaceTest, AWritablePlugInsFolderKeepsTheSettingsBesideThePlugin) {
  EXPECT_TRUE(StartPlayer());
  ChooseOnTopAndOpacity(120);
  EXPECT_EQ(ReadFileBytes(SettingsFile()),
            "[Misc]\r\nPaypal=5\r\nWriteToFile=0\r\n"
            "[NormalMode]\r\nAlwaysOnTop=1\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=120\r\n"
            "[MiniMode]\r\nAlwaysOnTop=0\r\nHideOnMin=0\r\nShowInTask=1\r\nOpacity=255\r\n");
  EXPECT_FALSE(FileExists(UserSettingsFolder()));
}

// An editor's byte-order mark is taken off by writing the file anew beside it: a disk
// that fills part way leaves the file as it was, never cut.
TEST_F(SettingsPlaceTest, TakingOffAByteOrderMarkThatFailsPartWayLeavesTheFileWhole) {
  const std::string marked = "\xEF\xBB\xBF[Misc]\r\nPaypal=5\r\n; " + std::string(5000, 'c') + "\r\n[NormalMode]\r\nOpacity=200\r\n";
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), marked));
  testhost::FailFileWrites(true);
  AttachPlugin();
  testhost::FailFileWrites(false);
  EXPECT_TRUE(ReadFileBytes(SettingsFile()) == marked) << "the settings file was changed";
  EXPECT_FALSE(FileExists(SettingsFile() + ".pemblark-new")) << "the new file was left behind";
}

// The system writes the settings file anew at each change: a disk that fills part way
// through must not cut the settings that were there.
TEST_F(SettingsPlaceTest, AChangeThatFailsPartWayLeavesTheSettingsWhole) {
  const std::string settings = "[Misc]\r\nPaypal=5\r\n[MiniMode]\r\nOpacity=100\r\n[NormalMode]\r\nOpacity=200\r\n";
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), settings));
  AttachPlugin();
  testhost::FailProfileWrites(true);
  SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
  testhost::FailProfileWrites(false);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), settings);
  EXPECT_FALSE(FileExists(SettingsFile() + ".pemblark-new")) << "the copy was left behind";
  // The menu's check mark went on with the failed change; the next one takes it off.
  SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
  EXPECT_EQ(ReadFileBytes(SettingsFile()), settings + "AlwaysOnTop=0\r\n");
}
