// The two lines sent to Discord: the templates filled as a UTF-8 output's file has
// them, then made into lines Discord takes (one line, 2 to 128 UTF-16 units, no
// whitespace at the ends), on a Western code page, the double-byte ones and UTF-8.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "presence/discord_lines.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

std::string Repeat(const std::string& piece, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

DiscordSettings Templates(const std::string& details, const std::string& state) {
  DiscordSettings settings = {};
  EXPECT_LT(details.size(), sizeof settings.Details);
  EXPECT_LT(state.size(), sizeof settings.State);
  memcpy(settings.Details, details.c_str(), details.size() + 1);
  memcpy(settings.State, state.c_str(), state.size() + 1);
  return settings;
}

struct LineCase {
  const char* codePage;
  const AnsiCodePageOps* ops;
  std::string format;
  std::string title;  // in the code page; the artist is "Abba", the album empty
  std::string expected;
};

// The Details line of `format`, and the State line of the same template must be the same.
std::string Line(const LineCase& c) {
  DiscordLines lines;
  memset(&lines, '#', sizeof lines);
  BuildDiscordLines(Templates(c.format, c.format), {c.title.c_str(), "Abba", ""}, *c.ops, lines);
  EXPECT_STREQ(lines.details, lines.state) << c.codePage << ": " << c.format;
  return lines.details;
}

void ExpectEveryLine(const LineCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const LineCase& c = cases[i];
    EXPECT_EQ(Line(c), c.expected) << c.codePage << ": «" << c.format << "» with «" << c.title << "»";
  }
}

const AnsiCodePageOps* const Western = &Windows1252CodePage;
const std::string ZeroWidthSpace = "\xE2\x80\x8B";
const std::string Grinning = "\xF0\x9F\x98\x80";  // 😀, two UTF-16 units
const std::string YoruNiKakeru = "\x96\xE9\x82\xC9\x8B\xEC\x82\xAF\x82\xE9";  // 夜に駆ける in 932

}  // namespace

TEST(DiscordLines, EachLineFromItsOwnTemplate) {
  DiscordLines lines;
  BuildDiscordLines(Templates("{title}", "{artist} \\\\ {album}"), {"Dancing Queen", "Abba", "Arrival"},
                    Windows1252CodePage, lines);
  EXPECT_STREQ(lines.details, "Dancing Queen");
  EXPECT_STREQ(lines.state, "Abba \\ Arrival");
  BuildDiscordLines(Templates("{album}", "by {artist}"), {"Dancing Queen", "Abba", ""}, Windows1252CodePage, lines);
  EXPECT_STREQ(lines.details, "") << "a line that fills with nothing is left out";
  EXPECT_STREQ(lines.state, "by Abba");
}

TEST(DiscordLines, TheFilesTextOnOneLine) {
  const LineCase cases[] = {
      {"1252", Western, "{title}", "Caf\xE9 Cr\xE8me", "Caf\xC3\xA9 Cr\xC3\xA8me"},
      {"1252", Western, "{artist} - {title}", "Waterloo", "Abba - Waterloo"},
      // The file's line break, and a tab the template holds, become spaces.
      {"1252", Western, "{title}\\n{artist}", "Waterloo", "Waterloo Abba"},
      {"1252", Western, "{title}\t{artist}", "Waterloo", "Waterloo Abba"},
      {"1252", Western, "{title}\\n\\n{artist}", "Waterloo", "Waterloo  Abba"},
      // No moment: Discord shows the time played itself.
      {"1252", Western, "{title} {date} {time}", "Waterloo", "Waterloo"},
      {"1252", Western, "\x93{title}\x94 \x80", "Waterloo", "\xE2\x80\x9CWaterloo\xE2\x80\x9D \xE2\x82\xAC"},
      // Typed in UTF-8, the template is filled in UTF-8, its texts converted.
      {"1252", Western, "\xE2\x99\xAA {title} \xE2\x80\x94 {artist}", "Caf\xE9", "\xE2\x99\xAA Caf\xC3\xA9 \xE2\x80\x94 Abba"},
      // A byte that is no character of the code page.
      {"1252", Western, "{title} \x81!", "Waterloo", "Waterloo \xEF\xBF\xBD!"},
  };
  ExpectEveryLine(cases, sizeof cases / sizeof cases[0]);
}

// Whitespace alone, at either end, is what a trim takes away: not sent.
TEST(DiscordLines, WhitespaceAtTheEndsIsDroppedAndALineOfItIsEmpty) {
  const LineCase cases[] = {
      {"1252", Western, "  {title}  ", "Waterloo", "Waterloo"},
      {"1252", Western, "\\n{title}\\n", "Waterloo", "Waterloo"},
      {"1252", Western, "\xA0{title}\xA0", "Waterloo", "Waterloo"},  // no-break spaces
      {"1252", Western, "{title}", "", ""},
      {"1252", Western, " {album} \\n ", "Waterloo", ""},
      {"1252", Western, "{date}", "Waterloo", ""},
      // The ideographic space, the thin space and the byte-order mark, typed in UTF-8.
      {"1252", Western, "\xE3\x80\x80\xE2\x80\x89{title}\xEF\xBB\xBF", "Waterloo", "Waterloo"},
      {"932", &CodePage932, "\x81\x40{title}\x81\x40", YoruNiKakeru,  // the full-width space of 932
       "\xE5\xA4\x9C\xE3\x81\xAB\xE9\xA7\x86\xE3\x81\x91\xE3\x82\x8B"},
  };
  ExpectEveryLine(cases, sizeof cases / sizeof cases[0]);
}

// Discord refuses a line of one character: it gets a zero-width space, which no trim
// takes, after it. A character beyond the Basic Multilingual Plane is one character
// however it is counted.
TEST(DiscordLines, ALineOfOneCharacterIsPaddedToTwo) {
  const LineCase cases[] = {
      {"1252", Western, "{title}", "A", "A" + ZeroWidthSpace},
      {"1252", Western, "  {title}\\n", "A", "A" + ZeroWidthSpace},
      {"1252", Western, "{title}", "\xE9", "\xC3\xA9" + ZeroWidthSpace},
      {"1252", Western, "{title}{artist}", "", "Abba"},
      {"1252", Western, Grinning, "", Grinning + ZeroWidthSpace},
      {"1252", Western, "AB", "", "AB"},
      {"932", &CodePage932, "{title}", "\xB1", "\xEF\xBD\xB1" + ZeroWidthSpace},  // ｱ, one byte in 932
      {"932", &CodePage932, "{title}", "\x96\xE9", "\xE5\xA4\x9C" + ZeroWidthSpace},  // 夜
  };
  ExpectEveryLine(cases, sizeof cases / sizeof cases[0]);
}

// 128 UTF-16 units, as Discord counts a string's length: the cut falls between two
// characters, and a character of two units that would end past it is left out.
TEST(DiscordLines, CutAt128UnitsBetweenCharacters) {
  const LineCase cases[] = {
      {"1252", Western, "{title}", Repeat("a", 128), Repeat("a", 128)},
      {"1252", Western, "{title}", Repeat("a", 200), Repeat("a", 128)},
      {"1252", Western, "{title}", Repeat("\xE9", 200), Repeat("\xC3\xA9", 128)},
      {"1252", Western, "  {title}", Repeat("a", 129), Repeat("a", 128)},  // counted after the trim
      // The space the cut leaves at the end goes too.
      {"1252", Western, "{title}", Repeat("a", 127) + " b", Repeat("a", 127)},
      {"1252", Western, Repeat("a", 126) + Grinning + "b", "", Repeat("a", 126) + Grinning},
      {"1252", Western, Repeat("a", 127) + Grinning, "", Repeat("a", 127)},
      {"65001", &CodePage65001, "{title}", "a" + Repeat(Grinning, 100), "a" + Repeat(Grinning, 63)},
      {"65001", &CodePage65001, "{title}", Repeat("\xE6\x9D\xB1", 200), Repeat("\xE6\x9D\xB1", 128)},  // 東
  };
  ExpectEveryLine(cases, sizeof cases / sizeof cases[0]);
}

// A title of 200 characters of two bytes each keeps its first 128, whole.
TEST(DiscordLines, LongTitlesOfTheDoubleByteCodePagesKeep128WholeCharacters) {
  const std::string yoruNiKakeru = "\xE5\xA4\x9C\xE3\x81\xAB\xE9\xA7\x86\xE3\x81\x91\xE3\x82\x8B";
  const LineCase cases[] = {
      {"932", &CodePage932, "{title}", Repeat(YoruNiKakeru, 40),
       Repeat(yoruNiKakeru, 25) + "\xE5\xA4\x9C\xE3\x81\xAB\xE9\xA7\x86"},
      {"936", &CodePage936, "{title}", Repeat("\x81\x5C\xE9\x54", 100), Repeat("\xE4\xB9\x97\xE9\x96\x80", 64)},  // 乗門
      {"949", &CodePage949, "{title}", Repeat("\x81\x41\x8C\x63", 100), Repeat("\xEA\xB0\x82\xEB\x98\xA0", 64)},  // 갂똠
      {"950", &CodePage950, "{title}", Repeat("\xA9\x50\xAA\x4E", 100), Repeat("\xE5\x91\xA8\xE6\x9D\xB0", 64)},  // 周杰
      // A "\" that is the second byte of ソ is no escape: "ソnar" stays.
      {"932", &CodePage932, "{title} \x83\x5Cnar", YoruNiKakeru, yoruNiKakeru + " \xE3\x82\xBDnar"},
      // Typed in UTF-8, with the code page's title converted into it.
      {"932", &CodePage932, "\xE2\x99\xAA {title}", YoruNiKakeru, "\xE2\x99\xAA " + yoruNiKakeru},
      // A lead byte with nothing after it is no character of 932.
      {"932", &CodePage932, "{title}\x83", YoruNiKakeru, yoruNiKakeru + "\xEF\xBF\xBD"},
  };
  ExpectEveryLine(cases, sizeof cases / sizeof cases[0]);
}
