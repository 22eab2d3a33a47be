// Waiting for the player's main window, attaching once, and leaving the player's
// windows as they were.
#include "tests/wine/plugin_fixture.h"

namespace {

class AttachTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    nowPlaying = testhost::ProgramFolder() + "attach-test-nowplaying.txt";
    DeleteFileA(nowPlaying.c_str());
    // Writing off with a path: each attach creates the file empty, which shows when it ran.
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=0\r\nFilePath=" + nowPlaying + "\r\n"));
  }
  void TearDown() override {
    PluginTest::TearDown();
    DeleteFileA(nowPlaying.c_str());
  }

  std::string nowPlaying;
};

}  // namespace

TEST_F(AttachTest, DisabledMainWindowIsAttachedOnceItIsEnabled) {
  testhost::SetMainWindowEnabled(windows, false);
  StartPlugin();
  testhost::PumpMessages(1200);
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.main)) << "attached to a disabled window";
  EXPECT_FALSE(FileExists(nowPlaying));

  testhost::SetMainWindowEnabled(windows, true);
  DWORD enabledAt = GetTickCount();
  ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
  EXPECT_LE(GetTickCount() - enabledAt, 1000u) << "attach waited more than a tick or two";
  EXPECT_FALSE(HasPlayersOwnProcedure(windows.trayOwner));
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.equalizer));
  EXPECT_TRUE(FileExists(nowPlaying));

  DeleteFileA(nowPlaying.c_str());
  testhost::PumpMessages(1200);
  EXPECT_FALSE(FileExists(nowPlaying)) << "attach ran again";
}

TEST_F(AttachTest, PlayerWindowsCreatedAfterStartAreAttached) {
  testhost::DestroyHostWindows(windows);
  StartPlugin();
  testhost::PumpMessages(700);
  ASSERT_TRUE(testhost::CreateHostWindows(windows));
  ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
  EXPECT_FALSE(HasPlayersOwnProcedure(windows.trayOwner));
  EXPECT_TRUE(FileExists(nowPlaying));
  EXPECT_TRUE(testhost::MessageBoxCalls().empty());

  DeleteFileA(nowPlaying.c_str());
  testhost::PumpMessages(1200);
  EXPECT_FALSE(FileExists(nowPlaying)) << "attach ran again";
}

TEST_F(AttachTest, CleanupStopsTheTimerOfAStartWithoutWindows) {
  testhost::DestroyHostWindows(windows);
  StartPlugin();
  testhost::PumpMessages(600);
  StopAndUnload();
  ASSERT_TRUE(testhost::CreateHostWindows(windows));
  testhost::PumpMessages(1200);  // a timer left running would call into the unloaded module
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.main));
  EXPECT_FALSE(FileExists(nowPlaying));
}

TEST_F(AttachTest, CleanupBeforeAttachOnlyStopsTheTimer) {
  testhost::SetMainWindowEnabled(windows, false);
  StartPlugin();
  testhost::PumpMessages(600);
  StopAndUnload();
  testhost::SetMainWindowEnabled(windows, true);
  testhost::PumpMessages(1200);  // a timer left running would call into the unloaded module
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.main));
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
  EXPECT_FALSE(FileExists(nowPlaying));
}

TEST_F(AttachTest, UnloadAfterAttachLeavesThePlayersWindowsWorking) {
  AttachPlugin();
  StopAndUnload();
  for (HWND window : {windows.main, windows.equalizer, windows.trayOwner}) {
    EXPECT_TRUE(HasPlayersOwnProcedure(window));
  }
  testhost::ClearHostMessages();
  SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  SendMessageA(windows.main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 40));
  SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  ShowWindow(windows.main, SW_HIDE);
  ShowWindow(windows.main, SW_SHOW);
  testhost::PumpMessages(1200);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_RBUTTONDOWN), 1u);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_SHOWWINDOW), 2u);
  EXPECT_EQ(testhost::CountHostMessages(windows.trayOwner, testhost::TrayCallbackMessage), 1u);
}

TEST_F(AttachTest, HookPassesEveryOtherMessageOnUnchanged) {
  AttachPlugin();
  testhost::ClearHostMessages();
  const UINT messages[] = {WM_USER + 1, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_KEYDOWN, WM_RBUTTONUP};
  for (UINT message : messages) SendMessageA(windows.main, message, 0x1234, 0x00560078);
  std::vector<testhost::HostMessage> received;
  for (const testhost::HostMessage& message : testhost::HostMessages()) {
    if (message.message != WM_CONTEXTMENU) received.push_back(message);  // the player's own reply to WM_RBUTTONUP
  }
  ASSERT_EQ(received.size(), sizeof messages / sizeof messages[0]);
  for (size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].message, messages[i]);
    EXPECT_EQ(received[i].wParam, 0x1234u);
    EXPECT_EQ(received[i].lParam, 0x00560078);
  }
}

TEST_F(AttachTest, SecondInitAndCleanupInTheSameModuleWorkLikeTheFirst) {
  const std::string file = nowPlaying;
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=1\r\nFilePath=" + file + "\r\n"));
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    if (cycle == 1) {
      AttachPlugin();
    } else {
      ASSERT_EQ(host.InitVisual(), HostResult::Ok);  // the module stays loaded between the cycles
      ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
    }
    TrackRecord track = testhost::MakeTrack("song", "artist", "album");
    ASSERT_EQ(host.Play(&track), HostResult::Ok);
    EXPECT_EQ(ReadFileBytes(file), "Song\r\nArtist\r\nAlbum");
    SendMessageA(windows.main, WM_COMMAND, 7001, 0);
    EXPECT_TRUE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SendMessageA(windows.main, WM_COMMAND, 7001, 0);
    testhost::ClearRecordedCalls();
    SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
    EXPECT_EQ(testhost::TrayCalls().size(), 1u);
    ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
    EXPECT_EQ(ReadFileBytes(file), "");
    EXPECT_TRUE(HasPlayersOwnProcedure(windows.main));
    EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
  }
  ASSERT_EQ(host.CallEntry(HostCode::Cleanup, nullptr), HostResult::Ok);
  host.Unload();
  testhost::PumpMessages(700);
}
