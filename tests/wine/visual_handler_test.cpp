// The visual message handler: statuses, and the copy of the track being played.
#include <string.h>

#include <string>

#include "host/visual_handler.h"
#include "tests/wine/plugin_fixture.h"

namespace {

const PluginState& StateOf(const testhost::PluginHost& host) {
  return *static_cast<const PluginState*>(host.RefCon());
}

bool AllZero(const void* block, size_t length) {
  const unsigned char* bytes = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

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

// Compares everything but the three text fields, which a play cleans up in place.
bool SameOutsideTexts(const TrackRecord& a, const TrackRecord& b) {
  return memcmp(a.leading, b.leading, sizeof a.leading) == 0 && memcmp(a.unread, b.unread, sizeof a.unread) == 0 &&
         memcmp(a.trailing, b.trailing, sizeof a.trailing) == 0;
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

TEST_F(PluginTest, InitStoresTheStateAndCleanupAnswersOk) {
  StartPlugin();
  EXPECT_TRUE(AllZero(&StateOf(host).track, sizeof(TrackRecord)));
  EXPECT_EQ(host.Handler()(HostCode::Init, nullptr, nullptr), HostResult::NotHandled) << "no record to store the state in";
  EXPECT_EQ(host.CleanupVisual(), HostResult::Ok);
}

TEST_F(PluginTest, PlayKeepsACopyOfTheTrack) {
  StartPlugin();
  TrackRecord track = PatternedTrack();
  const TrackRecord sent = track;
  ASSERT_EQ(host.Play(&track), HostResult::Ok);
  const TrackRecord& copy = StateOf(host).track;
  EXPECT_TRUE(SameOutsideTexts(copy, sent));
  EXPECT_STREQ(copy.name, "The Quiet Hours");
  EXPECT_STREQ(copy.artist, "North River Band");
  EXPECT_STREQ(copy.album, "Songs... From The Shore");
  EXPECT_EQ(memcmp(&track, &sent, sizeof sent), 0) << "the player's record was changed";
}

TEST_F(PluginTest, NullTrackAndHideLeaveAnEmptyTrack) {
  StartPlugin();
  TrackRecord track = PatternedTrack();
  ASSERT_EQ(host.Play(&track), HostResult::Ok);
  ASSERT_EQ(host.Play(nullptr), HostResult::Ok);
  EXPECT_TRUE(AllZero(&StateOf(host).track, sizeof(TrackRecord)));

  ASSERT_EQ(host.Play(&track), HostResult::Ok);
  ASSERT_EQ(host.SendVisual(HostCode::HideWindow, nullptr), HostResult::Ok);
  EXPECT_TRUE(AllZero(&StateOf(host).track, sizeof(TrackRecord)));
}

TEST_F(PluginTest, TextFieldsWithoutATerminatorEndWithinTheirBytes) {
  StartPlugin();
  TrackRecord track;
  memset(&track, 'A', sizeof track);
  const TrackRecord sent = track;
  ASSERT_EQ(host.Play(&track), HostResult::Ok);

  const TrackRecord& copy = StateOf(host).track;
  const std::string cleaned = "A" + std::string(254, 'a');
  for (const char* field : {copy.name, copy.artist, copy.album}) {
    EXPECT_EQ(std::string(field, strnlen(field, TrackTextFieldSize)), cleaned);
  }
  EXPECT_TRUE(SameOutsideTexts(copy, sent)) << "bytes outside the three texts changed";
  EXPECT_EQ(memcmp(&track, &sent, sizeof sent), 0) << "the player's record was changed";
}
