// The bytes an output's file gets: the template filled with the track's texts, in each
// encoding, from templates and stop texts typed in UTF-8 or in the code page, cut at
// the file's bound, and a history's line. Every table is built twice over with one
// builder, the second time in the opposite order, so a result that leans on what an
// earlier build left shows.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "nowplaying/output_bytes.h"
#include "tests/native/windows1252.h"

namespace {

// Selects which of the three build functions Built calls. A Stop case's texts are passed to none
// of them, so the tables give it Texts only to fill the field.
enum class Build { Track, Stop, Preview };

struct Case {
  const char* name;
  Build build;
  OutputSettingsRecord output;
  OutputTemplateTexts texts;
  // A std::string, so the comparison takes in the length as well as the bytes: a stray mark or a
  // lone CR at the end fails the case.
  std::string expected;
};

// The mark's three bytes count towards the file's 4096, which leaves 4093 for the text.
const char Bom[] = "\xEF\xBB\xBF";

// "Café", "Sigur Rós", "Ágætis Byrjun" in code page 1252.
const OutputTemplateTexts Texts = {"Caf\xE9", "Sigur R\xF3s", "\xC1g\xE6tis Byrjun", "2024-02-29", "07:05:09"};
// With the template "{album}" this fills to nothing, which is how the table below gets an empty
// result from a template that is not empty.
const OutputTemplateTexts NoAlbum = {"Caf\xE9", "Sigur R\xF3s", "", "2024-02-29", "07:05:09"};
// 0x81 is no character of the code page: these texts do not convert.
const OutputTemplateTexts Unconvertible = {"Caf\x81", "Sigur R\xF3s", "", "2024-02-29", "07:05:09"};

// The same three texts in UTF-8.
const std::string TitleUtf8 = "Caf\xC3\xA9";
const std::string ArtistUtf8 = "Sigur R\xC3\xB3s";
const std::string AlbumUtf8 = "\xC3\x81g\xC3\xA6tis Byrjun";

// Makes a record as the settings would hold it. With append the output is a history, whose lines
// carry no mark even under Utf8WithBom.
OutputSettingsRecord Output(const std::string& format, OutputEncoding encoding, bool append = false,
                            const char* stopText = "") {
  // Zeroed first, so a field that is not set below has the same value in every case.
  OutputSettingsRecord output = {};
  // Strictly less, because the copy below takes size() + 1 bytes: the terminating null needs a
  // place in the field too.
  EXPECT_LT(format.size(), sizeof output.Format);
  EXPECT_LT(strlen(stopText), sizeof output.StopText);
  output.WriteEnabled = true;
  memcpy(output.Format, format.c_str(), format.size() + 1);
  memcpy(output.StopText, stopText, strlen(stopText) + 1);
  output.Encoding = encoding;
  output.Append = append;
  return output;
}

// The template is the default one only because the record needs one: the results expected of a
// stop text show nothing of it.
OutputSettingsRecord Stop(const char* stopText, OutputEncoding encoding, bool append = false) {
  return Output(DefaultOutputTemplate, encoding, append, stopText);
}

// Lets a short template yield a long result: 21 times "{title}" is 147 characters of format, yet
// 4200 bytes once each is filled with a 200-byte title.
std::string Repeat(const std::string& piece, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

// Shared by all the tests here, so what one build leaves in it is there when the next begins,
// across tests as well as within a table.
OutputBytesBuilder Builder;

// Runs the one build the case names and returns a copy of its bytes, so the string does not depend
// on what the shared builder does next.
std::string Built(const Case& c) {
  OutputBytes built = {};
  switch (c.build) {
    case Build::Track:
      built = BuildTrackBytes(Builder, c.output, c.texts, Windows1252CodePage);
      break;
    case Build::Stop:
      built = BuildStopBytes(Builder, c.output, Windows1252CodePage);
      break;
    case Build::Preview:
      built = BuildPreviewBytes(Builder, c.output, c.texts, Windows1252CodePage);
      break;
  }
  // Taken by length, not up to a null: the length is what says how much of the bytes belongs to
  // the file.
  return std::string(built.bytes, built.length);
}

// For cases A, B, C the builds run A, B, C, C, B, A. B is thus built once after A and once after
// C, and C also directly after itself.
void ExpectEveryCase(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Built(c), c.expected) << c.name;
  // The suffix tells the passes apart: a case that fails only with "again" depends on the build
  // before it, not on its own input.
  for (auto c = cases.rbegin(); c != cases.rend(); ++c) EXPECT_EQ(Built(*c), c->expected) << c->name << ", again";
}

}  // namespace

// The byte 0x96 is a dash in code page 1252 and makes the template invalid as UTF-8, so it is read
// in the code page and becomes E2 80 93. In the last case the title cannot be converted, so the
// whole result stays in the code page's bytes and gets no mark, though UTF-8 with a mark was asked
// for.
TEST(OutputBytesBuilder, TemplatesInEachEncoding) {
  // What the default template gives: title, artist and album, with a CR LF between them and none
  // after the last.
  const std::string lines = TitleUtf8 + "\r\n" + ArtistUtf8 + "\r\n" + AlbumUtf8;
  ExpectEveryCase({
      {"ANSI", Build::Track, Output(DefaultOutputTemplate, OutputEncoding::Ansi), Texts,
       "Caf\xE9\r\nSigur R\xF3s\r\n\xC1g\xE6tis Byrjun"},
      {"UTF-8", Build::Track, Output(DefaultOutputTemplate, OutputEncoding::Utf8), Texts, lines},
      {"UTF-8 with its mark", Build::Track, Output(DefaultOutputTemplate, OutputEncoding::Utf8WithBom), Texts,
       Bom + lines},
      {"the moment", Build::Track, Output("[{date} {time}] {artist} - {title}", OutputEncoding::Ansi), Texts,
       "[2024-02-29 07:05:09] Sigur R\xF3s - Caf\xE9"},
      {"a template in the code page", Build::Track, Output("{title} \x96 {artist}", OutputEncoding::Utf8), Texts,
       TitleUtf8 + " \xE2\x80\x93 " + ArtistUtf8},
      {"nothing to write gets no mark", Build::Track, Output("{album}", OutputEncoding::Utf8WithBom), NoAlbum, ""},
      {"texts that do not convert stay ANSI", Build::Track,
       Output("{title} \x96 {artist}", OutputEncoding::Utf8WithBom), Unconvertible, "Caf\x81 \x96 Sigur R\xF3s"},
  });
}

TEST(OutputBytesBuilder, TemplatesTypedInUtf8) {
  const std::string dashed = "{artist} \xE2\x80\x93 {title}";  // "–"
  // The doubled backslash leaves a backslash and an "n" in the template, which is its own escape
  // for a line feed. The file then gets CR LF for it.
  const std::string noted = "\xE2\x99\xAA {title}\\n{album}";  // "♪", which code page 1252 lacks
  // In the last two cases the title does not convert, so the template's bytes are used as typed:
  // the note stays E2 99 AA even in the ANSI file, where it otherwise becomes "?". Their album is
  // empty, so they end with the line break.
  ExpectEveryCase({
      {"UTF-8", Build::Track, Output(dashed, OutputEncoding::Utf8), Texts, ArtistUtf8 + " \xE2\x80\x93 " + TitleUtf8},
      {"UTF-8 with its mark", Build::Track, Output(dashed, OutputEncoding::Utf8WithBom), Texts,
       Bom + ArtistUtf8 + " \xE2\x80\x93 " + TitleUtf8},
      {"ANSI", Build::Track, Output(dashed, OutputEncoding::Ansi), Texts, "Sigur R\xF3s \x96 Caf\xE9"},
      {"a character the code page lacks", Build::Track, Output(noted, OutputEncoding::Ansi), Texts,
       "? Caf\xE9\r\n\xC1g\xE6tis Byrjun"},
      {"kept whole in UTF-8", Build::Track, Output(noted, OutputEncoding::Utf8), Texts,
       "\xE2\x99\xAA " + TitleUtf8 + "\r\n" + AlbumUtf8},
      {"texts that do not convert fill it as it was read", Build::Track, Output(noted, OutputEncoding::Utf8),
       Unconvertible, "\xE2\x99\xAA Caf\x81\r\n"},
      {"the same for an ANSI file", Build::Track, Output(noted, OutputEncoding::Ansi), Unconvertible,
       "\xE2\x99\xAA Caf\x81\r\n"},
  });
}

// "\xE7" and "a" are separate literals because "a" is a hex digit: joined, the compiler would read
// one escape, \xE7a, instead of a byte and a letter.
TEST(OutputBytesBuilder, StopTexts) {
  // A stop text goes through the same choice of encoding as a template but is not expanded, so
  // "{title}\\n" comes out unchanged, backslash and all.
  ExpectEveryCase({
      {"none empties the file", Build::Stop, Stop("", OutputEncoding::Utf8WithBom), Texts, ""},
      {"in the code page, to UTF-8 with its mark", Build::Stop,
       Stop("Nothing playing \x96 \xE7" "a", OutputEncoding::Utf8WithBom), Texts,
       std::string(Bom) + "Nothing playing \xE2\x80\x93 \xC3\xA7" "a"},
      {"in the code page, to ANSI", Build::Stop, Stop("Nothing playing \x96 \xE7" "a", OutputEncoding::Ansi), Texts,
       "Nothing playing \x96 \xE7" "a"},
      {"typed in UTF-8, to UTF-8", Build::Stop, Stop("Stopped \xE2\x99\xAA", OutputEncoding::Utf8), Texts,
       "Stopped \xE2\x99\xAA"},
      {"typed in UTF-8, to ANSI", Build::Stop, Stop("Stopped \xE2\x80\x93 \xE2\x99\xAA", OutputEncoding::Ansi), Texts,
       "Stopped \x96 ?"},
      {"no placeholders or escapes", Build::Stop, Stop("{title}\\n", OutputEncoding::Ansi), Texts, "{title}\\n"},
      {"one that does not convert stays ANSI", Build::Stop, Stop("Paus\x81", OutputEncoding::Utf8), Texts,
       "Paus\x81"},
      {"a history's line has no mark", Build::Stop, Stop("Paused \x96", OutputEncoding::Utf8WithBom, true), Texts,
       "Paused \xE2\x80\x93"},
  });
}

TEST(OutputBytesBuilder, HistoryLinesAndPreviews) {
  const std::string lines = TitleUtf8 + "\r\n" + ArtistUtf8 + "\r\n" + AlbumUtf8;
  // Nine of these are 2250 characters, or 4500 bytes in UTF-8, so the line is cut to 2048
  // characters, which are exactly 4096 bytes. The preview's CR LF comes on top of that bound and
  // makes 4098 bytes.
  const std::string wide(250, '\xE9');
  const OutputTemplateTexts wideTexts = {wide.c_str(), "", "", "", ""};
  ExpectEveryCase({
      {"a history's line has no mark", Build::Track, Output(DefaultOutputTemplate, OutputEncoding::Utf8WithBom, true),
       Texts, lines},
      {"its preview ends the line", Build::Preview,
       Output(DefaultOutputTemplate, OutputEncoding::Utf8WithBom, true), Texts, lines + "\r\n"},
      {"in ANSI too", Build::Preview, Output("{artist} - {title}", OutputEncoding::Ansi, true), Texts,
       "Sigur R\xF3s - Caf\xE9\r\n"},
      {"a file's preview is the file, mark and all", Build::Preview,
       Output(DefaultOutputTemplate, OutputEncoding::Utf8WithBom), Texts, Bom + lines},
      {"a full line's preview", Build::Preview, Output(Repeat("{title}", 9), OutputEncoding::Utf8, true), wideTexts,
       Repeat("\xC3\xA9", 2048) + "\r\n"},
  });
}

TEST(OutputBytesBuilder, CutAtTheFilesBoundNeverWithinACharacterOrACrLf) {
  // 17 lines of 241 bytes: the 4096th byte is the last line's CR.
  const std::string plain(239, 'x');
  // 120 bytes in the code page but 1 + 2 * 119 = 239 in UTF-8, the length of the plain title, so
  // both encodings meet the bound at the same place.
  const std::string accented = "a" + std::string(119, '\xE9');
  const std::string accentedUtf8 = "a" + Repeat("\xC3\xA9", 119);
  // One character fewer than above, since the template adds an "é" of two bytes before it: 2 + 1 +
  // 2 * 118 is 239 again.
  const std::string shorter = "a" + std::string(118, '\xE9');
  const std::string shorterUtf8 = "\xC3\xA9" "a" + Repeat("\xC3\xA9", 118);
  // Without a mark, 2048 two-byte characters fill the file. With it 4093 bytes remain, enough for
  // 2046 characters, and one byte is left unused.
  const std::string wide(250, '\xE9');
  // Seven of these are 1400 euro signs, 4200 bytes in UTF-8. 1365 of them take 4095 bytes, and the
  // one byte left cannot hold part of another.
  const std::string euros(200, '\x80');
  const std::string xs(200, 'x');
  const OutputTemplateTexts plainTexts = {plain.c_str(), "", "", "", ""};
  const OutputTemplateTexts accentedTexts = {accented.c_str(), "", "", "", ""};
  const OutputTemplateTexts shorterTexts = {shorter.c_str(), "", "", "", ""};
  const OutputTemplateTexts wideTexts = {wide.c_str(), "", "", "", ""};
  const OutputTemplateTexts euroTexts = {euros.c_str(), "", "", "", ""};
  const OutputTemplateTexts xTexts = {xs.c_str(), "", "", "", ""};
  // Sixteen whole lines take 3856 bytes and the text of the 17th ends at 4095. Only the CR would
  // still fit, so the pair is dropped and the file ends one byte short of its bound.
  const std::string lines = Repeat("{title}\\n", 17);
  ExpectEveryCase({
      {"ANSI, longer than the file", Build::Track, Output(Repeat("{title}", 21), OutputEncoding::Ansi), xTexts,
       std::string(4096, 'x')},
      {"ANSI, before a CR LF that does not fit", Build::Track, Output(lines, OutputEncoding::Ansi), plainTexts,
       Repeat(plain + "\r\n", 16) + plain},
      {"UTF-8, before a CR LF that does not fit", Build::Track, Output(lines, OutputEncoding::Utf8), accentedTexts,
       Repeat(accentedUtf8 + "\r\n", 16) + accentedUtf8},
      {"a UTF-8 template, before a CR LF that does not fit", Build::Track,
       Output(Repeat("\xC3\xA9{title}\\n", 17), OutputEncoding::Utf8), shorterTexts,
       Repeat(shorterUtf8 + "\r\n", 16) + shorterUtf8},
      {"two-byte characters fill it exactly", Build::Track, Output(Repeat("{title}", 9), OutputEncoding::Utf8),
       wideTexts, Repeat("\xC3\xA9", 2048)},
      {"the mark counts", Build::Track, Output(Repeat("{title}", 9), OutputEncoding::Utf8WithBom), wideTexts,
       Bom + Repeat("\xC3\xA9", 2046)},
      {"before a three-byte character", Build::Track, Output(Repeat("{title}", 7), OutputEncoding::Utf8), euroTexts,
       Repeat("\xE2\x82\xAC", 1365)},
  });
}
