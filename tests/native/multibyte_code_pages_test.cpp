// The stand-ins for the system's double-byte and UTF-8 code pages, against what is
// known of those code pages, so that the tables built on them rest on the system's
// facts: where a character ends, which characters are letters, and the conversions.
#include "tests/native/multibyte_code_pages.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

namespace {

struct CodePageCase {
  const char* codePage;
  const AnsiCodePageOps* ops;
  std::string text;
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
    hex += ' ';
  }
  return hex;
}

}  // namespace

TEST(MultibyteCodePages, CharacterEndsWhereTheSystemEndsIt) {
  struct Case {
    CodePageCase text;
    size_t length;
  };
  const Case cases[] = {
      {{"932", &CodePage932, "\x83\x5C"}, 2},          // ソ, its second byte "\"
      {{"932", &CodePage932, "\x83\x41"}, 2},          // ア, its second byte "A"
      {{"932", &CodePage932, "\xE0\x40"}, 2},          // the second range's first lead byte
      {{"932", &CodePage932, "\x81"}, 1},              // a lead byte before the terminator
      {{"932", &CodePage932, "\x81 "}, 1},             // before a space
      {{"932", &CodePage932, "\x81" "1"}, 1},          // before a digit
      {{"932", &CodePage932, "\xB1\x41"}, 1},          // half-width ｱ leads nothing
      {{"932", &CodePage932, "\xA0\x41"}, 1},          // between the two ranges
      {{"932", &CodePage932, "\xFD\x41"}, 1},          // past the last range
      {{"936", &CodePage936, "\x80\x41"}, 1},          // the euro sign, a byte alone
      {{"936", &CodePage936, "\xFE\x40"}, 2},
      {{"949", &CodePage949, "\xFF\x41"}, 1},
      {{"950", &CodePage950, "\xB3\x5C"}, 2},          // 許
      {{"65001", &CodePage65001, "\xE6\x9D\xB1"}, 3},  // 東
      {{"65001", &CodePage65001, "\xF0\x9F\x8E\xB5"}, 4},
      {{"65001", &CodePage65001, "\xE6\x9D"}, 1},      // cut short
      {{"65001", &CodePage65001, "\xC0\xAF"}, 1},      // overlong
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text.ops->characterLength(c.text.text.c_str()), c.length)
        << c.text.codePage << ": " << Hex(c.text.text);
  }
}

// Kanji, kana of both widths, hangul and the full-width letters and digits are
// letters; the full-width punctuation (whose second byte may be an ASCII letter) is not.
TEST(MultibyteCodePages, LettersAndDigitsOfEveryScript) {
  struct Case {
    CodePageCase character;
    bool letter;
  };
  const Case cases[] = {
      {{"932", &CodePage932, "\x96\xE9"}, true},          // 夜
      {{"932", &CodePage932, "\x82\xC9"}, true},          // に
      {{"932", &CodePage932, "\x83\x5C"}, true},          // ソ
      {{"932", &CodePage932, "\xB1"}, true},              // ｱ, half-width
      {{"932", &CodePage932, "\x82\x60"}, true},          // Ａ
      {{"932", &CodePage932, "\x82\x4F"}, true},          // ０
      {{"932", &CodePage932, "\x81\x49"}, false},         // ！
      {{"932", &CodePage932, "\x81\x41"}, false},         // 、
      {{"932", &CodePage932, "\x81\x42"}, false},         // 。
      {{"932", &CodePage932, "\x81\x75"}, false},         // 「
      {{"932", &CodePage932, "\x81"}, false},             // a lead byte alone
      {{"932", &CodePage932, "7"}, true},
      {{"932", &CodePage932, "!"}, false},
      {{"936", &CodePage936, "\xC7\xE7"}, true},          // 晴
      {{"936", &CodePage936, "\xA3\xAC"}, false},         // ，
      {{"949", &CodePage949, "\xB9\xE6"}, true},          // 방
      {{"949", &CodePage949, "\x9B\x58"}, true},          // 쌰, its second byte "X"
      {{"949", &CodePage949, "\xA3\xA1"}, false},         // ！
      {{"950", &CodePage950, "\xA9\x50"}, true},          // 周, its second byte "P"
      {{"950", &CodePage950, "\xA1\x41"}, false},         // ，, its second byte "A"
      {{"65001", &CodePage65001, "\xC3\xA9"}, true},      // é
      {{"65001", &CodePage65001, "\xE6\x9D\xB1"}, true},  // 東
      {{"65001", &CodePage65001, "\xE3\x80\x82"}, false}, // 。
      {{"65001", &CodePage65001, "\xF0\xA0\x80\x8B"}, false},  // 𠀋: a surrogate pair in UTF-16
      {{"65001", &CodePage65001, "\xC3"}, false},         // a sequence's first byte alone
  };
  for (const Case& c : cases) {
    const std::string& bytes = c.character.text;
    EXPECT_EQ(c.character.ops->isLetterOrDigit(bytes.data(), bytes.size()), c.letter)
        << c.character.codePage << ": " << Hex(bytes);
  }
}

TEST(MultibyteCodePages, ConvertWholeTextsOrFail) {
  struct Case {
    CodePageCase from;
    bool toUtf8;  // else from UTF-8
    bool converts;
    std::string expected;
  };
  const Case cases[] = {
      {{"932", &CodePage932, "\x83\x5C\x95\x5C"}, true, true, u8"ソ表"},
      {{"932", &CodePage932, "\xB1\xB2"}, true, true, u8"ｱｲ"},
      {{"932", &CodePage932, "\x81\x7F"}, true, false, ""},  // no second byte of 932
      {{"932", &CodePage932, "\x96\xE9\x81"}, true, false, ""},  // a lead byte at the end
      {{"950", &CodePage950, "\xA9\x50\xAA\x4E\xAD\xDB"}, true, true, u8"周杰倫"},
      {{"932", &CodePage932, u8"♪ 夜"}, false, true, "\x81\xF4 \x96\xE9"},
      {{"932", &CodePage932, u8"é ♪"}, false, true, "? \x81\xF4"},  // 932 has no é
      {{"932", &CodePage932, "\xC3 "}, false, false, ""},  // no UTF-8
      {{"949", &CodePage949, u8"한국"}, false, true, "\xC7\xD1\xB1\xB9"},
      {{"65001", &CodePage65001, u8"Café 東京"}, true, true, u8"Café 東京"},
      {{"65001", &CodePage65001, "Caf\xC3"}, true, false, ""},
  };
  for (const Case& c : cases) {
    const AnsiCodePageOps& ops = *c.from.ops;
    char converted[64];
    size_t written = 0;
    const std::string& text = c.from.text;
    const bool converts = c.toUtf8 ? ops.toUtf8(text.data(), text.size(), converted, sizeof converted, &written)
                                   : ops.fromUtf8(text.data(), text.size(), converted, sizeof converted, &written);
    EXPECT_EQ(converts, c.converts) << c.from.codePage << ": " << Hex(text);
    if (converts) {
      EXPECT_EQ(Hex(std::string(converted, written)), Hex(c.expected)) << c.from.codePage << ": " << Hex(text);
    }
  }
}
