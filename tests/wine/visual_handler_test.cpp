// The visual message handler: statuses, and what the player's track messages make of
// the now-playing file and the tray tooltip.
#include <string.h>

#include <string>

#include "tests/wine/plugin_fixture.h"

namespace {

class VisualHandlerTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    path = testhost::ProgramFolder() + "visual-handler-test.txt";
    DeleteFileA(path.c_str());
    ASSERT_TRUE(
        WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=1\r\nFilePath=" + path + "\r\n"));
    AttachPlugin();
    testhost::ClearRecordedCalls();
  }
  void TearDown() override {
    PluginTest::TearDown();
    DeleteFileA(path.c_str());
  }

  // The tooltip pushed when the pointer moves over the tray icon, or "<none>" when
  // nothing was pushed since it was last taken.
  std::string TooltipShown() {
    testhost::ClearRecordedCalls();
    SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
    return testhost::TrayCalls().empty() ? "<none>" : testhost::TrayCalls().back().tip;
  }

  std::string path;
};

// Every byte non-zero and different from its neighbours, the three texts terminated.
TrackRecord PatternedTrack() {
  TrackRecord track;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&track);
  for (size_t i = 0; i < sizeof track; ++i) bytes[i] = static_cast<unsigned char>(1 + i % 251);
  strcpy(track.name, "the quiet hours");
  strcpy(track.artist, "NORTH  river BAND");
  strcpy(track.album, "songs... from the shore");
  return track;
}

// A text field that fills its bytes without a terminator: spaces, then `last` in its
// final bytes.
void FillWithoutTerminator(char (&field)[TrackTextFieldSize], const char* last) {
  memset(field, ' ', TrackTextFieldSize);
  memcpy(field + TrackTextFieldSize - strlen(last), last, strlen(last));
}

}  // namespace

TEST_F(PluginTest, AnswersEveryVisualMessageWithItsStatus) {
  StartPlugin();
  struct Case {
    FourCharCode code;
    HostStatus status;
  };
  const Case cases[] = {
      {HostCode::Stop, 0},        {HostCode::HideWindow, 0}, {HostCode::Idle, 0},
      {HostCode::SetPosition, 0}, {HostCode::Enable, 0},     {HostCode::Disable, 0},
      {HostCode::ShowWindow, 0},  {HostCode::SetWindow, 0},  {HostCode::Render, 0},
      {HostCode::Update, 0},      {HostCode::Play, 0},       {HostCode::Event, -4},
      {MakeFourCharCode('v', 'p', 'l', 'Y'), -4},            {FourCharCode{0}, -4},
      {0xFFFFFFFF, -4},
  };
  unsigned char record[64] = {};  // a play record here carries a null track
  for (const Case& c : cases) {
    EXPECT_EQ(host.SendVisual(c.code, record), c.status) << std::hex << c.code;
  }
}

TEST_F(PluginTest, InitWithoutARecordIsRefusedAndCleanupAnswersOk) {
  StartPlugin();
  EXPECT_EQ(host.Handler()(HostCode::Init, nullptr, nullptr), HostResult::NotHandled) << "no record to store the state in";
  EXPECT_EQ(host.CleanupVisual(), HostResult::Ok);
}

TEST_F(VisualHandlerTest, PlayShowsTheCleanedTextsAndLeavesThePlayersRecord) {
  TrackRecord track = PatternedTrack();
  const TrackRecord sent = track;
  ASSERT_EQ(host.Play(&track), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), "The Quiet Hours\r\nNorth River Band\r\nSongs From The Shore");
  EXPECT_EQ(TooltipShown(), "Song: The Quiet Hours\nArtist: North River Band");
  EXPECT_EQ(memcmp(&track, &sent, sizeof sent), 0) << "the player's record was changed";
}

// A full field has no terminator: its text ends before its last byte, and nothing of
// the bytes after it (the next field, or the record's other bytes) is read as text.
TEST_F(VisualHandlerTest, TextFieldsWithoutATerminatorEndWithinTheirBytes) {
  TrackRecord track;
  memset(&track, 'Z', sizeof track);
  FillWithoutTerminator(track.name, "abcdef");
  FillWithoutTerminator(track.artist, "ghijkl");
  FillWithoutTerminator(track.album, "mnopqr");
  const TrackRecord sent = track;
  ASSERT_EQ(host.Play(&track), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), "Abcde\r\nGhijk\r\nMnopq");
  EXPECT_EQ(TooltipShown(), "Song: Abcde\nArtist: Ghijk");
  EXPECT_EQ(memcmp(&track, &sent, sizeof sent), 0) << "the player's record was changed";
}

// A play without a track (a null track, or no record at all) plays empty texts, never
// the track before it; 'hide' forgets the track without changing what shows.
TEST_F(VisualHandlerTest, AMissingTrackPlaysEmptyTextsAndHideChangesNothingShown) {
  for (bool withRecord : {true, false}) {
    SCOPED_TRACE(withRecord ? "a record with a null track" : "no record");
    PlayTrack("a song", "an artist", "an album");
    ASSERT_EQ(withRecord ? host.Play(nullptr) : host.SendVisual(HostCode::Play, nullptr), HostResult::Ok);
    EXPECT_EQ(ReadFileBytes(path), "\r\n\r\n");
    EXPECT_EQ(TooltipShown(), "Song: \nArtist: ");
  }

  PlayTrack("a song", "an artist", "an album");
  EXPECT_EQ(TooltipShown(), "Song: A Song\nArtist: An Artist");
  ASSERT_EQ(host.SendVisual(HostCode::HideWindow, nullptr), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), "A Song\r\nAn Artist\r\nAn Album");
  EXPECT_EQ(TooltipShown(), "<none>") << "the tooltip changed without a play or stop";
}
