// The player's main window as the user sees it: taskbar button, opacity, always on
// top and hiding when minimised, per mode, on a real window.
#include "resources/resource.h"
#include "testhost/menu_watch.h"
#include "tests/wine/plugin_fixture.h"

namespace {

DWORD ExStyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)); }

// The window's opacity, or -1 when it has none (no layered bit).
bool IsTopmost(HWND window) { return (ExStyleOf(window) & WS_EX_TOPMOST) != 0; }

class WindowModeTest : public PluginTest {
 protected:
  void AttachWith(const std::string& settings) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n" + settings));
    AttachPlugin();
  }

  void SendSize(WPARAM sizeType, int clientHeight) {
    SendMessageA(windows.main, WM_SIZE, sizeType, MAKELPARAM(600, clientHeight));
  }

  // The player showing its window again: the current mode is applied anew.
  void ShowAgain() {
    ShowWindow(windows.main, SW_HIDE);
    ShowWindow(windows.main, SW_SHOW);
  }
};

}  // namespace

TEST_F(WindowModeTest, AttachAppliesTheNormalModesOptions) {
  ASSERT_TRUE(ExStyleOf(windows.main) & WS_EX_APPWINDOW);
  AttachWith("[NormalMode]\r\nAlwaysOnTop=1\r\nShowInTask=0\r\nOpacity=300\r\n[MiniMode]\r\nOpacity=10\r\n");
  DWORD style = ExStyleOf(windows.main);
  EXPECT_TRUE(style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(style & WS_EX_LAYERED);
  EXPECT_FALSE(style & WS_EX_APPWINDOW);
  EXPECT_EQ(AlphaOf(windows.main), 44);
  EXPECT_TRUE(IsTopmost(windows.main));
  EXPECT_TRUE(IsWindowVisible(windows.main));
}

TEST_F(WindowModeTest, FullOpacityWithATaskbarButtonKeepsTheCapturedStyle) {
  DWORD captured = ExStyleOf(windows.main);
  AttachWith("");
  EXPECT_EQ(ExStyleOf(windows.main), captured);
  EXPECT_FALSE(IsTopmost(windows.main));
  EXPECT_TRUE(IsWindowVisible(windows.main));
}

TEST_F(WindowModeTest, ModeFollowsTheClientHeightAndSeventyKeepsIt) {
  AttachWith("[MiniMode]\r\nOpacity=100\r\n[NormalMode]\r\nOpacity=200\r\n");
  ASSERT_EQ(AlphaOf(windows.main), 200);
  struct Step {
    int height;
    int alpha;
  };
  const Step steps[] = {{69, 100}, {70, 100}, {71, 200}, {70, 200}, {69, 100}};
  for (const Step& step : steps) {
    SendSize(SIZE_RESTORED, step.height);
    ShowAgain();
    EXPECT_EQ(AlphaOf(windows.main), step.alpha) << "after a size message of height " << step.height;
  }
}

TEST_F(WindowModeTest, MinimiseHidesByTheModeBeforeTheSizeMessage) {
  AttachWith("[NormalMode]\r\nHideOnMin=1\r\n[MiniMode]\r\nHideOnMin=0\r\n");
  SendSize(SIZE_MINIMIZED, 0);
  EXPECT_FALSE(IsWindowVisible(windows.main)) << "normal mode hides on minimise";

  ShowWindow(windows.main, SW_SHOW);  // the minimise message's height 0 made the mode mini
  SendSize(SIZE_MINIMIZED, 0);
  EXPECT_TRUE(IsWindowVisible(windows.main)) << "mini mode does not hide";
}

TEST_F(WindowModeTest, ShowNotificationReappliesTheModeOnce) {
  AttachWith("[NormalMode]\r\nOpacity=128\r\n");
  SetWindowLongA(windows.main, GWL_EXSTYLE, static_cast<LONG>(ExStyleOf(windows.main) & ~WS_EX_LAYERED));
  ShowWindow(windows.main, SW_HIDE);
  testhost::ClearHostMessages();
  ShowWindow(windows.main, SW_SHOW);
  // The player's own show, then the show of the re-applied mode (its hide finds the
  // window not yet visible), and no more.
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_SHOWWINDOW), 2u);
  EXPECT_EQ(AlphaOf(windows.main), 128);
  EXPECT_TRUE(IsWindowVisible(windows.main));
}

TEST_F(WindowModeTest, TaskbarButtonComesBackWithoutTheAppWindowBit) {
  AttachWith("[NormalMode]\r\nShowInTask=0\r\n");
  ASSERT_TRUE(ExStyleOf(windows.main) & WS_EX_TOOLWINDOW);
  SendMessageA(windows.main, WM_COMMAND, IDM_NORMAL_SHOW_IN_TASK, 0);
  DWORD style = ExStyleOf(windows.main);
  EXPECT_FALSE(style & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(style & WS_EX_APPWINDOW);
  EXPECT_NE(ReadFileBytes(SettingsFile()).find("ShowInTask=1"), std::string::npos);
}

// The player switches to its mini player by resizing its window, without hiding and
// showing it: the menu and the Options dialog follow the size alone.
TEST_F(WindowModeTest, ResizingAloneSwitchesTheModeForTheMenuAndOptions) {
  AttachWith("[MiniMode]\r\nAlwaysOnTop=1\r\nHideOnMin=0\r\nShowInTask=0\r\n"
             "[NormalMode]\r\nAlwaysOnTop=0\r\nHideOnMin=1\r\nShowInTask=1\r\n");
  struct Step {
    int outerHeight;
    bool mini;
  };
  const Step steps[] = {{60, true}, {420, false}, {45, true}, {300, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE("outer height " + std::to_string(step.outerHeight));
    SetWindowPos(windows.main, nullptr, 0, 0, 640, step.outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    testhost::WatchForPopupMenu();
    // In both modes' strips: right of the mini strip's left edge, above its bottom.
    SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 5));
    testhost::OpenedMenu menu = testhost::StopWatchingPopupMenu();
    ASSERT_EQ(menu.items.size(), 10u);
    const UINT firstCheckId = step.mini ? IDM_MINI_ON_TOP : IDM_NORMAL_ON_TOP;
    const bool checks[2][3] = {{false, true, true}, {true, false, false}};  // normal, mini
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(menu.items[2 + i].id, firstCheckId + i);
      EXPECT_EQ(menu.items[2 + i].checked, checks[step.mini][i]) << menu.items[2 + i].label;
    }

    testhost::WhenDialogOpens(OptionsCaption, [&](HWND dialog) {
      EXPECT_EQ(testhost::IsEnabled(dialog, IDC_MINI_OPACITY), step.mini) << "the mini slider";
      EXPECT_EQ(testhost::IsEnabled(dialog, IDC_NORMAL_OPACITY), !step.mini) << "the normal slider";
      SendMessageA(dialog, WM_CLOSE, 0, 0);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    ASSERT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{OptionsCaption});
  }
}
