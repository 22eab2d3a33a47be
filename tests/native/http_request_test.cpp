// The overlay server's reading of a request, from the bytes a client sends to what is
// answered: each route, each refusal and the order among them, whether another origin
// may read the answer (the overlay's key), the same decision whatever the pieces the
// bytes arrive in, and the bound on the head at its edge.
#include "overlay/http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/http_response.h"

namespace {

// Feeds raw request bytes to the request parser and compares its decision, written out as a short
// phrase, with the phrase expected. StartRequest gives the one shared Parser its port and key,
// FeedRequest hands it bytes and returns the decision so far, and Described makes the phrase.
// Since Parser keeps its state between calls, each new request has to begin with StartRequest;
// Feed does both steps, and the tests that split a request call them separately. A table covers
// the routes and refusals, and the tests after it cover unfinished heads, other ports, unusable
// server keys and the size bound.
constexpr uint16_t Port = 8975;
// The server's key, and near misses of it.
const std::string Key = "5c1f0e8a9b3d47e2a6c4f1b08d9e7a35";
// Only the last of the 32 digits differs, 6 for 5, so a comparison that stopped early would take
// it for the key.
const std::string KeyOneDigitOff = "5c1f0e8a9b3d47e2a6c4f1b08d9e7a36";
// Equal to Key only if case is ignored. It also serves as a server's own key further down, where
// it counts as no key at all.
const std::string KeyInCapitals = "5C1F0E8A9B3D47E2A6C4F1B08D9E7A35";
using Outcome = RequestOutcome;

// The request is a std::string with its own length because one row holds a zero byte in a header
// value, which a C string would end at.
struct Case {
  const char* name;
  std::string request;
  // "serve <route> get|head [shared] [<the page's lines>]", "preflight <route> [shared]
  // [private]", "refuse <status> [head]" (head: the refusal goes without its body),
  // "need more". shared: any origin may read the answer, or the preflight allows it.
  const char* decision;
};

const char* RouteName(OverlayRoute route) {
  switch (route) {
    case OverlayRoute::Page: return "page";
    case OverlayRoute::NowJson: return "now.json";
    case OverlayRoute::History: return "history.json";
    case OverlayRoute::Events: return "events";
  }
  // Reached only by a value outside the enumeration; the "?" then matches no row, so the test
  // fails and doesn't pass unnoticed.
  return "?";
}

// Writes only what matters to the outcome, so a row compares nothing else. The usual status, 200
// for a serve and 204 for a preflight, is left out; another one is appended, as in "serve events
// get with status 500", and then no row matches.
std::string Described(const RequestDecision& decision) {
  // Indexed by the numeric value of each entry in fields.order, so the names must stand in the
  // order of that enumeration, and a field added there needs its name here.
  static const char* const fieldNames[] = {"title", "artist", "album"};
  std::string text;
  switch (decision.outcome) {
    case Outcome::NeedMore: return "need more";
    case Outcome::Serve:
      text = std::string("serve ") + RouteName(decision.route) + (decision.head ? " head" : " get") +
             (decision.shared ? " shared" : "");
      if (decision.route == OverlayRoute::Page) {
        for (size_t i = 0; i < decision.fields.count; ++i) {
          // A space goes before the first name and a comma before each later one, giving "serve
          // page get artist,title". The std::string around the name makes the + a concatenation,
          // since two plain character pointers can't be added.
          text += (i > 0 ? "," : " ") + std::string(fieldNames[int(decision.fields.order[i])]);
        }
      }
      return decision.status == 200 ? text : text + " with status " + std::to_string(decision.status);
    case Outcome::Preflight:
      // The private flag is written whether or not shared is set. "preflight events" therefore
      // also says that the private network was not allowed, even where the request asked for it.
      text = std::string("preflight ") + RouteName(decision.route) + (decision.shared ? " shared" : "") +
             (decision.privateNetwork ? " private" : "");
      return decision.status == 204 ? text : text + " with status " + std::to_string(decision.status);
    // The route and the shared flag are not written for a refusal, so the rows make no statement
    // about them.
    case Outcome::Refuse: return "refuse " + std::to_string(decision.status) + (decision.head ? " head" : "");
  }
  return "?";
}

// It still holds the last request after Feed returns, which lets a test call FeedRequest next to
// send more bytes of that same request.
HttpRequestParser Parser;

// Starts a new request and hands over all its bytes in one call. The defaults are the port and key
// that the table's rows are written for.
RequestDecision Feed(const std::string& bytes, uint16_t port = Port, const std::string& key = Key) {
  StartRequest(Parser, port, key.c_str());
  return FeedRequest(Parser, bytes.data(), bytes.size());
}

// One complete header line with its line end, so Host followed by "\r\n" closes the head and Host
// alone leaves it open. The port is spelled out here and must agree with Port, or the rows using
// it would be refused with 421.
const std::string Host = "Host: 127.0.0.1:8975\r\n";

// Rows that break two rules fix the order of the checks: a POST with a body gets 400, not 405; an
// unknown path on a foreign host 421, not 404; and "OPTIONS *" 404, not 405. Escapes count in the
// query but not in the path: "fields=album%2ctitle,album,lyrics" splits at the escaped comma,
// drops the second album and the unknown lyrics, and leaves "album,title", while "/now%2Ejson" is
// no route. A missing Host is accepted in HTTP/1.0 only, but one that is given is checked in both
// versions.
const std::vector<Case> Cases = {
    // Served, with the ways a client may write the same request.
    {"page", "GET / HTTP/1.1\r\n" + Host + "\r\n", "serve page get title,artist,album"},
    {"json by HEAD, localhost", "HEAD /now.json HTTP/1.1\r\nHost: localhost:8975\r\n\r\n", "serve now.json head"},
    {"history", "GET /history.json HTTP/1.1\r\n" + Host + "\r\n", "serve history.json get"},
    {"events over IPv6", "GET /events HTTP/1.1\r\nHost: [::1]:8975\r\nAccept: text/event-stream\r\n\r\n",
     "serve events get"},
    {"host name in any case, query ignored", "GET /now.json?t=17 HTTP/1.1\r\nhOST: LocalHost:8975\r\n\r\n",
     "serve now.json get"},
    {"Host padded with spaces and a tab", "GET /events HTTP/1.1\r\nHost:\t 127.0.0.1:8975  \r\n\r\n",
     "serve events get"},
    {"fields in their order", "GET /?fields=artist,title HTTP/1.1\r\n" + Host + "\r\n", "serve page get artist,title"},
    {"fields among other pairs, escaped comma, repeats and unknown names",
     "GET /?x=1&fields=album%2ctitle,album,lyrics HTTP/1.1\r\n" + Host + "\r\n", "serve page get album,title"},
    {"no known field: all three", "GET /?fields=lyrics HTTP/1.1\r\n" + Host + "\r\n",
     "serve page get title,artist,album"},
    {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", "serve page get title,artist,album"},
    {"absolute form: its authority stands for Host",
     "GET http://LOCALHOST:8975/now.json HTTP/1.1\r\nHost: example.com\r\n\r\n", "serve now.json get"},
    {"absolute form without a path", "HEAD http://127.0.0.1:8975 HTTP/1.1\r\n" + Host + "\r\n",
     "serve page head title,artist,album"},
    {"empty lines before the request line", "\r\n\r\nGET /events HTTP/1.1\r\n" + Host + "\r\n", "serve events get"},
    {"Content-Length zero", "GET / HTTP/1.1\r\n" + Host + "Content-Length: 00\r\n\r\n",
     "serve page get title,artist,album"},
    {"header values with other encodings' bytes",
     "GET /now.json HTTP/1.1\r\n" + Host + "User-Agent: caf\xC3\xA9\r\n\r\n", "serve now.json get"},

    // Another origin reads the state with the overlay's key alone, whatever Origin says.
    {"state with the key", "GET /now.json?key=" + Key + " HTTP/1.1\r\n" + Host + "\r\n", "serve now.json get shared"},
    {"events with the key among other pairs", "GET /events?t=1&key=" + Key + "&x HTTP/1.1\r\n" + Host + "\r\n",
     "serve events get shared"},
    {"HEAD with the key, absolute form",
     "HEAD http://localhost:8975/now.json?key=" + Key + " HTTP/1.1\r\n" + Host + "\r\n", "serve now.json head shared"},
    {"Origin null with the key", "GET /events?key=" + Key + " HTTP/1.1\r\n" + Host + "Origin: null\r\n\r\n",
     "serve events get shared"},
    {"Origin null without the key", "GET /events HTTP/1.1\r\n" + Host + "Origin: null\r\n\r\n", "serve events get"},
    {"a key one digit off", "GET /now.json?key=" + KeyOneDigitOff + " HTTP/1.1\r\n" + Host + "\r\n",
     "serve now.json get"},
    {"the key in capitals", "GET /now.json?key=" + KeyInCapitals + " HTTP/1.1\r\n" + Host + "\r\n",
     "serve now.json get"},
    {"the key one digit short", "GET /now.json?key=" + Key.substr(1) + " HTTP/1.1\r\n" + Host + "\r\n",
     "serve now.json get"},
    {"the key and a digit more", "GET /now.json?key=" + Key + "0 HTTP/1.1\r\n" + Host + "\r\n",
     "serve now.json get"},
    {"history with the key after another pair", "GET /history.json?n=5&key=" + Key + " HTTP/1.1\r\n" + Host + "\r\n",
     "serve history.json get shared"},
    {"history by HEAD with a key one digit off",
     "HEAD /history.json?key=" + KeyOneDigitOff + " HTTP/1.1\r\n" + Host + "Origin: null\r\n\r\n",
     "serve history.json head"},
    {"an empty key", "GET /events?key= HTTP/1.1\r\n" + Host + "\r\n", "serve events get"},
    {"the key in the path", "GET /now.json/" + Key + " HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"the first key counts", "GET /now.json?key=" + KeyOneDigitOff + "&key=" + Key + " HTTP/1.1\r\n" + Host + "\r\n",
     "serve now.json get"},
    {"the key on the page: ignored, the lines still chosen",
     "GET /?key=" + Key + "&fields=artist HTTP/1.1\r\n" + Host + "\r\n", "serve page get artist"},

    // The browser's preflight before reading the state from another origin.
    {"preflight with the key",
     "OPTIONS /now.json?key=" + Key + " HTTP/1.1\r\n" + Host +
         "Origin: null\r\nAccess-Control-Request-Method: GET\r\n\r\n",
     "preflight now.json shared"},
    {"preflight with the key, for the private network",
     "OPTIONS /events?key=" + Key + " HTTP/1.1\r\n" + Host +
         "Access-Control-Request-Method: GET\r\nAccess-Control-Request-Private-Network: true\r\n\r\n",
     "preflight events shared private"},
    {"preflight of the history with the key, for the private network",
     "OPTIONS /history.json?key=" + Key + " HTTP/1.1\r\n" + Host +
         "Origin: null\r\nAccess-Control-Request-Method: GET\r\nAccess-Control-Request-Private-Network: true\r\n\r\n",
     "preflight history.json shared private"},
    {"preflight of the history without the key: allows nothing",
     "OPTIONS /history.json HTTP/1.1\r\n" + Host +
         "Access-Control-Request-Method: GET\r\nAccess-Control-Request-Private-Network: true\r\n\r\n",
     "preflight history.json"},
    {"preflight without the key: allows nothing",
     "OPTIONS /now.json HTTP/1.1\r\n" + Host + "Origin: null\r\nAccess-Control-Request-Method: GET\r\n\r\n",
     "preflight now.json"},
    {"preflight with a wrong key, for the private network: allows nothing",
     "OPTIONS /events?key=" + KeyOneDigitOff + " HTTP/1.1\r\n" + Host +
         "Access-Control-Request-Method: GET\r\nAccess-Control-Request-Private-Network: true\r\n\r\n",
     "preflight events"},

    // Not HTTP/1.0 or 1.1 as written.
    {"bare line feeds", "GET / HTTP/1.1\nHost: 127.0.0.1:8975\n\n", "refuse 400"},
    {"a bare line feed after the request line", "GET / HTTP/1.1\r\nHost: 127.0.0.1:8975\n\r\n", "refuse 400"},
    {"HTTP/2.0", "GET / HTTP/2.0\r\n" + Host + "\r\n", "refuse 400"},
    {"version in small letters", "GET / http/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"no version", "GET /\r\n\r\n", "refuse 400"},
    {"two spaces", "GET  / HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"space in the target", "GET /a b HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"method not a token", "G(T / HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"fragment", "GET /now.json#x HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"broken percent escape", "GET /%2 HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"target not a path", "GET now.json HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"https address", "GET https://127.0.0.1:8975/ HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"address with a user", "GET http://me@127.0.0.1:8975/ HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"asterisk with GET", "GET * HTTP/1.1\r\n" + Host + "\r\n", "refuse 400"},
    {"space before a header's colon", "GET / HTTP/1.1\r\nHost : 127.0.0.1:8975\r\n\r\n", "refuse 400"},
    {"folded header", "GET / HTTP/1.1\r\n" + Host + "Accept: text/html,\r\n text/plain\r\n\r\n", "refuse 400"},
    {"header without a colon", "GET / HTTP/1.1\r\n" + Host + "Accept\r\n\r\n", "refuse 400"},
    {"control byte in a value", "GET / HTTP/1.1\r\n" + Host + "Accept: a" + std::string(1, '\0') + "b\r\n\r\n",
     "refuse 400"},
    {"carriage return inside a value", "GET / HTTP/1.1\r\n" + Host + "Accept: a\rb\r\n\r\n", "refuse 400"},
    {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", "refuse 400"},
    {"two Hosts", "GET / HTTP/1.1\r\n" + Host + Host + "\r\n", "refuse 400"},

    // A body declared.
    {"Content-Length", "POST / HTTP/1.1\r\n" + Host + "Content-Length: 5\r\n\r\nhello", "refuse 400"},
    {"Content-Length not a number", "GET / HTTP/1.1\r\n" + Host + "Content-Length: 0x0\r\n\r\n", "refuse 400"},
    {"Transfer-Encoding", "GET / HTTP/1.1\r\n" + Host + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "refuse 400"},
    {"Transfer-Encoding in HTTP/1.0", "GET / HTTP/1.0\r\nTransfer-Encoding: identity\r\n\r\n", "refuse 400"},

    // Another host than this computer's loopback at the server's port.
    {"a web site's name", "GET /now.json HTTP/1.1\r\nHost: tracks.example:8975\r\n\r\n", "refuse 421"},
    {"no port", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "refuse 421"},
    {"another port", "GET / HTTP/1.1\r\nHost: localhost:8976\r\n\r\n", "refuse 421"},
    {"port with a leading zero", "GET / HTTP/1.1\r\nHost: localhost:08975\r\n\r\n", "refuse 421"},
    {"name with a final dot", "GET / HTTP/1.1\r\nHost: localhost.:8975\r\n\r\n", "refuse 421"},
    {"IPv6 written out", "GET / HTTP/1.1\r\nHost: [0:0:0:0:0:0:0:1]:8975\r\n\r\n", "refuse 421"},
    {"empty Host", "GET / HTTP/1.1\r\nHost:\r\n\r\n", "refuse 421"},
    {"HTTP/1.0 with a foreign Host", "GET / HTTP/1.0\r\nHost: tracks.example\r\n\r\n", "refuse 421"},
    {"absolute form naming another host", "GET http://tracks.example:8975/ HTTP/1.1\r\n" + Host + "\r\n", "refuse 421"},
    {"host before path", "HEAD /secret HTTP/1.1\r\nHost: tracks.example:8975\r\n\r\n", "refuse 421 head"},

    // Any other path.
    {"a file's name", "GET /index.html HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"paths are case-sensitive", "GET /NOW.JSON HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"trailing slash", "GET /events/ HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"the history without its extension", "GET /history HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"the history in capitals", "GET /History.json HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"no decoding of escapes", "GET /now%2Ejson HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"climbing out", "GET /../now.json HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"HEAD of nothing", "HEAD /nothing HTTP/1.1\r\n" + Host + "\r\n", "refuse 404 head"},
    {"OPTIONS of everything", "OPTIONS * HTTP/1.1\r\n" + Host + "\r\n", "refuse 404"},
    {"preflight of nothing", "OPTIONS /nothing HTTP/1.1\r\n" + Host + "Access-Control-Request-Method: GET\r\n\r\n",
     "refuse 404"},

    // Another method.
    {"POST without a body", "POST /now.json HTTP/1.1\r\n" + Host + "\r\n", "refuse 405"},
    {"methods are case-sensitive", "get / HTTP/1.1\r\n" + Host + "\r\n", "refuse 405"},
    {"DELETE", "DELETE /events HTTP/1.1\r\n" + Host + "\r\n", "refuse 405"},
    {"preflight for a DELETE of the history with the key",
     "OPTIONS /history.json?key=" + Key + " HTTP/1.1\r\n" + Host + "Access-Control-Request-Method: DELETE\r\n\r\n",
     "refuse 405"},
    {"OPTIONS without a preflight's method", "OPTIONS /now.json HTTP/1.1\r\n" + Host + "\r\n", "refuse 405"},
    {"preflight for a POST", "OPTIONS /now.json HTTP/1.1\r\n" + Host + "Access-Control-Request-Method: POST\r\n\r\n",
     "refuse 405"},
    {"preflight for the page", "OPTIONS / HTTP/1.1\r\n" + Host + "Access-Control-Request-Method: GET\r\n\r\n",
     "refuse 405"},
    {"preflight for the page with the key",
     "OPTIONS /?key=" + Key + " HTTP/1.1\r\n" + Host + "Access-Control-Request-Method: GET\r\n\r\n", "refuse 405"},
};

TEST(HttpRequest, DecidesEachRequestOfTheTable) {
  for (const Case& c : Cases) {
    // EXPECT lets the remaining rows run after a mismatch, so one run lists all the rows that
    // fail.
    EXPECT_EQ(Described(Feed(c.request)), c.decision) << c.name;
  }
}

// A client's bytes arrive as the network splits them: every split into two pieces,
// and one byte at a time, decide the same.
TEST(HttpRequest, DecidesTheSameWhereverThePiecesSplit) {
  for (const Case& c : Cases) {
    const std::string expected = c.decision;
    // Both ends are included: at 0 the first piece is empty, and at the full size the whole
    // request is in the first piece. An empty piece must therefore be accepted and decide nothing.
    for (size_t split = 0; split <= c.request.size(); ++split) {
      // Without a fresh start the decision reached for the previous split would simply be returned
      // again.
      StartRequest(Parser, Port, Key.c_str());
      RequestDecision decision = FeedRequest(Parser, c.request.data(), split);
      // The first piece may already settle the matter, as a bad request line does at its end. The
      // rest is sent only while the parser still asks for it.
      if (decision.outcome == Outcome::NeedMore) {
        decision = FeedRequest(Parser, c.request.data() + split, c.request.size() - split);
      }
      // ASSERT ends the whole test at the first wrong split; otherwise one faulty row could report
      // a failure for nearly every position in it.
      ASSERT_EQ(Described(decision), expected) << c.name << ", split at " << split;
    }
    StartRequest(Parser, Port, Key.c_str());
    RequestDecision decision = {};
    // The loop doesn't stop once a decision is made, so the bytes left over, such as the "hello"
    // after a refused POST, must leave that decision as it is.
    for (char byte : c.request) decision = FeedRequest(Parser, &byte, 1);
    EXPECT_EQ(Described(decision), expected) << c.name << ", byte by byte";
  }
}

TEST(HttpRequest, WaitsForTheWholeHeadAndDecidesOnceItIsThere) {
  // No bytes at all is a valid start, not a bad request.
  EXPECT_EQ(Described(Feed("")), "need more");
  EXPECT_EQ(Described(Feed("GET / HTTP/1.1\r\n" + Host)), "need more");
  // A lone carriage return may be the first half of the empty line that ends the head, so it
  // neither completes nor spoils the request.
  EXPECT_EQ(Described(Feed("GET / HTTP/1.1\r\n" + Host + "\r")), "need more");
  // A bad request line is refused at its end, without waiting for the headers.
  EXPECT_EQ(Described(Feed("GET / HTTP/2.0\r\n")), "refuse 400");
  // What follows a decided request changes nothing.
  const RequestDecision served = Feed("GET /now.json HTTP/1.1\r\n" + Host + "\r\nPOST / HTTP/1.1\r\n\r\n");
  // The POST in the same bytes is not read as a second request; by itself it would be refused for
  // having no Host.
  EXPECT_EQ(Described(served), "serve now.json get");
  // Parser is not restarted here, so these bytes reach the request already decided. As the start
  // of a new one, their bare line feeds would be refused.
  EXPECT_EQ(Described(FeedRequest(Parser, "X\n\n", 3)), "serve now.json get");
}

TEST(HttpRequest, ChecksTheHostAgainstThePortItWasGiven) {
  // Four and five digits, up to the largest port a uint16_t holds, show that the port is compared
  // at its full length.
  EXPECT_EQ(Feed("GET / HTTP/1.1\r\nHost: localhost:1024\r\n\r\n", 1024).status, 200);
  EXPECT_EQ(Feed("GET / HTTP/1.1\r\nHost: [::1]:65535\r\n\r\n", 65535).status, 200);
  // The port the table uses is refused once the parser is given another, so the accepted port
  // comes from StartRequest alone.
  EXPECT_EQ(Feed("GET / HTTP/1.1\r\nHost: localhost:8975\r\n\r\n", 1024).status, 421);
}

// Until the server has a key, no other origin reads, whatever the request offers.
TEST(HttpRequest, AServerWithoutAKeySharesWithNoOne) {
  // An empty key, one of three characters, one of 31 digits and one in capitals each count as
  // having no key.
  for (const std::string& key : {std::string(""), std::string("abc"), Key.substr(1), KeyInCapitals}) {
    SCOPED_TRACE("the server's key: \"" + key + "\"");
    // The middle value repeats the server's own key exactly, so a plain comparison would find them
    // equal and share. It is the malformed server key that must prevent this, including the empty
    // one met by an empty "key=".
    for (const std::string& given : {std::string(""), key, Key}) {
      // The request is still served; only the permission for other origins is missing.
      EXPECT_EQ(Described(Feed("GET /now.json?key=" + given + " HTTP/1.1\r\n" + Host + "\r\n", Port, key)),
                "serve now.json get")
          << "given: " << given;
      // The preflight asks for the private network as well, and the expected text shows that
      // neither permission is given.
      EXPECT_EQ(Described(Feed("OPTIONS /events?key=" + given + " HTTP/1.1\r\n" + Host +
                                   "Access-Control-Request-Method: GET\r\n"
                                   "Access-Control-Request-Private-Network: true\r\n\r\n",
                               Port, key)),
                "preflight events")
          << "given: " << given;
    }
  }
}

// A head of `size` bytes: the request line, one header filled to make the size, Host
// and the empty line.
std::string HeadOfSize(size_t size) {
  const std::string start = "GET /events HTTP/1.1\r\nX-Filler: ";
  const std::string end = "\r\n" + Host + "\r\n";
  // The fixed parts take 32 and 26 bytes, so a head of 8192 gets 8134 filler bytes. A size below
  // 58 would wrap the unsigned subtraction round to a huge count.
  return start + std::string(size - start.size() - end.size(), 'a') + end;
}

TEST(HttpRequest, TakesAHeadOfEightKibibytesAndRefusesOneByteMore) {
  // Checks the helper before relying on it, since a head of the wrong length would put the edge in
  // the wrong place.
  ASSERT_EQ(HeadOfSize(8192).size(), 8192u);
  EXPECT_EQ(Described(Feed(HeadOfSize(8192))), "serve events get");
  // The one extra byte is filler in a header value; the request is otherwise well formed, so the
  // size alone causes the refusal.
  EXPECT_EQ(Described(Feed(HeadOfSize(8193))), "refuse 431");
  // Bytes that never end a line are refused as soon as they pass the bound.
  const std::string endless(8192, 'a');
  // Exactly at the bound and still unfinished, the head is not refused yet. The next byte, the
  // 8193rd, decides it.
  EXPECT_EQ(Feed(endless).outcome, Outcome::NeedMore);
  EXPECT_EQ(Described(FeedRequest(Parser, "a", 1)), "refuse 431");
  // Split anywhere, the edge stays where it is.
  for (size_t size : {size_t{8192}, size_t{8193}}) {
    const std::string head = HeadOfSize(size);
    // For the head of 8192 bytes, the last three splits fall before the closing "\r\n", between
    // its two bytes and after it. For 8193, the split at 8192 leaves just the final line feed to
    // pass the bound.
    for (size_t split : {size_t{1}, size_t{4096}, size_t{8190}, size_t{8191}, size_t{8192}}) {
      StartRequest(Parser, Port, Key.c_str());
      RequestDecision decision = FeedRequest(Parser, head.data(), split);
      // With size and split both 8192 the request is already decided, and the second call is
      // skipped.
      if (decision.outcome == Outcome::NeedMore) decision = FeedRequest(Parser, head.data() + split, size - split);
      EXPECT_EQ(decision.status, size == 8192 ? 200 : 431) << size << " split at " << split;
    }
  }
}

}  // namespace
