// A long, seeded random walk through everything the player can send the plug-in:
// visual messages with odd records, window, command and tray messages, settings files
// with garbage in them, and reloads of the module in between. Nothing may crash, the
// now-playing file must always match the last play or stop, and after every unload
// the player's windows must have their own procedures again. The tracks, templates and
// stop texts come from tables that say what the file must then hold.
//
// Where the settings serve the overlay, its events clients come and go between the
// messages: they connect, stall (stop reading), read again, vanish (reset the
// connection) and come back, at most a few at once, on 127.0.0.1 alone. Each gets the
// state at once on connecting; before each unload every client still connected has the
// last state sent, and /now.json says the same; each got its events in order, none
// skipped, and only one that stalled may have been dropped.
//
// A failure names its seed; PEMBLARK_SOAK_SEED repeats a run and PEMBLARK_SOAK_MESSAGES
// sets its length.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <vector>

#include <winsock2.h>

#include "resources/resource.h"
#include "testhost/menu_watch.h"
#include "testhost/overlay_client.h"
#include "tests/wine/plugin_fixture.h"

namespace {

constexpr unsigned DefaultMessages = 20000;

// The overlay's port in the soak, beside the fault sweep's workers' ones.
constexpr uint16_t SoakOverlayPort = 45349;
constexpr size_t MostEventsClients = 6;
// Out of 1000 between two messages: a client connects, stalls, reads again or vanishes.
constexpr unsigned ClientActionPerMille = 30;
// Reading clients read after this many messages: far less than the system's socket
// takes (over a megabyte) even for the longest events.
constexpr unsigned MessagesBetweenReads = 16;
// The overlay answers a whole request at once.
constexpr DWORD OverlayAnswerWaitMs = 5000;

unsigned EnvironmentNumber(const char* name, unsigned fallback) {
  const char* text = getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<unsigned>(strtoul(text, nullptr, 10)) : fallback;
}

// A crash ends the program before any assertion can name the seed.
unsigned SoakSeed;
LONG WINAPI NameTheSeedOnACrash(EXCEPTION_POINTERS*) {
  fprintf(stderr, "the soak crashed; PEMBLARK_SOAK_SEED=%u repeats this run\n", SoakSeed);
  return EXCEPTION_CONTINUE_SEARCH;
}

constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";

// A track text as a library may hold it, and what the file shows for it. The song and
// the artist are cleaned twice over (the tooltip's pass runs first, on the same copy),
// so their runs of inner spaces are thinned twice; the album once.
struct TrackText {
  std::string raw;  // TrackTextFieldSize bytes: the field full, without a terminator
  std::string asSongOrArtist;
  std::string asAlbum;
};

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

const std::vector<TrackText>& TrackTexts() {
  static const std::vector<TrackText> texts = {
      {"", "", ""},
      {"   ", "", ""},
      {"the QUIET hours", "The Quiet Hours", "The Quiet Hours"},
      {"  (live 2003)  ", "Live 2003", "Live 2003"},
      {"...", "", ""},
      {"AC-DC  -  ABBA", "Ac-dc - Abba", "Ac-dc - Abba"},
      {"can't stop   rock&roll", "Cant Stop Rock&roll", "Cant Stop  Rock&roll"},
      {"a    b", "A B", "A  B"},
      {"\x01" "caf\xE9 \xAB" "bar\xBB\x7F  \xFF\x80", "Caf\xE9 Bar \xFF", "Caf\xE9 Bar \xFF"},
      {std::string(128, 'x'), "X" + std::string(127, 'x'), "X" + std::string(127, 'x')},
      {std::string(129, 'x'), "X" + std::string(127, 'x') + "...", "X" + std::string(127, 'x') + "..."},
      {std::string(TrackTextFieldSize, 'q'), "Q" + std::string(127, 'q') + "...", "Q" + std::string(127, 'q') + "..."},
      // The cut counts the characters before the filter drops any: 128 of "It's It's ...".
      {Repeated("it's ", 30), Repeated("Its ", 25) + "It...", Repeated("Its ", 25) + "It..."},
  };
  return texts;
}

// A template as the settings file holds it, and what it expands to.
enum class Piece { Text, Title, Artist, Album };
struct TemplatePart {
  Piece piece;
  std::string text;
};
struct OutputTemplate {
  const char* value;  // nullptr: no Format key
  std::vector<TemplatePart> expansion;
};

const std::vector<TemplatePart> DefaultExpansion = {
    {Piece::Title, ""}, {Piece::Text, "\n"}, {Piece::Artist, ""}, {Piece::Text, "\n"}, {Piece::Album, ""}};
// Longer than the 259 characters a value is read with: the read cuts it inside "{album}".
const std::string LongFormat = std::string(250, 'x') + "{title}{album}";

const std::vector<OutputTemplate>& OutputTemplates() {
  static const std::vector<OutputTemplate> templates = {
      {"{artist} - {title}", {{Piece::Artist, ""}, {Piece::Text, " - "}, {Piece::Title, ""}}},
      {"{title}\\n{album}", {{Piece::Title, ""}, {Piece::Text, "\n"}, {Piece::Album, ""}}},
      {"{x}\\\\{album}\\", {{Piece::Text, "{x}\\"}, {Piece::Album, ""}, {Piece::Text, "\\"}}},
      {"", DefaultExpansion},
      {nullptr, DefaultExpansion},
      {LongFormat.c_str(), {{Piece::Text, std::string(250, 'x')}, {Piece::Title, ""}, {Piece::Text, "{a"}}},
      {"{album}{album}{album}{album}{album}{album}{album}{album}{album}{album}",
       std::vector<TemplatePart>(10, TemplatePart{Piece::Album, ""})},
  };
  return templates;
}

// A stop text as written in the settings file, and as the plug-in reads it.
struct StopText {
  const char* value;  // nullptr: no StopText key
  const char* text;
};
const StopText StopTexts[] = {{"Nothing playing", "Nothing playing"},
                              {"\xC7" "a s'arr\xEAte", "\xC7" "a s'arr\xEAte"},
                              {"  spaced  ", "spaced"},
                              {"\"  quoted  \"", "  quoted  "},
                              {"", ""},
                              {nullptr, ""}};

enum class Encoding { Ansi, Utf8, Utf8WithMark };
struct EncodingValue {
  const char* value;  // nullptr: no Encoding key
  Encoding encoding;
};
const EncodingValue Encodings[] = {{"ANSI", Encoding::Ansi},       {"UTF-8", Encoding::Utf8},
                                   {"UTF-8-BOM", Encoding::Utf8WithMark}, {"utf-8-bom", Encoding::Utf8WithMark},
                                   {"latin1", Encoding::Ansi},     {"", Encoding::Ansi},
                                   {nullptr, Encoding::Ansi}};

// How the settings file of the moment asks for the now-playing file to be written.
struct OutputChoice {
  const OutputTemplate* format = &OutputTemplates()[4];
  std::string stopText;
  Encoding encoding = Encoding::Ansi;
};

// UTF-8 for the texts of these tables: ASCII, and letters of the code page's upper half
// (0xA0 to 0xFF, U+00A0 to U+00FF), each two bytes.
std::string AnsiToUtf8(const std::string& ansi) {
  std::string utf8;
  for (char c : ansi) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      utf8 += c;
    } else {
      EXPECT_GE(b, 0xA0) << "no UTF-8 form is known here for byte " << int{b};
      utf8 += static_cast<char>(0xC0 | (b >> 6));
      utf8 += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return utf8;
}

// The file's bytes for a text: CR LF line ends, in the encoding asked for, and no mark
// before nothing. The soak's texts stay far below the file's bound (tested on its own).
std::string FileBytesFor(const std::string& text, Encoding encoding) {
  std::string bytes;
  for (char c : text) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
  if (bytes.empty() || encoding == Encoding::Ansi) return bytes;
  return (encoding == Encoding::Utf8WithMark ? Utf8ByteOrderMark : "") + AnsiToUtf8(bytes);
}

std::string Expand(const OutputTemplate& format, const std::string& song, const std::string& artist,
                   const std::string& album) {
  std::string text;
  for (const TemplatePart& part : format.expansion) {
    switch (part.piece) {
      case Piece::Text:
        text += part.text;
        break;
      case Piece::Title:
        text += song;
        break;
      case Piece::Artist:
        text += artist;
        break;
      case Piece::Album:
        text += album;
        break;
    }
  }
  return text;
}

// A client of the overlay's events stream.
struct EventsClient {
  SOCKET socket;
  std::string stream;
  bool open;         // the server has not closed it
  bool stalled;      // not reading now
  bool everStalled;  // so the server may have dropped it
};

class SoakTest : public PluginTest {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    PluginTest::SetUp();
  }

  void TearDown() override {
    ForgetClients();
    PluginTest::TearDown();
    WSACleanup();
  }

  std::mt19937 random;
  std::string soakFile;
  bool watchingFile = false;  // the settings point at soakFile
  bool writing = false;       // and writing is on
  OutputChoice output;
  bool playing = false;
  std::string expectedText;  // while playing
  bool expectedKnown = true;
  // The overlay in this load: what it must serve, from what was sent since the load.
  bool serving = false;
  unsigned stateChanges = 0;    // plays and stops
  uint64_t firstSequence = 0;   // the load's state before any play; 0 until a client saw it
  std::string overlayTitle;     // the last play's cleaned title in UTF-8, where known
  std::vector<EventsClient> clients;

  unsigned Below(unsigned limit) { return std::uniform_int_distribution<unsigned>(0, limit - 1)(random); }

  template <size_t N>
  const char* Pick(const char* const (&choices)[N]) {
    return choices[Below(N)];
  }

  // A text from the table into the player's field, its rest zero; returns the text.
  const TrackText& FillText(char (&field)[TrackTextFieldSize]) {
    const TrackText& text = TrackTexts()[Below(static_cast<unsigned>(TrackTexts().size()))];
    memset(field, 0, sizeof field);
    memcpy(field, text.raw.data(), text.raw.size());
    return text;
  }

  void Play() {
    TrackRecord track = {};
    unsigned kind = Below(20);
    expectedKnown = true;
    overlayTitle.clear();
    ++stateChanges;
    if (kind == 0) {
      ASSERT_EQ(host.Play(nullptr), HostResult::Ok);  // a record without a track
      expectedText = Expand(*output.format, "", "", "");
    } else if (kind == 1) {  // no record at all
      ASSERT_EQ(host.SendVisual(HostCode::Play, nullptr), HostResult::Ok);
      expectedText = Expand(*output.format, "", "", "");
    } else {
      unsigned char* bytes = reinterpret_cast<unsigned char*>(&track);
      for (size_t i = 0; i < sizeof track; ++i) bytes[i] = static_cast<unsigned char>(Below(256));
      if (kind == 2) {
        // Any bytes at all, for the plug-in's robustness: what the file then holds is
        // the text passes' business (fuzzed on their own), so only its bound is checked.
        expectedKnown = false;
      } else {
        const TrackText& song = FillText(track.name);
        const TrackText& artist = FillText(track.artist);
        const TrackText& album = FillText(track.album);
        expectedText = Expand(*output.format, song.asSongOrArtist, artist.asSongOrArtist, album.asAlbum);
        overlayTitle = AnsiToUtf8(song.asSongOrArtist);
      }
      const TrackRecord sent = track;
      ASSERT_EQ(host.Play(&track), HostResult::Ok);
      ASSERT_EQ(memcmp(&track, &sent, sizeof track), 0) << "the player's record was changed";
    }
    playing = true;
    CheckFile();
  }

  void Stop() {
    ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
    ++stateChanges;
    playing = false;
    CheckFile();
  }

  // While writing is off, the file keeps the stop text that the attach put there.
  void CheckFile() {
    if (!watchingFile) return;
    std::string bytes = ReadFileBytes(soakFile);
    if (writing && playing && !expectedKnown) {
      ASSERT_NE(bytes, "<no file>");
      ASSERT_LE(bytes.size(), 4096u);
      return;
    }
    const std::string& text = writing && playing ? expectedText : output.stopText;
    ASSERT_EQ(bytes, FileBytesFor(text, output.encoding));
  }

  // The state's JSON against what was sent last: its sequence counts every play and
  // stop since the load; its state, and the title where the table knows it.
  void ExpectLastState(const std::string& json, const char* where) {
    EXPECT_EQ(testhost::SequenceOf(json), firstSequence + stateChanges) << where << ": " << json;
    EXPECT_NE(json.find(playing ? "\"state\":\"playing\"" : "\"state\":\"stopped\""), std::string::npos)
        << where << ": " << json;
    if (!playing || expectedKnown) {
      EXPECT_NE(json.find("\"title\":\"" + (playing ? overlayTitle : std::string()) + "\""), std::string::npos)
          << where << ": " << json;
    }
  }

  // Connects (or comes back) and asks for the events: the state comes at once.
  void ConnectClient() {
    const SOCKET socket = testhost::ConnectToOverlay(AF_INET, SoakOverlayPort);
    ASSERT_NE(socket, INVALID_SOCKET) << "the overlay refused a connection";
    clients.push_back(EventsClient{socket, "", true, false, false});
    EventsClient& client = clients.back();
    ASSERT_TRUE(testhost::SendAll(socket, testhost::OverlayRequest("/events", SoakOverlayPort)));
    ASSERT_TRUE(PumpUntil(
        [&] {
          client.open = testhost::ReadAvailable(socket, client.stream);
          return !client.open || !testhost::TrackEvents(client.stream).empty();
        },
        OverlayAnswerWaitMs));
    ASSERT_TRUE(client.open) << "a new events client was closed: " << client.stream;
    const std::string state = testhost::TrackEvents(client.stream).front();
    if (firstSequence == 0) firstSequence = testhost::SequenceOf(state) - stateChanges;
    ExpectLastState(state, "the state on connecting");
  }

  // Between two messages: a client connects (or comes back after vanishing), stalls,
  // reads again, or vanishes with a reset.
  void ClientAction() {
    const unsigned roll = Below(20);
    if (roll < 8) {
      if (clients.size() < MostEventsClients) ConnectClient();
      return;
    }
    if (clients.empty()) return;
    const size_t index = Below(static_cast<unsigned>(clients.size()));
    EventsClient& client = clients[index];
    if (roll < 12) {
      client.stalled = true;
      client.everStalled = true;
    } else if (roll < 15) {
      client.stalled = false;
    } else {
      testhost::AbortConnection(client.socket);
      clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }

  void ReadClients() {
    for (EventsClient& client : clients) {
      if (client.stalled || !client.open) continue;
      client.open = testhost::ReadAvailable(client.socket, client.stream);
      ASSERT_TRUE(client.open || client.everStalled) << "the overlay dropped a client that kept reading";
    }
  }

  // Before an unload: the stalled clients read again, and every client still connected
  // gets to the last state; a new request for /now.json answers it too.
  void CheckClientsHaveTheLastState() {
    if (!serving) return;
    const uint64_t last = firstSequence + stateChanges;
    PumpUntil(
        [&] {
          bool all = true;
          for (EventsClient& client : clients) {
            if (client.open) client.open = testhost::ReadAvailable(client.socket, client.stream);
            const std::vector<std::string> events = testhost::TrackEvents(client.stream);
            all = all && (!client.open || (!events.empty() && testhost::SequenceOf(events.back()) == last));
          }
          return all;
        },
        OverlayAnswerWaitMs);
    for (const EventsClient& client : clients) {
      const std::vector<std::string> events = testhost::TrackEvents(client.stream);
      for (size_t index = 1; index < events.size(); ++index) {
        ASSERT_EQ(testhost::SequenceOf(events[index]), testhost::SequenceOf(events[index - 1]) + 1)
            << "an event skipped or out of order: " << events[index];
      }
      if (client.open) {
        ASSERT_FALSE(events.empty()) << "a client still connected got no event";
        ExpectLastState(events.back(), "the last event of a client");
      } else {
        EXPECT_TRUE(client.everStalled) << "the overlay dropped a client that kept reading";
      }
    }
    const SOCKET socket = testhost::ConnectToOverlay(AF_INET, SoakOverlayPort);
    ASSERT_NE(socket, INVALID_SOCKET) << "the overlay refused a connection";
    std::string response;
    bool open = testhost::SendAll(socket, testhost::OverlayRequest("/now.json", SoakOverlayPort));
    PumpUntil([&] { return !(open = open && testhost::ReadAvailable(socket, response)); }, OverlayAnswerWaitMs);
    closesocket(socket);
    ExpectLastState(testhost::BodyOf(response), "/now.json");
  }

  // After an unload no connection of the overlay's is left open.
  void ExpectClientsClosedByUnload() {
    EXPECT_TRUE(PumpUntil(
        [&] {
          bool allClosed = true;
          for (EventsClient& client : clients) {
            if (client.open) client.open = testhost::ReadAvailable(client.socket, client.stream);
            allClosed = allClosed && !client.open;
          }
          return allClosed;
        },
        OverlayAnswerWaitMs))
        << "a connection stayed open after unload";
    ForgetClients();
  }

  void ForgetClients() {
    for (const EventsClient& client : clients) closesocket(client.socket);
    clients.clear();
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
        // The menu's commands but Options and About, whose dialogs are modal, and
        // numbers that are none of its commands.
        const WPARAM commands[] = {IDM_MINI_ON_TOP,   IDM_MINI_HIDE_ON_MIN,   IDM_MINI_SHOW_IN_TASK,
                                   IDM_NORMAL_ON_TOP, IDM_NORMAL_HIDE_ON_MIN, IDM_NORMAL_SHOW_IN_TASK,
                                   IDM_EXIT_PLAYER,   IDM_DONATE,
                                   0, 1, 2, 8000, 65535};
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
    const EncodingValue& encoding = Encodings[Below(sizeof Encodings / sizeof Encodings[0])];
    const OutputTemplate& format = OutputTemplates()[Below(static_cast<unsigned>(OutputTemplates().size()))];
    const StopText& stopText = StopTexts[Below(sizeof StopTexts / sizeof StopTexts[0])];
    if (encoding.value != nullptr) ini += std::string("Encoding=") + encoding.value + "\r\n";
    if (format.value != nullptr) ini += std::string("Format=") + format.value + "\r\n";
    if (stopText.value != nullptr) ini += std::string("StopText=") + stopText.value + "\r\n";
    const char* serveValues[] = {"1", "1", "1", "0"};
    const char* serve = Pick(serveValues);
    ini += std::string("[Overlay]\r\nServe=") + serve + "\r\nPort=" + std::to_string(SoakOverlayPort) + "\r\n";
    serving = strcmp(serve, "1") == 0;
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), ini));
    output.format = &format;
    output.stopText = stopText.text;
    output.encoding = encoding.encoding;
    watchingFile = path == soakFile;
    bool on = strcmp(writeValue, "1") == 0 || strcmp(writeValue, "-1") == 0;
    writing = watchingFile && on;
  }

  void Reload() {
    CheckClientsHaveTheLastState();
    if (HasFatalFailure()) return;
    if (host.RefCon() != nullptr) {
      ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
    }
    ASSERT_EQ(host.CallEntry(HostCode::Cleanup, nullptr), HostResult::Ok);
    host.Unload();
    ASSERT_TRUE(HasPlayersOwnProcedure(windows.main));
    ASSERT_TRUE(HasPlayersOwnProcedure(windows.trayOwner));
    testhost::PumpMessages(20);  // a timer left behind would fire into the unloaded module
    ExpectClientsClosedByUnload();

    ShowWindow(windows.main, SW_SHOW);
    SetWindowPos(windows.main, nullptr, 0, 0, 640, Below(2) ? 420 : 60, SWP_NOMOVE | SWP_NOZORDER);
    WriteRandomSettings();
    ASSERT_TRUE(host.Load()) << host.LastError();
    testhost::WhenDialogOpens(DonationCaption, [](HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); });
    AttachPlugin();
    testhost::StopWatchingDialogs();
    playing = false;
    CheckFile();
    stateChanges = 0;
    firstSequence = 0;
    if (serving) ConnectClient();
  }
};

}  // namespace

TEST_F(SoakTest, RandomPlayerTrafficWithReloads) {
  unsigned seed = EnvironmentNumber("PEMBLARK_SOAK_SEED", GetTickCount());
  unsigned messages = EnvironmentNumber("PEMBLARK_SOAK_MESSAGES", DefaultMessages);
  SCOPED_TRACE("PEMBLARK_SOAK_SEED=" + std::to_string(seed) + " repeats this run");
  SoakSeed = seed;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = SetUnhandledExceptionFilter(NameTheSeedOnACrash);
  random.seed(seed);
  soakFile = testhost::ProgramFolder() + "soak-nowplaying.txt";
  DeleteFileA(soakFile.c_str());

  StartPlugin();
  unsigned nextReload = 0;
  for (unsigned i = 0; i < messages && !HasFatalFailure(); ++i) {
    if (i == nextReload) {
      Reload();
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
    if (serving && Below(1000) < ClientActionPerMille) ClientAction();
    if (i % MessagesBetweenReads == MessagesBetweenReads - 1) ReadClients();
    if (i % 1000 == 999) testhost::PumpMessages(5);
  }
  Reload();
  SetUnhandledExceptionFilter(previousFilter);
  DeleteFileA(soakFile.c_str());
}
