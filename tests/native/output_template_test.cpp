// The now-playing file's template and bytes: placeholders, escapes, what stands as
// written, and every cut at its buffer's end.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"

namespace {

std::string Expand(const std::string& format, size_t size = 512) {
  char destination[512];
  memset(destination, '#', sizeof destination);
  size_t length = ExpandOutputTemplate(format.c_str(), "Song", "Artist", "Album", destination, size);
  EXPECT_EQ(length, strlen(destination)) << format;
  return destination;
}

std::string FileBytes(const std::string& text, size_t size) {
  char destination[64];
  memset(destination, '#', sizeof destination);
  return std::string(destination, TextToFileBytes(text.c_str(), destination, size));
}

}  // namespace

TEST(OutputTemplate, PlaceholdersAndEscapes) {
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"{title}\\n{artist}\\n{album}", "Song\nArtist\nAlbum"},
      {"{artist} - {title}", "Artist - Song"},
      {"{artist}", "Artist"},
      {"{title}{title}", "SongSong"},
      {"{year} {Title} {title", "{year} {Title} {title"},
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
  EXPECT_EQ(Expand("{title}\\n{artist}", 8), "Song\nAr");
  EXPECT_EQ(Expand("{title}", 1), "");
  const std::string full = Expand(std::string(259, 'x'));
  EXPECT_EQ(full, std::string(259, 'x'));
  char untouched = '#';
  EXPECT_EQ(ExpandOutputTemplate("{title}", "Song", "", "", &untouched, 0), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST(OutputBytes, LineFeedsBecomeCrLfAndAPairIsNeverSplit) {
  EXPECT_EQ(FileBytes("Song\nArtist\nAlbum", 64), "Song\r\nArtist\r\nAlbum");
  EXPECT_EQ(FileBytes("\n\n", 64), "\r\n\r\n");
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
  const Case cases[] = {{20, 9}, {9, 9}, {8, 6}, {7, 6}, {6, 6}, {5, 5}, {4, 3}, {3, 3}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(Utf8CutLength(text.data(), text.size(), c.limit), c.expected) << c.limit;
}
