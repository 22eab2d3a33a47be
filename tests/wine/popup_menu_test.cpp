// The right-click menu on the top strip of the player's window, and its commands.
#include <string.h>

#include "resources/resource.h"
#include "testhost/menu_watch.h"
#include "tests/wine/plugin_fixture.h"

namespace {

// Sends right-clicks and menu commands to the player's window with the plug-in attached, then
// checks which popup menu opened, what its items show, and what a command stored in the settings
// file or did to the window's style. The window's height decides between the two menus, so tests
// that need a given menu size the window first. RightClick turns one click into an Opened value,
// and Checked reads a check mark through it. The testhost recorders are shared by all of this:
// they are cleared or started before a message is sent and read after it.
enum class Opened { Normal, Mini, Player };

const char* Name(Opened opened) {
  return opened == Opened::Normal ? "normal menu" : opened == Opened::Mini ? "mini menu" : "the player";
}

class PopupMenuTest : public PluginTest {
 protected:
  // The file must be in place before a test calls AttachPlugin, which loads it. ShowInTask=0
  // differs from the default of 1, so a stored value can be told from a default. Paypal=5 keeps
  // the donation request from opening during the attach.
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n[MiniMode]\r\nShowInTask=0\r\n"));
  }

  // A right-click at client (x, y): which menu opened, or whether the player got it.
  Opened RightClick(int x, int y, testhost::OpenedMenu* menu = nullptr) {
    testhost::ClearHostMessages();
    testhost::WatchForPopupMenu();
    LRESULT result = SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    testhost::OpenedMenu seen = testhost::StopWatchingPopupMenu();
    if (menu != nullptr) *menu = seen;
    // One recorded WM_RBUTTONDOWN means the plug-in passed the click on. The record was cleared
    // above, so earlier clicks do not count.
    bool playerGotIt = testhost::CountHostMessages(windows.main, WM_RBUTTONDOWN) == 1;
    if (playerGotIt) return Opened::Player;
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(seen.items.empty()) << "the click was taken but no menu opened";
    // Guards the index below. A menu this short is also returned as Player, although the player
    // did not get the click.
    if (seen.items.size() < 3) return Opened::Player;
    // The first two items are the same in both menus; the third is the first whose id differs by
    // mode.
    return seen.items[2].id == IDM_MINI_ON_TOP ? Opened::Mini : Opened::Normal;
  }

  // Sets the outer size, not the client size, and reads it back because a window may refuse or
  // limit a size. A failed ASSERT leaves only this helper; the test goes on.
  void SetOuterSize(int width, int height) {
    SetWindowPos(windows.main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect;
    GetWindowRect(windows.main, &rect);
    ASSERT_EQ(rect.bottom - rect.top, height);
    ASSERT_EQ(rect.right - rect.left, width);
  }

  // Opens the menu with a real right-click, which also clears the recorded host messages: read any
  // count before calling this. An id from the other mode's menu is reported as a failure.
  bool Checked(int x, int y, UINT id) {
    testhost::OpenedMenu menu;
    RightClick(x, y, &menu);
    for (const testhost::MenuItem& item : menu.items) {
      if (item.id == id) return item.checked;
    }
    ADD_FAILURE() << "no item " << id;
    return false;
  }
};

}  // namespace

TEST_F(PopupMenuTest, RightClicksInTheTopStripOpenTheModesMenu) {
  AttachPlugin();
  struct Case {
    int width;
    int height;
    int x;
    int y;
    Opened expected;
  };
  // The pairs sit on either side of each edge. At 640x420 the strip ends at x 576, 64 short of the
  // width, and at y 24. Height 71 is still normal and 70 is mini, where the strip runs from x 20
  // to 640, the width itself included, and down to y 9.
  const Case cases[] = {
      {640, 420, 576, 24, Opened::Normal}, {640, 420, 577, 24, Opened::Player}, {640, 420, 576, 25, Opened::Player},
      {640, 420, 0, 0, Opened::Normal},    {640, 71, 300, 10, Opened::Normal},  {640, 70, 20, 9, Opened::Mini},
      {640, 70, 19, 5, Opened::Player},    {640, 70, 20, 10, Opened::Player},   {640, 70, 640, 0, Opened::Mini},
      {640, 70, 641, 0, Opened::Player},   {400, 40, 399, 3, Opened::Mini},
  };
  for (const Case& c : cases) {
    SetOuterSize(c.width, c.height);
    Opened opened = RightClick(c.x, c.y);
    EXPECT_EQ(opened, c.expected) << c.width << "x" << c.height << " at (" << c.x << ", " << c.y << ") went to "
                                  << Name(opened) << ", expected " << Name(c.expected);
  }
}

TEST_F(PopupMenuTest, MenusHoldTheirItemsAndTheStoredChecks) {
  AttachPlugin();
  struct Row {
    UINT miniId;
    UINT normalId;
    const char* label;
  };
  // Both menus share one order and the same labels; only the three mode options have an id per
  // mode. An id of 0 marks a separator.
  const Row rows[] = {{IDM_OPTIONS, IDM_OPTIONS, "Plugin Options"},
                      {0, 0, ""},
                      {IDM_MINI_ON_TOP, IDM_NORMAL_ON_TOP, "Always on Top"},
                      {IDM_MINI_HIDE_ON_MIN, IDM_NORMAL_HIDE_ON_MIN, "Minimize to System Tray"},
                      {IDM_MINI_SHOW_IN_TASK, IDM_NORMAL_SHOW_IN_TASK, "Show in Taskbar"},
                      {0, 0, ""},
                      {IDM_ABOUT, IDM_ABOUT, "About Plugin.."},
                      {IDM_DONATE, IDM_DONATE, "Donate..."},
                      {0, 0, ""},
                      {IDM_EXIT_PLAYER, IDM_EXIT_PLAYER, "Exit iTunes"}};
  for (bool mini : {false, true}) {
    SetOuterSize(640, mini ? 60 : 420);
    testhost::OpenedMenu menu;
    RightClick(100, 0, &menu);
    // Must stop the test on a mismatch, since the loop below indexes rows by the menu's own item
    // count.
    ASSERT_EQ(menu.items.size(), 10u);
    EXPECT_EQ(menu.defaultPosition, 0);
    for (size_t i = 0; i < menu.items.size(); ++i) {
      const testhost::MenuItem& item = menu.items[i];
      EXPECT_EQ(item.separator, rows[i].normalId == 0) << i;
      EXPECT_EQ(item.id, mini ? rows[i].miniId : rows[i].normalId) << i;
      EXPECT_EQ(item.label, rows[i].label) << i;
    }
    // Stored: mini mode without a taskbar button; everything else by default.
    EXPECT_FALSE(menu.items[2].checked);
    EXPECT_FALSE(menu.items[3].checked);
    EXPECT_EQ(menu.items[4].checked, !mini);
  }
}

TEST_F(PopupMenuTest, CheckItemsToggleStoreAndApply) {
  AttachPlugin();
  struct Case {
    UINT id;
    const char* section;
    const char* key;
    bool storedOn;
  };
  // storedOn is the state after SetUp, so only the normal mode's ShowInTask starts on.
  const Case cases[] = {
      {IDM_NORMAL_ON_TOP, "NormalMode", "AlwaysOnTop", false},
      {IDM_NORMAL_HIDE_ON_MIN, "NormalMode", "HideOnMin", false},
      {IDM_NORMAL_SHOW_IN_TASK, "NormalMode", "ShowInTask", true},
      {IDM_MINI_ON_TOP, "MiniMode", "AlwaysOnTop", false},
      {IDM_MINI_HIDE_ON_MIN, "MiniMode", "HideOnMin", false},
      {IDM_MINI_SHOW_IN_TASK, "MiniMode", "ShowInTask", false},
  };
  for (const Case& c : cases) {
    bool mini = strcmp(c.section, "MiniMode") == 0;
    SetOuterSize(640, mini ? 60 : 420);
    // The first command flips the option and the second restores it: the normal ShowInTask stores
    // "0", then "1". Each case so leaves the settings as it found them.
    for (bool on : {!c.storedOn, c.storedOn}) {
      testhost::ClearHostMessages();
      SendMessageA(windows.main, WM_COMMAND, c.id, 0);
      EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_COMMAND), 1u) << "the player sees the command too";
      EXPECT_EQ(Setting(c.section, c.key), on ? "1" : "0") << c.id;
      EXPECT_EQ(Checked(100, 0, c.id), on) << c.id;  // in the top strip at either size
    }
  }
}

TEST_F(PopupMenuTest, AlwaysOnTopAppliesEvenForTheOtherMode) {
  AttachPlugin();
  SendMessageA(windows.main, WM_COMMAND, IDM_MINI_ON_TOP, 0);  // mini mode's option, window at normal size
  EXPECT_TRUE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SendMessageA(windows.main, WM_COMMAND, IDM_MINI_ON_TOP, 0);
  EXPECT_FALSE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SendMessageA(windows.main, WM_COMMAND, IDM_MINI_SHOW_IN_TASK, 0);  // mini mode's taskbar button back on
  EXPECT_FALSE(GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST_F(PopupMenuTest, ExitClosesThePlayersWindow) {
  AttachPlugin();
  SendMessageA(windows.main, WM_COMMAND, IDM_EXIT_PLAYER, 0);
  // Lets a WM_CLOSE that was posted rather than sent arrive before it is counted.
  testhost::PumpMessages(100);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_CLOSE), 1u);
}

TEST_F(PopupMenuTest, FailedMenusAreReportedAndTheirClicksStillTaken) {
  // Must come before the attach, which is when the menus are created and their failures reported,
  // mini first.
  testhost::FailCreatePopupMenu(true);
  AttachPlugin();
  const std::vector<testhost::MessageBoxCall>& boxes = testhost::MessageBoxCalls();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Load of Mini Menu Failed, Report Error");
  EXPECT_EQ(boxes[1].text, "Load of Normal Menu Failed, Report Error");
  for (const testhost::MessageBoxCall& box : boxes) {
    EXPECT_EQ(box.caption, "Plugin Error");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.owner, nullptr);
  }
  testhost::ClearHostMessages();
  testhost::WatchForPopupMenu();
  // A result of 0 with no menu and nothing recorded for the player shows the click was swallowed.
  EXPECT_EQ(SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10)), 0);
  EXPECT_EQ(testhost::StopWatchingPopupMenu().menu, nullptr);
  EXPECT_EQ(testhost::CountHostMessages(windows.main, WM_RBUTTONDOWN), 0u);
}

// The user chooses the item in the menu itself, with the keys: down to "Always on
// Top" (past "Plugin Options" and a separator) and Enter. After such a choice the
// item also reads as highlighted, which must not count as a check mark.
TEST_F(PopupMenuTest, ChoosingAnItemInTheMenuTicksAndUnticksIt) {
  AttachPlugin();
  auto chooseAlwaysOnTop = [&] {
    // LeaveOpen keeps the watcher from closing the menu, so the posted keys reach it and make the
    // choice.
    testhost::WatchForPopupMenu(
        [](HWND popup) {
          for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageA(popup, WM_KEYDOWN, key, 0);
        },
        testhost::AfterShown::LeaveOpen);
    testhost::ClearHostMessages();
    SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 0));
    testhost::StopWatchingPopupMenu();
    // The menu's WM_COMMAND may still be queued when the click returns, so messages are pumped
    // until it arrives.
    return PumpUntil([&] { return testhost::CountHostMessages(windows.main, WM_COMMAND) == 1; }, AttachWaitMs);
  };
  // Nothing is stored for the normal mode at first, so the first choice ticks the item. The second
  // round repeats this on an item already chosen before.
  for (bool on : {true, false, true, false}) {
    ASSERT_TRUE(chooseAlwaysOnTop()) << "the menu chose nothing";
    EXPECT_EQ(Setting("NormalMode", "AlwaysOnTop"), on ? "1" : "0");
    EXPECT_EQ((GetWindowLongA(windows.main, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, on);
    EXPECT_EQ(Checked(100, 0, IDM_NORMAL_ON_TOP), on);
  }
}
