// The About box, the "Donate..." command and the one-time donation request: what
// they show, the pages their links open (recorded, never opened), the hand cursor,
// and the request's stored state.
#include <string.h>

#include <vector>

#include "pemblark_version.h"
#include "resources/resource.h"
#include "tests/wine/plugin_fixture.h"

namespace {

constexpr const char* DonationUrl =
    "https://www.paypal.com/xclick/business=donations%40pemblark.example"
    "&item_name=iTunes+Pemblark&no_note=1&tax=0&currency_code=USD";
constexpr const char* MakerPageUrl = "http://www.pemblark.example/iTunes";

constexpr const char* ExpectedDonationText =
    "Dear iTunes Pemblark User,\nThis window will only appear once so please read it through. I would like to take "
    "this time to ask that you please donate using the Paypal button displayed below. Any amount can be donated and "
    "will be highly appreciated on my part. I will never charge for one of my iTunes plugins or mods. I do ask that "
    "users donate to help out with webserver costs. If you wish to donate at a later time, you may donate by "
    "choosing the Donate menu item in the iTunes Pemblark options menu.\n\nThank you,\nTamsel";

COLORREF BrushColour(INT_PTR brush) {
  LOGBRUSH described = {};
  GetObjectA(reinterpret_cast<HBRUSH>(brush), sizeof described, &described);
  return described.lbColor;
}

// What a click on a link (a static control that notifies) sends its dialog.
void ClickLink(HWND dialog, int link) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(link, STN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, link)));
}

// The cursor message the system sends when the pointer moves over `window`.
void PointerOver(HWND window) {
  SendMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

class AboutDialogsTest : public PluginTest {
 protected:
  void AttachWithPromptState(const char* state) {
    if (state != nullptr) {
      ASSERT_TRUE(WriteFileBytes(SettingsFile(), std::string("[Misc]\r\nPaypal=") + state + "\r\n"));
    }
    AttachPlugin();
  }

  void WithAbout(std::function<void(HWND)> script) {
    HWND scripted = nullptr;
    testhost::WhenDialogOpens(AboutCaption, [&](HWND dialog) {
      scripted = dialog;
      script(dialog);
    });
    SendMessageA(windows.main, WM_COMMAND, IDM_ABOUT, 0);
    ASSERT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{AboutCaption});
    EXPECT_FALSE(IsWindow(scripted)) << "the About box was left open";
  }

  // A fresh start of the player with the main window at `placed`, then the dialog opened
  // as a user opens it (the donation request by the start itself); `script` closes it.
  void OpenAfterAFreshStart(const char* caption, RECT placed, std::function<void(HWND)> script) {
    if (host.RefCon() != nullptr) StopAndUnload();
    if (!host.Loaded()) {
      ASSERT_TRUE(host.Load()) << host.LastError();
    }
    DeleteFileA(SettingsFile().c_str());
    SetWindowPos(windows.main, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    testhost::WhenDialogOpens(caption, script);
    AttachWithPromptState(strcmp(caption, DonationCaption) == 0 ? nullptr : "5");
    if (strcmp(caption, AboutCaption) == 0) SendMessageA(windows.main, WM_COMMAND, IDM_ABOUT, 0);
    if (strcmp(caption, OptionsCaption) == 0) SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    ASSERT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{caption});
  }

  // Whether the donation request showed during a fresh load and attach; `script` closes it.
  bool PromptShownAtAttach(const char* state, std::function<void(HWND)> script) {
    testhost::WhenDialogOpens(DonationCaption, script);
    AttachWithPromptState(state);
    bool shown = !testhost::StopWatchingDialogs().empty();
    StopAndUnload();
    EXPECT_TRUE(host.Load());
    return shown;
  }
};

void CloseBox(HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); }

}  // namespace

TEST_F(AboutDialogsTest, AboutIsWhiteWithBlackText) {
  AttachWithPromptState("5");
  WithAbout([&](HWND dialog) {
    HDC context = GetDC(dialog);
    SetTextColor(context, RGB(1, 2, 3));
    SetBkMode(context, OPAQUE);
    INT_PTR staticBrush = SendMessageA(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(context),
                                       reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_ABOUT_TITLE)));
    EXPECT_EQ(BrushColour(staticBrush), RGB(255, 255, 255));
    EXPECT_EQ(GetTextColor(context), RGB(0, 0, 0));
    EXPECT_EQ(GetBkMode(context), TRANSPARENT);
    INT_PTR dialogBrush =
        SendMessageA(dialog, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(context), reinterpret_cast<LPARAM>(dialog));
    EXPECT_EQ(BrushColour(dialogBrush), RGB(255, 255, 255));
    ReleaseDC(dialog, context);

    EXPECT_EQ(testhost::ControlText(dialog, IDC_ABOUT_TITLE), "iTunes-Pemblark Plugin");
    EXPECT_EQ(testhost::ControlText(dialog, IDC_ABOUT_VERSION), "v" PEMBLARK_VERSION_DOTTED);
    CloseBox(dialog);
  });
  EXPECT_TRUE(testhost::ShellExecuteCalls().empty());
}

// The banner is kept RLE8-compressed in the module, which the system must still build
// whole: the right size, the right way up (the format stores the bottom row first),
// with no row shifted. The colours are the drawing's: a blue that lightens downward,
// from (20, 40, 100) on the top row to (20, 95, 210) on the bottom one, and a white
// note head centred 18 and 330 pixels across on row 105.
TEST_F(AboutDialogsTest, AboutShowsTheBannerWholeAndUpright) {
  AttachWithPromptState("5");
  WithAbout([&](HWND dialog) {
    HWND banner = GetDlgItem(dialog, -1);  // the one control of the box without an ID of its own
    auto bitmap = reinterpret_cast<HBITMAP>(SendMessageA(banner, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP described = {};
    if (bitmap != nullptr && GetObjectA(bitmap, sizeof described, &described) == sizeof described) {
      EXPECT_EQ(described.bmWidth, 350);
      EXPECT_EQ(described.bmHeight, 125);
      BITMAPINFO format = {};
      format.bmiHeader = {sizeof(BITMAPINFOHEADER), 350, -125, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      std::vector<DWORD> pixels(350 * 125);
      HDC screen = GetDC(nullptr);
      EXPECT_EQ(GetDIBits(screen, bitmap, 0, 125, pixels.data(), &format, DIB_RGB_COLORS), 125);
      ReleaseDC(nullptr, screen);
      auto at = [&](int x, int y) { return pixels[y * 350 + x] & 0xFFFFFF; };  // 0xRRGGBB
      EXPECT_EQ(at(0, 0), 0x142864u);
      EXPECT_EQ(at(349, 0), 0x142864u);
      EXPECT_EQ(at(0, 124), 0x145FD2u);
      EXPECT_EQ(at(349, 124), 0x145FD2u);
      EXPECT_EQ(at(18, 105), 0xFFFFFFu);
      EXPECT_EQ(at(330, 105), 0xFFFFFFu);
    } else {
      ADD_FAILURE() << "the banner's control holds no bitmap";
    }
    CloseBox(dialog);
  });
}

TEST_F(AboutDialogsTest, LinksOpenTheirPageMaximisedAndClose) {
  AttachWithPromptState("5");
  struct Case {
    int link;
    const char* address;
  };
  for (const Case& c : {Case{IDC_DONATE_LINK, DonationUrl}, Case{IDC_ABOUT_MAKER_LINK, MakerPageUrl}}) {
    testhost::ClearRecordedCalls();
    HWND about = nullptr;
    WithAbout([&](HWND dialog) {
      about = dialog;
      ClickLink(dialog, c.link);
    });
    ASSERT_EQ(testhost::ShellExecuteCalls().size(), 1u);
    const testhost::ShellExecuteCall& call = testhost::ShellExecuteCalls()[0];
    EXPECT_EQ(call.file, c.address);
    EXPECT_EQ(call.operation, "<null>");
    EXPECT_EQ(call.show, SW_SHOWMAXIMIZED);
    EXPECT_EQ(call.owner, about);
  }

  testhost::ClearRecordedCalls();
  SendMessageA(windows.main, WM_COMMAND, IDM_DONATE, 0);
  ASSERT_EQ(testhost::ShellExecuteCalls().size(), 1u);
  EXPECT_EQ(testhost::ShellExecuteCalls()[0].file, DonationUrl);
  EXPECT_EQ(testhost::ShellExecuteCalls()[0].owner, windows.main);
}

TEST_F(AboutDialogsTest, LinkShowsTheHandOnlyAfterThePointerLeftIt) {
  AttachWithPromptState("5");
  HCURSOR hand = LoadCursorA(host.Module(), MAKEINTRESOURCEA(IDC_LINK_HAND));
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR cross = LoadCursorA(nullptr, IDC_CROSS);
  ASSERT_NE(hand, nullptr);
  WithAbout([&](HWND dialog) {
    HWND link = GetDlgItem(dialog, IDC_ABOUT_MAKER_LINK);
    SetCursor(cross);
    PointerOver(link);
    EXPECT_EQ(GetCursor(), cross) << "a link entered before anything else shows no hand";
    PointerOver(dialog);
    EXPECT_EQ(GetCursor(), arrow);
    PointerOver(link);
    EXPECT_EQ(GetCursor(), hand);
    PointerOver(link);
    EXPECT_EQ(GetCursor(), hand) << "the link's own cursor replaced the hand";
    PointerOver(GetDlgItem(dialog, IDC_ABOUT_TITLE));
    EXPECT_EQ(GetCursor(), arrow);
    PointerOver(GetDlgItem(dialog, IDC_DONATE_LINK));
    EXPECT_EQ(GetCursor(), hand);
    CloseBox(dialog);
  });
}

TEST_F(AboutDialogsTest, PromptShowsOnceWithoutSettingsAndIsStoredAsAnswered) {
  bool shown = PromptShownAtAttach(nullptr, [&](HWND dialog) {
    EXPECT_EQ(testhost::ControlText(dialog, IDC_DONATION_TEXT), ExpectedDonationText);
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    CloseBox(dialog);
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(Setting("Misc", "Paypal"), "5");
  EXPECT_TRUE(testhost::ShellExecuteCalls().empty());
  EXPECT_FALSE(PromptShownAtAttach(nullptr, CloseBox)) << "shown again after it was answered";
}

TEST_F(AboutDialogsTest, PromptFollowsTheStoredState) {
  struct Case {
    const char* state;
    bool shown;
  };
  const Case cases[] = {{"0", true}, {"4", true}, {"abc", true}, {"-1", false}, {"5", false}, {"6", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(PromptShownAtAttach(c.state, CloseBox), c.shown) << "Paypal=" << c.state;
    EXPECT_EQ(Setting("Misc", "Paypal"), c.shown ? "5" : c.state) << "Paypal=" << c.state;
  }
}

TEST_F(AboutDialogsTest, DonateImageInThePromptOpensThePageAndAnswersIt) {
  HWND prompt = nullptr;
  testhost::WhenDialogOpens(DonationCaption, [&](HWND dialog) {
    prompt = dialog;
    ClickLink(dialog, IDC_DONATE_LINK);
  });
  AttachWithPromptState(nullptr);
  ASSERT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{DonationCaption});
  EXPECT_FALSE(IsWindow(prompt));
  ASSERT_EQ(testhost::ShellExecuteCalls().size(), 1u);
  EXPECT_EQ(testhost::ShellExecuteCalls()[0].file, DonationUrl);
  EXPECT_EQ(testhost::ShellExecuteCalls()[0].show, SW_SHOWMAXIMIZED);
  EXPECT_EQ(Setting("Misc", "Paypal"), "5");
}

// A browser saves a second download as "iTunes_Pemblark (1).dll"; the player loads it
// under that name, and every dialog must still open.
TEST_F(AboutDialogsTest, DialogsOpenFromARenamedCopyOfTheModule) {
  const std::string renamed = "iTunes_Pemblark (1).dll";
  const std::string renamedPath = testhost::PluginsFolder() + renamed;
  ASSERT_TRUE(CopyFileA((testhost::PluginsFolder() + testhost::PluginFileName).c_str(), renamedPath.c_str(), FALSE));
  host.Unload();
  ASSERT_TRUE(host.Load(renamed)) << host.LastError();
  ASSERT_EQ(GetModuleHandleA(testhost::PluginFileName), nullptr);

  testhost::WhenDialogOpens(DonationCaption, CloseBox);
  testhost::WhenDialogOpens(AboutCaption, CloseBox);
  testhost::WhenDialogOpens(OptionsCaption, CloseBox);
  AttachWithPromptState(nullptr);
  SendMessageA(windows.main, WM_COMMAND, IDM_ABOUT, 0);
  SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
  EXPECT_EQ(testhost::StopWatchingDialogs(),
            (std::vector<std::string>{DonationCaption, AboutCaption, OptionsCaption}));
  StopAndUnload();
  DeleteFileA(renamedPath.c_str());
}


// Each dialog comes up centred over the player's window from where the dialog manager
// first put it (its client area on the player's client area), a caption's height up:
// over a large window and a small one, which it then overhangs. The rectangles are
// worked out by hand from the player's window, its frame (client area 4 right and 23
// down of the window's corner), each dialog's outer size here (Wine's fonts; donation
// request 369x223 with a tool window's frame of 3 and 19, About 354x240 and Options
// 527x234 with frames of 3 and 22) and the caption's 19 pixels. E.g. the request over
// (40,40)-(680,460): first at (44-3, 63-19) = (41, 44); then left 41 + (640-369)/2 = 176,
// top 44 + (420-223)/2 - 19 = 123.
TEST_F(AboutDialogsTest, DialogsStandCentredOverThePlayersWindow) {
  struct Case {
    const char* caption;
    RECT player;
    RECT dialog;
  };
  const Case cases[] = {
      {DonationCaption, {40, 40, 680, 460}, {176, 123, 545, 346}},
      {DonationCaption, {501, 301, 702, 402}, {418, 225, 787, 448}},
      {AboutCaption, {40, 40, 680, 460}, {184, 112, 538, 352}},
      {AboutCaption, {501, 301, 702, 402}, {426, 214, 780, 454}},
      {OptionsCaption, {40, 40, 680, 460}, {97, 115, 624, 349}},
      {OptionsCaption, {300, 200, 700, 260}, {238, 95, 765, 329}},
  };
  for (const Case& c : cases) {
    RECT placed = {};
    OpenAfterAFreshStart(c.caption, c.player, [&](HWND dialog) {
      GetWindowRect(dialog, &placed);
      CloseBox(dialog);
    });
    EXPECT_EQ(std::vector<LONG>({placed.left, placed.top, placed.right, placed.bottom}),
              std::vector<LONG>({c.dialog.left, c.dialog.top, c.dialog.right, c.dialog.bottom}))
        << c.caption << " over (" << c.player.left << "," << c.player.top << ")-(" << c.player.right << ","
        << c.player.bottom << ")";
  }
}

// Esc and Enter reach a dialog as IDCANCEL and IDOK: none of the three closes on them,
// nor stores or opens anything.
TEST_F(AboutDialogsTest, EscAndEnterLeaveEveryDialogOpen) {
  const RECT player = {40, 40, 680, 460};
  for (const char* caption : {DonationCaption, AboutCaption, OptionsCaption}) {
    testhost::ClearRecordedCalls();
    OpenAfterAFreshStart(caption, player, [&](HWND dialog) {
      const std::string stored = ReadFileBytes(SettingsFile());
      SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(IsWindow(dialog)) << caption;
      EXPECT_EQ(ReadFileBytes(SettingsFile()), stored) << caption;
      CloseBox(dialog);
    });
    EXPECT_TRUE(testhost::ShellExecuteCalls().empty()) << caption;
  }
}
