// The tooltip of the player's tray icon: pushed once per change, when the pointer
// first moves over the icon, and only then.
#include "tests/wine/plugin_fixture.h"

#include <shellapi.h>

#include <ostream>

namespace {

class TrayTooltipTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n"));
    BeforeAttach();
    AttachPlugin();
    testhost::ClearRecordedCalls();
  }

  virtual void BeforeAttach() {}

  // What the shell sends the icon's owner when the pointer does something over it.
  void PointerOverIcon(UINT mouseMessage) {
    SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, mouseMessage);
  }

  std::vector<std::string> Tips() const {
    std::vector<std::string> tips;
    for (const testhost::TrayCall& call : testhost::TrayCalls()) tips.push_back(call.tip);
    return tips;
  }
};

// What the system reports to the plug-in: a version given, or the prefix's own, and
// whether the notification area of that build hides a lone "&" and shows "&&&" as one
// (every build below 22000, Windows 11's first).
struct ReportedVersion {
  const char* name;
  DWORD major;
  DWORD minor;
  DWORD build;
  bool system;
  bool hidesLoneAmpersand;
};

constexpr ReportedVersion Windows7 = {"Windows7", 6, 1, 7601, false, true};
constexpr ReportedVersion Windows10 = {"Windows10", 10, 0, 19045, false, true};
constexpr ReportedVersion FirstWindows11 = {"FirstWindows11", 10, 0, 22000, false, false};
constexpr ReportedVersion Windows11 = {"Windows11", 10, 0, 22631, false, false};
// Wine 8.0 reports Windows 7 SP1 in a new prefix, and has no Windows 11 setting.
constexpr DWORD PrefixBuild = 7601;
constexpr ReportedVersion ThisPrefix = {"ThisPrefix", 6, 1, PrefixBuild, true, true};

void PrintTo(const ReportedVersion& version, std::ostream* out) { *out << version.name; }

class TrayAmpersandTest : public TrayTooltipTest, public ::testing::WithParamInterface<ReportedVersion> {
 protected:
  void BeforeAttach() override {
    if (!GetParam().system) testhost::AnswerWindowsVersion(GetParam().major, GetParam().minor, GetParam().build);
  }
};

}  // namespace

// "Song: " and the song, a line break and "Artist: " take 40 characters for a song of
// 25, leaving the artist 23 before the tray's 63.
TEST_P(TrayAmpersandTest, EachAmpersandShowsAndTheCutKeepsItsTripleWhole) {
  struct Case {
    const char* song;
    const char* artist;
    const char* beforeWindows11;
    const char* fromWindows11;
  };
  const Case cases[] = {
      {"rock&roll", "AC&DC", "Song: Rock&&&roll\nArtist: Ac&&&dc", "Song: Rock&roll\nArtist: Ac&dc"},
      // The song is cut at 25 of its own characters before its "&" are tripled.
      {"rock & roll & more & more & more", "simon & garfunkel",
       "Song: Rock &&& Roll &&& More &&& More...\nArtist: Simon &&& Garf",
       "Song: Rock & Roll & More & More...\nArtist: Simon & Garfunkel"},
      // The triple ends on the 63rd character.
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst&x",
       "Song: Abcdefghijklmnopqrstuvwxy\nArtist: Abcdefghijklmnopqrst&&&",
       "Song: Abcdefghijklmnopqrstuvwxy\nArtist: Abcdefghijklmnopqrst&x"},
      // The triple would take the 62nd to the 64th: the cut falls before it.
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstu&v",
       "Song: Abcdefghijklmnopqrstuvwxy\nArtist: Abcdefghijklmnopqrstu",
       "Song: Abcdefghijklmnopqrstuvwxy\nArtist: Abcdefghijklmnopqrstu&v"},
      // Of two in a row, the second would take the 63rd to the 65th.
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrs&&x",
       "Song: Abcdefghijklmnopqrstuvwxy\nArtist: Abcdefghijklmnopqrs&&&",
       "Song: Abcdefghijklmnopqrstuvwxy\nArtist: Abcdefghijklmnopqrs&&x"},
  };
  if (GetParam().system) {
    ASSERT_EQ(testhost::SystemWindowsBuild(), PrefixBuild) << "the prefix is not the Windows this case expects";
  }
  const bool hides = GetParam().hidesLoneAmpersand;
  for (const Case& c : cases) {
    PlayTrack(c.song, c.artist, "");
    PointerOverIcon(WM_MOUSEMOVE);
    ASSERT_FALSE(Tips().empty());
    EXPECT_EQ(Tips().back(), hides ? c.beforeWindows11 : c.fromWindows11) << c.song << " / " << c.artist;
  }
  EXPECT_EQ(testhost::WindowsVersionCalls(), 1) << "the version is read once, through the system's own call";
}

INSTANTIATE_TEST_SUITE_P(Versions, TrayAmpersandTest,
                         ::testing::Values(Windows7, Windows10, FirstWindows11, Windows11, ThisPrefix),
                         [](const ::testing::TestParamInfo<ReportedVersion>& info) { return info.param.name; });

TEST_F(TrayTooltipTest, FirstPointerMoveAfterPlaysPushesTheNewestText) {
  PointerOverIcon(WM_MOUSEMOVE);
  EXPECT_TRUE(Tips().empty()) << "before the first play the player's own tooltip stays";

  PlayTrack("first song", "first artist", "");
  PlayTrack("the quiet hours before morning (live 2003)", "NORTH  river BAND", "");
  EXPECT_TRUE(Tips().empty()) << "nothing is pushed while nobody points at the icon";
  PointerOverIcon(WM_MOUSEMOVE);
  PointerOverIcon(WM_MOUSEMOVE);
  ASSERT_EQ(Tips(), std::vector<std::string>{"Song: The Quiet Hours Before Mo...\nArtist: North River Band"});

  const testhost::TrayCall& call = testhost::TrayCalls()[0];
  EXPECT_EQ(call.message, static_cast<DWORD>(NIM_MODIFY));
  EXPECT_EQ(call.size, static_cast<DWORD>(NOTIFYICONDATAA_V1_SIZE));
  EXPECT_EQ(call.window, windows.trayOwner);
  EXPECT_EQ(call.iconId, testhost::TrayIconId);
  EXPECT_EQ(call.flags, static_cast<UINT>(NIF_TIP));
}

TEST_F(TrayTooltipTest, ClicksReachThePlayerWithoutPushing) {
  PlayTrack("a song", "an artist", "");
  for (UINT click : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK}) PointerOverIcon(click);
  SendMessageA(windows.trayOwner, WM_USER + 7, 0, 0);
  EXPECT_TRUE(Tips().empty());
  EXPECT_EQ(testhost::CountHostMessages(windows.trayOwner, testhost::TrayCallbackMessage), 4u);
  EXPECT_EQ(testhost::CountHostMessages(windows.trayOwner, WM_USER + 7), 1u);

  PointerOverIcon(WM_MOUSEMOVE);
  EXPECT_EQ(Tips(), std::vector<std::string>{"Song: A Song\nArtist: An Artist"});
  EXPECT_EQ(testhost::CountHostMessages(windows.trayOwner, testhost::TrayCallbackMessage), 5u);
}

TEST_F(TrayTooltipTest, StopShowsThePluginsNameAndLongTextsAreCut) {
  PlayTrack("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "");  // a 71-character tooltip
  PointerOverIcon(WM_MOUSEMOVE);
  ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
  PointerOverIcon(WM_MOUSEMOVE);
  std::string full = "Song: Abcdefghijklmnopqrstuvwxy...\nArtist: Abcdefghijklmnopqrstuvwxy...";
  ASSERT_EQ(full.size(), 71u);
  EXPECT_EQ(Tips(), (std::vector<std::string>{full.substr(0, 63), "iTunes Pemblark"}));
}

// The player may make the tray icon's owner only after the plug-in attached: the next
// play or stop finds it, and the tooltip follows from then on.
TEST_F(PluginTest, ATrayOwnerMadeAfterAttachGetsTheTooltip) {
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n"));
  testhost::RemoveTrayOwner(windows);
  AttachPlugin();
  ASSERT_TRUE(testhost::AddTrayOwner(windows));
  testhost::ClearRecordedCalls();

  PlayTrack("a song", "an artist", "");
  SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  ASSERT_EQ(testhost::TrayCalls().size(), 1u) << "the new owner was not hooked";
  EXPECT_EQ(testhost::TrayCalls()[0].window, windows.trayOwner);
  EXPECT_EQ(testhost::TrayCalls()[0].tip, "Song: A Song\nArtist: An Artist");

  StopAndUnload();
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
}
