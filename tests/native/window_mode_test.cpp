// The window-mode policy against a recording window: what it asks of the player's
// main window, in order, for each mode and option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/window_mode.h"

namespace {

std::vector<std::string> calls;
WindowRect windowRect = {0, 0, 600, 400};
bool rectReadable = true;
uint32_t exStyle = 0;
bool styleReadable = true;

WindowHandle const TestWindow = reinterpret_cast<WindowHandle>(0x1234);

// The settings the policy is handed.
PluginSettings settings;
ModeSettings& ModeOf(WindowMode mode) { return settings.modes[IndexOf(mode)]; }

std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

bool RecordGetWindowRect(WindowHandle, WindowRect* rect) {
  *rect = windowRect;
  return rectReadable;
}
bool RecordGetExStyle(WindowHandle, uint32_t* style) {
  *style = styleReadable ? exStyle : 0;
  return styleReadable;
}
void RecordSetExStyle(WindowHandle window, uint32_t style) {
  EXPECT_EQ(window, TestWindow);
  exStyle = style;
  calls.push_back("style " + Hex(style));
}
bool visible = true;
void RecordShow(WindowHandle, bool shown) {
  visible = shown;
  calls.push_back(shown ? "show" : "hide");
}
bool RecordIsVisible(WindowHandle) { return visible; }
void RecordSetTopmost(WindowHandle, bool topmost) { calls.push_back(topmost ? "topmost" : "not topmost"); }
void RecordSetOpacity(WindowHandle, uint8_t alpha) { calls.push_back("alpha " + std::to_string(alpha)); }

const HostWindowOps RecordingOps = {RecordGetWindowRect, RecordGetExStyle, RecordSetExStyle, RecordShow,
                                    RecordIsVisible,     RecordSetTopmost, RecordSetOpacity};

// The extended styles, as numbers from the Windows documentation: WS_EX_TOPMOST 0x8,
// WS_EX_TOOLWINDOW 0x80, WS_EX_WINDOWEDGE 0x100, WS_EX_APPWINDOW 0x40000,
// WS_EX_LAYERED 0x80000.
constexpr uint32_t Captured = 0x00040100;  // app-window bit and a window edge

class WindowModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    windowRect = {0, 0, 600, 400};
    rectReadable = true;
    styleReadable = true;
    visible = true;
    exStyle = Captured;
    window = PlayerWindow{};
    window.ops = &RecordingOps;
    window.handle = TestWindow;
    SavePlayersStyle(window);
    ModeOf(WindowMode::Mini) = {false, false, true, 255};
    ModeOf(WindowMode::Normal) = {false, false, true, 255};
  }

  PlayerWindow window;
};

}  // namespace

TEST_F(WindowModeTest, AppearanceSetsTheStyleOfTheTable) {
  struct Case {
    bool showInTask;
    int32_t opacity;
    uint32_t style;
    int alpha;
  };
  const Case cases[] = {
      {false, 255, 0x00000180, 255},  // tool window instead of app window
      {false, 128, 0x00080180, 128},  // and layered
      {true, 255, 0x00040100, 255},   // as captured
      {true, 0, 0x000C0100, 0},       // layered
      {true, 300, 0x000C0100, 44},
      {true, -1, 0x000C0100, 255},
  };
  for (const Case& c : cases) {
    SetUp();
    ApplyModeAppearance(window, c.showInTask, c.opacity);
    std::vector<std::string> expected = {"hide", "style " + Hex(c.style), "alpha " + std::to_string(c.alpha), "show"};
    EXPECT_EQ(calls, expected) << "showInTask " << c.showInTask << ", opacity " << c.opacity;
  }
}

TEST_F(WindowModeTest, DroppingTheTaskbarButtonDropsTheAppWindowBitForGood) {
  ApplyModeAppearance(window, false, 255);
  calls.clear();
  ApplyModeAppearance(window, true, 255);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], "style 0x100");
}

TEST_F(WindowModeTest, ModeFollowsTheHeightAndSeventyKeepsIt) {
  struct Case {
    WindowMode before;
    uint32_t height;
    WindowMode after;
  };
  constexpr WindowMode Mini = WindowMode::Mini;
  constexpr WindowMode Normal = WindowMode::Normal;
  const Case cases[] = {{Normal, 69, Mini}, {Mini, 71, Normal},  {Normal, 70, Normal},
                        {Mini, 70, Mini},   {Normal, 0, Mini},   {Mini, 65535, Normal}};
  for (const Case& c : cases) {
    window.mode = c.before;
    UpdateModeFromHeight(window, c.height);
    EXPECT_EQ(window.mode, c.after) << "at height " << c.height;
  }
  EXPECT_EQ(PlayerWindow{}.mode, Normal) << "normal until the height is first read";
  window.mode = Mini;
  windowRect = {10, 20, 310, 120};  // 100 high
  UpdateModeFromWindow(window);
  EXPECT_EQ(window.mode, Normal);
  rectReadable = false;
  windowRect = {0, 0, 300, 30};
  UpdateModeFromWindow(window);
  EXPECT_EQ(window.mode, Normal) << "an unreadable window keeps the mode";
}

TEST_F(WindowModeTest, CurrentModeAppliesAppearanceThenTopmost) {
  window.mode = WindowMode::Mini;
  ModeOf(WindowMode::Mini) = {true, false, true, 200};
  ApplyCurrentMode(window, settings);
  EXPECT_EQ(calls, (std::vector<std::string>{"hide", "style 0xC0100", "alpha 200", "show", "topmost"}));
}

TEST_F(WindowModeTest, ShowNotificationAppliesTopmostThenAppearanceOnce) {
  OnHostShown(window, settings, 0);
  EXPECT_TRUE(calls.empty()) << "a hide notification applies nothing";
  OnHostShown(window, settings, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"not topmost", "hide", "style 0x40100", "alpha 255", "show"}));
}

TEST_F(WindowModeTest, MinimiseHidesByTheModeBeforeTheSizeMessage) {
  struct Case {
    WindowMode before;
    bool miniHide;
    bool normalHide;
    uintptr_t sizeType;
    uint32_t height;
    bool hidden;
    WindowMode after;
  };
  constexpr WindowMode Mini = WindowMode::Mini;
  constexpr WindowMode Normal = WindowMode::Normal;
  const Case cases[] = {
      {Normal, false, true, SizeMinimized, 0, true, Mini},    // normal mode hides; the height 0 then makes it mini
      {Mini, false, true, SizeMinimized, 0, false, Mini},     // mini mode does not hide
      {Mini, true, false, SizeMinimized, 300, true, Normal},  // mini mode hides, then the height makes it normal
      {Normal, false, true, 0, 50, false, Mini},              // restored, not minimised: no hiding
  };
  for (const Case& c : cases) {
    SetUp();
    window.mode = c.before;
    ModeOf(WindowMode::Mini).HideOnMin = c.miniHide;
    ModeOf(WindowMode::Normal).HideOnMin = c.normalHide;
    OnHostSized(window, settings, c.sizeType, static_cast<intptr_t>(c.height << 16 | 123));
    EXPECT_EQ(calls, c.hidden ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
    EXPECT_EQ(window.mode, c.after);
  }
}

// Detaching gives the window back as the player had it before the first change,
// whatever the modes did to it in between, and shows it again only where the
// plug-in hid it.
TEST_F(WindowModeTest, GivingTheWindowBackRestoresThePlayersOwnStyle) {
  constexpr uint32_t TopmostPlayer = 0x00040108;  // as captured, and topmost
  struct Case {
    const char* what;
    uint32_t players;
    void (*before)(PlayerWindow&);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no taskbar button, translucent, topmost", Captured,
       [](PlayerWindow& w) {
         ModeOf(WindowMode::Normal) = {true, false, false, 128};
         ApplyCurrentMode(w, settings);
       },
       {"hide", "style 0x40100", "not topmost", "show"}},
      {"hidden on minimise", Captured,
       [](PlayerWindow& w) {
         ModeOf(WindowMode::Normal).HideOnMin = true;
         OnHostSized(w, settings, SizeMinimized, 0);
       },
       {"style 0x40100", "not topmost", "show"}},
      {"hidden on minimise, then shown by the player", Captured,
       [](PlayerWindow& w) {
         ModeOf(WindowMode::Normal).HideOnMin = true;
         OnHostSized(w, settings, SizeMinimized, 0);
         visible = true;
         OnHostShown(w, settings, 1);
       },
       {"hide", "style 0x40100", "not topmost", "show"}},
      {"hidden by the player", Captured, [](PlayerWindow&) { visible = false; }, {"style 0x40100", "not topmost"}},
      {"a player's window that is topmost itself", TopmostPlayer, [](PlayerWindow& w) { ApplyCurrentMode(w, settings); },
       {"hide", "style 0x40108", "topmost", "show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    visible = true;
    exStyle = c.players;
    window = PlayerWindow{};
    window.ops = &RecordingOps;
    window.handle = TestWindow;
    ModeOf(WindowMode::Normal) = {false, false, true, 255};
    SavePlayersStyle(window);
    c.before(window);
    calls.clear();
    GiveBackPlayerWindow(window);
    EXPECT_EQ(calls, c.expected);
    calls.clear();
    GiveBackPlayerWindow(window);
    EXPECT_TRUE(calls.empty()) << "given back twice";
  }
}

TEST_F(WindowModeTest, ASecondAttachKeepsThePlayersStyleNotTheOneThePluginSet) {
  ModeOf(WindowMode::Normal) = {false, false, false, 100};
  ApplyCurrentMode(window, settings);
  ASSERT_NE(exStyle, Captured);
  SavePlayersStyle(window);  // attached again without a detach
  calls.clear();
  GiveBackPlayerWindow(window);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], "style 0x40100");
}

// A style that cannot be read could not be given back: the window is left as the
// player has it until the style can be read, and is then changed from what was read.
TEST_F(WindowModeTest, AStyleThatCannotBeReadLeavesTheWindowAlone) {
  window = PlayerWindow{};
  window.ops = &RecordingOps;
  window.handle = TestWindow;
  styleReadable = false;
  SavePlayersStyle(window);
  ModeOf(WindowMode::Normal) = {true, true, false, 128};
  ApplyCurrentMode(window, settings);
  OnHostShown(window, settings, 1);
  OnHostSized(window, settings, SizeMinimized, 0);
  window.mode = WindowMode::Normal;
  SetAlwaysOnTop(window, true);
  GiveBackPlayerWindow(window);
  EXPECT_TRUE(calls.empty()) << "the window was changed without its style kept";

  styleReadable = true;
  ApplyCurrentMode(window, settings);
  EXPECT_EQ(calls, (std::vector<std::string>{"hide", "style 0x80180", "alpha 128", "show", "topmost"}));
  calls.clear();
  GiveBackPlayerWindow(window);
  EXPECT_EQ(calls, (std::vector<std::string>{"hide", "style 0x40100", "not topmost", "show"}));
}

// Options' opacity preview: the window is made layered once (a layered window is not
// drawn before its opacity is set), and only while the player's style is held.
TEST_F(WindowModeTest, OpacityPreviewLayersTheWindowOnlyWhileTheStyleIsHeld) {
  PreviewOpacity(window, 255);
  PreviewOpacity(window, 90);
  EXPECT_EQ(calls, (std::vector<std::string>{"style 0xC0100", "alpha 255", "alpha 90"}));

  calls.clear();
  window = PlayerWindow{};
  window.ops = &RecordingOps;
  window.handle = TestWindow;
  exStyle = Captured;
  styleReadable = false;
  PreviewOpacity(window, 90);
  EXPECT_TRUE(calls.empty()) << "the window was changed without its style kept";
}
