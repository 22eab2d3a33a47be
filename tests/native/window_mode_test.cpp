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

WindowHandle const TestWindow = reinterpret_cast<WindowHandle>(0x1234);

std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%X", value);
  return text;
}

bool RecordGetWindowRect(WindowHandle, WindowRect* rect) {
  *rect = windowRect;
  return rectReadable;
}
uint32_t RecordGetExStyle(WindowHandle) { return exStyle; }
void RecordSetExStyle(WindowHandle window, uint32_t style) {
  EXPECT_EQ(window, TestWindow);
  exStyle = style;
  calls.push_back("style " + Hex(style));
}
void RecordShow(WindowHandle, bool shown) { calls.push_back(shown ? "show" : "hide"); }
void RecordSetTopmost(WindowHandle, bool topmost) { calls.push_back(topmost ? "topmost" : "not topmost"); }
void RecordSetOpacity(WindowHandle, uint8_t alpha) { calls.push_back("alpha " + std::to_string(alpha)); }

const HostWindowOps RecordingOps = {RecordGetWindowRect, RecordGetExStyle, RecordSetExStyle,
                                    RecordShow,          RecordSetTopmost, RecordSetOpacity};

constexpr uint32_t Captured = 0x00040100;  // app-window bit and a window edge

class WindowModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    windowRect = {0, 0, 600, 400};
    rectReadable = true;
    HostMainWindow = TestWindow;
    IsMiniMode = 0;
    SavedExStyle = Captured;
    MiniSettings = {0, 0, 1, 255};
    NormalSettings = {0, 0, 1, 255};
  }
};

}  // namespace

const HostWindowOps* WindowOps = &RecordingOps;

TEST_F(WindowModeTest, AppearanceSetsTheStyleOfTheTable) {
  struct Case {
    int showInTask;
    int32_t opacity;
    uint32_t style;
    int alpha;
  };
  const Case cases[] = {
      {0, 255, (Captured & ~ExStyle::AppWindow) | ExStyle::ToolWindow, 255},
      {0, 128, (Captured & ~ExStyle::AppWindow) | ExStyle::ToolWindow | ExStyle::Layered, 128},
      {1, 255, Captured, 255},
      {1, 0, Captured | ExStyle::Layered, 0},
      {7, 300, Captured | ExStyle::Layered, 44},
      {1, -1, Captured | ExStyle::Layered, 255},
  };
  for (const Case& c : cases) {
    SetUp();
    ApplyModeAppearance(c.showInTask, c.opacity);
    std::vector<std::string> expected = {"hide", "style " + Hex(c.style), "alpha " + std::to_string(c.alpha), "show"};
    EXPECT_EQ(calls, expected) << "showInTask " << c.showInTask << ", opacity " << c.opacity;
  }
}

TEST_F(WindowModeTest, DroppingTheTaskbarButtonDropsTheAppWindowBitForGood) {
  ApplyModeAppearance(0, 255);
  EXPECT_EQ(SavedExStyle, Captured & ~ExStyle::AppWindow);
  calls.clear();
  ApplyModeAppearance(1, 255);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1], "style " + Hex(Captured & ~ExStyle::AppWindow));
}

TEST_F(WindowModeTest, ModeFollowsTheHeightAndSeventyKeepsIt) {
  struct Case {
    int before;
    uint32_t height;
    int after;
  };
  const Case cases[] = {{0, 69, 1}, {1, 71, 0}, {0, 70, 0}, {1, 70, 1}, {0, 0, 1}, {1, 65535, 0}};
  for (const Case& c : cases) {
    IsMiniMode = c.before;
    UpdateModeFromHeight(c.height);
    EXPECT_EQ(IsMiniMode, c.after) << "from " << c.before << " at height " << c.height;
  }
  IsMiniMode = 1;
  windowRect = {10, 20, 310, 120};  // 100 high
  UpdateModeFromWindow();
  EXPECT_EQ(IsMiniMode, 0);
  rectReadable = false;
  windowRect = {0, 0, 300, 30};
  UpdateModeFromWindow();
  EXPECT_EQ(IsMiniMode, 0) << "an unreadable window keeps the mode";
}

TEST_F(WindowModeTest, CurrentModeAppliesAppearanceThenTopmost) {
  IsMiniMode = 1;
  MiniSettings = {1, 0, 1, 200};
  ApplyCurrentMode();
  EXPECT_EQ(calls, (std::vector<std::string>{"hide", "style " + Hex(Captured | ExStyle::Layered), "alpha 200",
                                             "show", "topmost"}));
}

TEST_F(WindowModeTest, ShowNotificationAppliesTopmostThenAppearanceOnce) {
  NormalSettings = {0, 0, 1, 255};
  OnHostShown(0);
  EXPECT_TRUE(calls.empty()) << "a hide notification applies nothing";
  OnHostShown(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"not topmost", "hide", "style " + Hex(Captured), "alpha 255", "show"}));
}

TEST_F(WindowModeTest, MinimiseHidesByTheModeBeforeTheSizeMessage) {
  struct Case {
    int miniBefore;
    int miniHide;
    int normalHide;
    uintptr_t sizeType;
    uint32_t height;
    bool hidden;
    int miniAfter;
  };
  const Case cases[] = {
      {0, 0, 1, SizeMinimized, 0, true, 1},     // normal mode hides; the height 0 then makes it mini
      {1, 0, 1, SizeMinimized, 0, false, 1},    // mini mode does not hide
      {1, 1, 0, SizeMinimized, 300, true, 0},   // mini mode hides, then the height makes it normal
      {0, 0, 1, 0, 50, false, 1},               // restored, not minimised: no hiding
  };
  for (const Case& c : cases) {
    SetUp();
    IsMiniMode = c.miniBefore;
    MiniSettings.HideOnMin = c.miniHide;
    NormalSettings.HideOnMin = c.normalHide;
    OnHostSized(c.sizeType, static_cast<intptr_t>(c.height << 16 | 123));
    EXPECT_EQ(calls, c.hidden ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
    EXPECT_EQ(IsMiniMode, c.miniAfter);
  }
}
