// The now-playing file's template and bytes: placeholders, escapes, what stands as
// written, every cut at its buffer's end, the moment's texts, and which setting values
// are read as UTF-8.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"
#include "settings/settings_model.h"
#include "tests/native/windows1252.h"

namespace {

// Expands with fixed texts, so a result depends only on the format and the size. The size may not
// exceed the 512 bytes of the buffer, which is also its default.
std::string Expand(const std::string& format, size_t size = 512) {
  char destination[512];
  memset(destination, '#', sizeof destination);
  const OutputTemplateTexts texts = {"Song", "Artist", "Album", "2024-02-29", "07:05:09"};
  size_t length = ExpandOutputTemplate(format.c_str(), texts, destination, size, Windows1252CharacterLength);
  // The length must count the text without its terminator, also after a cut.
  EXPECT_EQ(length, strlen(destination)) << format;
  return destination;
}

// The file's bytes have no terminator, so the string is made from the returned length alone. The
// size must stay within the 64 bytes here.
std::string FileBytes(const std::string& text, size_t size) {
  char destination[64];
  memset(destination, '#', sizeof destination);
  return std::string(destination, TextToFileBytes(text.c_str(), destination, size, Windows1252CharacterLength));
}

}  // namespace

TEST(OutputTemplate, PlaceholdersAndEscapes) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // Names match only in lower case and with their closing brace. In "{date{time}" the first brace
  // stands as written and reading goes on behind it, so "{time}" is still found. A doubled
  // backslash gives one and uses up both, which leaves the "n" in "a\\\\nb" a plain letter. Before
  // any other character, or at the end, a backslash stays.
  const Case cases[] = {
      {"{title}\\n{artist}\\n{album}", "Song\nArtist\nAlbum"},
      {"{artist} - {title}", "Artist - Song"},
      {"{artist}", "Artist"},
      {"{title}{title}", "SongSong"},
      {"{year} {Title} {title", "{year} {Title} {title"},
      {"[{date} {time}] {artist}", "[2024-02-29 07:05:09] Artist"},
      {"{Date}{TIME}{date{time}", "{Date}{TIME}{date07:05:09"},
      {"{{album}}", "{Album}"},
      {"a\\\\nb", "a\\nb"},
      {"C:\\\\x", "C:\\x"},
      {"tab\\t", "tab\\t"},
      {"ends\\", "ends\\"},
      {"\\n", "\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.format), c.expected) << c.format;
}

TEST(OutputTemplate, CutAtTheBufferAndAlwaysTerminated) {
  // Seven bytes are left beside the terminator: "Song", the line feed and "Ar". Size 1 holds the
  // terminator alone.
  EXPECT_EQ(Expand("{title}\\n{artist}", 8), "Song\nAr");
  EXPECT_EQ(Expand("{title}", 1), "");
  const std::string full = Expand(std::string(259, 'x'));
  EXPECT_EQ(full, std::string(259, 'x'));
  char untouched = '#';
  const OutputTemplateTexts texts = {"Song", "", "", "", ""};
  // With size 0 there is no room even for a terminator, so the buffer must not be touched.
  EXPECT_EQ(ExpandOutputTemplate("{title}", texts, &untouched, 0, Windows1252CharacterLength), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST(OutputBytes, LineFeedsBecomeCrLfAndAPairIsNeverSplit) {
  EXPECT_EQ(FileBytes("Song\nArtist\nAlbum", 64), "Song\r\nArtist\r\nAlbum");
  EXPECT_EQ(FileBytes("\n\n", 64), "\r\n\r\n");
  // The third byte could take the CR, but a CR without its LF must not end the file. One byte more
  // and the pair fits exactly.
  EXPECT_EQ(FileBytes("ab\ncd", 3), "ab");
  EXPECT_EQ(FileBytes("ab\ncd", 4), "ab\r\n");
  EXPECT_EQ(FileBytes("abc", 0), "");
}

TEST(OutputBytes, Utf8IsCutOnACharactersBoundary) {
  const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC";  // "Café €"
  struct Case {
    size_t limit;
    size_t expected;
  };
  // The characters end at 1, 2, 3, 5, 6 and 9. A limit of 7 or 8 falls inside the three-byte "€"
  // and goes back to 6, and 4 falls inside "é" and goes back to 3. A limit past the end gives the
  // text's own length.
  const Case cases[] = {{20, 9}, {9, 9}, {8, 6}, {7, 6}, {6, 6}, {5, 5}, {4, 3}, {3, 3}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Utf8CutLength(text.data(), text.size(), c.limit), c.expected) << c.limit;
}

TEST(OutputTemplate, DateAndTimeKeepTheirShape) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {2024, 2, 29, 7, 5, 9, "2024-02-29", "07:05:09"},
      {1999, 12, 31, 23, 59, 59, "1999-12-31", "23:59:59"},
      {2030, 1, 1, 0, 0, 0, "2030-01-01", "00:00:00"},
      {12345, 0, 32, 24, -1, 60, "9999-01-31", "23:00:59"},  // out of range: clamped, never longer
  };
  for (const Case& c : cases) {
    // The sizes suit texts of fixed length, which is why the values are clamped: the year 12345
    // written in full would make the date one character longer.
    char date[TemplateDateSize];
    char time[TemplateTimeSize];
    FormatTemplateDate(c.year, c.month, c.day, date);
    FormatTemplateTime(c.hour, c.minute, c.second, time);
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);
  }
}

TEST(SettingText, Utf8OnlyWhenValidAndBeyondAscii) {
  struct Case {
    const char* value;
    bool utf8;
  };
  // The whole value has to be valid: one bad byte at its end makes it code page text. In "caf\xE9"
  // the last byte would open a three-byte sequence that never comes, and 0x96 can only continue
  // one, so neither passes for UTF-8.
  const Case cases[] = {
      {"{artist} - {title}", false},                   // ASCII: the same either way
      {"", false},
      {"{artist} \xE2\x80\x93 {title}", true},          // "–"
      {"\xE2\x99\xAA {title}", true},                   // "♪"
      {"caf\xC3\xA9", true},                             // "é"
      {"\xF0\x9F\x8E\xB5", true},                       // beyond the basic plane
      {"caf\xE9", false},                               // "é" in code page 1252
      {"Nothing playing \x96 \xE7" "a", false},          // "–" and "ç" in code page 1252
      {"\xC3", false},                                  // cut short
      {"\xE2\x80", false},
      {"\xC0\xAF", false},                              // overlong
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},                          // a surrogate
      {"\xF4\x90\x80\x80", false},                      // past U+10FFFF
      {"\x80", false},                                  // a lone continuation
      {"ok \xC3\xA9 then \xE9", false},                 // valid, then not
  };
  for (const Case& c : cases) EXPECT_EQ(IsUtf8SettingText(c.value), c.utf8) << c.value;
}
