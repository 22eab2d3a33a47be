// The browser overlay's server, end to end: a client of this program's own, on the
// loopback addresses alone, against the plug-in loaded and attached in the test host.
// The plug-in runs in this thread, so the client never blocks: it reads what has
// arrived while the message loop runs, each wait bounded.
#include <winsock2.h>
#include <ws2tcpip.h>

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
    for (SOCKET socket : clients) closesocket(socket);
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
  std::string Exchange(const std::string& request, int family = AF_INET) {
    SOCKET socket = Connect(family);
    if (socket == INVALID_SOCKET || !SendAll(socket, request)) return "<no connection>";
    std::string response;
    bool open = true;
    PumpUntil([&] { return !(open = ReadAvailable(socket, response)); }, AnswerWaitMs);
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

  // localhost answers on ::1 as well, where the system has it.
  SOCKET probe = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
  if (probe != INVALID_SOCKET) {
    closesocket(probe);
    const std::string overIpv6 = Exchange(
        std::string("GET /now.json HTTP/1.1\r\nHost: [::1]:") + TestPortText + "\r\n\r\n", AF_INET6);
    EXPECT_TRUE(overIpv6 == "<no connection>" || BodyOf(overIpv6) == played) << overIpv6;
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
