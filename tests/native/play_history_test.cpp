// The plays /history.json tells of: newest first, each with its texts and moment as
// /now.json has them, the last twenty once more have been played, a missing text as
// "", and twenty plays of the longest texts whole in the builder's buffer.
#include "overlay/play_history.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

HistoryJsonBuilder Builder;

std::string Json(const PlayHistory& history, const AnsiCodePageOps& codePage = Windows1252CodePage) {
  const OverlayBytes json = BuildHistoryJson(Builder, history, codePage);
  return std::string(json.bytes, json.length);
}

std::string Repeat(const std::string& piece, size_t count) {
  std::string repeated;
  for (size_t i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

// A play whose cleaned title is `title`, raw title `raw`, the other texts empty.
std::string PlayJson(const std::string& title, const std::string& raw, const std::string& started) {
  return R"({"title":")" + title + R"(","artist":"","album":"","raw":{"title":")" + raw +
         R"(","artist":"","album":""},"started":")" + started + R"("})";
}

void AddTitle(PlayHistory& history, const std::string& title, const UtcTime& started,
              const AnsiCodePageOps& codePage = Windows1252CodePage) {
  AddPlayToHistory(history, {title.c_str(), "", ""}, {title.c_str(), "", ""}, started, codePage);
}

TEST(PlayHistory, EmptyUntilTheFirstPlay) {
  const PlayHistory history = {};
  EXPECT_EQ(Json(history), R"({"version":1,"plays":[]})");
  EXPECT_EQ(PlayOfHistory(history, 0), nullptr);
}

// Code page 1252, as /now.json's test has it: é is E9, Á C1, æ E6; quotes, backslashes
// and control characters escaped.
TEST(PlayHistory, TellsEachPlayNewestFirstAsTheStateDoes) {
  PlayHistory history = {};
  AddPlayToHistory(history, {"Caf\xE9 & \"Friends\"", "Ac\\Dc", "\xC1g\xE6tis Byrjun"},
                   {"caf\xE9 & \"friends\"\r\n", "AC\\DC\x01\x1F", "\xC1g\xE6tis\tByrjun"}, {2026, 12, 17, 15, 31, 49},
                   Windows1252CodePage);
  AddPlayToHistory(history, {"Second", nullptr, "Album"}, {"second", nullptr, nullptr}, {2027, 1, 5, 3, 4, 9},
                   Windows1252CodePage);
  EXPECT_EQ(Json(history),
            R"({"version":1,"plays":[)"
            R"({"title":"Second","artist":"","album":"Album","raw":{"title":"second","artist":"","album":""},)"
            R"("started":"2027-01-05T03:04:09Z"},)"
            R"({"title":"Café & \"Friends\"","artist":"Ac\\Dc","album":"Ágætis Byrjun",)"
            R"("raw":{"title":"café & \"friends\"\r\n","artist":"AC\\DC\u0001\u001F","album":"Ágætis\tByrjun"},)"
            R"("started":"2026-12-17T15:31:49Z"}]})");
}

// Twenty-five plays: the last twenty are told, the twenty-first first of them gone.
TEST(PlayHistory, KeepsTheLastTwentyPlays) {
  PlayHistory history = {};
  std::string expected;
  for (int play = 1; play <= 25; ++play) {
    const uint8_t minute = static_cast<uint8_t>(play);
    AddTitle(history, "Track " + std::to_string(play), {2026, 12, 17, 15, minute, 0});
  }
  for (int play = 25; play >= 6; --play) {
    const std::string minute = (play < 10 ? "0" : "") + std::to_string(play);
    expected += (play == 25 ? "" : ",") + PlayJson("Track " + std::to_string(play), "Track " + std::to_string(play),
                                                    "2026-12-17T15:" + minute + ":00Z");
  }
  EXPECT_EQ(Json(history), R"({"version":1,"plays":[)" + expected + "]}");
  EXPECT_STREQ(PlayOfHistory(history, 19)->texts[0], "Track 6");
  EXPECT_EQ(PlayOfHistory(history, 20), nullptr);
}

// Every text of every play a run of control characters past the longest a text may
// be: each kept to 255 bytes, each byte six escaped, all twenty plays whole.
TEST(PlayHistory, HoldsTwentyPlaysOfTheLongestTexts) {
  const std::string controls(300, '\x01');
  PlayHistory history = {};
  for (int play = 0; play < 20; ++play) {
    AddPlayToHistory(history, {controls.c_str(), controls.c_str(), controls.c_str()},
                     {controls.c_str(), controls.c_str(), controls.c_str()}, {9999, 12, 31, 23, 59, 59},
                     Windows1252CodePage);
  }
  const std::string text = Repeat("\\u0001", 255);
  const std::string play = R"({"title":")" + text + R"(","artist":")" + text + R"(","album":")" + text +
                           R"(","raw":{"title":")" + text + R"(","artist":")" + text + R"(","album":")" + text +
                           R"("},"started":"9999-12-31T23:59:59Z"})";
  const std::string json = Json(history);
  EXPECT_EQ(json, R"({"version":1,"plays":[)" + Repeat(play + ",", 19) + play + "]}");
  EXPECT_LE(json.size(), HistoryJsonLimit);
}

// A text of two-byte characters longer than the history keeps: the cut falls between
// two characters (夜 is 96 E9 in 932), and no first byte of one is left alone at the
// end to show as U+FFFD.
TEST(PlayHistory, CutsALongTextBetweenCharacters) {
  PlayHistory history = {};
  AddTitle(history, Repeat("\x96\xE9", 200), {2026, 12, 17, 15, 31, 49}, CodePage932);
  const std::string night = Repeat(u8"夜", 127);
  EXPECT_EQ(Json(history, CodePage932),
            R"({"version":1,"plays":[)" + PlayJson(night, night, "2026-12-17T15:31:49Z") + "]}");
}

}  // namespace
