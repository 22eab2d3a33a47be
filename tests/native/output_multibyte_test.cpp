// The now-playing file's template and bytes on Japanese, Chinese, Korean and UTF-8
// code pages: a "\" or "{" that is a character's second byte is part of it, every cut
// falls between characters, and the texts reach each encoding whole. The bytes are
// those of the code page, with the characters beside them.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

std::string Repeat(const std::string& piece, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

// Placed before the text when the file is UTF-8 with its mark, but not before a history's line.
const char Bom[] = "\xEF\xBB\xBF";

// In 932.
const std::string YoruNiKakeru = "\x96\xE9\x82\xC9\x8B\xEC\x82\xAF\x82\xE9";  // 夜に駆ける
const std::string Tokyo = "\x93\x8C\x8B\x9E";                                 // 東京
// The same two bytes that begin YoruNiKakeru, kept apart so that the cuts below can be written as
// a number of whole characters.
const std::string Night = "\x96\xE9";                                         // 夜

struct TemplateCase {
  const char* codePage;
  // Tells the expansion how many bytes the next character takes. It alone decides whether 0x5C is
  // a backslash or the second half of a character.
  CharacterLengthFn characterLength;
  std::string format;
  std::string title;
  // The size the expansion is told, terminator included. It may be less than the real buffer but
  // must not exceed the 64 bytes in Expand.
  size_t size;
  std::string expected;
};

// Expands one case and returns the text up to its terminator, having checked that the reported
// length ends at that same terminator.
std::string Expand(const TemplateCase& c) {
  char destination[64];
  // The filler makes a missing or misplaced terminator show as "#" in the result instead of
  // passing by chance on zeroed memory.
  memset(destination, '#', sizeof destination);
  const OutputTemplateTexts texts = {c.title.c_str(), "YOASOBI", "", "2024-02-29", "07:05:09"};
  const size_t length = ExpandOutputTemplate(c.format.c_str(), texts, destination, c.size, c.characterLength);
  EXPECT_EQ(length, strlen(destination)) << c.codePage << ": " << c.format;
  return destination;
}

}  // namespace

TEST(OutputTemplateMultibyte, ABackslashWithinACharacterIsNoEscape) {
  // The whole of Expand's buffer, so no case in this table is cut and only the reading of the
  // characters matters.
  const size_t roomy = 64;
  // The first two cases hold the same bytes. In 932, 83 5C is one character and "nar" follows it.
  // In 1252, 83 stands alone and 5C with "n" is a line feed. The "{" of "\x83{title}" is likewise
  // a second byte, so no placeholder opens there and "title}" stays as written.
  const TemplateCase cases[] = {
      // ソnar: ソ ends in "\", so no line feed.
      {"932", CodePage932.characterLength, "{title} \x83\x5Cnar", "Song", roomy, "Song \x83\x5Cnar"},
      {"1252", Windows1252CharacterLength, "{title} \x83\x5Cnar", "Song", roomy, "Song \x83\nar"},
      {"932", CodePage932.characterLength, "\x83\x5C\\\\", "", roomy, "\x83\x5C\\"},      // ソ then \\ .
      {"932", CodePage932.characterLength, "\x83\x5C\\n", "", roomy, "\x83\x5C\n"},       // ソ then \n
      {"932", CodePage932.characterLength, "\x95\x5C\\\\n", "", roomy, "\x95\x5C\\n"},    // 表 then \\ and n
      {"932", CodePage932.characterLength, "\x83{title}", "Song", roomy, "\x83{title}"},  // ボ and "title}"
      {"950", CodePage950.characterLength, "{artist} \xB3\x5C\\n{title}", "Song", roomy,  // 許
       "YOASOBI \xB3\x5C\nSong"},
  };
  for (const TemplateCase& c : cases) EXPECT_EQ(Expand(c), c.expected) << c.codePage << ": " << c.format;
}

// The buffer's end falls between two characters, and nothing is written after the
// cut, even what would still fit.
TEST(OutputTemplateMultibyte, CutAtTheBufferFallsBetweenCharacters) {
  // One byte of each size goes to the terminator. Size 6 leaves five: two characters take four and
  // the third would need six. In the second case the "!" would fit in the fifth byte, yet is not
  // written, as the text has already been cut. In the last, the broken E6 9D is kept and the whole
  // character after it does not fit in the two bytes left.
  const TemplateCase cases[] = {
      {"932", CodePage932.characterLength, "{title}", YoruNiKakeru, 6, "\x96\xE9\x82\xC9"},
      {"932", CodePage932.characterLength, "{title}!", YoruNiKakeru, 6, "\x96\xE9\x82\xC9"},
      {"932", CodePage932.characterLength, "ab" + Night, "", 4, "ab"},
      {"932", CodePage932.characterLength, "a" + Night + "b", "", 3, "a"},
      {"950", CodePage950.characterLength, "{title}{artist}", "\xA9\x50\xAA\x4E\xAD\xDB", 6,
       "\xA9\x50\xAA\x4E"},  // 周杰倫 to 周杰
      {"65001", CodePage65001.characterLength, "{title}", u8"東京", 6, u8"東"},
      {"65001", CodePage65001.characterLength, "{title}", "\xE6\x9D" + std::string(u8"京"), 5, "\xE6\x9D"},
  };
  for (const TemplateCase& c : cases) {
    EXPECT_EQ(Expand(c), c.expected) << c.codePage << ": " << c.format << ", size " << c.size;
  }
}

TEST(OutputBytesMultibyte, FileBytesCutBetweenCharactersAndNeverWithinACrLf) {
  struct Case {
    const char* codePage;
    CharacterLengthFn characterLength;
    std::string text;
    // Unlike the template's size, this one holds no place for a terminator: "夜" and a CR LF fill a
    // size of 4 completely.
    size_t size;
    std::string expected;
  };
  // With size 3 the character leaves one byte, which could take the CR but not the LF, so neither
  // is written. With size 4 both fit and the text ends there.
  const Case cases[] = {
      {"932", CodePage932.characterLength, YoruNiKakeru, 3, Night},
      {"932", CodePage932.characterLength, Night + "\n" + Night, 3, Night},
      {"932", CodePage932.characterLength, Night + "\n" + Night, 4, Night + "\r\n"},
      {"932", CodePage932.characterLength, "a\x83\x5C", 2, "a"},
      {"65001", CodePage65001.characterLength, u8"東京", 5, u8"東"},
  };
  for (const Case& c : cases) {
    // Not filled beforehand, since only the bytes within the returned length are read.
    char destination[16];
    const size_t length = TextToFileBytes(c.text.c_str(), destination, c.size, c.characterLength);
    EXPECT_EQ(std::string(destination, length), c.expected) << c.codePage << ": " << c.text << ", size " << c.size;
  }
}

namespace {

enum class Build { Track, Stop, Preview };

struct BuilderCase {
  const char* name;
  // Set for each case, so that one table can move the same builder from one code page to another
  // between two builds.
  const AnsiCodePageOps* codePage;
  Build build;
  OutputSettingsRecord output;
  OutputTemplateTexts texts;
  std::string expected;
};

OutputSettingsRecord Output(const std::string& format, OutputEncoding encoding, bool append = false,
                            const char* stopText = "") {
  // Starts from zero, so nothing but the arguments and WriteEnabled makes one record differ from
  // another.
  OutputSettingsRecord output = {};
  // The format's bytes are counted, not its characters: a "夜" typed in UTF-8 takes three of them,
  // and the terminating null must still fit.
  EXPECT_LT(format.size(), sizeof output.Format);
  EXPECT_LT(strlen(stopText), sizeof output.StopText);
  output.WriteEnabled = true;
  memcpy(output.Format, format.c_str(), format.size() + 1);
  memcpy(output.StopText, stopText, strlen(stopText) + 1);
  output.Encoding = encoding;
  output.Append = append;
  return output;
}

// One builder for all the code pages here. Text converted for an earlier case must not show in a
// later one, even when the code page has changed between them.
OutputBytesBuilder Builder;

// Copies the result out by its length before the next case uses the builder again.
std::string Built(const BuilderCase& c) {
  OutputBytes built = {};
  switch (c.build) {
    case Build::Track:
      built = BuildTrackBytes(Builder, c.output, c.texts, *c.codePage);
      break;
    case Build::Stop:
      built = BuildStopBytes(Builder, c.output, *c.codePage);
      break;
    case Build::Preview:
      built = BuildPreviewBytes(Builder, c.output, c.texts, *c.codePage);
      break;
  }
  return std::string(built.bytes, built.length);
}

// Built twice, the second time in the opposite order, as the 1252 tables are.
void ExpectEveryCase(const std::vector<BuilderCase>& cases) {
  for (const BuilderCase& c : cases) EXPECT_EQ(Built(c), c.expected) << c.name;
  // Backwards, the table also changes code pages the other way: 950 is built before 949, and 949
  // before 936.
  for (auto c = cases.rbegin(); c != cases.rend(); ++c) EXPECT_EQ(Built(*c), c->expected) << c->name << ", again";
}

// Takes pointers from YoruNiKakeru and Tokyo while the program starts. Objects within one source
// file are initialized in the order they are defined, so this must stay below both.
const OutputTemplateTexts Japanese = {YoruNiKakeru.c_str(), "YOASOBI", Tokyo.c_str(), "2024-02-29", "07:05:09"};
const std::string JapaneseLinesUtf8 = u8"夜に駆ける\r\nYOASOBI\r\n東京";

}  // namespace

TEST(OutputBytesBuilderMultibyte, DoubleByteTextsInEachEncoding) {
  // 晴天 and 周杰伦 in 936, 방탄소년단 in 949, 晴天 and 周杰倫 in 950.
  const OutputTemplateTexts chinese936 = {"\xC7\xE7\xCC\xEC", "\xD6\xDC\xBD\xDC\xC2\xD7", "", "", ""};
  const OutputTemplateTexts korean = {"\xB9\xE6\xC5\xBA\xBC\xD2\xB3\xE2\xB4\xDC", "BTS", "", "", ""};
  // The artist's first two characters end in 0x50 and 0x4E, which are "P" and "N" in ASCII: a
  // second byte need not lie above 0x7F.
  const OutputTemplateTexts chinese950 = {"\xB4\xB8\xA4\xD1", "\xA9\x50\xAA\x4E\xAD\xDB", "", "", ""};
  // The opening bracket 81 75 ends just before "{title}", so the "{" after it starts a character
  // of its own and the placeholder is filled. In the case with ソ the 5C belongs to the character,
  // and the "n" after it reaches UTF-8 as a letter.
  ExpectEveryCase({
      {"932 to UTF-8", &CodePage932, Build::Track, Output(DefaultOutputTemplate, OutputEncoding::Utf8), Japanese,
       JapaneseLinesUtf8},
      {"932 to UTF-8 with its mark", &CodePage932, Build::Track,
       Output(DefaultOutputTemplate, OutputEncoding::Utf8WithBom), Japanese, Bom + JapaneseLinesUtf8},
      {"932 as it is", &CodePage932, Build::Track, Output(DefaultOutputTemplate, OutputEncoding::Ansi), Japanese,
       YoruNiKakeru + "\r\nYOASOBI\r\n" + Tokyo},
      // {artist}「{title}」 typed in 932.
      {"a template in 932, as it is", &CodePage932, Build::Track,
       Output("{artist}\x81\x75{title}\x81\x76", OutputEncoding::Ansi), Japanese,
       "YOASOBI\x81\x75" + YoruNiKakeru + "\x81\x76"},
      {"a template in 932, to UTF-8", &CodePage932, Build::Track,
       Output("{artist}\x81\x75{title}\x81\x76", OutputEncoding::Utf8), Japanese, u8"YOASOBI「夜に駆ける」"},
      {"ソnar in a template: no line feed", &CodePage932, Build::Track,
       Output("{title} \x83\x5Cnar", OutputEncoding::Utf8), Japanese, u8"夜に駆ける ソnar"},
      {"936 to UTF-8", &CodePage936, Build::Track, Output("{artist} - {title}", OutputEncoding::Utf8), chinese936,
       u8"周杰伦 - 晴天"},
      {"949 to UTF-8 with its mark", &CodePage949, Build::Track,
       Output("{title} ({artist})", OutputEncoding::Utf8WithBom), korean, Bom + std::string(u8"방탄소년단 (BTS)")},
      {"950 to UTF-8", &CodePage950, Build::Track, Output("{artist} \xA1\x75{title}\xA1\x76", OutputEncoding::Utf8),
       chinese950, u8"周杰倫 「晴天」"},
      {"a stop text in 932, to UTF-8", &CodePage932, Build::Stop,
       Output(DefaultOutputTemplate, OutputEncoding::Utf8, false, "\x92\xE2\x8E\x7E\x92\x86"), Japanese,
       u8"停止中"},
  });
}

TEST(OutputBytesBuilderMultibyte, TemplatesTypedInUtf8WithADoubleByteCodePage) {
  // These templates are valid UTF-8, so they are read as such although the code page is 932. For
  // an ANSI file they are converted to it: "♪" exists there as 81 F4, while "é" does not and
  // becomes "?".
  ExpectEveryCase({
      {"to UTF-8", &CodePage932, Build::Track, Output(u8"♪ {title}\\n{album}", OutputEncoding::Utf8), Japanese,
       u8"♪ 夜に駆ける\r\n東京"},
      {"to 932", &CodePage932, Build::Track, Output(u8"♪ {title}\\n{album}", OutputEncoding::Ansi), Japanese,
       "\x81\xF4 " + YoruNiKakeru + "\r\n" + Tokyo},
      {"a character 932 lacks", &CodePage932, Build::Track, Output(u8"é {title}", OutputEncoding::Ansi), Japanese,
       "? " + YoruNiKakeru},
      {"a stop text to 932", &CodePage932, Build::Stop,
       Output(DefaultOutputTemplate, OutputEncoding::Ansi, false, u8"停止中 ♪"), Japanese,
       "\x92\xE2\x8E\x7E\x92\x86 \x81\xF4"},
  });
}

// The built line stops at the last character, and only the preview adds the CR LF. The last case
// also has a 5C as a second byte close to that ending, and it must not be read as an escape.
TEST(OutputBytesBuilderMultibyte, HistoryLinesOfDoubleByteTexts) {
  ExpectEveryCase({
      {"a line has no mark", &CodePage932, Build::Track,
       Output("{artist} - {title}", OutputEncoding::Utf8WithBom, true), Japanese, u8"YOASOBI - 夜に駆ける"},
      {"its preview ends the line", &CodePage932, Build::Preview,
       Output("{artist} - {title}", OutputEncoding::Utf8WithBom, true), Japanese, u8"YOASOBI - 夜に駆ける\r\n"},
      {"in 932", &CodePage932, Build::Preview, Output("{title} \x83\x5Cnar", OutputEncoding::Ansi, true), Japanese,
       YoruNiKakeru + " \x83\x5Cnar\r\n"},
  });
}

TEST(OutputBytesBuilderMultibyte, Utf8CodePageTextsKeepTheirCharacters) {
  const OutputTemplateTexts utf8 = {u8"Café 東京", "Artist", "", "", ""};
  // C3 announces a second byte, but a space follows, so the title is not valid UTF-8. The result
  // keeps all its bytes, the valid character after the break included.
  const OutputTemplateTexts broken = {"Caf\xC3 \xE6\x9D\xB1", "Artist", "", "", ""};
  // With code page 65001 the ANSI and UTF-8 results hold the same text bytes, and what the
  // encoding still decides is the mark.
  ExpectEveryCase({
      {"as it is", &CodePage65001, Build::Track, Output("{title} - {artist}", OutputEncoding::Ansi), utf8,
       u8"Café 東京 - Artist"},
      {"to UTF-8", &CodePage65001, Build::Track, Output("{title} - {artist}", OutputEncoding::Utf8WithBom), utf8,
       Bom + std::string(u8"Café 東京 - Artist")},
      {"a template typed in UTF-8", &CodePage65001, Build::Track, Output(u8"♪ {title}", OutputEncoding::Ansi),
       utf8, u8"♪ Café 東京"},
      {"a broken sequence stays as it was read", &CodePage65001, Build::Track,
       Output("{title}", OutputEncoding::Utf8), broken, "Caf\xC3 \xE6\x9D\xB1"},
  });
}

// The file's 4096 bytes end before a character that would cross them, where a cut by
// bytes would end on a lead byte alone.
TEST(OutputBytesBuilderMultibyte, CutAtTheFilesBoundNeverWithinACharacter) {
  // 255 bytes each: 16 of them are 4080 bytes.
  const std::string leading = "a" + Repeat(Night, 127);
  // The odd byte comes last here, so each line begins on a character. 15 lines take 3855 bytes and
  // leave 241: 120 characters fill 240 of them, and the last byte stays unused.
  const std::string trailing = Repeat(Night, 127) + "a";
  const OutputTemplateTexts leadingTexts = {leading.c_str(), "", "", "", ""};
  const OutputTemplateTexts trailingTexts = {trailing.c_str(), "", "", "", ""};
  const std::string leadingUtf8 = "a" + Repeat(u8"夜", 127);
  // In the first case 16 titles leave 16 bytes: "a" and seven characters take 15, and an eighth
  // would cross the end. In UTF-8 ten titles take 3820 bytes and leave 276: "a" and 91 characters
  // take 274, two short of another.
  ExpectEveryCase({
      {"932", &CodePage932, Build::Track, Output(Repeat("{title}", 17), OutputEncoding::Ansi), leadingTexts,
       Repeat(leading, 16) + "a" + Repeat(Night, 7)},
      // 15 lines of 257 bytes, CR LF included, then 120 characters of the 16th.
      {"932 in lines", &CodePage932, Build::Track, Output(Repeat("{title}\\n", 17), OutputEncoding::Ansi),
       trailingTexts, Repeat(trailing + "\r\n", 15) + Repeat(Night, 120)},
      // Ten texts of 382 bytes, then "a" and 91 characters of three bytes.
      {"932 to UTF-8", &CodePage932, Build::Track, Output(Repeat("{title}", 17), OutputEncoding::Utf8),
       leadingTexts, Repeat(leadingUtf8, 10) + "a" + Repeat(u8"夜", 91)},
  });
}
