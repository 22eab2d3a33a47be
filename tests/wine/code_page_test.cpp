// The track's texts on the double-byte code pages of Japanese, Chinese and Korean
// Windows (932, 936, 949, 950), through every place they go: the files, a template,
// the tray tooltip, the overlay's /now.json, the cuts, and the Outputs and Discord dialogs.
//
// Each suite runs in the Unix locale whose ANSI code page it names: run-under-wine.sh
// chooses it from the suite in the test's filter, so a test must run alone, through it.
// The texts are written here as a user reads them, in UTF-8, and turned into the code
// page's bytes through the system. The characters are chosen for their second bytes,
// which may be "\", an ASCII letter or "@": a byte-wise scan reads them as ASCII.
#include <winsock2.h>

#include <string.h>

#include <string>
#include <vector>

#include "resources/resource.h"
#include "testhost/overlay_client.h"
#include "tests/wine/plugin_fixture.h"

namespace {

// Far from the default, and from every other test's port.
constexpr uint16_t OverlayPort = 45251;
constexpr DWORD AnswerWaitMs = 5000;

// The clean-up's cuts, in bytes of the code page: a file's texts, the tooltip's texts,
// the tooltip as the tray shows it, and an output's file.
constexpr size_t FileTextCut = 128;
constexpr size_t TooltipTextCut = 25;
constexpr size_t TooltipShown = 63;
constexpr size_t OutputFileLimit = 4096;
// A template's value holds this many bytes: the placeholder below, repeated to fill it.
constexpr size_t TemplateValueLength = 259;
constexpr char AlbumPlaceholder[] = "{album}";

// The most bytes a character takes in these code pages, and what each character of
// the long texts takes.
constexpr size_t DoubleByte = 2;
// A long text: a phrase of five characters of two bytes each, this many times.
constexpr size_t PhraseRepeats = 14;
constexpr size_t PhraseCharacters = 5;

constexpr const char* OutputsCaption = "iTunes Pemblark Outputs";

struct Track {
  const char* title;
  const char* artist;
  const char* album;
};

// A character and its bytes in the code page, the second of which it was chosen for.
struct Pick {
  const char* character;
  const char* bytes;
};

// What a user of one code page plays, and what each output must then hold, in UTF-8.
struct CodePageCase {
  UINT codePage;
  const char* locale;  // run-under-wine.sh's choice for the suite
  Pick picks[3];
  Track played;
  Track cleaned;
  // A template as the settings file holds it (in the code page): a "\n" after a
  // character whose second byte is "\" is still a line break, and that character
  // followed by "n" is not one.
  const char* format;
  const char* formatted;  // with the cleaned texts, as the file holds it
  // Two words of the title, and a lead byte that is to stand between them with a space
  // after it: a character of one byte, of no script, which UTF-8 shows as U+FFFD.
  const char* beforeBadByte;
  const char* afterBadByte;
  char loneLeadByte;
  const char* phrase;  // five characters of two bytes each, every one a letter
};

const CodePageCase Japanese = {
    932,
    "ja_JP.UTF-8",
    {{u8"ソ", "\x83\x5C"}, {u8"ア", "\x83\x41"}, {u8"ニ", "\x83\x6A"}},
    // The middle dot, the full-width "!" and the corner brackets are punctuation (their
    // second bytes are "E", "I", "u" and "v"); half-width katakana are one byte each.
    {u8"表ジャズ・ニナ！ ｱﾆﾒ MIX", u8"ＹＯＡＳＯＢＩと十代", u8"「アイドル」の歌 & ｿﾛ (2024)"},
    {u8"表ジャズニナ ｱﾆﾒ Mix", u8"ＹＯＡＳＯＢＩと十代", u8"アイドルの歌 & ｿﾛ 2024"},
    u8"{title} ソnar 表\\n{artist}",
    u8"表ジャズニナ ｱﾆﾒ Mix ソnar 表\r\nＹＯＡＳＯＢＩと十代",
    u8"表ジャズ",
    u8"ニナ",
    '\x83',
    u8"表現ソナタ",
};

const CodePageCase SimplifiedChinese = {
    936,
    "zh_CN.UTF-8",
    {{u8"乗", "\x81\x5C"}, {u8"門", "\xE9\x54"}, {u8"這", "\xDF\x40"}},
    {u8"這裡說《開門》 MIX", u8"乗風ＡＢ樂團", u8"《夜曲》 & 說唱 (2024)"},
    {u8"這裡說開門 Mix", u8"乗風ＡＢ樂團", u8"夜曲 & 說唱 2024"},
    u8"{title} 乗nar 乗\\n{artist}",
    u8"這裡說開門 Mix 乗nar 乗\r\n乗風ＡＢ樂團",
    u8"這裡說",
    u8"開門",
    '\x81',
    u8"乗這裡說門",
};

// No second byte of 949 is below "A", so none is "\".
const CodePageCase Korean = {
    949,
    "ko_KR.UTF-8",
    {{u8"갂", "\x81\x41"}, {u8"똠", "\x8C\x63"}, {u8"쌰", "\x9B\x58"}},
    {u8"「노래」똠쌰 MIX", u8"ＢＴＳ와 갂햏", u8"《밤》 & 힣 (2024)"},
    {u8"노래똠쌰 Mix", u8"ＢＴＳ와 갂햏", u8"밤 & 힣 2024"},
    u8"{title} 갂nar 똠\\n{artist}",
    u8"노래똠쌰 Mix 갂nar 똠\r\nＢＴＳ와 갂햏",
    u8"노래",
    u8"똠쌰",
    '\x81',
    u8"갂똠쌰햏힣",
};

const CodePageCase TraditionalChinese = {
    950,
    "zh_TW.UTF-8",
    {{u8"許", "\xB3\x5C"}, {u8"你", "\xA7\x41"}, {u8"《", "\xA1\x6D"}},
    {u8"「許功蓋」你們 MIX", u8"臺灣ＡＢ樂團", u8"《鵝》 & 電歌 (2024)"},
    {u8"許功蓋你們 Mix", u8"臺灣ＡＢ樂團", u8"鵝 & 電歌 2024"},
    u8"{title} 許nar 功\\n{artist}",
    u8"許功蓋你們 Mix 許nar 功\r\n臺灣ＡＢ樂團",
    u8"許功蓋",
    u8"你們",
    '\xB3',
    u8"許功蓋你愛",
};

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                         &wide[0], static_cast<int>(wide.size()));
  wide.resize(length > 0 ? length : 0);
  return wide;
}

// The text's bytes in the system's ANSI code page; every character must have its own.
std::string InCodePage(const std::string& utf8) {
  const std::wstring wide = Wide(utf8);
  std::string bytes(DoubleByte * wide.size(), '\0');
  BOOL usedDefault = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         &bytes[0], static_cast<int>(bytes.size()), nullptr, &usedDefault);
  EXPECT_FALSE(usedDefault) << "a character of the test is not in code page " << GetACP() << ": " << utf8;
  bytes.resize(length > 0 ? length : 0);
  return bytes;
}

bool IsUtf8Continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(const std::string& utf8, size_t count) {
  size_t end = 0;
  for (size_t seen = 0; end < utf8.size() && seen < count; ++seen) {
    ++end;
    while (end < utf8.size() && IsUtf8Continuation(utf8[end])) ++end;
  }
  return utf8.substr(0, end);
}

std::string Repeated(const std::string& text, size_t times) {
  std::string repeated;
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

std::string ByteCount(size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

class CodePageTest : public PluginTest {
 protected:
  explicit CodePageTest(const CodePageCase& page) : page(page) {}

  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    PluginTest::SetUp();
    ASSERT_EQ(GetACP(), page.codePage)
        << "the locale was not chosen: this test runs alone, through tests/wine/run-under-wine.sh with "
           "--gtest_filter naming its suite, which runs it in "
        << page.locale;
    folder = testhost::ProgramFolder() + "code-page-test";
    CreateDirectoryA(folder.c_str(), nullptr);
    ClearFolder();
  }

  void TearDown() override {
    PluginTest::TearDown();
    ClearFolder();
    RemoveDirectoryA(folder.c_str());
    WSACleanup();
  }

  std::string File(const std::string& name) const { return folder + "\\" + name; }

  void ClearFolder() {
    for (const char* name : {"ansi.txt", "utf8.txt", "template.txt", "template-utf8.txt", "long.txt"}) {
      DeleteFileA(File(name).c_str());
    }
  }

  // An output's lines in the settings file: the first output's in [Misc], the others'
  // in their own sections.
  std::string Output(int number, const std::string& name, const std::string& lines = "") const {
    const std::string section = number == 1 ? "" : "[Output" + std::to_string(number) + "]\r\n";
    return section + "WriteToFile=1\r\nFilePath=" + File(name) + "\r\n" + lines;
  }

  std::string Format(const std::string& format) const { return "Format=" + format + "\r\n"; }

  static constexpr const char* Utf8Encoding = "Encoding=UTF-8\r\n";

  void StartWith(const std::string& firstOutput, const std::string& sections) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\n" + firstOutput + sections));
    AttachPlugin();
    testhost::ClearRecordedCalls();
  }

  void Play(const Track& track) {
    PlayTrack(InCodePage(track.title).c_str(), InCodePage(track.artist).c_str(), InCodePage(track.album).c_str());
  }

  // The tooltip the pointer over the tray icon gets now.
  std::string Tooltip() {
    testhost::ClearRecordedCalls();
    SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
    return testhost::TrayCalls().empty() ? "<not pushed>" : testhost::TrayCalls().back().tip;
  }

  std::string NowJson() {
    SOCKET socket = testhost::ConnectToOverlay(AF_INET, OverlayPort);
    if (socket == INVALID_SOCKET) return "<no connection>";
    std::string response;
    bool open = true;
    if (!testhost::SendAll(socket, testhost::OverlayRequest("/now.json", OverlayPort))) {
      closesocket(socket);
      return "<not sent>";
    }
    PumpUntil([&] { return !(open = testhost::ReadAvailable(socket, response)); }, AnswerWaitMs);
    closesocket(socket);
    return open ? "<still open>" + response : testhost::BodyOf(response);
  }

  // The state's JSON up to its moment, which the test does not know.
  static std::string PlayingJson(const Track& cleaned, const Track& raw) {
    return std::string("{\"version\":1,\"state\":\"playing\",\"title\":\"") + cleaned.title + "\",\"artist\":\"" +
           cleaned.artist + "\",\"album\":\"" + cleaned.album + "\",\"raw\":{\"title\":\"" + raw.title +
           "\",\"artist\":\"" + raw.artist + "\",\"album\":\"" + raw.album + "\"},\"started\":";
  }

  static std::string JsonUpToMoment(const std::string& json) {
    constexpr char Moment[] = "\"started\":";
    const size_t at = json.find(Moment);
    return at == std::string::npos ? json : json.substr(0, at + sizeof Moment - 1);
  }

  // Options opened as a user does, its Outputs button, `script` in the Outputs dialog,
  // then Cancel in Options.
  void WithOutputs(const std::function<void(HWND)>& script) {
    testhost::WhenDialogOpens(OutputsCaption, script);
    WithOptions(
        [](HWND options) {
          testhost::Click(options, IDC_OPEN_OUTPUTS);
          testhost::Click(options, IDC_CANCEL);
        },
        {OptionsCaption, OutputsCaption});
  }

  static void TypeAtEnd(HWND dialog, const std::wstring& text) {
    const int end = static_cast<int>(testhost::WideControlText(dialog, IDC_OUTPUT_TEMPLATE).size());
    testhost::SetCaret(dialog, IDC_OUTPUT_TEMPLATE, end, end);
    testhost::Type(dialog, IDC_OUTPUT_TEMPLATE, text);
  }

  void EveryOutputKeepsEachCharacterWhole();
  void LongTextsAreCutBetweenCharacters();

  const CodePageCase& page;
  std::string folder;
};

void CodePageTest::EveryOutputKeepsEachCharacterWhole() {
  for (const Pick& pick : page.picks) {
    ASSERT_EQ(InCodePage(pick.character), pick.bytes) << "the test's pick has not the bytes it was chosen for";
  }
  const std::string format = InCodePage(page.format);
  StartWith(Output(1, "ansi.txt"), Output(2, "utf8.txt", Utf8Encoding) +
                                       Output(3, "template.txt", Format(format)) +
                                       Output(4, "template-utf8.txt", Format(format) + Utf8Encoding) +
                                       "[Overlay]\r\nServe=1\r\nPort=" + std::to_string(OverlayPort) + "\r\n");

  Play(page.played);
  const std::string lines = std::string(page.cleaned.title) + "\r\n" + page.cleaned.artist + "\r\n" + page.cleaned.album;
  EXPECT_EQ(ReadFileBytes(File("ansi.txt")), InCodePage(lines));
  EXPECT_EQ(ReadFileBytes(File("utf8.txt")), lines);
  EXPECT_EQ(ReadFileBytes(File("template.txt")), InCodePage(page.formatted));
  EXPECT_EQ(ReadFileBytes(File("template-utf8.txt")), page.formatted);
  // Both texts are within the tooltip's cut, and the whole within what the tray shows.
  EXPECT_EQ(Tooltip(), InCodePage(std::string("Song: ") + page.cleaned.title + "\nArtist: " + page.cleaned.artist));
  EXPECT_EQ(JsonUpToMoment(NowJson()), PlayingJson(page.cleaned, page.played));

  // One bad byte costs one character of UTF-8, not the text; the files leave it out.
  const std::string badTitle =
      InCodePage(page.beforeBadByte) + page.loneLeadByte + " " + InCodePage(page.afterBadByte);
  PlayTrack(badTitle.c_str(), "", "");
  const std::string cleanedTitle = std::string(page.beforeBadByte) + " " + page.afterBadByte;
  EXPECT_EQ(ReadFileBytes(File("ansi.txt")), InCodePage(cleanedTitle) + "\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(File("utf8.txt")), cleanedTitle + "\r\n\r\n");
  const std::string rawTitle = std::string(page.beforeBadByte) + u8"\uFFFD " + page.afterBadByte;
  EXPECT_EQ(JsonUpToMoment(NowJson()), PlayingJson({cleanedTitle.c_str(), "", ""}, {rawTitle.c_str(), "", ""}));
}

void CodePageTest::LongTextsAreCutBetweenCharacters() {
  const std::string many = Repeated(page.phrase, PhraseRepeats);  // 140 bytes in the code page
  ASSERT_EQ(InCodePage(many).size(), DoubleByte * PhraseCharacters * PhraseRepeats) << "the phrase is not of double bytes";
  const std::string albums = Repeated(AlbumPlaceholder, TemplateValueLength / (sizeof AlbumPlaceholder - 1));
  StartWith(Output(1, "ansi.txt"), Output(2, "utf8.txt", Utf8Encoding) + Output(3, "long.txt", Format(albums)));

  // The title and artist are cut where their 64th character ends the 128 bytes; the
  // album's "A" puts its 64th character across the cut, which leaves it out.
  Play({many.c_str(), many.c_str(), ("a" + many).c_str()});
  const std::string fileText = FirstCharacters(many, FileTextCut / DoubleByte) + "...";
  const std::string album = "A" + FirstCharacters(many, (FileTextCut - 1) / DoubleByte) + "...";
  const std::string lines = fileText + "\r\n" + fileText + "\r\n" + album;
  EXPECT_EQ(ReadFileBytes(File("ansi.txt")), InCodePage(lines));
  EXPECT_EQ(ReadFileBytes(File("utf8.txt")), lines);

  // Whole albums of 130 bytes, then "A" and the characters that end within 4096 bytes.
  const size_t albumBytes = InCodePage(album).size();
  const size_t wholeAlbums = OutputFileLimit / albumBytes;
  const size_t charactersAfter = (OutputFileLimit - wholeAlbums * albumBytes - 1) / DoubleByte;
  const std::string filled = InCodePage(Repeated(album, wholeAlbums) + "A" + FirstCharacters(many, charactersAfter));
  ASSERT_EQ(filled.size(), OutputFileLimit - 1) << "the last character is not across the limit";
  const std::string written = ReadFileBytes(File("long.txt"));
  EXPECT_EQ(written.size(), filled.size());
  EXPECT_TRUE(written == filled) << "the file is not the whole characters of the filled template";

  // The title's 13th character would take its 25th and 26th bytes, the artist's last
  // the tooltip's 63rd and 64th.
  const std::string head = std::string("Song: ") + FirstCharacters(many, TooltipTextCut / DoubleByte) + "...\nArtist: ";
  const std::string tooltip = head + FirstCharacters(many, (TooltipShown - InCodePage(head).size()) / DoubleByte);
  ASSERT_EQ(InCodePage(tooltip).size(), TooltipShown - 1) << "the last character is not across the limit";
  EXPECT_EQ(Tooltip(), InCodePage(tooltip));
}

class CodePage932 : public CodePageTest {
 protected:
  CodePage932() : CodePageTest(Japanese) {}
};
class CodePage936 : public CodePageTest {
 protected:
  CodePage936() : CodePageTest(SimplifiedChinese) {}
};
class CodePage949 : public CodePageTest {
 protected:
  CodePage949() : CodePageTest(Korean) {}
};
class CodePage950 : public CodePageTest {
 protected:
  CodePage950() : CodePageTest(TraditionalChinese) {}
};

}  // namespace

TEST_F(CodePage932, EveryOutputKeepsEachCharacterWhole) { EveryOutputKeepsEachCharacterWhole(); }
TEST_F(CodePage932, LongTextsAreCutBetweenCharacters) { LongTextsAreCutBetweenCharacters(); }
TEST_F(CodePage936, EveryOutputKeepsEachCharacterWhole) { EveryOutputKeepsEachCharacterWhole(); }
TEST_F(CodePage936, LongTextsAreCutBetweenCharacters) { LongTextsAreCutBetweenCharacters(); }
TEST_F(CodePage949, EveryOutputKeepsEachCharacterWhole) { EveryOutputKeepsEachCharacterWhole(); }
TEST_F(CodePage949, LongTextsAreCutBetweenCharacters) { LongTextsAreCutBetweenCharacters(); }
TEST_F(CodePage950, EveryOutputKeepsEachCharacterWhole) { EveryOutputKeepsEachCharacterWhole(); }
TEST_F(CodePage950, LongTextsAreCutBetweenCharacters) { LongTextsAreCutBetweenCharacters(); }

// The preview shows the file's bytes as text, and counts them: in the code page for an
// ANSI output, in UTF-8 for the other; the template from the settings file is shown
// as the code page reads it, and one typed in goes into both.
TEST_F(CodePage932, OutputsDialogPreviewsAndCountsTheFilesBytes) {
  const std::string format = InCodePage(page.format);
  StartWith(Output(1, "ansi.txt", Format(format)), Output(2, "utf8.txt", Format(format) + Utf8Encoding));
  const std::string stored = ReadFileBytes(SettingsFile());
  Play(page.played);
  const std::string typed = u8"ア\\n十";  // second bytes "A" and "\"
  const std::string withTyped = std::string(page.formatted) + u8"ア\r\n十";
  WithOutputs([&](HWND dialog) {
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_OUTPUT_TEMPLATE), Wide(page.format));
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_OUTPUT_PREVIEW), Wide(page.formatted));
    EXPECT_EQ(testhost::ControlText(dialog, IDC_OUTPUT_BYTES), ByteCount(InCodePage(page.formatted).size()));
    TypeAtEnd(dialog, Wide(typed));
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_OUTPUT_PREVIEW), Wide(withTyped));
    EXPECT_EQ(testhost::ControlText(dialog, IDC_OUTPUT_BYTES), ByteCount(InCodePage(withTyped).size()));

    testhost::SelectListRow(dialog, IDC_OUTPUTS_LIST, 1);
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_OUTPUT_PREVIEW), Wide(page.formatted));
    EXPECT_EQ(testhost::ControlText(dialog, IDC_OUTPUT_BYTES), ByteCount(strlen(page.formatted)));
    TypeAtEnd(dialog, Wide(typed));
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_OUTPUT_PREVIEW), Wide(withTyped));
    EXPECT_EQ(testhost::ControlText(dialog, IDC_OUTPUT_BYTES), ByteCount(withTyped.size()));
    testhost::Click(dialog, IDCANCEL);
  });
  EXPECT_EQ(ReadFileBytes(SettingsFile()), stored);
}

// The Discord dialog: a template from the settings file shown as the code page reads
// it, the lines previewed as Discord gets them (the file's line break a space) with
// every character whole, and a template typed in whose second bytes are "A" and "\".
TEST_F(CodePage932, DiscordDialogPreviewsTheLinesWhole) {
  StartWith("", "[Discord]\r\nDetails=" + InCodePage(page.format) + "\r\n");
  const std::string stored = ReadFileBytes(SettingsFile());
  Play(page.played);
  testhost::WhenDialogOpens("iTunes Pemblark Discord", [&](HWND dialog) {
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_DISCORD_DETAILS), Wide(page.format));
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_DISCORD_PREVIEW_DETAILS),
              Wide(u8"表ジャズニナ ｱﾆﾒ Mix ソnar 表 ＹＯＡＳＯＢＩと十代"));
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_DISCORD_PREVIEW_STATE), Wide(page.cleaned.artist));
    testhost::SetCaret(dialog, IDC_DISCORD_STATE, 0, -1);
    testhost::Type(dialog, IDC_DISCORD_STATE, Wide(u8"ア\\n十 {album}"));
    testhost::Click(dialog, IDC_DISCORD_SHOW_STATE);
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_DISCORD_PREVIEW_STATE), Wide(u8"ア 十 アイドルの歌 & ｿﾛ 2024"));
    EXPECT_EQ(testhost::WideControlText(dialog, IDC_DISCORD_PREVIEW_MEMBER),
              Wide(u8"Listening to ア 十 アイドルの歌 & ｿﾛ 2024"));
    testhost::Click(dialog, IDCANCEL);
  });
  WithOptions(
      [](HWND options) {
        testhost::Click(options, IDC_OPEN_DISCORD);
        testhost::Click(options, IDC_CANCEL);
      },
      {OptionsCaption, "iTunes Pemblark Discord"});
  EXPECT_EQ(ReadFileBytes(SettingsFile()), stored);
}
