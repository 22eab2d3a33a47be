// The browser overlay's server, end to end: a client of this program's own, on the
// loopback addresses alone, against the plug-in loaded and attached in the test host.
// The plug-in runs in this thread, so the client never blocks: it reads what has
// arrived while the message loop runs, each wait bounded.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "testhost/overlay_client.h"
#include "tests/wine/plugin_fixture.h"

namespace {

// Far from the default, so that a real overlay on this computer is never in the way.
constexpr uint16_t TestPort = 45219;
constexpr char TestPortText[] = "45219";
constexpr DWORD AnswerWaitMs = 5000;
// The server closes a silent client 5 s after it connected, on a tick of half a second.
constexpr DWORD SilentClientWaitMs = 5000 + 4 * 500;
// The README promises a client is closed 5 s after it connected without a whole request.
constexpr DWORD RequestTimeLimitMs = 5000;

using testhost::BodyOf;
using testhost::ReadAvailable;
using testhost::SendAll;
using testhost::SequenceOf;
using testhost::TrackEvents;

std::string Get(const std::string& target, const std::string& method = "GET") {
  return testhost::OverlayRequest(target, TestPort, method);
}

// Milliseconds since 1970, as the sequence starts.
uint64_t NowMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return ((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000) - 11644473600000ull;
}

// Whether this system has IPv6's loopback: a socket binds to ::1.
bool HasIpv6Loopback() {
  SOCKET probe = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  if (probe == INVALID_SOCKET) return false;
  sockaddr_in6 address = {};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  closesocket(probe);
  return bound;
}

const char* FamilyName(int family) { return family == AF_INET6 ? "::1" : "127.0.0.1"; }

class OverlayServerTest : public PluginTest {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    PluginTest::SetUp();
    folder = testhost::ProgramFolder() + "overlay-test";
    CreateDirectoryA(folder.c_str(), nullptr);
    nowPlayingFile = folder + "\\nowplaying.txt";
    DeleteFileA(nowPlayingFile.c_str());
  }

  void TearDown() override {
    for (SOCKET socket : clients) {
      if (socket != INVALID_SOCKET) closesocket(socket);
    }
    PluginTest::TearDown();
    DeleteFileA(nowPlayingFile.c_str());
    RemoveDirectoryA(folder.c_str());
    WSACleanup();
  }

  void Configure(const std::string& overlay, bool writeFile = true) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), std::string("[Misc]\r\nPaypal=5\r\nWriteToFile=") +
                                                   (writeFile ? "1" : "0") + "\r\nFilePath=" + nowPlayingFile +
                                                   "\r\n[Overlay]\r\n" + overlay));
  }

  void ServeAndAttach(bool writeFile = true) {
    Configure(std::string("Serve=1\r\nPort=") + TestPortText + "\r\n", writeFile);
    AttachPlugin();
  }

  SOCKET Connect(int family = AF_INET) {
    SOCKET socket = testhost::ConnectToOverlay(family, TestPort);
    if (socket != INVALID_SOCKET) clients.push_back(socket);
    return socket;
  }

  // One request, and everything the server sends until it closes the connection.
  std::string Exchange(const std::string& request, int family = AF_INET, DWORD waitMs = AnswerWaitMs) {
    SOCKET socket = Connect(family);
    if (socket == INVALID_SOCKET || !SendAll(socket, request)) return "<no connection>";
    std::string response;
    bool open = true;
    PumpUntil([&] { return !(open = ReadAvailable(socket, response)); }, waitMs);
    return open ? "<still open>" + response : response;
  }

  // Reads each stream until it holds `count` events, or the time is up.
  bool ReadEvents(const std::vector<SOCKET>& sockets, std::vector<std::string>& streams, size_t count) {
    return PumpUntil(
        [&] {
          bool all = true;
          for (size_t index = 0; index < sockets.size(); ++index) {
            ReadAvailable(sockets[index], streams[index]);
            all = all && TrackEvents(streams[index]).size() >= count;
          }
          return all;
        },
        AnswerWaitMs);
  }

  SOCKET OpenEvents(const std::string& query = "") {
    SOCKET socket = Connect();
    if (socket != INVALID_SOCKET) SendAll(socket, Get("/events" + query));
    return socket;
  }

  // An events client that has its first event: the server holds a place for it.
  SOCKET OpenEventsAndWait() {
    const SOCKET socket = OpenEvents();
    std::string stream;
    PumpUntil([&] { return !ReadAvailable(socket, stream) || !TrackEvents(stream).empty(); }, AnswerWaitMs);
    return TrackEvents(stream).empty() ? INVALID_SOCKET : socket;
  }

  // A connection this test closes itself, no longer among those the tear-down closes.
  void Forget(SOCKET socket) {
    for (SOCKET& client : clients) {
      if (client == socket) client = INVALID_SOCKET;
    }
  }

  // The overlay's key as the settings file holds it: "?key=<key>", or why there is none.
  std::string KeyQuery() {
    const std::string key = Setting("Overlay", "Key");
    return std::regex_match(key, std::regex("[0-9a-f]{32}")) ? "?key=" + key : "<no key: " + key + ">";
  }

  std::string folder;
  std::string nowPlayingFile;
  std::vector<SOCKET> clients;
};

const char Common[] = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
const char AnyOrigin[] = "Access-Control-Allow-Origin: *\r\n";

std::string HeadOf(const std::string& response) { return response.substr(0, response.find("\r\n\r\n") + 4); }

TEST_F(OverlayServerTest, RoutesServeThePageAndTheStateWithTheirHeaders) {
  const uint64_t beforeLoad = NowMs();
  ServeAndAttach();

  const std::string stopped = Exchange(Get("/now.json?from=test"));
  const std::string stoppedJson = BodyOf(stopped);
  EXPECT_EQ(stoppedJson.substr(0, stoppedJson.find("\"sequence\":")),
            "{\"version\":1,\"state\":\"stopped\",\"title\":\"\",\"artist\":\"\",\"album\":\"\","
            "\"raw\":{\"title\":\"\",\"artist\":\"\",\"album\":\"\"},\"started\":null,");
  const uint64_t firstSequence = SequenceOf(stoppedJson);
  EXPECT_GE(firstSequence, beforeLoad);
  EXPECT_LE(firstSequence, NowMs());
  const std::string jsonHead = std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n") +
                               "Content-Length: " + std::to_string(stoppedJson.size()) + "\r\n" + Common;
  EXPECT_EQ(HeadOf(stopped), jsonHead + "Connection: close\r\n\r\n") << "no other origin reads without the key";
  const std::string withKey = Exchange(Get("/now.json" + KeyQuery()));
  EXPECT_EQ(HeadOf(withKey), jsonHead + AnyOrigin + "Connection: close\r\n\r\n");
  EXPECT_EQ(BodyOf(withKey), stoppedJson);

  // Code page 1252: é is E9, è is E8. The file's texts are cleaned; the raw ones are
  // as sent, with the quotes escaped.
  PlayTrack("caf\xE9 & cr\xE8me", "\"Weird\" Al", "Album");
  const std::string played = BodyOf(Exchange(Get("/now.json")));
  const std::regex playedShape(
      "\\{\"version\":1,\"state\":\"playing\",\"title\":\"Caf\xC3\xA9 & Cr\xC3\xA8me\",\"artist\":\"Weird Al\","
      "\"album\":\"Album\",\"raw\":\\{\"title\":\"caf\xC3\xA9 & cr\xC3\xA8me\",\"artist\":\"\\\\\"Weird\\\\\" Al\","
      "\"album\":\"Album\"\\},\"started\":\"20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]Z\","
      "\"sequence\":[0-9]+\\}");
  EXPECT_TRUE(std::regex_match(played, playedShape)) << played;
  EXPECT_EQ(SequenceOf(played), firstSequence + 1);
  EXPECT_EQ(ReadFileBytes(nowPlayingFile), "Caf\xE9 & Cr\xE8me\r\nWeird Al\r\nAlbum");

  const std::string head = Exchange(Get("/now.json", "HEAD"));
  EXPECT_NE(head.find("Content-Length: " + std::to_string(played.size()) + "\r\n"), std::string::npos) << head;
  EXPECT_EQ(BodyOf(head), "");

  const std::string page = Exchange(Get("/?fields=title"));
  EXPECT_EQ(page.find("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"), 0u) << page;
  EXPECT_NE(page.find(Common), std::string::npos);
  EXPECT_EQ(page.find("Access-Control-Allow-Origin"), std::string::npos);
  EXPECT_NE(BodyOf(page).find("id=\"title\""), std::string::npos);

  EXPECT_EQ(Exchange(Get("/events" + KeyQuery(), "HEAD")),
            std::string("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n") + Common +
                AnyOrigin + "Connection: close\r\n\r\n");

  // localhost answers on ::1 as well, wherever the system has IPv6's loopback.
  if (HasIpv6Loopback()) {
    const std::string overIpv6 = Exchange(
        std::string("GET /now.json HTTP/1.1\r\nHost: [::1]:") + TestPortText + "\r\n\r\n", AF_INET6);
    EXPECT_EQ(BodyOf(overIpv6), played) << overIpv6;
  }

  PlayTrack("Next", "Artist", "");
  host.SendVisual(HostCode::Stop, nullptr);
  const std::string afterStop = BodyOf(Exchange(Get("/now.json")));
  EXPECT_NE(afterStop.find("\"state\":\"stopped\",\"title\":\"\""), std::string::npos) << afterStop;
  EXPECT_EQ(SequenceOf(afterStop), firstSequence + 3);
}

TEST_F(OverlayServerTest, RefusalsAreAnsweredAndClosed) {
  ServeAndAttach();
  const std::string host = std::string("Host: 127.0.0.1:") + TestPortText + "\r\n";
  const struct {
    std::string request;
    std::string statusLine;
  } cases[] = {
      {Get("/nowplaying.txt"), "HTTP/1.1 404 "},
      {Get("/../now.json"), "HTTP/1.1 404 "},
      {"POST /now.json HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", "HTTP/1.1 405 "},
      {"GET /now.json HTTP/1.1\r\nHost: attacker.example:45219\r\n\r\n", "HTTP/1.1 421 "},
      {"GET /now.json HTTP/1.1\r\n" + host + "X-Filler: " + std::string(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431 "},
      {"GET /now.json HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", "HTTP/1.1 400 "},
      {"GET /now.json HTTP/2.0\r\n" + host + "\r\n", "HTTP/1.1 400 "},
  };
  for (const auto& c : cases) {
    const std::string response = Exchange(c.request);
    EXPECT_EQ(response.substr(0, c.statusLine.size()), c.statusLine) << c.request.substr(0, 60) << "\n" << response;
    EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos) << response;
  }
  EXPECT_NE(Exchange("DELETE / HTTP/1.1\r\n" + host + "\r\n").find("Allow: GET, HEAD\r\n"), std::string::npos);
}

TEST_F(OverlayServerTest, EventsGiveTheStateOnConnectingThenEachPlayAndStopInOrder) {
  ServeAndAttach();
  PlayTrack("First", "Artist", "Album");
  // Its own page's stream, and another origin's with the key.
  const std::vector<SOCKET> sockets = {OpenEvents(), OpenEvents(KeyQuery())};
  std::vector<std::string> streams(sockets.size());
  ASSERT_TRUE(ReadEvents(sockets, streams, 1));
  for (size_t index = 0; index < streams.size(); ++index) {
    const std::string& stream = streams[index];
    EXPECT_EQ(stream.find(std::string("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n") +
                          Common + (index == 1 ? AnyOrigin : "") + "\r\nretry: 2000\nevent: track\ndata: {"),
              0u)
        << stream;
    EXPECT_NE(stream.find("\"title\":\"First\""), std::string::npos);
  }

  PlayTrack("Second", "Artist", "Album");
  PlayTrack("Third", "Artist", "Album");
  host.SendVisual(HostCode::Stop, nullptr);
  ASSERT_TRUE(ReadEvents(sockets, streams, 4));
  for (const std::string& stream : streams) {
    const std::vector<std::string> events = TrackEvents(stream);
    ASSERT_EQ(events.size(), 4u) << stream;
    EXPECT_NE(events[1].find("\"title\":\"Second\""), std::string::npos);
    EXPECT_NE(events[2].find("\"title\":\"Third\""), std::string::npos);
    EXPECT_NE(events[3].find("\"state\":\"stopped\""), std::string::npos);
    for (size_t index = 1; index < events.size(); ++index) {
      EXPECT_EQ(SequenceOf(events[index]), SequenceOf(events[0]) + index);
    }
  }
}

// The key is made at the server's first start, and the same key serves at every start
// after; the preflight allows another origin with it alone.
TEST_F(OverlayServerTest, TheKeyIsMadeAtTheFirstStartAndKeptAcrossStarts) {
  const std::string seed = std::string("Serve=1\r\nPort=") + TestPortText + "\r\n";
  Configure(seed);
  const std::string settings = ReadFileBytes(SettingsFile());
  AttachPlugin();
  const std::string key = KeyQuery();
  ASSERT_EQ(key.substr(0, 5), "?key=") << key;
  EXPECT_EQ(ReadFileBytes(SettingsFile()), settings + "Key=" + key.substr(5) + "\r\n");
  const std::string made = ReadFileBytes(SettingsFile());

  auto Preflight = [&](const std::string& query) {
    return Exchange("OPTIONS /events" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + TestPortText +
                    "\r\nOrigin: null\r\nAccess-Control-Request-Method: GET\r\n"
                    "Access-Control-Request-Private-Network: true\r\n\r\n");
  };
  const std::string allowsNothing = std::string("HTTP/1.1 204 No Content\r\n") + Common + "Connection: close\r\n\r\n";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
    EXPECT_NE(HeadOf(Exchange(Get("/now.json" + key))).find(AnyOrigin), std::string::npos);
    EXPECT_EQ(Preflight(key), std::string("HTTP/1.1 204 No Content\r\n") + Common + AnyOrigin +
                                  "Access-Control-Allow-Methods: GET, HEAD\r\nAccess-Control-Allow-Headers: *\r\n"
                                  "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Max-Age: 600\r\n"
                                  "Connection: close\r\n\r\n");
    EXPECT_EQ(Preflight(""), allowsNothing);
    EXPECT_EQ(ReadFileBytes(SettingsFile()), made) << "the key is written once";
    if (start == 0) {
      StopAndUnload();
      ASSERT_TRUE(host.Load()) << host.LastError();
      AttachPlugin();
    }
  }

  // Another installation's settings: a key of its own, and the first one no longer reads.
  StopAndUnload();
  Configure(seed);
  ASSERT_TRUE(host.Load()) << host.LastError();
  AttachPlugin();
  const std::string another = KeyQuery();
  EXPECT_EQ(another.size(), key.size()) << another;
  EXPECT_NE(another, key);
  EXPECT_EQ(Preflight(key), allowsNothing);
  EXPECT_EQ(HeadOf(Exchange(Get("/now.json" + key))).find(AnyOrigin), std::string::npos);
}

TEST_F(OverlayServerTest, ThirtyThirdConnectionIsTurnedAwayAndSilentOnesAreClosed) {
  ServeAndAttach();
  const SOCKET events = OpenEvents();
  std::vector<SOCKET> silent;
  for (int index = 0; index < 31; ++index) silent.push_back(Connect());
  std::string eventsStream;
  ASSERT_TRUE(PumpUntil([&] { return ReadAvailable(events, eventsStream) && !TrackEvents(eventsStream).empty(); },
                        AnswerWaitMs));

  // Read before anything is sent: the answer comes unasked, and a request it left
  // unread could reset the connection before the answer is read.
  const SOCKET extra = Connect();
  std::string turnedAway;
  EXPECT_TRUE(PumpUntil([&] { return !ReadAvailable(extra, turnedAway); }, AnswerWaitMs));
  EXPECT_EQ(turnedAway.substr(0, 13), "HTTP/1.1 503 ") << turnedAway;

  // The silent ones are closed 5 s after connecting; the events client stays.
  std::vector<std::string> ignored(silent.size());
  EXPECT_TRUE(PumpUntil(
      [&] {
        bool allClosed = true;
        for (size_t index = 0; index < silent.size(); ++index) {
          allClosed = !ReadAvailable(silent[index], ignored[index]) && allClosed;
        }
        return allClosed;
      },
      SilentClientWaitMs));
  PlayTrack("Still Here", "Artist", "Album");
  EXPECT_TRUE(PumpUntil([&] { return ReadAvailable(events, eventsStream) && TrackEvents(eventsStream).size() == 2; },
                        AnswerWaitMs));
  EXPECT_EQ(BodyOf(Exchange(Get("/now.json"))).find("{\"version\":1,\"state\":\"playing\",\"title\":\"Still Here\""),
            0u);
}

TEST_F(OverlayServerTest, AClientThatStopsReadingIsDroppedWhileTheOthersGetEveryEvent) {
  ServeAndAttach(false);  // the many plays below need no file written
  // It takes little into its own buffer, so that the plug-in's fills sooner.
  SOCKET stalled = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const int smallBuffer = 4096;
  setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&smallBuffer), sizeof smallBuffer);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(TestPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  clients.push_back(stalled);
  ASSERT_EQ(connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  u_long nonBlocking = 1;
  ASSERT_EQ(ioctlsocket(stalled, FIONBIO, &nonBlocking), 0);
  ASSERT_TRUE(SendAll(stalled, Get("/events")));
  const SOCKET reading = OpenEvents();
  std::string readingStream;
  ASSERT_TRUE(PumpUntil([&] { return ReadAvailable(reading, readingStream) && !TrackEvents(readingStream).empty(); },
                        AnswerWaitMs));

  // Raw texts of control characters: each escapes to six bytes, about 4.6 KB an event,
  // so these plays pass what the system takes (a few megabytes at most) and the
  // plug-in's 64 KiB.
  const std::string control(255, '\x01');
  constexpr int Plays = 1200;
  for (int play = 0; play < Plays; ++play) {
    PlayTrack(control.c_str(), control.c_str(), control.c_str());
    testhost::PumpMessages(0);
    ASSERT_TRUE(ReadAvailable(reading, readingStream));
  }
  ASSERT_TRUE(PumpUntil([&] { return !ReadAvailable(reading, readingStream) ||
                                     TrackEvents(readingStream).size() == Plays + 1; },
                        AnswerWaitMs));
  const std::vector<std::string> events = TrackEvents(readingStream);
  ASSERT_EQ(events.size(), static_cast<size_t>(Plays + 1));
  for (size_t index = 1; index < events.size(); ++index) {
    ASSERT_EQ(SequenceOf(events[index]), SequenceOf(events[0]) + index);
  }

  std::string stalledStream;
  EXPECT_TRUE(PumpUntil([&] { return !ReadAvailable(stalled, stalledStream); }, AnswerWaitMs))
      << "the stalled client was not dropped";
  EXPECT_LT(TrackEvents(stalledStream).size(), static_cast<size_t>(Plays + 1));
}

// The player's clean-ups stop the server in its own time; a player that frees the
// module without them leaves it to the module's unload notice, which runs under the
// system's loader lock, where Winsock must not be cleaned up.
TEST_F(OverlayServerTest, UnloadWithClientsConnectedClosesThemAndFreesThePort) {
  const struct {
    const char* way;
    bool playersCleanUps;
    std::vector<bool> winsockCleanupsUnderLoaderLock;
  } ways[] = {
      {"the player's clean-ups, then unload", true, {false}},
      {"unload without the clean-ups", false, {}},
  };
  ServeAndAttach();
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    if (!host.Loaded()) {
      ASSERT_TRUE(host.Load()) << host.LastError();
      AttachPlugin();
    }
    const SOCKET events = OpenEvents();
    const SOCKET silent = Connect();
    EXPECT_NE(BodyOf(Exchange(Get("/now.json"))), "");
    std::string stream;
    ASSERT_TRUE(PumpUntil([&] { return ReadAvailable(events, stream) && !TrackEvents(stream).empty(); }, AnswerWaitMs));

    if (way.playersCleanUps) {
      StopAndUnload();
    } else {
      host.Unload();
    }
    std::string rest;
    EXPECT_TRUE(PumpUntil([&] { return !ReadAvailable(events, stream) && !ReadAvailable(silent, rest); }, AnswerWaitMs));
    testhost::PumpMessages(50);  // nothing of the module's is left to call
    EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "iTunesPemblarkOverlayServer", nullptr), nullptr);
    EXPECT_EQ(testhost::PortBindFailure(TestPort), "");
    EXPECT_EQ(testhost::WinsockCleanups(), way.winsockCleanupsUnderLoaderLock);
  }

  ASSERT_TRUE(host.Load()) << host.LastError();
  AttachPlugin();
  EXPECT_EQ(BodyOf(Exchange(Get("/now.json"))).find("{\"version\":1,\"state\":\"stopped\""), 0u);
}

TEST_F(OverlayServerTest, APortInUseLeavesThePlugInRunningWithoutTheServer) {
  SOCKET holder = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  clients.push_back(holder);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(TestPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 4), 0);

  ServeAndAttach();
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "iTunesPemblarkOverlayServer", nullptr), nullptr);
  PlayTrack("Heard", "Anyway", "Album");
  EXPECT_EQ(ReadFileBytes(nowPlayingFile), "Heard\r\nAnyway\r\nAlbum");
  host.SendVisual(HostCode::Stop, nullptr);
  EXPECT_EQ(ReadFileBytes(nowPlayingFile), "");
}

TEST_F(OverlayServerTest, OffByDefaultNoSocketIsOpened) {
  Configure(std::string("Port=") + TestPortText + "\r\n");
  AttachPlugin();
  PlayTrack("Quiet", "Artist", "Album");
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "iTunesPemblarkOverlayServer", nullptr), nullptr);
  EXPECT_EQ(testhost::PortBindFailure(TestPort), "");
  EXPECT_EQ(ReadFileBytes(nowPlayingFile), "Quiet\r\nArtist\r\nAlbum");
  EXPECT_EQ(Setting("Overlay", "Key"), "<none>") << "the key waits for the server's first start";
}

}  // namespace

// The player may start the plug-in again without a clean-up between: the attach that
// follows finds the settings turned off since, and the server of the last one goes.
TEST_F(OverlayServerTest, AnAttachAgainWithServeOffStopsTheServer) {
  ServeAndAttach();
  ASSERT_FALSE(testhost::PortBindFailure(TestPort).empty());
  Configure(std::string("Serve=0\r\nPort=") + TestPortText + "\r\n");
  ASSERT_EQ(host.InitVisual(), HostResult::Ok);
  EXPECT_TRUE(PumpUntil([] { return testhost::PortBindFailure(TestPort).empty(); }, AttachWaitMs)) << "the server still listens";
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "iTunesPemblarkOverlayServer", nullptr), nullptr);
}

namespace {

bool IsWholeOk(const std::string& response) {
  const size_t length = response.find("Content-Length: ");
  return response.compare(0, 15, "HTTP/1.1 200 OK") == 0 && length != std::string::npos &&
         std::stoul(response.substr(length + 16)) == BodyOf(response).size();
}

// The player's own timer, in the player's thread: when it last fired, and the longest
// it had to wait.
struct PlayersTimer {
  DWORD last;
  DWORD longestGap;
};
PlayersTimer playersTimer;
constexpr UINT PlayersTimerPeriodMs = 100;

VOID CALLBACK PlayersTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  const DWORD now = GetTickCount();
  playersTimer.longestGap = std::max(playersTimer.longestGap, now - playersTimer.last);
  playersTimer.last = now;
}

}  // namespace

// Some clients close their sending half once the request is out. The head here is
// longer than one read of the server's, so the system tells of the end while part of
// the request is still unread: the answer must come whole all the same.
TEST_F(OverlayServerTest, AClientThatClosesItsSendingHalfGetsItsWholeAnswer) {
  ServeAndAttach(false);
  const std::string filler = "X-Filler: " + std::string(5000, 'a') + "\r\n";
  for (const char* target : {"/now.json", "/"}) {
    SCOPED_TRACE(target);
    const SOCKET socket = Connect();
    ASSERT_NE(socket, INVALID_SOCKET);
    std::string request = Get(target);
    request.insert(request.size() - 2, filler);
    ASSERT_TRUE(SendAll(socket, request));
    ASSERT_EQ(shutdown(socket, SD_SEND), 0);
    std::string response;
    EXPECT_TRUE(PumpUntil([&] { return !ReadAvailable(socket, response); }, AnswerWaitMs)) << "never closed";
    EXPECT_TRUE(IsWholeOk(response)) << response.substr(0, 300);
  }
}

// A message the system posted for a connection the server has since closed must not
// reach the newer connection that got the same socket handle. Each round: a new
// client's connection waits to be taken, an events client resets its own (the server
// is told, behind the new one), and a play finds the reset connection and closes it
// before either message is handled; the new client must get its answer.
TEST_F(OverlayServerTest, AMessageForAClosedConnectionLeavesANewerOneAlone) {
  ServeAndAttach(false);
  constexpr int Rounds = 8;
  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE(round);
    const SOCKET events = OpenEventsAndWait();
    ASSERT_NE(events, INVALID_SOCKET);
    const SOCKET next = Connect();
    ASSERT_TRUE(SendAll(next, Get("/now.json")));
    testhost::AbortConnection(events);
    Forget(events);
    PlayTrack("Round", "Artist", "Album");
    std::string response;
    PumpUntil([&] { return !ReadAvailable(next, response); }, AnswerWaitMs);
    EXPECT_TRUE(IsWholeOk(response)) << response;
  }
}

// With every place taken, a client that sent its request before it was turned away
// still reads the refusal: the server reads what came before it closes.
TEST_F(OverlayServerTest, TheThirtyThirdReadsItsRefusalAfterSendingItsRequest) {
  ServeAndAttach(false);
  for (int index = 0; index < 32; ++index) ASSERT_NE(OpenEventsAndWait(), INVALID_SOCKET) << index;
  constexpr int Tries = 5;
  for (int attempt = 0; attempt < Tries; ++attempt) {
    SCOPED_TRACE(attempt);
    const SOCKET extra = Connect();
    ASSERT_TRUE(SendAll(extra, Get("/now.json")));
    std::string response;
    EXPECT_TRUE(PumpUntil([&] { return !ReadAvailable(extra, response); }, AnswerWaitMs));
    EXPECT_EQ(response.substr(0, 13), "HTTP/1.1 503 ") << response;
  }
}

// Connections reset before the server took them: the system may tell nothing more of
// them, so their places are freed when taken, not 5 seconds later.
TEST_F(OverlayServerTest, ConnectionsResetBeforeTheyAreTakenHoldNoPlace) {
  ServeAndAttach(false);
  constexpr int Resets = 40;
  for (int index = 0; index < Resets; ++index) {
    const SOCKET socket = testhost::ConnectToOverlay(AF_INET, TestPort);
    ASSERT_NE(socket, INVALID_SOCKET);
    testhost::AbortConnection(socket);
  }
  const std::string response = Exchange(Get("/now.json"));
  EXPECT_TRUE(IsWholeOk(response)) << response;
  const SOCKET events = OpenEventsAndWait();
  EXPECT_NE(events, INVALID_SOCKET) << "a place is free for a client that stays";
}

// Thousands of connections opened and closed at once on both loopback addresses, half
// of them with a reset: afterwards each address still answers within a second.
TEST_F(OverlayServerTest, AfterAFloodOfConnectionsEachAddressAnswersWithinASecond) {
  ServeAndAttach(false);
  std::vector<int> families = {AF_INET};
  if (HasIpv6Loopback()) families.push_back(AF_INET6);
  constexpr int Connections = 2000;
  constexpr int HandledEvery = 64;
  for (int index = 0; index < Connections; ++index) {
    const SOCKET socket = testhost::ConnectToOverlay(families[index % families.size()], TestPort);
    if (socket == INVALID_SOCKET) continue;
    if ((index / families.size()) % 2 == 0) {
      testhost::AbortConnection(socket);
    } else {
      closesocket(socket);
    }
    if (index % HandledEvery == 0) testhost::PumpMessages(0);
  }
  constexpr DWORD OneSecondMs = 1000;
  std::string log;
  bool allAnswered = true;
  for (int family : families) {
    const DWORD started = GetTickCount();
    const std::string response = Exchange(Get("/now.json"), family, OneSecondMs);
    const bool answered = IsWholeOk(response);
    allAnswered = allAnswered && answered;
    log += std::string(FamilyName(family)) + (answered ? ": answered in " : ": not answered in ") +
           std::to_string(GetTickCount() - started) + " ms; ";
  }
  EXPECT_TRUE(allAnswered) << log;
}

// Clients that keep sending after their answer (a 404), in chunks as fast as the system
// takes them, while the player's thread takes one message at a time as its loop does:
// they are closed for what they send, well before the 5-second limit would close them,
// the player's own timer keeps firing, and a silent client is still closed by that limit.
TEST_F(OverlayServerTest, ClientsThatKeepSendingAreClosedAndStarveNoTimer) {
  ServeAndAttach(false);
  constexpr int Senders = 4;
  std::vector<SOCKET> senders;
  for (int index = 0; index < Senders; ++index) {
    senders.push_back(Connect());
    ASSERT_TRUE(SendAll(senders.back(), Get("/nowhere")));
    std::string answer;
    ASSERT_TRUE(PumpUntil([&] { return !ReadAvailable(senders.back(), answer); }, AnswerWaitMs));
    ASSERT_EQ(answer.substr(0, 13), "HTTP/1.1 404 ");
  }
  const SOCKET silent = Connect();
  const std::string chunk(64 * 1024, 'x');
  std::vector<bool> open(Senders, true);
  bool silentOpen = true;
  std::string ignored;
  playersTimer = {GetTickCount(), 0};
  const UINT_PTR timer = SetTimer(nullptr, 0, PlayersTimerPeriodMs, PlayersTimerProc);
  ASSERT_NE(timer, 0u);
  const DWORD started = GetTickCount();
  DWORD sendersClosedAfter = 0;
  DWORD silentClosedAfter = 0;
  constexpr DWORD AttackLimitMs = 9000;
  while (GetTickCount() - started < AttackLimitMs && silentOpen) {
    bool anyOpen = false;
    for (int index = 0; index < Senders; ++index) {
      if (!open[index]) continue;
      // The answer's end closes only the server's sending half: a send refused tells
      // that the server closed the connection.
      open[index] = send(senders[index], chunk.data(), static_cast<int>(chunk.size()), 0) != SOCKET_ERROR ||
                    WSAGetLastError() == WSAEWOULDBLOCK;
      anyOpen = anyOpen || open[index];
    }
    if (!anyOpen && sendersClosedAfter == 0) sendersClosedAfter = GetTickCount() - started;
    silentOpen = ReadAvailable(silent, ignored);
    if (!silentOpen) silentClosedAfter = GetTickCount() - started;
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, PlayersTimerPeriodMs, QS_ALLINPUT);
    }
  }
  KillTimer(nullptr, timer);
  EXPECT_NE(sendersClosedAfter, 0u) << "a client sending after its answer was never closed";
  EXPECT_LT(sendersClosedAfter, RequestTimeLimitMs / 2) << "the clients sending after their answer were closed by the clock alone";
  EXPECT_LT(playersTimer.longestGap, 2000u) << "the player's timer waited that long";
  EXPECT_NE(silentClosedAfter, 0u) << "the silent client was not closed";
  EXPECT_LT(silentClosedAfter, RequestTimeLimitMs + 2000u);
}

// An events stream quiet for the keep-alive's period ([Overlay] KeepAliveSeconds, here
// 1 s where 15 s is the default) gets a comment line, and goes on after it.
TEST_F(OverlayServerTest, AQuietEventsStreamGetsAKeepAliveComment) {
  Configure(std::string("Serve=1\r\nPort=") + TestPortText + "\r\nKeepAliveSeconds=1\r\n", false);
  AttachPlugin();
  const SOCKET events = OpenEvents();
  std::string stream;
  ASSERT_TRUE(PumpUntil([&] { return ReadAvailable(events, stream) && !TrackEvents(stream).empty(); }, AnswerWaitMs));
  const DWORD firstEvent = GetTickCount();
  const std::string keepAlive = ": still here\n\n";
  ASSERT_TRUE(PumpUntil([&] { return ReadAvailable(events, stream) && stream.find(keepAlive) != std::string::npos; },
                        AnswerWaitMs));
  EXPECT_GE(GetTickCount() - firstEvent, 500u) << "the comment came at once";
  PlayTrack("After", "The", "Comment");
  ASSERT_TRUE(PumpUntil([&] { return ReadAvailable(events, stream) && TrackEvents(stream).size() == 2; }, AnswerWaitMs));
  EXPECT_TRUE(PumpUntil(
      [&] { return ReadAvailable(events, stream) && stream.rfind(keepAlive) > stream.rfind("event: track"); },
      AnswerWaitMs));
}

namespace {

// The titles of /history.json's plays, in their order: each play's own "title", not
// the one inside its "raw".
std::vector<std::string> TitlesOf(const std::string& history) {
  static const std::regex play("(?:\\[|\\},)\\{\"title\":\"([^\"]*)\"");
  std::vector<std::string> titles;
  for (std::sregex_iterator at(history.begin(), history.end(), play), end; at != end; ++at) {
    titles.push_back((*at)[1]);
  }
  return titles;
}

// What the server keeps waiting for one client, as the README says.
constexpr size_t ClientWaitingBytes = 64 * 1024;

const char Moment[] = "\"started\":\"20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]Z\"";

}  // namespace

TEST_F(OverlayServerTest, HistoryListsThePlaysNewestFirstAndIsSharedWithTheKeyAlone) {
  ServeAndAttach(false);
  const std::string jsonHead = std::string("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n");
  EXPECT_EQ(Exchange(Get("/history.json")), jsonHead + "Content-Length: 24\r\n" + Common +
                                                "Connection: close\r\n\r\n{\"version\":1,\"plays\":[]}");

  // Code page 1252, as for /now.json: é is E9, è is E8. A stop is no play.
  PlayTrack("caf\xE9 & cr\xE8me", "\"Weird\" Al", "Album");
  host.SendVisual(HostCode::Stop, nullptr);
  PlayTrack("second", "Artist", "");
  const std::string history = Exchange(Get("/history.json"));
  const std::string body = BodyOf(history);
  const std::regex shape(std::string("\\{\"version\":1,\"plays\":\\[") +
                         "\\{\"title\":\"Second\",\"artist\":\"Artist\",\"album\":\"\","
                         "\"raw\":\\{\"title\":\"second\",\"artist\":\"Artist\",\"album\":\"\"\\}," +
                         Moment + "\\}," +
                         "\\{\"title\":\"Caf\xC3\xA9 & Cr\xC3\xA8me\",\"artist\":\"Weird Al\",\"album\":\"Album\","
                         "\"raw\":\\{\"title\":\"caf\xC3\xA9 & cr\xC3\xA8me\",\"artist\":\"\\\\\"Weird\\\\\" Al\","
                         "\"album\":\"Album\"\\}," +
                         Moment + "\\}\\]\\}");
  EXPECT_TRUE(std::regex_match(body, shape)) << body;
  EXPECT_EQ(HeadOf(history), jsonHead + "Content-Length: " + std::to_string(body.size()) + "\r\n" + Common +
                                 "Connection: close\r\n\r\n")
      << "no other origin reads without the key";

  const std::string withKey = Exchange(Get("/history.json" + KeyQuery()));
  EXPECT_EQ(HeadOf(withKey), jsonHead + "Content-Length: " + std::to_string(body.size()) + "\r\n" + Common +
                                 AnyOrigin + "Connection: close\r\n\r\n");
  EXPECT_EQ(BodyOf(withKey), body);
  EXPECT_EQ(Exchange(Get("/history.json" + KeyQuery(), "HEAD")), HeadOf(withKey));

  auto Preflight = [&](const std::string& query) {
    return Exchange("OPTIONS /history.json" + query + " HTTP/1.1\r\nHost: 127.0.0.1:" + TestPortText +
                    "\r\nOrigin: null\r\nAccess-Control-Request-Method: GET\r\n\r\n");
  };
  EXPECT_EQ(Preflight(KeyQuery()), std::string("HTTP/1.1 204 No Content\r\n") + Common + AnyOrigin +
                                       "Access-Control-Allow-Methods: GET, HEAD\r\nAccess-Control-Allow-Headers: *\r\n"
                                       "Access-Control-Max-Age: 600\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(Preflight(""), std::string("HTTP/1.1 204 No Content\r\n") + Common + "Connection: close\r\n\r\n");
}

// The plays are the plug-in's, not the server's: those made while it is off count,
// and a start finds them all; beyond twenty, the oldest go.
TEST_F(OverlayServerTest, HistoryKeepsTheLastTwentyPlaysAcrossTheServersStopsAndStarts) {
  ServeAndAttach(false);
  auto Play = [&](int number) { PlayTrack(("Track " + std::to_string(number)).c_str(), "Artist", "Album"); };
  for (int number = 1; number <= 15; ++number) Play(number);
  EXPECT_EQ(TitlesOf(BodyOf(Exchange(Get("/history.json")))).size(), 15u);

  Configure(std::string("Serve=0\r\nPort=") + TestPortText + "\r\n", false);
  ASSERT_EQ(host.InitVisual(), HostResult::Ok);
  ASSERT_TRUE(PumpUntil([] { return testhost::PortBindFailure(TestPort).empty(); }, AttachWaitMs))
      << "the server still listens";
  for (int number = 16; number <= 22; ++number) Play(number);
  host.SendVisual(HostCode::Stop, nullptr);

  Configure(std::string("Serve=1\r\nPort=") + TestPortText + "\r\n", false);
  ASSERT_EQ(host.InitVisual(), HostResult::Ok);
  ASSERT_TRUE(PumpUntil([] { return !testhost::PortBindFailure(TestPort).empty(); }, AttachWaitMs))
      << "the server did not start again";
  std::vector<std::string> expected;
  for (int number = 22; number >= 3; --number) expected.push_back("Track " + std::to_string(number));
  EXPECT_EQ(TitlesOf(BodyOf(Exchange(Get("/history.json")))), expected);
}

// Twenty plays of the longest raw texts make an answer larger than a client's waiting
// bytes hold: it comes whole. A client that reads its answer slowly while a play
// changes the history gets the history as it was asked for, whole: its connection is
// given a small send buffer, as Windows may give, so that most of the answer still
// waits in the plug-in when the play comes.
TEST_F(OverlayServerTest, TheLongestHistoryComesWholeAndASlowReaderGetsItAsAskedFor) {
  ServeAndAttach(false);
  const std::string longest(255, '\x01');
  for (int play = 0; play < 20; ++play) PlayTrack(longest.c_str(), longest.c_str(), longest.c_str());
  const std::string longestHistory = Exchange(Get("/history.json"));
  EXPECT_TRUE(IsWholeOk(longestHistory)) << longestHistory.substr(0, 300);
  EXPECT_GT(BodyOf(longestHistory).size(), ClientWaitingBytes);
  EXPECT_EQ(TitlesOf(BodyOf(longestHistory)).size(), 20u);

  // Each play's raw artist escapes to 1530 bytes: about 34 KB in all, more than the
  // small buffers take at once and less than the slow reader's waiting bytes hold.
  for (int play = 1; play <= 20; ++play) PlayTrack(("Slow " + std::to_string(play)).c_str(), longest.c_str(), "A");
  const std::string asked = Exchange(Get("/history.json"));
  constexpr int SmallSendBuffer = 4096;
  testhost::AnswerOverlaySendBuffer(SmallSendBuffer);
  SOCKET slow = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  clients.push_back(slow);
  const int smallBuffer = 4096;
  setsockopt(slow, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&smallBuffer), sizeof smallBuffer);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(TestPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  u_long nonBlocking = 1;
  ASSERT_EQ(ioctlsocket(slow, FIONBIO, &nonBlocking), 0);
  ASSERT_TRUE(SendAll(slow, Get("/history.json")));
  // Its answer has begun: the request was read before the next play.
  ASSERT_TRUE(PumpUntil(
      [&] {
        u_long waiting = 0;
        return ioctlsocket(slow, FIONREAD, &waiting) == 0 && waiting > 0;
      },
      AnswerWaitMs));
  PlayTrack("Newer", "Artist", "Album");
  std::string response;
  EXPECT_TRUE(PumpUntil([&] { return !ReadAvailable(slow, response); }, AnswerWaitMs)) << "never closed";
  EXPECT_TRUE(response == asked) << "read " << response.size() << " bytes where the answer asked for has "
                                 << asked.size();
  testhost::AnswerOverlaySendBuffer(0);
  EXPECT_EQ(TitlesOf(BodyOf(Exchange(Get("/history.json")))).front(), "Newer");
}
