// The text passes on Japanese, Chinese, Korean and UTF-8 titles: a character of two or
// more bytes is moved, kept, dropped and cut whole, and a second byte that looks like
// an ASCII letter is never re-cased or tested alone. The bytes are those of the code
// page, with the characters beside them.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "nowplaying/track_text.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

struct Case {
  const char* codePage;
  const AnsiCodePageOps* ops;
  std::string input;
  std::string expected;
  int limit;  // FilterAndCut's alone
};

std::string Normalise(const std::string& text, const AnsiCodePageOps& ops) {
  char buffer[FilteredTextSize] = {};
  memcpy(buffer, text.data(), text.size());
  return NormaliseTrackText(buffer, ops);
}

std::string Filter(const std::string& source, int limit, const AnsiCodePageOps& ops) {
  char destination[FilteredTextSize];
  memset(destination, '#', sizeof destination);
  FilterAndCut(source.c_str(), destination, limit, ops);
  return destination;
}

std::string Repeat(const std::string& piece, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

const std::string Night = "\x96\xE9";         // 夜 in 932
const std::string Zhou = "\xA9\x50";          // 周 in 950
const std::string Bang = "\xB9\xE6";          // 방 in 949
const std::string East = u8"東";              // in UTF-8

}  // namespace

TEST(TrackTextMultibyte, NormaliseMovesCharactersWholeAndCasesOnlyAsciiWords) {
  const Case cases[] = {
      // アア: the second byte "A" stays, where lower-casing it would make ヂ (83 61).
      {"932", &CodePage932, "\x83\x41\x83\x41", "\x83\x41\x83\x41", 0},
      {"1252", &Windows1252CodePage, "\x83\x41\x83\x41", "\x83" "a\x83" "a", 0},
      // "  YOASOBI   夜に  rock " thinned and trimmed around the characters.
      {"932", &CodePage932, "  YOASOBI   \x96\xE9\x82\xC9  rock ", "Yoasobi  \x96\xE9\x82\xC9 Rock", 0},
      {"932", &CodePage932, "\x83\x5CNAR", "\x83\x5Cnar", 0},          // ソNAR
      {"932", &CodePage932, "\xB1\xB2 ABC", "\xB1\xB2 Abc", 0},         // ｱｲ ABC, half-width
      {"932", &CodePage932, "\x81  abc", "\x81 Abc", 0},                // a lead byte alone
      {"936", &CodePage936, "  \xD6\xDC\xBD\xDC\xC2\xD7  JAY  ", "\xD6\xDC\xBD\xDC\xC2\xD7 Jay", 0},  // 周杰伦
      {"936", &CodePage936, "\xE9\x4C\xE9\x54", "\xE9\x4C\xE9\x54", 0},  // 長門, second bytes "L" and "T"
      {"949", &CodePage949, "\x9B\x58\x8C\x63 KPOP", "\x9B\x58\x8C\x63 Kpop", 0},  // 쌰똠, "X" and "c"
      {"950", &CodePage950, " \xA9\x50\xAA\x4E\xAD\xDB ", "\xA9\x50\xAA\x4E\xAD\xDB", 0},  // 周杰倫, "P" and "N"
      {"65001", &CodePage65001, u8" café  東京 ", u8"Café 東京", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Normalise(c.input, *c.ops), c.expected) << c.codePage << ": «" << c.input << "»";
  }
}

TEST(TrackTextMultibyte, FilterKeepsLettersOfEveryScriptAndDropsPunctuationWhole) {
  const Case cases[] = {
      // 「夜に駆ける」
      {"932", &CodePage932, "\x81\x75\x96\xE9\x82\xC9\x8B\xEC\x82\xAF\x82\xE9\x81\x76",
       "\x96\xE9\x82\xC9\x8B\xEC\x82\xAF\x82\xE9", 128},
      // 夜、に。ソ表！: second bytes "A", "B" and "I" leave nothing behind.
      {"932", &CodePage932, "\x96\xE9\x81\x41\x82\xC9\x81\x42\x83\x5C\x95\x5C\x81\x49",
       "\x96\xE9\x82\xC9\x83\x5C\x95\x5C", 128},
      {"932", &CodePage932, "\x82\x60\x82\x4F-1", "\x82\x60\x82\x4F-1", 128},  // Ａ０-1
      {"932", &CodePage932, "\xB1\xB2\xB3 (live)", "\xB1\xB2\xB3 Live", 128},  // ｱｲｳ
      {"1252", &Windows1252CodePage, "\xB1\xB2\xB3 (live)", " Live", 128},     // ±²³
      // 晴天，周杰伦。
      {"936", &CodePage936, "\xC7\xE7\xCC\xEC\xA3\xAC\xD6\xDC\xBD\xDC\xC2\xD7\xA1\xA3",
       "\xC7\xE7\xCC\xEC\xD6\xDC\xBD\xDC\xC2\xD7", 128},
      {"936", &CodePage936, "\xA3\xC1\xA3\xB1\xA3\xA1 \xD5\x66", "\xA3\xC1\xA3\xB1 \xD5\x66", 128},  // Ａ１！ 說
      // 방탄소년단 (BTS)!
      {"949", &CodePage949, "\xB9\xE6\xC5\xBA\xBC\xD2\xB3\xE2\xB4\xDC (BTS)!",
       "\xB9\xE6\xC5\xBA\xBC\xD2\xB3\xE2\xB4\xDC BTS", 128},
      {"949", &CodePage949, "\x8C\x63\x9B\x58\xA3\xA1", "\x8C\x63\x9B\x58", 128},  // 똠쌰！
      // 周杰倫，許「功」
      {"950", &CodePage950, "\xA9\x50\xAA\x4E\xAD\xDB\xA1\x41\xB3\x5C\xA1\x75\xA5\x5C\xA1\x76",
       "\xA9\x50\xAA\x4E\xAD\xDB\xB3\x5C\xA5\x5C", 128},
      {"65001", &CodePage65001, u8"café 東京!", u8"Café 東京", 128},
      {"65001", &CodePage65001, u8"東京 🎵", u8"東京 ", 128},
      {"65001", &CodePage65001, "caf\xC3 \xE6\x9D\xB1\xE4\xBA\xAC", u8"Caf 東京", 128},  // a broken é
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filter(c.input, c.limit, *c.ops), c.expected) << c.codePage << ": «" << c.input << "»";
  }
}

// The cut stays in bytes; a character that would cross it is left out whole, and the
// mark follows the characters before it.
TEST(TrackTextMultibyte, CutLeavesOutACharacterThatWouldCrossIt) {
  const std::string ascii24(24, 'a');
  const Case cases[] = {
      {"932", &CodePage932, ascii24 + Night, "A" + std::string(23, 'a') + "...", 25},
      {"932", &CodePage932, Repeat(Night, 13), Repeat(Night, 12) + "...", 25},
      {"932", &CodePage932, Repeat(Night, 12) + "a", Repeat(Night, 12) + "a", 25},
      {"932", &CodePage932, Repeat(Night, 65), Repeat(Night, 64) + "...", 128},
      {"932", &CodePage932, "a" + Repeat(Night, 64), "A" + Repeat(Night, 63) + "...", 128},
      {"932", &CodePage932, Repeat(Night, 130), Repeat(Night, 126) + "...", 1000},  // the buffer's own bound
      {"950", &CodePage950, "a" + Repeat(Zhou, 12), "A" + Repeat(Zhou, 12), 25},
      {"950", &CodePage950, "ab" + Repeat(Zhou, 12), "Ab" + Repeat(Zhou, 11) + "...", 25},
      {"949", &CodePage949, Repeat(Bang + " ", 43), Repeat(Bang + " ", 42) + Bang + "...", 128},
      {"936", &CodePage936, Repeat("\xC7\xE7", 13), Repeat("\xC7\xE7", 12) + "...", 25},  // 晴
      {"65001", &CodePage65001, Repeat(East, 9), Repeat(East, 8) + "...", 25},
      {"65001", &CodePage65001, "a" + Repeat(East, 9), "A" + Repeat(East, 8) + "...", 25},
      {"65001", &CodePage65001, "ab" + Repeat(East, 8), "Ab" + Repeat(East, 7) + "...", 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filter(c.input, c.limit, *c.ops), c.expected)
        << c.codePage << ": «" << c.input << "», limit " << c.limit;
  }
}
