// The three text passes, on the cases users meet: library texts with stray spaces,
// shouting capitals, punctuation, accents, and texts longer than the cut.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "nowplaying/track_text.h"
#include "tests/native/windows1252.h"

namespace {

// The copy brings no terminator; the zeroed buffer supplies it, so an input must stay under 300
// bytes. What is compared is the returned text, not the buffer's start.
std::string Normalise(std::string text) {
  char buffer[300] = {};
  memcpy(buffer, text.data(), text.size());
  return NormaliseTrackText(buffer, Windows1252CodePage);
}

std::string Filter(const std::string& source, int limit) {
  char destination[FilteredTextSize];
  // With no zero byte in the buffer beforehand, the result ends properly only if FilterAndCut
  // writes its own terminator.
  memset(destination, '#', sizeof destination);
  FilterAndCut(source.c_str(), destination, limit, Windows1252CodePage);
  return destination;
}

std::string Capitalise(std::string text) {
  char buffer[300] = {};
  memcpy(buffer, text.data(), text.size());
  return CapitaliseWords(buffer);
}

}  // namespace

TEST(TrackText, NormaliseTrimsThinsAndTitleCases) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // A run of spaces inside the text is halved, rounding up: 2 become 1, 3 and 4 become 2, 5 become
  // 3. A word starts at the text's start or after a space, so the letters after "&", "(" and a tab
  // are not capitals.
  const Case cases[] = {
      {"  the BEATLES  ", "The Beatles"},
      {"ABC dEF", "Abc Def"},
      {"rock&roll (live)", "Rock&roll (live)"},
      {"a  b", "A B"},
      {"a   b", "A  B"},
      {"a    b", "A  B"},
      {"a     b", "A   B"},
      {"", ""},
      {"     ", ""},
      {"x", "X"},
      {"\xC9T\xC9 \xE9t\xE9", "\xC9t\xC9 \xE9t\xE9"},  // accented letters keep their case
      {"\tTAB", "\ttab"},                               // only spaces are trimmed
  };
  for (const Case& c : cases) EXPECT_EQ(Normalise(c.input), c.expected) << "input: «" << c.input << "»";
}

// Normalising is not idempotent: a second pass over its own result can thin the spaces again, so
// how often it runs matters.
TEST(TrackText, ThreeSpacesThinToTwoThenOne) {
  std::string once = Normalise("one   two");
  EXPECT_EQ(once, "One  Two");
  EXPECT_EQ(Normalise(once), "One Two");
}

TEST(TrackText, FilterAndCutKeepsWordsAndMarksTheCut) {
  struct Case {
    const char* source;
    int limit;
    const char* expected;
  };
  // The limit counts bytes of the source, dropped ones included: 25 brackets use it up before the
  // "x", leaving the mark alone. Exactly 25 letters get no mark, 26 do. Capitals follow the
  // dropping, so "(live)" becomes "Live". Spaces are neither trimmed nor thinned here, and a limit
  // of 0 or less still marks a text that is not empty.
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxy", 25, "Abcdefghijklmnopqrstuvwxy"},
      {"abcdefghijklmnopqrstuvwxyz", 25, "Abcdefghijklmnopqrstuvwxy..."},
      {"Can't  Stop Now", 25, "Cant  Stop Now"},
      {"Rock&roll (live)", 25, "Rock&roll Live"},
      {"Aaaa Bbbb Cccc Dddd Eeee Ffff", 25, "Aaaa Bbbb Cccc Dddd Eeee ..."},
      {"(((((((((((((((((((((((((x", 25, "..."},
      {"(live)", 25, "Live"},
      {"", 25, ""},
      {"   ", 25, "   "},
      {"AC-DC & friends", 128, "AC-DC & Friends"},
      {"caf\xE9 \xE0 la carte!", 128, "Caf\xE9 \xE0 La Carte"},
      {"The Quiet Hours Before Morning (live 2003)", 25, "The Quiet Hours Before Mo..."},
      {"The Quiet Hours Before Morning (live 2003)", 128, "The Quiet Hours Before Morning Live 2003"},
      {"Songs... From The Shore", 128, "Songs From The Shore"},
      {"abc", 0, "..."},
      {"abc", -5, "..."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filter(c.source, c.limit), c.expected) << "source: «" << c.source << "», limit " << c.limit;
  }
}

// At most 252 bytes of text are kept, which with the three dots and the terminator makes 256.
// Limits of 255 and more would let all 255 letters through unmarked if that bound did not come
// first.
TEST(TrackText, FilterAndCutStaysWithinItsBufferWhateverTheLimit) {
  std::string longSource(255, 'a');
  for (int limit : {252, 253, 255, 256, 1000}) {
    std::string result = Filter(longSource, limit);
    EXPECT_EQ(result, "A" + std::string(251, 'a') + "...") << "limit " << limit;
  }
  // A text of exactly 252 bytes fits whole and takes no mark.
  EXPECT_EQ(Filter(std::string(252, 'a'), 252), "A" + std::string(251, 'a'));
}

// Unlike NormaliseTrackText, this pass lowers nothing and leaves spaces as they are; it only
// raises an ASCII letter that starts a word.
TEST(TrackText, CapitaliseWordsUpperCasesEveryWordStart) {
  EXPECT_EQ(Capitalise("  cant  stop now"), "  Cant  Stop Now");
  EXPECT_EQ(Capitalise("mIxEd"), "MIxEd");
  EXPECT_EQ(Capitalise("\xE9t\xE9 x"), "\xE9t\xE9 X");
  EXPECT_EQ(Capitalise(""), "");
}
