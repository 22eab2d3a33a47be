// The tooltip of the player's tray icon: pushed once per change, when the pointer
// first moves over the icon, and only then.
#include "tests/wine/plugin_fixture.h"

#include <shellapi.h>

namespace {

class TrayTooltipTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n"));
    AttachPlugin();
    testhost::ClearRecordedCalls();
  }

  void Play(const char* name, const char* artist) {
    TrackRecord track = testhost::MakeTrack(name, artist, "");
    ASSERT_EQ(host.Play(&track), HostResult::Ok);
  }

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

}  // namespace

TEST_F(TrayTooltipTest, FirstPointerMoveAfterPlaysPushesTheNewestText) {
  PointerOverIcon(WM_MOUSEMOVE);
  EXPECT_TRUE(Tips().empty()) << "before the first play the player's own tooltip stays";

  Play("first song", "first artist");
  Play("the quiet hours before morning (live 2003)", "NORTH  river BAND");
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
  Play("a song", "an artist");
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
  Play("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // a 71-character tooltip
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

  TrackRecord track = testhost::MakeTrack("a song", "an artist", "");
  ASSERT_EQ(host.Play(&track), HostResult::Ok);
  SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  ASSERT_EQ(testhost::TrayCalls().size(), 1u) << "the new owner was not hooked";
  EXPECT_EQ(testhost::TrayCalls()[0].window, windows.trayOwner);
  EXPECT_EQ(testhost::TrayCalls()[0].tip, "Song: A Song\nArtist: An Artist");

  StopAndUnload();
  EXPECT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
}
