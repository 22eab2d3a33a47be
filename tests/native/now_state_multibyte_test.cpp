// The overlay's state from Japanese, Chinese, Korean and UTF-8 texts: each character
// reaches the JSON whole, a "\" within a character is no backslash, only the bytes
// that begin no character become U+FFFD, and the 255-byte cut falls between characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/now_state.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

NowStateBuilder Builder;

constexpr UtcTime Started = {2026, 12, 17, 15, 31, 49};

struct Case {
  const char* codePage;
  const AnsiCodePageOps* ops;
  std::string title;
  std::string expected;  // the title as the JSON holds it
};

// The JSON of a play whose cleaned title is `title` and whose other texts are empty.
std::string TitleJson(const Case& c) {
  const OverlayState state = {true, {c.title.c_str(), "", ""}, {"", "", ""}, Started, 1};
  const NowStateBytes built = BuildNowState(Builder, state, *c.ops);
  return std::string(built.json.bytes, built.json.length);
}

std::string ExpectedJson(const std::string& title) {
  return R"({"version":1,"state":"playing","title":")" + title +
         R"(","artist":"","album":"","raw":{"title":"","artist":"","album":""},)"
         R"("started":"2026-12-17T15:31:49Z","sequence":1})";
}

std::string Repeat(const std::string& piece, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

void ExpectEveryTitle(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(TitleJson(c), ExpectedJson(c.expected)) << c.codePage << ": " << c.title;
}

const std::string Night = "\x96\xE9";  // 夜 in 932

}  // namespace

TEST(NowStateMultibyte, TextsOfEachCodePageInUtf8) {
  const OverlayState japanese = {true,
                                 {"\x96\xE9\x82\xC9\x8B\xEC\x82\xAF\x82\xE9", "YOASOBI", "\x83\x5C\x95\x5C"},
                                 {"\x96\xE9\x82\xC9\x8B\xEC\x82\xAF\x82\xE9!", "YOASOBI", "\x83\x5C\x95\x5C"},
                                 Started,
                                 2};
  const NowStateBytes built = BuildNowState(Builder, japanese, CodePage932);
  EXPECT_EQ(std::string(built.json.bytes, built.json.length),
            u8R"({"version":1,"state":"playing","title":"夜に駆ける","artist":"YOASOBI","album":"ソ表",)"
            u8R"("raw":{"title":"夜に駆ける!","artist":"YOASOBI","album":"ソ表"},)"
            R"("started":"2026-12-17T15:31:49Z","sequence":2})");
  ExpectEveryTitle({
      // The same bytes in 1252: ƒ, a backslash, •, a backslash.
      {"1252", &Windows1252CodePage, "\x83\x5C\x95\x5C", u8R"(ƒ\\•\\)"},
      {"936", &CodePage936, "\xC7\xE7\xCC\xEC \xD6\xDC\xBD\xDC\xC2\xD7", u8"晴天 周杰伦"},
      {"949", &CodePage949, "\xB9\xE6\xC5\xBA\xBC\xD2\xB3\xE2\xB4\xDC", u8"방탄소년단"},
      {"950", &CodePage950, "\xA9\x50\xAA\x4E\xAD\xDB \xB3\x5C", u8"周杰倫 許"},
      {"65001", &CodePage65001, u8"Café 東京", u8"Café 東京"},
  });
}

// A byte that begins no character becomes U+FFFD, and the bytes after it are read
// again from the next one.
TEST(NowStateMultibyte, OnlyTheBytesThatBeginNoCharacterBecomeReplacements) {
  ExpectEveryTitle({
      {"932", &CodePage932, "\x81 abc", u8"\uFFFD abc"},              // a lead byte before ASCII
      {"932", &CodePage932, "\x81" "12", u8"\uFFFD12"},               // before a digit
      {"932", &CodePage932, "\x96\xE9\x81", u8"夜\uFFFD"},            // at the end of the text
      {"932", &CodePage932, "\x85\x40\x83\x5C", u8"\uFFFD@ソ"},       // 85 40 is none: 40 is "@"
      {"932", &CodePage932, "\x81\x7F" "abc", u8"\uFFFD" "\x7F" "abc"},  // 7F ends no character of 932
      {"65001", &CodePage65001, "Caf\xC3 \xE6\x9D\xB1", u8"Caf\uFFFD 東"},
      {"65001", &CodePage65001, "\xE6\x9D\xE4\xBA\xAC", u8"\uFFFD\uFFFD京"},  // 東 cut short
  });
}

TEST(NowStateMultibyte, CutAt255BytesBetweenCharacters) {
  ExpectEveryTitle({
      {"932", &CodePage932, Repeat(Night, 128), Repeat(u8"夜", 127)},
      {"932", &CodePage932, "a" + Repeat(Night, 128), "a" + Repeat(u8"夜", 127)},
      {"65001", &CodePage65001, Repeat(u8"東", 86), Repeat(u8"東", 85)},
      // 85 81 is no character: 85 becomes U+FFFD, and 81, read again, would take the
      // "A" past the cut into a character: alone, it becomes U+FFFD too.
      {"932", &CodePage932, std::string(253, 'a') + "\x85\x81" "Atail", std::string(253, 'a') + u8"\uFFFD\uFFFD"},
  });
}
