// A long, seeded random walk through everything the player can send the plug-in:
// visual messages with odd records, window, command and tray messages, settings files
// with garbage in them, and reloads of the module in between. Nothing may crash, the
// now-playing file must always match the last play or stop, and after every unload
// the player's windows must have their own procedures again.
//
// PEMBLARK_SOAK_SEED repeats a run; PEMBLARK_SOAK_MESSAGES sets its length.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>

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

// The file a play should leave: the track's texts cleaned as the plug-in cleans them
// (name and artist twice, for the tooltip first), one per line, CR LF between.
std::string ExpectedFile(const TrackRecord* sent) {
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
  return std::string(song) + "\r\n" + artist + "\r\n" + album;
}

class SoakTest : public PluginTest {
 protected:
  std::mt19937 random;
  std::string soakFile;
  bool watchingFile = false;  // the settings point at soakFile
  bool writing = false;       // and writing is on
  std::string expectedFile;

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
      expectedFile = ExpectedFile(nullptr);
    } else if (kind == 1) {  // no record at all
      ASSERT_EQ(host.SendVisual(HostCode::Play, nullptr), HostResult::Ok);
      expectedFile = ExpectedFile(nullptr);
    } else {
      unsigned char* bytes = reinterpret_cast<unsigned char*>(&track);
      for (size_t i = 0; i < sizeof track; ++i) bytes[i] = static_cast<unsigned char>(Below(256));
      FillText(track.name);
      FillText(track.artist);
      FillText(track.album);
      const TrackRecord sent = track;
      ASSERT_EQ(host.Play(&track), HostResult::Ok);
      ASSERT_EQ(memcmp(&track, &sent, sizeof track), 0) << "the player's record was changed";
      expectedFile = ExpectedFile(&sent);
    }
    CheckFile();
  }

  void Stop() {
    ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
    expectedFile.clear();
    CheckFile();
  }

  void CheckFile() {
    if (!watchingFile) return;
    ASSERT_EQ(ReadFileBytes(soakFile), writing ? expectedFile : "");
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
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), ini));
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
    expectedFile.clear();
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
