// Waiting for the player's main window, attaching once, and leaving the player's
// windows as they were.
#include "resources/resource.h"
#include "testhost/menu_watch.h"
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

  // A new player and module for the next case of a table.
  void StartOver() {
    TearDown();
    SetUp();
  }

  std::string nowPlaying;
};

}  // namespace

// The player starts the plug-in before its main window can be attached: the window is
// disabled, or not yet created.
enum class Unready { Disabled, NotCreated };

const char* Name(Unready unready) { return unready == Unready::Disabled ? "disabled" : "not created"; }

void MakeUnready(testhost::HostWindows& windows, Unready unready) {
  if (unready == Unready::Disabled) {
    testhost::SetMainWindowEnabled(windows, false);
  } else {
    testhost::DestroyHostWindows(windows);
  }
}

bool MakeReady(testhost::HostWindows& windows, Unready unready) {
  if (unready == Unready::Disabled) {
    testhost::SetMainWindowEnabled(windows, true);
    return true;
  }
  return testhost::CreateHostWindows(windows);
}

TEST_F(AttachTest, MainWindowIsAttachedOnceItIsReady) {
  for (Unready unready : {Unready::Disabled, Unready::NotCreated}) {
    SCOPED_TRACE(Name(unready));
    MakeUnready(windows, unready);
    StartPlugin();
    testhost::PumpMessages(TwoTicksMs);
    EXPECT_FALSE(FileExists(nowPlaying)) << "attached before the window was ready";
    if (unready == Unready::Disabled) {
      EXPECT_TRUE(HasPlayersOwnProcedure(windows.main)) << "attached to a disabled window";
    }

    ASSERT_TRUE(MakeReady(windows, unready));
    DWORD readyAt = GetTickCount();
    ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
    EXPECT_LE(GetTickCount() - readyAt, 2 * AttachTimerPeriodMs) << "attach waited more than a tick or two";
    EXPECT_FALSE(HasPlayersOwnProcedure(windows.trayOwner));
    EXPECT_TRUE(HasPlayersOwnProcedure(windows.equalizer));
    EXPECT_TRUE(FileExists(nowPlaying));
    EXPECT_TRUE(testhost::MessageBoxCalls().empty());

    DeleteFileA(nowPlaying.c_str());
    testhost::PumpMessages(TwoTicksMs);
    EXPECT_FALSE(FileExists(nowPlaying)) << "attach ran again";
    StartOver();
  }
}

// A timer left running would call into the unloaded module once the window is ready.
TEST_F(AttachTest, CleanupBeforeAttachOnlyStopsTheTimer) {
  for (Unready unready : {Unready::Disabled, Unready::NotCreated}) {
    SCOPED_TRACE(Name(unready));
    MakeUnready(windows, unready);
    StartPlugin();
    testhost::PumpMessages(OneTickMs);
    StopAndUnload();
    ASSERT_TRUE(MakeReady(windows, unready));
    testhost::PumpMessages(TwoTicksMs);
    EXPECT_TRUE(HasPlayersOwnProcedure(windows.main));
    EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
    EXPECT_FALSE(FileExists(nowPlaying));
    StartOver();
  }
}

TEST_F(AttachTest, UnloadAfterAttachLeavesThePlayersWindowsWorking) {
  AttachPlugin();
  PlayTrack("song", "artist", "album");
  StopAndUnload();
  for (HWND window : {windows.main, windows.equalizer, windows.trayOwner}) {
    EXPECT_TRUE(HasPlayersOwnProcedure(window));
  }
  testhost::ClearHostMessages();
  SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  SendMessageA(windows.main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 40));
  SendMessageA(windows.equalizer, WM_USER + 1, 0, 0);
  SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  ShowWindow(windows.main, SW_HIDE);
  ShowWindow(windows.main, SW_SHOW);
  testhost::PumpMessages(TwoTicksMs);  // a timer left behind would fire into freed code here
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_RBUTTONDOWN), 1u);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_SHOWWINDOW), 2u);
  EXPECT_EQ(testhost::CountHostMessages(windows.equalizer, WM_USER + 1), 1u);
  EXPECT_EQ(testhost::CountHostMessages(windows.trayOwner, testhost::TrayCallbackMessage), 1u);
}

// A player that frees the module without the visual clean-up message: after a failed
// start, or one that skips it. Its windows and timers must keep working.
TEST_F(AttachTest, FreeingTheModuleWithoutCleanupLeavesThePlayerWhole) {
  for (bool attached : {true, false}) {
    SCOPED_TRACE(attached ? "attached" : "still waiting for an enabled main window");
    if (!host.Loaded()) {
      ASSERT_TRUE(host.Load()) << host.LastError();
    }
    testhost::SetMainWindowEnabled(windows, attached);
    if (attached) {
      AttachPlugin();
    } else {
      StartPlugin();
    }
    host.Unload();
    testhost::SetMainWindowEnabled(windows, true);
    testhost::ClearHostMessages();
    SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
    SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
    testhost::PumpMessages(TwoTicksMs);  // the attach timer would tick into freed code
    EXPECT_TRUE(HasPlayersOwnProcedure(windows.main));
    EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
    EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_COMMAND), 1u);
    EXPECT_EQ(testhost::CountHostMessages(windows.trayOwner, testhost::TrayCallbackMessage), 1u);
  }
}

// The equalizer shares the main window's class and the player may restore it above
// the main window.
TEST_F(AttachTest, TheMainWindowIsHookedWhenTheEqualizerIsAboveIt) {
  ASSERT_TRUE(
      WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n[NormalMode]\r\nAlwaysOnTop=1\r\nShowInTask=0\r\n"));
  SetWindowPos(windows.equalizer, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  ASSERT_EQ(FindWindowA(testhost::HostWindowClass, nullptr), windows.equalizer) << "the equalizer is not above";
  AttachPlugin();
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.equalizer));
  EXPECT_FALSE(GetWindowLongA(windows.equalizer, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
  EXPECT_TRUE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(AttachTest, ThePlayersOwnTimerOnItsMainWindowKeepsTicking) {
  constexpr UINT_PTR PlayersTimer = 6548;  // the identifier the plug-in once took for itself
  constexpr UINT PlayersPeriodMs = 50;
  ASSERT_NE(SetTimer(windows.main, PlayersTimer, PlayersPeriodMs, nullptr), 0u);
  auto ticks = [&] {
    size_t count = 0;
    for (const testhost::HostMessage& message : testhost::HostMessages()) {
      if (message.window == windows.main && message.message == WM_TIMER && message.wParam == PlayersTimer) ++count;
    }
    return count;
  };
  auto ticksGoOn = [&](const char* when) {
    testhost::ClearHostMessages();
    EXPECT_TRUE(PumpUntil([&] { return ticks() >= 3; }, AttachWaitMs)) << "the player's timer stopped " << when;
  };
  StartPlugin();
  ticksGoOn("while the plug-in waits");
  ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
  ticksGoOn("after attach");
  ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
  ticksGoOn("after detach");
  KillTimer(windows.main, PlayersTimer);
}

// The player's windows are Unicode windows: hooking them must not turn them into
// ANSI windows, whose texts lose what the code page cannot hold.
TEST_F(AttachTest, HookedWindowsKeepTheirKindAndTheirWideTexts) {
  const wchar_t* wideTitle = L"\u65E5\u672C\u8A9E \u0416 \u2603";  // nothing of it in code page 1252
  for (testhost::WindowKind kind : {testhost::WindowKind::Unicode, testhost::WindowKind::Ansi}) {
    const bool unicode = kind == testhost::WindowKind::Unicode;
    SCOPED_TRACE(unicode ? "Unicode windows" : "ANSI windows");
    testhost::DestroyHostWindows(windows);
    ASSERT_TRUE(testhost::CreateHostWindows(windows, kind));
    ASSERT_EQ(IsWindowUnicode(windows.main) != FALSE, unicode);
    if (host.Handler() == nullptr) {
      AttachPlugin();
    } else {
      ASSERT_EQ(host.InitVisual(), HostResult::Ok);
      ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
    }
    ASSERT_FALSE(HasPlayersOwnProcedure(windows.trayOwner));
    for (bool hooked : {true, false}) {
      if (!hooked) {
        ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
      }
      for (HWND window : {windows.main, windows.trayOwner}) {
        EXPECT_EQ(IsWindowUnicode(window) != FALSE, unicode) << (hooked ? "hooked" : "after detach");
        if (!unicode) continue;
        wchar_t title[64] = {};
        SetWindowTextW(window, wideTitle);
        GetWindowTextW(window, title, 64);
        EXPECT_EQ(std::wstring(title), std::wstring(wideTitle)) << (hooked ? "hooked" : "after detach");
      }
      SetWindowTextA(windows.main, testhost::MainWindowTitle);
    }
  }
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
    PlayTrack("song", "artist", "album");
    EXPECT_EQ(ReadFileBytes(file), "Song\r\nArtist\r\nAlbum");
    SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
    EXPECT_TRUE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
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
  testhost::PumpMessages(OneTickMs);
}

// Every option that changes the window is on: detaching, by the player's clean-up or
// by an unload without it, gives the window back with the player's own style, no
// opacity, not on top, and shown again where the plug-in hid it on minimise.
TEST_F(AttachTest, DetachGivesThePlayersWindowBackAsItWas) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n[NormalMode]\r\nShowInTask=0\r\nOpacity=128\r\n"
                                             "AlwaysOnTop=1\r\nHideOnMin=1\r\n"));
  const LONG playersStyle = GetWindowLongW(windows.main, GWL_EXSTYLE);
  ASSERT_EQ(playersStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED), 0);
  ASSERT_NE(playersStyle & WS_EX_APPWINDOW, 0);
  enum class Detach { ByCleanup, ByUnloadAlone };
  for (Detach detach : {Detach::ByCleanup, Detach::ByUnloadAlone}) {
    SCOPED_TRACE(detach == Detach::ByCleanup ? "the player's clean-up" : "an unload without clean-up");
    if (!host.Loaded()) {
      ASSERT_TRUE(host.Load()) << host.LastError();
    }
    AttachPlugin();
    const LONG styled = GetWindowLongW(windows.main, GWL_EXSTYLE);
    ASSERT_EQ(styled & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_APPWINDOW),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_LAYERED);
    ASSERT_EQ(AlphaOf(windows.main), 128);
    ShowWindow(windows.main, SW_MINIMIZE);
    ASSERT_FALSE(IsWindowVisible(windows.main)) << "not hidden on minimise";

    if (detach == Detach::ByCleanup) {
      StopAndUnload();
    } else {
      host.Unload();
    }
    EXPECT_EQ(GetWindowLongW(windows.main, GWL_EXSTYLE), playersStyle);
    EXPECT_EQ(AlphaOf(windows.main), -1);
    EXPECT_TRUE(IsWindowVisible(windows.main));
    ShowWindow(windows.main, SW_RESTORE);
  }
}

// The style kept for giving back is the player's own: after a clean-up and a new
// start without the taskbar button, the user can still bring the button back.
TEST_F(AttachTest, ANewStartAfterCleanupLetsTheUserBringTheTaskbarButtonBack) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n[NormalMode]\r\nShowInTask=0\r\n"));
  AttachPlugin();
  ASSERT_NE(GetWindowLongW(windows.main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
  ASSERT_EQ(host.InitVisual(), HostResult::Ok);  // the module stays loaded
  ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
  ASSERT_NE(GetWindowLongW(windows.main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);

  SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_SHOW_IN_TASK, 0);  // on again
  EXPECT_EQ(GetWindowLongW(windows.main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0) << "no taskbar button to bring back";
}

// The player may send its visual init twice without a clean-up between them.
TEST_F(AttachTest, ASecondAttachWithoutDetachLeaksNoMenuAndHooksOnce) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=0\r\nFilePath=" + nowPlaying +
                                                 "\r\n[NormalMode]\r\nShowInTask=0\r\nOpacity=200\r\n"));
  const LONG playersStyle = GetWindowLongW(windows.main, GWL_EXSTYLE);
  auto openedMenu = [&] {
    testhost::WatchForPopupMenu();
    SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 0));
    return testhost::StopWatchingPopupMenu().menu;
  };
  AttachPlugin();
  HMENU first = openedMenu();
  ASSERT_NE(first, nullptr);

  DeleteFileA(nowPlaying.c_str());
  ASSERT_EQ(host.InitVisual(), HostResult::Ok);
  ASSERT_TRUE(PumpUntil([&] { return FileExists(nowPlaying); }, AttachWaitMs)) << "no second attach";
  HMENU second = openedMenu();
  ASSERT_NE(second, nullptr);
  if (second != first) {
    EXPECT_FALSE(IsMenu(first)) << "the first attach's menu was left behind";
  }

  StopAndUnload();
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.main)) << "a hook of the plug-in is still installed";
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
  EXPECT_FALSE(IsMenu(second));
  EXPECT_EQ(GetWindowLongW(windows.main, GWL_EXSTYLE), playersStyle);
}

namespace {

// What the plug-in's hooks may do once detached: pass each message on, nothing more.
// A right-click in the strip would open its menu, "Always on Top" would put the window
// on top and save it, the tray's mouse message would set the tooltip, a short window would
// change the mode.
void ExpectOnlyPassedOn(const testhost::HostWindows& windows, LONG playersStyle, const std::string& settings) {
  testhost::ClearHostMessages();
  testhost::ClearRecordedCalls();
  SendMessageW(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 0));
  SendMessageW(windows.main, WM_COMMAND, IDM_NORMAL_ON_TOP, 0);
  SendMessageW(windows.main, WM_SIZE, SIZE_RESTORED, MAKELPARAM(600, 40));
  SendMessageW(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  testhost::PumpMessages(OneTickMs);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_RBUTTONDOWN), 1u);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_COMMAND), 1u);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_SIZE), 1u);
  EXPECT_EQ(testhost::CountHostMessages(windows.trayOwner, testhost::TrayCallbackMessage), 1u);
  EXPECT_EQ(GetWindowLongW(windows.main, GWL_EXSTYLE), playersStyle);
  EXPECT_TRUE(testhost::TrayCalls().empty());
  EXPECT_TRUE(testhost::MessageBoxCalls().empty());
  EXPECT_EQ(ReadFileBytes(SettingsFile()), settings);
}

bool PluginStaysLoaded() {
  return GetModuleHandleA((testhost::PluginsFolder() + testhost::PluginFileName).c_str()) != nullptr;
}

}  // namespace

// The system may refuse to put the player's procedure back (the sweep of failures
// makes it refuse): the window then still calls the plug-in's hook, which must stay in
// memory and only pass messages on.
TEST_F(AttachTest, AProcedureThatCannotBeGivenBackKeepsTheModuleAndOnlyPassesOn) {
  const LONG playersStyle = GetWindowLongW(windows.main, GWL_EXSTYLE);
  AttachPlugin();
  testhost::FailSettingWindowProcedure(true);
  StopAndUnload();
  testhost::FailSettingWindowProcedure(false);
  ASSERT_FALSE(HasPlayersOwnProcedure(windows.main)) << "the procedure was given back after all";
  ASSERT_FALSE(HasPlayersOwnProcedure(windows.trayOwner));
  EXPECT_TRUE(PluginStaysLoaded());
  ExpectOnlyPassedOn(windows, playersStyle, ReadFileBytes(SettingsFile()));
}

// The same refusal when the player frees the module without its clean-up: the hooks
// are taken off from the module's unload notice.
TEST_F(AttachTest, AProcedureThatCannotBeGivenBackAtAnUnloadWithoutCleanupKeepsTheModule) {
  const LONG playersStyle = GetWindowLongW(windows.main, GWL_EXSTYLE);
  AttachPlugin();
  testhost::FailSettingWindowProcedure(true);
  host.Unload();
  testhost::FailSettingWindowProcedure(false);
  ASSERT_FALSE(HasPlayersOwnProcedure(windows.main)) << "the procedure was given back after all";
  EXPECT_TRUE(PluginStaysLoaded());
  ExpectOnlyPassedOn(windows, playersStyle, ReadFileBytes(SettingsFile()));
}

// The system may refuse to stop the attach timer once the window is found: the timer
// then still calls the plug-in after the player has freed it, unless the module stays.
TEST_F(AttachTest, AnAttachTimerThatCannotBeStoppedKeepsTheModuleForItsTicks) {
  const LONG playersStyle = GetWindowLongW(windows.main, GWL_EXSTYLE);
  testhost::FailKillingTimers(true);
  AttachPlugin();
  testhost::FailKillingTimers(false);
  StopAndUnload();
  testhost::PumpMessages(2 * OneTickMs);
  EXPECT_TRUE(PluginStaysLoaded());
  ExpectOnlyPassedOn(windows, playersStyle, ReadFileBytes(SettingsFile()));
}

namespace {

// The player's own subclass, installed over the plug-in's hook.
WNDPROC procedureBelowPlayersSubclass = nullptr;
int playersSubclassMessages = 0;

LRESULT CALLBACK PlayersSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ++playersSubclassMessages;
  return CallWindowProcW(procedureBelowPlayersSubclass, window, message, wParam, lParam);
}

}  // namespace

// Putting the player's procedure back would cut out a subclass the player installed
// after the plug-in: the plug-in's hook stays below it, passing messages on.
TEST_F(AttachTest, DetachLeavesASubclassInstalledAboveTheHookInTheChain) {
  const LONG playersStyle = GetWindowLongW(windows.main, GWL_EXSTYLE);
  AttachPlugin();
  const LONG_PTR players = reinterpret_cast<LONG_PTR>(PlayersSubclassProc);
  procedureBelowPlayersSubclass = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(windows.main, GWLP_WNDPROC, players));
  ASSERT_NE(procedureBelowPlayersSubclass, nullptr);
  StopAndUnload();
  EXPECT_EQ(GetWindowLongPtrW(windows.main, GWLP_WNDPROC), players) << "the player's subclass was cut out";
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
  EXPECT_TRUE(PluginStaysLoaded());

  playersSubclassMessages = 0;
  ExpectOnlyPassedOn(windows, playersStyle, ReadFileBytes(SettingsFile()));
  EXPECT_GE(playersSubclassMessages, 3);

  // The player takes its subclass off again: the window calls the hook directly.
  SetWindowLongPtrW(windows.main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedureBelowPlayersSubclass));
  ExpectOnlyPassedOn(windows, playersStyle, ReadFileBytes(SettingsFile()));
}
