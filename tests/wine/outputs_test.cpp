// The eight outputs together: each with its own file, template, encoding and stop
// text; a failing one that keeps no other from being written; histories; the moment's
// placeholders; values typed in UTF-8; and the JSON file of a browser-source overlay.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "resources/resource.h"
#include "tests/wine/plugin_fixture.h"

namespace {

// The UTF-8 byte-order mark. It is a plain pointer, so it can be joined only to a std::string: Bom
// + utf8 works, while two literals need std::string(Bom) first.
constexpr const char* Bom = "\xEF\xBB\xBF";
// The size in bytes, 1024 * 1024, that a history may reach but not pass.
constexpr size_t HistoryLimit = 1048576;

class OutputsTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    folder = testhost::ProgramFolder() + "outputs-test";
    CreateDirectoryA(folder.c_str(), nullptr);
    ClearFolder();
  }
  void TearDown() override {
    PluginTest::TearDown();
    ClearFolder();
  }

  std::string File(const std::string& name) { return folder + "\\" + name; }

  // Empties the folder but keeps it. It runs before each test as well as after, so files left by a
  // run that was cut short cannot satisfy or spoil a check.
  void ClearFolder() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      const std::string path = File(found.cFileName);
      if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
      // DeleteFileA refuses a read-only file, so the attributes are reset first.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // DeleteFileA also fails on a folder, so a failure is taken to mean one. RemoveDirectoryA
      // needs it empty, and out.txt is the one name a test here puts into a subfolder.
      if (!DeleteFileA(path.c_str())) {
        DeleteFileA((path + "\\out.txt").c_str());
        RemoveDirectoryA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }

  // An output's section: writing on, its file in the test's folder, and more lines.
  std::string Output(const char* section, const std::string& name, const std::string& lines = "") {
    return std::string("[") + section + "]\r\nWriteToFile=1\r\nFilePath=" + File(name) + "\r\n" + lines;
  }

  // The settings follow straight on from [Misc], so lines before the first section header belong
  // to that section; this is how output 1 gets its keys. The file must be written before the
  // plug-in attaches. A failed ASSERT leaves only this helper, not the test that called it.
  void StartWith(const std::string& settings) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n" + settings));
    AttachPlugin();
  }

  void Stop() { ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok); }

  void SaveOptions() {
    // The click is arranged before the command is sent, because SendMessageA returns only once the
    // window has handled the command.
    testhost::WhenDialogOpens(OptionsCaption, [](HWND dialog) { testhost::Click(dialog, IDC_SAVE); });
    SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
    EXPECT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{OptionsCaption});
  }

  std::string folder;
};

}  // namespace

TEST_F(OutputsTest, EachOutputWritesItsOwnFileAsTheFirstDoes) {
  // Output 1 is set in [Misc], the others in sections of their own. Outputs 3 and 4 lack a path or
  // the switch, and sections 9 and 10 lie beyond the eight, so none of these may create a file.
  StartWith("WriteToFile=1\r\nFilePath=" + File("one.txt") + "\r\n" +
            Output("Output2", "two.txt", "Format={title}\r\nEncoding=UTF-8\r\n") +
            Output("Output5", "five.txt", "Format={artist} - {album}\r\nStopText=Off air\r\n") +
            Output("Output8", "eight.txt", "Encoding=UTF-8-BOM\r\nFormat={album}\r\nStopText=Caf\xE9 closed\r\n") +
            "[Output3]\r\nWriteToFile=1\r\nFilePath=\r\n" +  // no path: off
            "[Output4]\r\nWriteToFile=0\r\nFilePath=" + File("four.txt") + "\r\n" +
            Output("Output9", "nine.txt") + Output("output10", "ten.txt"));
  struct Expected {
    const char* name;
    std::string attached, played, stopped;
  };
  // Output 1 has no Format and gets title, artist and album on three lines. The byte E9 is "é" in
  // the ANSI code page and must come out as C3 A9 in the UTF-8 files, in a track's title and in a
  // stop text alike. Without a stop text a stopped file is empty.
  const Expected outputs[] = {
      {"one.txt", "", "Caf\xE9\r\nThe Band\r\nSongs", ""},
      {"two.txt", "", "Caf\xC3\xA9", ""},
      {"five.txt", "Off air", "The Band - Songs", "Off air"},
      {"eight.txt", std::string(Bom) + "Caf\xC3\xA9 closed", std::string(Bom) + "Songs",
       std::string(Bom) + "Caf\xC3\xA9 closed"},
  };
  for (const Expected& output : outputs) EXPECT_EQ(ReadFileBytes(File(output.name)), output.attached) << output.name;
  PlayTrack("caf\xE9", "the band", "songs");
  for (const Expected& output : outputs) EXPECT_EQ(ReadFileBytes(File(output.name)), output.played) << output.name;
  Stop();
  for (const Expected& output : outputs) EXPECT_EQ(ReadFileBytes(File(output.name)), output.stopped) << output.name;
  // Plays again so that the files hold a track when the player cleans up; after Stop alone they
  // would already hold the stop text, and the last check would prove nothing.
  PlayTrack("caf\xE9", "the band", "songs");
  StopAndUnload();
  for (const Expected& output : outputs) {
    EXPECT_EQ(ReadFileBytes(File(output.name)), output.stopped) << output.name << " after the player's clean-up";
  }
  for (const char* never : {"four.txt", "nine.txt", "ten.txt"}) EXPECT_FALSE(FileExists(File(never))) << never;
}

TEST_F(OutputsTest, AFailingOutputKeepsNoOtherFromBeingWrittenAndIsTriedAgain) {
  const std::string sub = File("sub");
  const std::string failing = sub + "\\out.txt";
  CreateDirectoryA(sub.c_str(), nullptr);
  // The failing output sits between two good ones, so the test sees both an output written before
  // it and one written after it.
  StartWith("WriteToFile=1\r\nFilePath=" + File("one.txt") + "\r\n" + "[Output2]\r\nWriteToFile=1\r\nFilePath=" +
            failing + "\r\nFormat={title}\r\n" + Output("Output3", "three.txt", "Format={title}\r\n"));

  // Declared outside the table because one function opens the handle and another closes it.
  HANDLE held = INVALID_HANDLE_VALUE;
  struct Fault {
    const char* what;
    std::function<void()> make;
    std::function<void()> mend;
  };
  // The faults run in this order on one path. Each ends with a successful play that leaves out.txt
  // behind, so the next one first deletes or overwrites that file; a folder could not be created
  // under a name still taken by a file.
  const Fault faults[] = {
      {"missing folder", [&] { DeleteFileA(failing.c_str()); RemoveDirectoryA(sub.c_str()); },
       [&] { CreateDirectoryA(sub.c_str(), nullptr); }},
      {"a folder", [&] { DeleteFileA(failing.c_str()); CreateDirectoryA(failing.c_str(), nullptr); },
       [&] { RemoveDirectoryA(failing.c_str()); }},
      {"held open without sharing",
       [&] {
         WriteFileBytes(failing, "old");
         // Share mode 0 makes other attempts to open the file fail until the handle is closed.
         // OPEN_EXISTING needs the file to be there, hence the write just before.
         held = CreateFileA(failing.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       [&] { CloseHandle(held); }},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    fault.make();
    PlayTrack("during the fault", "", "");
    // The default three-line format with an empty artist and album keeps both of its line breaks.
    EXPECT_EQ(ReadFileBytes(File("one.txt")), "During The Fault\r\n\r\n");
    EXPECT_EQ(ReadFileBytes(File("three.txt")), "During The Fault");
    fault.mend();
    PlayTrack("after the fault", "", "");
    EXPECT_EQ(ReadFileBytes(failing), "After The Fault");
    EXPECT_EQ(ReadFileBytes(File("three.txt")), "After The Fault");
  }
  EXPECT_TRUE(testhost::MessageBoxCalls().empty());
}

TEST_F(OutputsTest, AHistoryAddsALinePerPlayAndIsNeverEmptied) {
  // The histories start from three states: a file with lines, a file of zero bytes, and no file at
  // all (history.txt and ansi.txt). The byte-order mark belongs only in the last two, and only
  // where the encoding asks for it.
  ASSERT_TRUE(WriteFileBytes(File("kept.txt"), "an earlier stream\r\n"));
  ASSERT_TRUE(WriteFileBytes(File("empty.txt"), ""));
  StartWith("WriteToFile=1\r\nFilePath=" + File("misc.txt") + "\r\nAppend=1\r\n" +  // never read for the first
            Output("Output2", "history.txt", "Append=1\r\nFormat={artist} - {title}\r\nEncoding=UTF-8-BOM\r\n"
                                             "StopText=-- stopped --\r\n") +
            Output("Output3", "kept.txt", "Append=1\r\nEncoding=UTF-8-BOM\r\nFormat={title}\r\n") +
            Output("Output4", "empty.txt", "Append=1\r\nEncoding=UTF-8-BOM\r\nFormat={title}\r\n") +
            Output("Output5", "ansi.txt", "Append=1\r\nFormat={title}\\n{album}\r\n"));
  EXPECT_FALSE(FileExists(File("history.txt"))) << "attach adds nothing";
  EXPECT_EQ(ReadFileBytes(File("kept.txt")), "an earlier stream\r\n") << "attach never empties a history";

  PlayTrack("caf\xE9", "the band", "songs");
  PlayTrack("second", "other", "b");
  Stop();
  // Saving the options while stopped must add no line: in history.txt the stop line is followed
  // directly by the third play.
  SaveOptions();
  PlayTrack("third", "", "c");
  // The clean-up comes while the third track is the last thing written. It adds no stop line to a
  // history, yet it empties misc.txt, which is rewritten as an ordinary file despite its Append=1.
  ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);

  EXPECT_EQ(ReadFileBytes(File("history.txt")), std::string(Bom) +
                                                    "The Band - Caf\xC3\xA9\r\n"
                                                    "Other - Second\r\n"
                                                    "-- stopped --\r\n"
                                                    " - Third\r\n");
  EXPECT_EQ(ReadFileBytes(File("kept.txt")), "an earlier stream\r\nCaf\xC3\xA9\r\nSecond\r\nThird\r\n")
      << "no mark into a file that has lines; no stop line without a stop text";
  EXPECT_EQ(ReadFileBytes(File("empty.txt")), std::string(Bom) + "Caf\xC3\xA9\r\nSecond\r\nThird\r\n");
  // The \n in the format becomes a line break, so each play adds two lines here, the title and
  // then the album.
  EXPECT_EQ(ReadFileBytes(File("ansi.txt")), "Caf\xE9\r\nSongs\r\nSecond\r\nB\r\nThird\r\nC\r\n");
  EXPECT_EQ(ReadFileBytes(File("misc.txt")), "") << "output 1 is never a history";
}

TEST_F(OutputsTest, AHistoryFullToItsLimitStartsAgainBesideItsOldFile) {
  const std::string line = "Song\r\n";
  // The line is 6 bytes, so the file starts at 1048576 - 6 = 1048570 bytes and the first play
  // fills it to the limit exactly.
  const std::string full(HistoryLimit - line.size(), 'x');
  ASSERT_TRUE(WriteFileBytes(File("history.txt"), full));
  ASSERT_TRUE(WriteFileBytes(File("history.txt.old"), "an older history"));
  StartWith(Output("Output2", "history.txt", "Append=1\r\nFormat={title}\r\nEncoding=UTF-8-BOM\r\n"));

  PlayTrack("song", "", "");
  EXPECT_EQ(ReadFileBytes(File("history.txt")), full + line) << "a line that ends exactly at the limit fits";
  // The file is now full, so this line would pass the limit. The full file takes the .old name,
  // replacing the older history there, and a new file starts with its own mark.
  PlayTrack("next", "", "");
  EXPECT_EQ(ReadFileBytes(File("history.txt")), std::string(Bom) + "Next\r\n");
  EXPECT_EQ(ReadFileBytes(File("history.txt.old")), full + line);

  // While the full file cannot be renamed, nothing is added: the limit holds.
  ASSERT_TRUE(WriteFileBytes(File("history.txt"), full + line));
  // This handle shares reading and writing but not deletion, which Windows requires for a rename.
  // Lines could still be appended while it is open, so an unchanged size shows that the plug-in
  // held back by itself.
  HANDLE reader = CreateFileA(File("history.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  PlayTrack("blocked", "", "");
  CloseHandle(reader);
  EXPECT_EQ(ReadFileBytes(File("history.txt")).size(), HistoryLimit);
  // With the handle closed the rename succeeds at the next play. The blocked line is not made up
  // for: the new file begins with this one.
  PlayTrack("free again", "", "");
  EXPECT_EQ(ReadFileBytes(File("history.txt")), std::string(Bom) + "Free Again\r\n");
}

// A line the disk takes only part of would run into the next: the history keeps its
// earlier lines and nothing of the failed one.
TEST_F(OutputsTest, AHistoryLineThatFailsPartWayLeavesNoPartOfIt) {
  ASSERT_TRUE(WriteFileBytes(File("kept.txt"), "an earlier stream\r\n"));
  StartWith(Output("Output2", "kept.txt", "Append=1\r\nFormat={title}\r\n") +
            Output("Output3", "new.txt", "Append=1\r\nFormat={title}\r\nEncoding=UTF-8-BOM\r\n"));
  testhost::FailFileWrites(true);
  PlayTrack("a song whose line fails", "", "");
  testhost::FailFileWrites(false);
  EXPECT_EQ(ReadFileBytes(File("kept.txt")), "an earlier stream\r\n");
  // The file exists with zero bytes; a missing file would read as "<no file>". Being empty, it
  // gets its whole mark at the next play.
  EXPECT_EQ(ReadFileBytes(File("new.txt")), "") << "a new history with part of its mark";
  PlayTrack("next", "", "");
  EXPECT_EQ(ReadFileBytes(File("kept.txt")), "an earlier stream\r\nNext\r\n");
  EXPECT_EQ(ReadFileBytes(File("new.txt")), std::string(Bom) + "Next\r\n");
}

namespace {

std::string DateText(const SYSTEMTIME& t) {
  // Each field is a 16-bit number of at most five digits, so even the longest text, 17 characters,
  // fits.
  char text[32];
  snprintf(text, sizeof text, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  return text;
}

std::string TimeText(const SYSTEMTIME& t) {
  char text[32];
  snprintf(text, sizeof text, "%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  return text;
}

}  // namespace

TEST_F(OutputsTest, DateAndTimeAreTheLocalMomentOfThePlay) {
  StartWith(Output("Output2", "moment.txt", "Format=[{date} {time}] {title}\r\n"));
  // The play may cross from one second into the next, so its time is bracketed and the file may
  // show the second before it or the one after it.
  SYSTEMTIME before;
  SYSTEMTIME after;
  GetLocalTime(&before);
  PlayTrack("song", "", "");
  GetLocalTime(&after);
  const std::string written = ReadFileBytes(File("moment.txt"));
  EXPECT_TRUE(written == "[" + DateText(before) + " " + TimeText(before) + "] Song" ||
              written == "[" + DateText(after) + " " + TimeText(after) + "] Song")
      << written;

  // A Save a second later writes the file again, still with the moment of the play.
  ASSERT_TRUE(PumpUntil([&] {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Waits for a second other than that of `after`, so that a Save which took the current time
    // would write a different text and be noticed.
    return TimeText(now) != TimeText(after);
  }, 2 * AttachWaitMs));
  SaveOptions();
  EXPECT_EQ(ReadFileBytes(File("moment.txt")), written);
}

TEST_F(OutputsTest, ValuesTypedInUtf8ReachEachEncoding) {
  // "{artist} – {title} ♪" and the stop text "Pause ♪ – ça", as an editor saves UTF-8.
  const std::string format = "Format={artist} \xE2\x80\x93 {title} \xE2\x99\xAA\r\n";
  // The literal is split before the "a" because a hex escape takes in every hex digit after it:
  // \xA7a would be read as one number.
  const std::string stopText = "StopText=Pause \xE2\x99\xAA \xE2\x80\x93 \xC3\xA7" "a\r\n";
  // In mixed.txt the lone E9 before a space makes the value invalid as UTF-8, so each byte counts
  // as one ANSI character. E9 becomes C3 A9, while the pair C3 A9 is read as the two characters
  // "Ã" and "©" and becomes C3 83 C2 A9.
  StartWith(Output("Output2", "utf8.txt", format + stopText + "Encoding=UTF-8\r\n") +
            Output("Output3", "bom.txt", format + stopText + "Encoding=UTF-8-BOM\r\n") +
            Output("Output4", "ansi.txt", format + stopText) +
            Output("Output5", "history.txt", format + stopText + "Encoding=UTF-8-BOM\r\nAppend=1\r\n") +
            Output("Output6", "mixed.txt", "Format=Caf\xE9 \xC3\xA9 {title}\r\nEncoding=UTF-8\r\n"));
  PlayTrack("caf\xE9", "the band", "");
  const std::string utf8 = "The Band \xE2\x80\x93 Caf\xC3\xA9 \xE2\x99\xAA";
  EXPECT_EQ(ReadFileBytes(File("utf8.txt")), utf8);
  EXPECT_EQ(ReadFileBytes(File("bom.txt")), Bom + utf8);
  // "–" and "é" are in code page 1252; "♪" is not, and becomes its default character.
  EXPECT_EQ(ReadFileBytes(File("ansi.txt")), "The Band \x96 Caf\xE9 ?");
  // Not valid UTF-8 as a whole: the value is ANSI, as it always was.
  EXPECT_EQ(ReadFileBytes(File("mixed.txt")), "Caf\xC3\xA9 \xC3\x83\xC2\xA9 Caf\xC3\xA9");
  Stop();
  const std::string stopped = "Pause \xE2\x99\xAA \xE2\x80\x93 \xC3\xA7" "a";
  EXPECT_EQ(ReadFileBytes(File("utf8.txt")), stopped);
  EXPECT_EQ(ReadFileBytes(File("bom.txt")), Bom + stopped);
  EXPECT_EQ(ReadFileBytes(File("ansi.txt")), "Pause ? \x96 \xE7" "a");
  // One mark at the start of the file, however many lines follow, and the stop text is a line like
  // the others.
  EXPECT_EQ(ReadFileBytes(File("history.txt")), Bom + utf8 + "\r\n" + stopped + "\r\n");
}

namespace {

// Just enough of JSON's grammar (RFC 8259) to say whether a text is one JSON value.
class JsonChecker {
 public:
  explicit JsonChecker(const std::string& text) : text_(text) {}

  // The value must take up the whole text. For "{} {}" the first object ends at 2, the space moves
  // the position to 3, and as the size is 5 the text is refused.
  bool IsJson() {
    SkipSpace();
    if (!Value()) return false;
    SkipSpace();
    return at_ == text_.size();
  }

 private:
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void SkipSpace() {
    while (at_ < text_.size() && strchr(" \t\r\n", text_[at_]) != nullptr) ++at_;
  }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  bool Word(const char* word) {
    if (text_.compare(at_, strlen(word), word) != 0) return false;
    at_ += strlen(word);
    return true;
  }

  // The first character decides the kind of value. Anything unknown, including the '\0' that Peek
  // gives at the end of the text, goes to Number, which fails for want of a digit.
  bool Value() {
    switch (Peek()) {
      case '{': return Members('{', '}', true);
      case '[': return Members('[', ']', false);
      case '"': return String();
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: return Number();
    }
  }

  // Reads an object or an array; Value has already seen the opening character. An empty one
  // returns early. After a comma another member is required, so "{"a":"b",}" fails at the brace,
  // and "[1 2]" fails because neither a comma nor the closing bracket follows the 1.
  bool Members(char open, char close, bool named) {
    Take(open);
    SkipSpace();
    if (Take(close)) return true;
    do {
      SkipSpace();
      if (named) {
        if (!String()) return false;
        SkipSpace();
        if (!Take(':')) return false;
        SkipSpace();
      }
      if (!Value()) return false;
      SkipSpace();
    } while (Take(','));
    return Take(close);
  }

  bool String() {
    if (!Take('"')) return false;
    for (;;) {
      // Unsigned, because bytes of 0x80 and above could otherwise be negative and be refused as
      // control characters along with those below 0x20.
      const unsigned char c = static_cast<unsigned char>(Peek());
      if (at_ >= text_.size() || c < 0x20) return false;
      ++at_;
      if (c == '"') return true;
      if (c != '\\') continue;
      // At the end of the text this is '\0'. strchr finds that in any string, as its terminator,
      // so it has to be ruled out separately below.
      const char escaped = Peek();
      ++at_;
      if (escaped == 'u') {
        for (int i = 0; i < 4; ++i, ++at_) {
          if (!isxdigit(static_cast<unsigned char>(Peek()))) return false;
        }
      } else if (strchr("\"\\/bfnrt", escaped) == nullptr || escaped == '\0') {
        return false;
      }
    }
  }

  bool Digits() {
    size_t start = at_;
    while (isdigit(static_cast<unsigned char>(Peek()))) ++at_;
    return at_ > start;
  }

  bool Number() {
    Take('-');
    // A leading zero stands alone: in "01" the number ends after the 0, and IsJson then refuses
    // the 1 left over. "-2.5e3" passes as sign, digits, fraction and exponent.
    if (!Take('0') && !Digits()) return false;
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }

  // A reference, so the text must outlive the checker; IsJson below uses both within one
  // expression.
  const std::string& text_;
  // The next character to read. It never moves back, so a checker serves for one check, and a
  // false from any part must end the whole check.
  size_t at_ = 0;
};

bool IsJson(const std::string& text) { return JsonChecker(text).IsJson(); }

}  // namespace

TEST(JsonCheckerTest, TellsJsonFromAlmostJson) {
  for (const char* json : {"{}", "{\"a\":\"b & c\"}", "{\"a\":[1,-2.5e3,true,null],\"b\":{}}", " \"\\u00e9\\n\" "}) {
    EXPECT_TRUE(IsJson(json)) << json;
  }
  for (const char* broken : {"", "{", "{\"a\":\"b\"c\"}", "{\"a\":\"b\\c\"}", "{\"a\" \"b\"}", "{\"a\":\"b\",}",
                             "[1 2]", "{\"a\":\"tab\there\"}", "01", "{} {}"}) {
    EXPECT_FALSE(IsJson(broken)) << broken;
  }
}

// The README's recipe for a browser-source overlay: one JSON object, rewritten on
// each play. The clean-up drops quotes and backslashes, so no title can end a string.
TEST_F(OutputsTest, TheJsonRecipeParsesForAnyTitle) {
  // The outer braces belong to the JSON and must come through as they stand; only the placeholders
  // inside the strings are replaced.
  const std::string recipe =
      "Format={\"title\":\"{title}\",\"artist\":\"{artist}\",\"album\":\"{album}\",\"at\":\"{date} {time}\"}\r\n"
      "Encoding=UTF-8\r\nStopText={\"title\":\"\",\"artist\":\"\",\"album\":\"\",\"at\":\"\"}\r\n";
  StartWith(Output("Output2", "overlay.json", recipe));
  EXPECT_TRUE(IsJson(ReadFileBytes(File("overlay.json")))) << "the stop text";
  struct Case {
    const char* title;
    const char* artist;
    const char* album;
    const char* start;  // the file up to its time
  };
  // An artist made only of a backslash and a quote ends up empty, and the album {"x":1} loses its
  // braces, quotes and colon and becomes X1.
  const Case cases[] = {
      {"rock & roll", "ac\\dc", "caf\xE9", "{\"title\":\"Rock & Roll\",\"artist\":\"Acdc\",\"album\":\"Caf\xC3\xA9\""},
      {"say \"hi\"", "\\\"", "{\"x\":1}", "{\"title\":\"Say Hi\",\"artist\":\"\",\"album\":\"X1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    PlayTrack(c.title, c.artist, c.album);
    const std::string file = ReadFileBytes(File("overlay.json"));
    EXPECT_TRUE(IsJson(file)) << file;
    // Compares only the part before the time, which differs from run to run.
    EXPECT_EQ(file.substr(0, strlen(c.start)), c.start);
  }
  Stop();
  EXPECT_TRUE(IsJson(ReadFileBytes(File("overlay.json"))));
}

namespace {

// File times, in the system's 100 ns units.
constexpr ULONGLONG FileTimeUnitsPerSecond = 10000000;
constexpr ULONGLONG FileTimeUnitsPerMs = 10000;

// Rounds down, so times 100 ns apart can fall in different seconds: 19999999 gives 1 and 20000000
// gives 2.
ULONGLONG SecondOf(ULONGLONG fileTime) { return fileTime / FileTimeUnitsPerSecond; }

// The file's time of last write as the system reports it; 0 for no file.
ULONGLONG LastWriteOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The high half is widened before the shift, as shifting a 32-bit value by 32 bits is undefined.
  return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// The same clock and units as a file's time, so the two can be compared directly.
ULONGLONG SystemNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// What the plug-in promises a reader that looks once a second.
constexpr DWORD TimeSetAgainWithinMs = 1500;
// Plays sent in this part of a second have the rest of it to write twice, even where
// a play takes a tenth of a second.
constexpr ULONGLONG FreshSecondFromMs = 20;
constexpr ULONGLONG FreshSecondToMs = 250;
// Long enough for any second to come round to that part of it.
constexpr DWORD FreshSecondWaitMs = 3000;
// Tries at two plays within one second before the machine counts as too slow.
constexpr int SameSecondTries = 3;

}  // namespace

// A reader that reads a file again only when the whole second of its time changes
// (a broadcaster's text source) would keep the first of two texts written within one
// second. Two plays in one second, one play, two plays in different seconds, and a
// file another program writes or deletes before the second is over, each for a file
// written anew and for a history.
TEST_F(OutputsTest, AFileWrittenTwiceInOneSecondGetsALaterTimeOnceTheSecondIsOver) {
  const std::string single = File("single.txt");
  const std::string history = File("history.txt");
  StartWith(Output("Output2", "single.txt", "Format={title}\r\n") +
            Output("Output3", "history.txt", "Append=1\r\nFormat={title}\r\n"));
  const std::string paths[] = {single, history};

  enum class Meanwhile { Nothing, Rewritten, Deleted };
  // One row of the table: `oneSecond` matters only with two plays, and `setAgain` says whether the
  // files' times must move on to a later second after the last write.
  struct Case {
    const char* what;
    int plays;
    bool oneSecond;
    Meanwhile meanwhile;
    std::string singleBytes, historyBytes;  // at the end
    bool setAgain;
  };
  const Case cases[] = {
      {"two plays within one second", 2, true, Meanwhile::Nothing, "Second", "First\r\nSecond\r\n", true},
      {"one play", 1, false, Meanwhile::Nothing, "First", "First\r\n", false},
      {"two plays in different seconds", 2, false, Meanwhile::Nothing, "Second", "First\r\nSecond\r\n", false},
      {"two plays within one second, then another program's write", 2, true, Meanwhile::Rewritten, "theirs", "theirs",
       false},
      {"two plays within one second, then the files deleted", 2, true, Meanwhile::Deleted, "<no file>", "<no file>",
       false},
  };
  // Runs the message loop until the clock is 20 to 250 ms into a second later than that of
  // `fileTime`; false if that does not come in time. For a file written at 12.9 s, the wait ends
  // between 13.02 and 13.25 s.
  auto freshSecondAfter = [&](ULONGLONG fileTime) {
    return PumpUntil([&] {
      const ULONGLONG now = SystemNow();
      const ULONGLONG intoSecond = now % FileTimeUnitsPerSecond;
      return SecondOf(now) > SecondOf(fileTime) && intoSecond >= FreshSecondFromMs * FileTimeUnitsPerMs &&
             intoSecond < FreshSecondToMs * FileTimeUnitsPerMs;
    }, FreshSecondWaitMs);
  };
  auto latest = [&] { return std::max(LastWriteOf(single), LastWriteOf(history)); };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ULONGLONG first[2] = {};
    ULONGLONG written[2] = {};
    // Only the cases that need both plays in one second go round again. The files' own times
    // decide, not the clock, and the third miss fails the test.
    for (int tries = 0;; ++tries) {
      // Both files stand from an earlier second, so that only the plays share one.
      ASSERT_TRUE(WriteFileBytes(single, "before"));
      ASSERT_TRUE(WriteFileBytes(history, ""));
      ASSERT_TRUE(freshSecondAfter(latest()));
      PlayTrack("first", "", "");
      for (int file = 0; file < 2; ++file) first[file] = LastWriteOf(paths[file]);
      if (c.plays == 2) {
        if (!c.oneSecond) {
          ASSERT_TRUE(freshSecondAfter(latest()));
        }
        PlayTrack("second", "", "");
      }
      for (int file = 0; file < 2; ++file) written[file] = LastWriteOf(paths[file]);
      if (c.plays == 1 || !c.oneSecond) break;
      if (SecondOf(first[0]) == SecondOf(written[0]) && SecondOf(first[1]) == SecondOf(written[1])) break;
      ASSERT_LT(tries + 1, SameSecondTries) << "two plays never fell within one second of the files' times";
    }
    const DWORD playedAt = GetTickCount();
    // Kept before `written` is replaced below, because the wait at the end counts from the last
    // play and not from the other program's write.
    const ULONGLONG lastPlayWrote = std::max(written[0], written[1]);
    for (int file = 0; file < 2; ++file) {
      ASSERT_NE(written[file], 0u) << paths[file];
      if (c.plays == 2 && !c.oneSecond) {
        ASSERT_LT(SecondOf(first[file]), SecondOf(written[file])) << paths[file];
      }
    }
    if (c.meanwhile == Meanwhile::Rewritten) {
      for (const std::string& path : paths) ASSERT_TRUE(WriteFileBytes(path, "theirs"));
      for (int file = 0; file < 2; ++file) written[file] = LastWriteOf(paths[file]);
    } else if (c.meanwhile == Meanwhile::Deleted) {
      for (const std::string& path : paths) ASSERT_TRUE(DeleteFileA(path.c_str()));
      // 0 is what LastWriteOf gives for a missing file, so the comparison below also shows that
      // the plug-in did not create the file again.
      for (ULONGLONG& time : written) time = 0;
    }

    if (c.setAgain) {
      // The time already spent since the play is taken off the limit: after 200 ms, 1300 are left.
      // The std::min stops the unsigned subtraction at 0 instead of letting it wrap round to a
      // huge wait.
      EXPECT_TRUE(PumpUntil([&] {
        return SecondOf(LastWriteOf(single)) > SecondOf(written[0]) &&
               SecondOf(LastWriteOf(history)) > SecondOf(written[1]);
      }, TimeSetAgainWithinMs - std::min<DWORD>(GetTickCount() - playedAt, TimeSetAgainWithinMs)))
          << "the files' times stayed in the second of the last write";
    } else {
      // Past the moment it would have been set again, by the clock: nothing to wait for.
      const ULONGLONG over = lastPlayWrote + TimeSetAgainWithinMs * FileTimeUnitsPerMs;
      // The message loop keeps running through the wait, so the plug-in has its chance to touch
      // the files; the times must still be exactly the same afterwards.
      PumpUntil([&] { return SystemNow() > over; }, 2 * TimeSetAgainWithinMs);
      for (int file = 0; file < 2; ++file) EXPECT_EQ(LastWriteOf(paths[file]), written[file]) << paths[file];
    }
    // Whatever happened to the times, the bytes must be those of the last write: setting a time
    // again must neither change a text nor repeat a history's line.
    EXPECT_EQ(ReadFileBytes(single), c.singleBytes);
    EXPECT_EQ(ReadFileBytes(history), c.historyBytes);
  }
}
