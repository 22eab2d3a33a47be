// The track in Discord, end to end: the plug-in loaded and attached in the test host,
// against a fake Discord (testhost/fake_discord.h), a real named-pipe server on a
// thread of its own. The plug-in runs in this thread, so every wait runs the message
// loop, and each dispatch is timed: the player's window must answer promptly throughout.
// These tests hold CTest's lock on Discord's pipe names, which are global to Wine.
#include <regex>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "testhost/fake_discord.h"
#include "tests/wine/plugin_fixture.h"

namespace {

using testhost::FakeDiscord;
using testhost::HandshakeAnswer;
using testhost::ReceivedFrame;

constexpr char ApplicationId[] = "1234567890123456789";
constexpr char OtherApplicationId[] = "98765432109876543";
constexpr char PresenceWindowClass[] = "iTunesPemblarkDiscordPresence";
// A frame the plug-in answers, or a connection it makes, arrives within its poll of
// half a second; with room for the emulated 32-bit stage.
constexpr DWORD AnswerWaitMs = 5000;
// Discord takes one activity in 15 s, and is looked for again 15 s after the last try.
constexpr DWORD DiscordIntervalMs = 15000;
constexpr DWORD IntervalWaitMs = DiscordIntervalMs + AnswerWaitMs;
// The plug-in's clock and this one's may tick a little apart.
constexpr DWORD IntervalToleranceMs = 200;
// No message of the player's thread, and no call into the plug-in, may take longer: a
// pipe call that waited on Discord would take seconds, or for ever, and so would an
// unload that waited its whole bound for the pipe's cancelled read. The longest, the
// attach's, takes some 30 ms in the x86-64 stage, several times that in the emulated
// 32-bit one.
constexpr DWORD PromptMs = 1000;
constexpr size_t DiscordPayloadLimit = 16 * 1024;

uint64_t UnixSecondsNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return ((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000000) - 11644473600ull;
}

std::string Handshake(const std::string& id) { return "{\"v\":1,\"client_id\":\"" + id + "\"}"; }

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

// The activity of a play, status_display_type 0 (the application's name) by default;
// its start and nonce are the regex's two groups.
std::regex Activity(const std::string& details, const std::string& state) {
  return std::regex("\\{\"cmd\":\"SET_ACTIVITY\",\"args\":\\{\"pid\":" + Pid() +
                    ",\"activity\":\\{\"type\":2,\"status_display_type\":0,\"details\":\"" + details +
                    "\",\"state\":\"" + state +
                    "\",\"timestamps\":\\{\"start\":([0-9]+)\\}\\}\\},\"nonce\":\"([0-9]+)\"\\}");
}

std::regex Clear() {
  return std::regex("\\{\"cmd\":\"SET_ACTIVITY\",\"args\":\\{\"pid\":" + Pid() + "\\},\"nonce\":\"([0-9]+)\"\\}");
}

// Whether the frame is a SET_ACTIVITY as `shape` has it, started within [from, to].
bool IsActivity(const ReceivedFrame& frame, const std::regex& shape, uint64_t from, uint64_t to) {
  std::smatch match;
  if (frame.opcode != testhost::FrameOpcode || !std::regex_match(frame.payload, match, shape)) return false;
  const uint64_t start = std::stoull(match[1]);
  return start >= from && start <= to;
}

bool IsClear(const ReceivedFrame& frame) {
  return frame.opcode == testhost::FrameOpcode && std::regex_match(frame.payload, Clear());
}

std::string Describe(const std::vector<ReceivedFrame>& frames) {
  std::string text;
  for (const ReceivedFrame& frame : frames) text += "\n  op " + std::to_string(frame.opcode) + " " + frame.payload;
  return text.empty() ? " none" : text;
}

class DiscordPresenceTest : public PluginTest {
 protected:
  void TearDown() override {
    PluginTest::TearDown();
    EXPECT_LT(longestMs, PromptMs) << "the player's thread was held that long in " << longestWhere;
  }

  void Configure(const std::string& discord) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=0\r\n" + discord));
  }

  static std::string EnabledWith(const std::string& id) {
    return "[Discord]\r\nEnabled=1\r\nApplicationId=" + id + "\r\n";
  }

  // Runs the message loop until `done` or the time is up, timing each message.
  bool Pump(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start >= milliseconds) return done();
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        Timed("a message", [&] { DispatchMessageA(&message); });
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
  }

  void PumpFor(DWORD milliseconds) {
    Pump([] { return false; }, milliseconds);
  }

  void Timed(const char* what, const std::function<void()>& call) {
    const DWORD start = GetTickCount();
    call();
    const DWORD took = GetTickCount() - start;
    if (took > longestMs) {
      longestMs = took;
      longestWhere = what;
    }
  }

  void Play(const char* name, const char* artist) {
    Timed("a play", [&] { PlayTrack(name, artist, "Album"); });
  }

  void Stop() {
    Timed("a stop", [&] { ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok); });
  }

  // As AttachPlugin, with the attach's tick timed among the messages.
  void Attach() {
    StartPlugin();
    ASSERT_TRUE(Pump([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs)) << "the plug-in did not attach";
  }

  bool WaitForFrames(const FakeDiscord& fake, size_t count, DWORD milliseconds = AnswerWaitMs) {
    return Pump([&] { return fake.Frames().size() >= count; }, milliseconds);
  }

  static HWND PresenceWindow() { return FindWindowExA(HWND_MESSAGE, nullptr, PresenceWindowClass, nullptr); }

  DWORD longestMs = 0;
  std::string longestWhere = "nothing";
};

TEST_F(DiscordPresenceTest, OffByDefaultOrWithoutAnIdNothingConnectsAndNoWindowIsMade) {
  FakeDiscord discord(0);
  ASSERT_TRUE(discord.Start());
  for (const std::string& settings : {std::string(), EnabledWith("12345"), std::string("[Discord]\r\nEnabled=0\r\n") +
                                                                               "ApplicationId=" + ApplicationId}) {
    SCOPED_TRACE("settings: " + settings);
    Configure(settings);
    if (!host.Loaded()) {
      ASSERT_TRUE(host.Load()) << host.LastError();
    }
    Attach();
    Play("first song", "the band");
    Stop();
    EXPECT_EQ(PresenceWindow(), nullptr);
    PumpFor(TwoTicksMs);
    EXPECT_EQ(discord.Connections(), 0);
    EXPECT_EQ(PresenceWindow(), nullptr);
    StopAndUnload();
  }
}

TEST_F(DiscordPresenceTest, HandshakeFirstNothingBeforeReadyThenTheTrackAtOnceAPongAndUnloadCloses) {
  FakeDiscord discord(0);
  discord.AnswerHandshakeWith(HandshakeAnswer::Hold);
  ASSERT_TRUE(discord.Start());
  Configure(EnabledWith(ApplicationId));
  Attach();
  ASSERT_TRUE(WaitForFrames(discord, 1)) << "no handshake";
  EXPECT_EQ(discord.Frames()[0].opcode, testhost::HandshakeOpcode);
  EXPECT_EQ(discord.Frames()[0].payload, Handshake(ApplicationId));

  const uint64_t before = UnixSecondsNow();
  Play("first song", "the band");
  const uint64_t after = UnixSecondsNow();
  PumpFor(TwoTicksMs);
  EXPECT_EQ(discord.Frames().size(), 1u) << "sent before READY:" << Describe(discord.Frames());

  discord.AnswerReady();
  ASSERT_TRUE(WaitForFrames(discord, 2)) << "no activity after READY";
  EXPECT_TRUE(IsActivity(discord.Frames()[1], Activity("First Song", "The Band"), before, after))
      << Describe(discord.Frames());

  // Any bytes, not only JSON, come back as they were sent.
  const std::string ping = std::string("{\"ping\":1}\0\x01\xFF end", 17);
  discord.Send(testhost::DiscordFrameBytes(testhost::PingOpcode, ping));
  ASSERT_TRUE(WaitForFrames(discord, 3)) << "no pong";
  EXPECT_EQ(discord.Frames()[2].opcode, testhost::PongOpcode);
  EXPECT_EQ(discord.Frames()[2].payload, ping);

  // Unloaded without the player's clean-up: the module's unload notice closes the pipe,
  // and the module goes (no read or write of it was left to the system).
  const std::string path = testhost::PluginsFolder() + testhost::PluginFileName;
  Timed("the unload", [&] { host.Unload(); });
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr) << "the module was kept loaded";
  EXPECT_TRUE(Pump([&] { return discord.Disconnections() == 1; }, AnswerWaitMs)) << "the pipe was left open";
  EXPECT_EQ(PresenceWindow(), nullptr);
  PumpFor(OneTickMs);
  EXPECT_EQ(discord.Connections(), 1);
  EXPECT_EQ(discord.Frames().size(), 3u) << Describe(discord.Frames());
}

TEST_F(DiscordPresenceTest, ARefusedIdIsNotOfferedAgainUntilTheSettingsChange) {
  FakeDiscord discord(0);
  discord.AnswerHandshakeWith(HandshakeAnswer::Close);
  ASSERT_TRUE(discord.Start());
  Configure(EnabledWith(ApplicationId));
  Attach();
  ASSERT_TRUE(WaitForFrames(discord, 1)) << "no handshake";
  // Nothing is left to try again: no window, so no timer.
  EXPECT_TRUE(Pump([] { return PresenceWindow() == nullptr; }, AnswerWaitMs)) << "the refusal was not taken";
  const uint64_t before = UnixSecondsNow();
  Play("first song", "the band");
  const uint64_t after = UnixSecondsNow();

  discord.AnswerHandshakeWith(HandshakeAnswer::Ready);
  WithOptions([](HWND options) { testhost::Click(options, IDC_SAVE); });
  PumpFor(TwoTicksMs);
  EXPECT_EQ(discord.Connections(), 1) << "the refused id was offered again";
  EXPECT_EQ(PresenceWindow(), nullptr);

  ASSERT_TRUE(WritePrivateProfileStringA("Discord", "ApplicationId", OtherApplicationId, SettingsFile().c_str()));
  WithOptions([](HWND options) { testhost::Click(options, IDC_SAVE); });
  ASSERT_TRUE(WaitForFrames(discord, 3)) << "no handshake with the new id:" << Describe(discord.Frames());
  EXPECT_EQ(discord.Frames()[1].payload, Handshake(OtherApplicationId));
  EXPECT_TRUE(IsActivity(discord.Frames()[2], Activity("First Song", "The Band"), before, after))
      << Describe(discord.Frames());
}

TEST_F(DiscordPresenceTest, FramesFromDiscordTooLongOrBrokenAreDroppedAndNonsenseEndsTheConnection) {
  FakeDiscord discord(0);
  ASSERT_TRUE(discord.Start());
  Configure(EnabledWith(ApplicationId));
  Attach();
  ASSERT_TRUE(WaitForFrames(discord, 1)) << "no handshake";

  // A pong after each says the plug-in read on, frame by frame, past the one dropped.
  const std::vector<std::pair<std::string, std::string>> dropped = {
      {"a frame one byte longer than the plug-in keeps", std::string(DiscordPayloadLimit + 1, 'x')},
      {"JSON cut short", "{\"evt\":\"READY\",\"data\":{\"user\":"},
      {"no JSON", "\xFF\xFE not json"},
      {"an error event", "{\"cmd\":\"SET_ACTIVITY\",\"evt\":\"ERROR\",\"data\":{\"code\":4000,\"message\":\"no\"}}"},
  };
  size_t frames = 1;
  for (const auto& wrong : dropped) {
    SCOPED_TRACE(wrong.first);
    const std::string ping = "after " + wrong.first;
    discord.Send(testhost::DiscordFrameBytes(testhost::FrameOpcode, wrong.second) +
                 testhost::DiscordFrameBytes(testhost::PingOpcode, ping));
    ASSERT_TRUE(WaitForFrames(discord, ++frames)) << "no pong";
    EXPECT_EQ(discord.Frames().back().opcode, testhost::PongOpcode);
    EXPECT_EQ(discord.Frames().back().payload, ping);
  }
  EXPECT_EQ(discord.Disconnections(), 0);

  // An opcode Discord does not have, or a length past any frame's: the plug-in closes
  // the pipe, and looks for Discord again later.
  const std::vector<std::pair<std::string, std::string>> nonsense = {
      {"opcode 9", testhost::DiscordFrameBytes(9, "{}")},
      {"a length of 2 GiB", std::string("\x01\x00\x00\x00\x00\x00\x00\x80{}", 10)},
  };
  for (const auto& wrong : nonsense) {
    SCOPED_TRACE(wrong.first);
    const int ended = discord.Disconnections();
    discord.Send(wrong.second);
    EXPECT_TRUE(Pump([&] { return discord.Disconnections() == ended + 1; }, AnswerWaitMs)) << "the pipe stayed open";
    if (&wrong == &nonsense.back()) break;
    // The next connection, without waiting 15 s for it: the plug-in loaded again.
    StopAndUnload();
    ASSERT_TRUE(host.Load()) << host.LastError();
    Attach();
    ASSERT_TRUE(Pump([&] { return discord.Connections() == 2 && discord.Frames().size() > frames; }, AnswerWaitMs));
  }
  Play("first song", "the band");
  PumpFor(OneTickMs);
  EXPECT_EQ(discord.Connections(), 2);
}

// The one test that waits for Discord's 15 seconds, twice: Discord absent at first,
// then started on pipe 2; the first activity at once, then the latest of a play and a
// stop after 15 s; Discord quitting mid-connection and starting again on pipe 5, where
// the track being played is shown again.
TEST_F(DiscordPresenceTest, DiscordFoundLaterElsewhereTheLatestChangeEvery15SecondsAndFoundAgainAfterQuitting) {
  Configure(EnabledWith(ApplicationId));
  Attach();
  EXPECT_NE(PresenceWindow(), nullptr);
  uint64_t from = UnixSecondsNow();
  Play("first song", "the band");
  uint64_t to = UnixSecondsNow();

  FakeDiscord first(2);
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(WaitForFrames(first, 2, IntervalWaitMs)) << "Discord not found on pipe 2:" << Describe(first.Frames());
  EXPECT_EQ(first.Frames()[0].payload, Handshake(ApplicationId));
  EXPECT_TRUE(IsActivity(first.Frames()[1], Activity("First Song", "The Band"), from, to)) << Describe(first.Frames());

  Play("second song", "the band");
  Stop();
  ASSERT_TRUE(WaitForFrames(first, 3, IntervalWaitMs)) << "nothing after the first activity";
  std::vector<ReceivedFrame> frames = first.Frames();
  EXPECT_TRUE(IsClear(frames[2])) << "not the latest, the stop:" << Describe(frames);
  EXPECT_GE(frames[2].receivedAt - frames[1].receivedAt, DiscordIntervalMs - IntervalToleranceMs);

  from = UnixSecondsNow();
  Play("third song", "the band");
  to = UnixSecondsNow();
  FakeDiscord second(5);
  ASSERT_TRUE(second.Start());
  first.Quit();
  // The last try was 15 s ago and more: Discord is looked for again at once.
  ASSERT_TRUE(WaitForFrames(second, 2)) << "Discord not found again on pipe 5:" << Describe(second.Frames());
  EXPECT_EQ(second.Frames()[0].payload, Handshake(ApplicationId));
  EXPECT_TRUE(IsActivity(second.Frames()[1], Activity("Third Song", "The Band"), from, to))
      << Describe(second.Frames());
  EXPECT_EQ(first.Frames().size(), 3u) << Describe(first.Frames());
}

}  // namespace
