// A long, seeded random walk through everything the player can send the plug-in:
// visual messages with odd records, window, command and tray messages, settings files
// with garbage in them, and reloads of the module in between. Nothing may crash, the
// now-playing file must always match the last play or stop, and after every unload
// the player's windows must have their own procedures again.
//
// PEMBLARK_SOAK_SEED repeats a run; PEMBLARK_SOAK_MESSAGES sets its length.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_template.h"
#include "nowplaying/track_text.h"
#include "testhost/menu_watch.h"
#include "tests/wine/plugin_fixture.h"

namespace {

constexpr unsigned DefaultMessages = 20000;

bool IsLetterOrDigit(unsigned char c) { return IsCharAlphaNumericA(static_cast<CHAR>(c)) != FALSE; }

unsigned EnvironmentNumber(const char* name, unsigned fallback) {
  const char* text = getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : fallback;
}

constexpr size_t FileLimit = 4096;
constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// How the settings file of the moment asks for the now-playing file to be written,
// read back as the plug-in reads it.
struct OutputChoice {
  std::string format;
  std::string stopText;
  std::string encoding;  // "ANSI", "UTF-8" or "UTF-8-BOM" as the plug-in understands it
};

std::string ReadBack(const char* key, const char* fallback) {
  char value[260];
  GetPrivateProfileStringA("Misc", key, fallback, value, sizeof value, SettingsFile().c_str());
  return value;
}

OutputChoice ReadOutputChoice() {
  OutputChoice choice;
  choice.format = ReadBack("Format", "");
  if (choice.format.empty()) choice.format = "{title}\\n{artist}\\n{album}";
  choice.stopText = ReadBack("StopText", "");
  std::string encoding = ReadBack("Encoding", "");
  for (char& c : encoding) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  choice.encoding = encoding == "UTF-8" || encoding == "UTF-8-BOM" ? encoding : "ANSI";
  return choice;
}

// The file's bytes for a text: CR LF line ends, the encoding asked for, the bound.
std::string FileBytesFor(const std::string& text, const OutputChoice& choice) {
  char ansi[FileLimit];
  std::string bytes(ansi, TextToFileBytes(text.c_str(), ansi, sizeof ansi));
  if (bytes.empty() || choice.encoding == "ANSI") return bytes;
  std::wstring wide(bytes.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  std::string utf8(wide.size() * 3, '\0');
  utf8.resize(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0],
                                  static_cast<int>(utf8.size()), nullptr, nullptr));
  if (choice.encoding == "UTF-8-BOM") utf8 = Utf8ByteOrderMark + utf8;
  return utf8.substr(0, Utf8CutLength(utf8.data(), utf8.size(), FileLimit));
}

// The text a play should leave: the track's texts cleaned as the plug-in cleans them
// (name and artist twice, for the tooltip first), put into the template.
std::string ExpectedText(const TrackRecord* sent, const OutputChoice& choice) {
  TrackRecord track = {};
  if (sent != nullptr) track = *sent;
  for (char* field : {track.name, track.artist, track.album}) field[TrackTextFieldSize - 1] = '\0';
  char song[FilteredTextSize];
  char artist[FilteredTextSize];
  char album[FilteredTextSize];
  NormaliseTrackText(track.name);
  NormaliseTrackText(track.artist);
  FilterAndCut(NormaliseTrackText(track.name), song, 128, IsLetterOrDigit);
  FilterAndCut(NormaliseTrackText(track.artist), artist, 128, IsLetterOrDigit);
  FilterAndCut(NormaliseTrackText(track.album), album, 128, IsLetterOrDigit);
  char text[FileLimit + 1];
  ExpandOutputTemplate(choice.format.c_str(), song, artist, album, text, sizeof text);
  return text;
}

class SoakTest : public PluginTest {
 protected:
  std::mt19937 random;
  std::string soakFile;
  bool watchingFile = false;  // the settings point at soakFile
  bool writing = false;       // and writing is on
  OutputChoice output;
  bool playing = false;
  std::string expectedText;  // while playing

  unsigned Below(unsigned limit) { return std::uniform_int_distribution<unsigned>(0, limit - 1)(random); }

  template <size_t N>
  const char* Pick(const char* const (&choices)[N]) {
    return choices[Below(N)];
  }

  void FillText(char (&field)[TrackTextFieldSize]) {
    switch (Below(4)) {
      case 0: {  // words, with the mess a library holds
        const char* words[] = {"the", "QUIET", "  hours", "(live 2003)", "can't", "rock&roll", "AC-DC", "...", " "};
        std::string text;
        for (unsigned count = Below(8); count > 0; --count) text += std::string(Pick(words)) + " ";
        strncpy(field, text.c_str(), TrackTextFieldSize - 1);
        break;
      }
      case 1:  // full, with no terminator
        for (char& c : field) c = static_cast<char>('a' + Below(26));
        break;
      case 2:  // any bytes
        for (char& c : field) c = static_cast<char>(Below(256));
        break;
      default:
        break;  // empty
    }
  }

  void Play() {
    TrackRecord track = {};
    unsigned kind = Below(10);
    if (kind == 0) {
      ASSERT_EQ(host.Play(nullptr), HostResult::Ok);  // a record without a track
      expectedText = ExpectedText(nullptr, output);
    } else if (kind == 1) {  // no record at all
      ASSERT_EQ(host.SendVisual(HostCode::Play, nullptr), HostResult::Ok);
      expectedText = ExpectedText(nullptr, output);
    } else {
      unsigned char* bytes = reinterpret_cast<unsigned char*>(&track);
      for (size_t i = 0; i < sizeof track; ++i) bytes[i] = static_cast<unsigned char>(Below(256));
      FillText(track.name);
      FillText(track.artist);
      FillText(track.album);
      const TrackRecord sent = track;
      ASSERT_EQ(host.Play(&track), HostResult::Ok);
      ASSERT_EQ(memcmp(&track, &sent, sizeof track), 0) << "the player's record was changed";
      expectedText = ExpectedText(&sent, output);
    }
    playing = true;
    CheckFile();
  }

  void Stop() {
    ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
    playing = false;
    CheckFile();
  }

  // While writing is off, the file keeps the stop text that the attach put there.
  void CheckFile() {
    if (!watchingFile) return;
    const std::string& text = writing && playing ? expectedText : output.stopText;
    ASSERT_EQ(ReadFileBytes(soakFile), FileBytesFor(text, output));
  }

  void OtherVisualMessage() {
    const FourCharCode codes[] = {HostCode::HideWindow, HostCode::Idle,      HostCode::SetPosition, HostCode::Enable,
                                  HostCode::Disable,    HostCode::ShowWindow, HostCode::SetWindow,  HostCode::Render,
                                  HostCode::Update,     HostCode::Event};
    unsigned char record[256] = {};
    for (unsigned char& b : record) b = static_cast<unsigned char>(Below(256));
    FourCharCode code = Below(4) == 0 ? static_cast<FourCharCode>(random()) : codes[Below(10)];
    if (code == HostCode::Init || code == HostCode::Cleanup || code == HostCode::Play || code == HostCode::Stop) return;
    HostStatus status = host.SendVisual(code, Below(2) ? record : nullptr);
    bool known = false;
    for (FourCharCode c : codes) known = known || c == code;
    ASSERT_EQ(status, known && code != HostCode::Event ? HostResult::Ok : HostResult::NotHandled) << std::hex << code;
  }

  void WindowMessage() {
    switch (Below(6)) {
      case 0:
        SendMessageA(windows.main, WM_SIZE, Below(5), MAKELPARAM(Below(800), Below(600)));
        break;
      case 1:
        SendMessageA(windows.main, WM_SHOWWINDOW, Below(2), 0);
        break;
      case 2:
        ShowWindow(windows.main, Below(2) ? SW_SHOW : SW_HIDE);
        break;
      case 3: {
        const WPARAM commands[] = {6001, 6002, 6003, 7001, 7002, 7003, 9002, 9003, 0, 1, 2, 8000, 65535};
        SendMessageA(windows.main, WM_COMMAND, Below(20) == 0 ? random() : commands[Below(13)], 0);
        break;
      }
      case 4:
        SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, Below(3),
                     Below(2) ? WM_MOUSEMOVE : WM_LBUTTONDOWN + Below(8));
        break;
      default:
        SendMessageA(windows.main, WM_USER + Below(100), random(), random());
        break;
    }
  }

  void RightClick() {
    testhost::WatchForPopupMenu();
    SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(Below(700), Below(40)));
    testhost::StopWatchingPopupMenu();
  }

  void WriteRandomSettings() {
    const char* flags[] = {"1", "0", "-1", "abc", "4294967296", "", " +7", "99999999999999999999999999999999999999999999999999999"};
    const char* opacities[] = {"0", "255", "128", "300", "-20", "-2147483648", "2147483648", "garbage", ""};
    const char* prompts[] = {"5", "5", "5", "0", "-1", "6", "abc"};
    std::string ini;
    for (const char* section : {"MiniMode", "NormalMode"}) {
      ini += std::string("[") + section + "]\r\nAlwaysOnTop=" + Pick(flags) + "\r\nHideOnMin=" + Pick(flags) +
             "\r\nShowInTask=" + Pick(flags) + "\r\nOpacity=" + Pick(opacities) + "\r\n";
    }
    const char* writeValues[] = {"1", "0", "-1", "abc", "4294967296", ""};
    const char* writeValue = Pick(writeValues);
    std::string path;
    switch (Below(5)) {
      case 0:
      case 1:
        path = soakFile;
        break;
      case 2:
        path = "";
        break;
      case 3:
        path = "C:\\" + std::string(400, 'p') + ".txt";
        break;
      default:
        path = testhost::ProgramFolder() + "no-such-folder\\np.txt";
        break;
    }
    ini += std::string("[Misc]\r\nWriteToFile=") + writeValue + "\r\nFilePath=" + path + "\r\nPaypal=" + Pick(prompts) +
           "\r\n";
    const char* encodings[] = {"ANSI", "UTF-8", "UTF-8-BOM", "utf-8-bom", "latin1", "", nullptr};
    const std::string longFormat = std::string(250, 'x') + "{title}{album}";
    const char* formats[] = {"{artist} - {title}", "{title}\\n{album}", "{x}\\\\{album}\\", "", longFormat.c_str(),
                             "{album}{album}{album}{album}{album}{album}{album}{album}{album}{album}", nullptr};
    const char* stopTexts[] = {"Nothing playing", "\xC7" "a s'arr\xEAte", "  spaced  ", "", nullptr};
    const char* encoding = Pick(encodings);
    const char* format = Pick(formats);
    const char* stopText = Pick(stopTexts);
    if (encoding != nullptr) ini += std::string("Encoding=") + encoding + "\r\n";
    if (format != nullptr) ini += std::string("Format=") + format + "\r\n";
    if (stopText != nullptr) ini += std::string("StopText=") + stopText + "\r\n";
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), ini));
    output = ReadOutputChoice();
    watchingFile = path == soakFile;
    bool on = strcmp(writeValue, "1") == 0 || strcmp(writeValue, "-1") == 0;
    writing = watchingFile && on;
  }

  void Reload() {
    if (host.RefCon() != nullptr) {
      ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
    }
    ASSERT_EQ(host.CallEntry(HostCode::Cleanup, nullptr), HostResult::Ok);
    host.Unload();
    ASSERT_TRUE(HasPlayersOwnProcedure(windows.main));
    ASSERT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
    testhost::PumpMessages(20);  // a timer left behind would fire into the unloaded module

    ShowWindow(windows.main, SW_SHOW);
    SetWindowPos(windows.main, nullptr, 0, 0, 640, Below(2) ? 420 : 60, SWP_NOMOVE | SWP_NOZORDER);
    WriteRandomSettings();
    ASSERT_TRUE(host.Load()) << host.LastError();
    testhost::WhenDialogOpens(DonationCaption, [](HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); });
    AttachPlugin();
    testhost::StopWatchingDialogs();
    playing = false;
    CheckFile();
  }
};

}  // namespace

TEST_F(SoakTest, RandomPlayerTrafficWithReloads) {
  unsigned seed = EnvironmentNumber("PEMBLARK_SOAK_SEED", GetTickCount());
  unsigned messages = EnvironmentNumber("PEMBLARK_SOAK_MESSAGES", DefaultMessages);
  printf("soak seed %u, %u messages (PEMBLARK_SOAK_SEED=%u repeats this run)\n", seed, messages, seed);
  SCOPED_TRACE("PEMBLARK_SOAK_SEED=" + std::to_string(seed));
  random.seed(seed);
  soakFile = testhost::ProgramFolder() + "soak-nowplaying.txt";
  DeleteFileA(soakFile.c_str());

  StartPlugin();
  unsigned reloads = 0;
  unsigned nextReload = 0;
  for (unsigned i = 0; i < messages && !HasFatalFailure(); ++i) {
    if (i == nextReload) {
      Reload();
      ++reloads;
      nextReload = i + 500 + Below(2500);
      continue;
    }
    unsigned roll = Below(1000);
    if (roll < 300) {
      Play();
    } else if (roll < 400) {
      Stop();
    } else if (roll < 500) {
      OtherVisualMessage();
    } else if (roll < 995) {
      WindowMessage();
    } else {
      RightClick();
    }
    if (i % 1000 == 999) testhost::PumpMessages(5);
  }
  Reload();
  printf("soak done: %u reloads\n", reloads + 1);
  DeleteFileA(soakFile.c_str());
}
