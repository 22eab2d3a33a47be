// The state as /now.json serves it and the events stream sends it: the texts in UTF-8
// from code page 1252, escaped as JSON requires, the stopped state, the moment and the
// sequence, a text that does not convert, the longest texts, and the event's framing.
#include "overlay/now_state.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/native/windows1252.h"

namespace {

NowStateBuilder Builder;

std::string Text(OverlayBytes bytes) { return std::string(bytes.bytes, bytes.length); }

std::string Repeat(const std::string& piece, size_t count) {
  std::string repeated;
  for (size_t i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

constexpr UtcTime Started = {2026, 12, 17, 15, 31, 49};

// Texts in code page 1252: "Café", "Ágætis", with quotes, backslashes, an ampersand
// and control characters, as a player's tags may hold them.
const OverlayState Playing = {
    true,
    {"Caf\xE9 & \"Friends\"", "Ac\\Dc", "\xC1g\xE6tis Byrjun"},
    {"caf\xE9 & \"friends\"\r\n", "AC\\DC\x01\x1F\x7F", "\xC1g\xE6tis\tByrjun\b\f/"},
    Started,
    12,
};

const std::string PlayingJson =
    R"({"version":1,"state":"playing","title":"Café & \"Friends\"","artist":"Ac\\Dc","album":"Ágætis Byrjun",)"
    R"("raw":{"title":"café & \"friends\"\r\n","artist":"AC\\DC\u0001\u001F)"
    "\x7F"
    R"(","album":"Ágætis\tByrjun\b\f/"},"started":"2026-12-17T15:31:49Z","sequence":12})";

TEST(NowState, EscapesTheTextsInUtf8) {
  const NowStateBytes built = BuildNowState(Builder, Playing, Windows1252CodePage);
  EXPECT_EQ(Text(built.json), PlayingJson);
}

TEST(NowState, StoppedHasNoTextsAndNoMoment) {
  OverlayState stopped = Playing;
  stopped.playing = false;
  stopped.sequence = 13;
  EXPECT_EQ(Text(BuildNowState(Builder, stopped, Windows1252CodePage).json),
            R"({"version":1,"state":"stopped","title":"","artist":"","album":"",)"
            R"("raw":{"title":"","artist":"","album":""},"started":null,"sequence":13})");
}

TEST(NowState, WritesTheMomentInFullAndTheSequenceAsItIs) {
  const OverlayState state = {true, {"a", "b", "c"}, {"", "", ""}, {2027, 1, 5, 3, 4, 9}, 1797516709000};
  EXPECT_EQ(Text(BuildNowState(Builder, state, Windows1252CodePage).json),
            R"({"version":1,"state":"playing","title":"a","artist":"b","album":"c",)"
            R"("raw":{"title":"","artist":"","album":""},"started":"2027-01-05T03:04:09Z","sequence":1797516709000})");
}

// 0x81 is no character of code page 1252: that byte alone shows as U+FFFD, the rest
// of the text as it is, so the JSON stays UTF-8. The euro sign (0x80) takes three bytes.
TEST(NowState, ReplacesWhatDoesNotConvert) {
  const OverlayState state = {true, {"Caf\x81 \xE9", "\x80 5", ""}, {"", "", ""}, Started, 1};
  EXPECT_EQ(Text(BuildNowState(Builder, state, Windows1252CodePage).json),
            R"({"version":1,"state":"playing","title":"Caf� é","artist":"€ 5","album":"",)"
            R"("raw":{"title":"","artist":"","album":""},"started":"2026-12-17T15:31:49Z","sequence":1})");
}

// Six texts of control characters past the longest a text may be: each cut to 255
// bytes, each byte six escaped, all of it in the builder's buffer.
TEST(NowState, HoldsTheLongestTextsCutToTheirBound) {
  const std::string controls(300, '\x01');
  const OverlayState state = {true,
                              {controls.c_str(), controls.c_str(), controls.c_str()},
                              {controls.c_str(), controls.c_str(), controls.c_str()},
                              Started,
                              18446744073709551615u};
  const std::string text = Repeat("\\u0001", 255);
  const std::string expected = R"({"version":1,"state":"playing","title":")" + text + R"(","artist":")" + text +
                               R"(","album":")" + text + R"(","raw":{"title":")" + text + R"(","artist":")" + text +
                               R"(","album":")" + text +
                               R"("},"started":"2026-12-17T15:31:49Z","sequence":18446744073709551615})";
  const NowStateBytes built = BuildNowState(Builder, state, Windows1252CodePage);
  EXPECT_EQ(Text(built.json), expected);
  EXPECT_EQ(Text(built.event), "event: track\ndata: " + expected + "\n\n");
}

TEST(NowState, SendsTheJsonAsTheTrackEvent) {
  EXPECT_EQ(Text(BuildNowState(Builder, Playing, Windows1252CodePage).event),
            "event: track\ndata: " + PlayingJson + "\n\n");
  EXPECT_STREQ(EventsRetry, "retry: 2000\n");
  // A comment: a line that begins with a colon, and the empty line that ends it.
  const std::string keepAlive = EventsKeepAlive;
  EXPECT_EQ(keepAlive.front(), ':');
  EXPECT_EQ(keepAlive.find('\n'), keepAlive.size() - 2);
  EXPECT_EQ(keepAlive.substr(keepAlive.size() - 2), "\n\n");
}

}  // namespace
