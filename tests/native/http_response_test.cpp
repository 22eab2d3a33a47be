// What the overlay server answers, byte for byte, from a client's request: the heads
// of the four routes for GET and HEAD, shared with other origins only when asked
// for with the overlay's key, the preflight's permissions, and the refusals with their
// reasons.
#include "overlay/http_response.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/http_request.h"

namespace {

// The length the served body is given in these answers.
constexpr size_t BodyLength = 1234;

// The parser is started with this key and WithKey puts the same one into the requests, so the
// cases with a key match by construction. A new value needs changing only here.
constexpr char Key[] = "9e07b2c4d1f8a3560b7c2e9f4a1d8c63";

// One parser serves every case and keeps its state between calls, so Answer has to start it anew
// before feeding it a request.
HttpRequestParser Parser;
// The builders write here, and the next answer overwrites the last. A test that needs an answer
// for longer copies it into a string first.
char Buffer[ResponseLimit];

// Takes one request through parser and builder as a connection would: start, feed, then build what
// the decision calls for. The request arrives in a single piece, so these cases do not cover one
// split over several reads.
std::string Answer(const std::string& request) {
  // The port has to agree with the one in Host below, since a request naming another host is
  // refused with 421.
  StartRequest(Parser, 8975, Key);
  const RequestDecision decision = FeedRequest(Parser, request.data(), request.size());
  // Stays empty when the parser still wants more bytes. No case expects an empty answer, so a
  // request wrongly left unfinished fails its comparison.
  OverlayBytes answer = {"", 0};
  switch (decision.outcome) {
    case RequestOutcome::NeedMore: break;
    case RequestOutcome::Serve:
      // Only the head is built, so a served case expects nothing after the blank line. The length
      // is passed for every route, though the events head leaves it out.
      answer = BuildServedHead(Buffer, decision.route, decision.head, BodyLength, decision.shared);
      break;
    case RequestOutcome::Preflight:
      answer = BuildPreflightResponse(Buffer, decision.shared, decision.privateNetwork);
      break;
    // For HEAD the reason is left off but its length is still announced: the 404 case expects
    // Content-Length 31 and no body.
    case RequestOutcome::Refuse: answer = BuildRefusal(Buffer, decision.status, decision.reason, decision.head); break;
  }
  // Copies by length, not up to a terminator, so a stray or missing byte at the end shows in the
  // comparison.
  return std::string(answer.bytes, answer.length);
}

struct Case {
  const char* name;
  std::string request;
  std::string answer;
};

// Ends its own line only; each request adds one more CR LF for the blank line that closes the
// headers.
const std::string Host = "Host: 127.0.0.1:8975\r\n";
// Every answer carries these two headers in this order. As whole answers are compared, moving or
// adding a header in the builders changes the expected text here.
const std::string Common = "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
const std::string WithKey = std::string("?key=") + Key;

// Built at start-up from the three strings above, which must stay defined before it. Some cases
// also fix which check wins: a PUT with a body gets 400 for the body, not 405 for the method, and
// the too long request, 5 + 8200 = 8205 bytes against 8192, is refused although its first line
// never ends.
const std::vector<Case> Cases = {
    {"page", "GET /?fields=title HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1234\r\n" + Common +
         "Connection: close\r\n\r\n"},
    {"page by HEAD: the same head", "HEAD / HTTP/1.0\r\n\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1234\r\n" + Common +
         "Connection: close\r\n\r\n"},
    {"page with the key: still for its own origin alone", "GET /" + WithKey + " HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 1234\r\n" + Common +
         "Connection: close\r\n\r\n"},
    {"state with the key: any origin", "GET /now.json" + WithKey + " HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 1234\r\n" + Common +
         "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"},
    {"state without the key: its own origin alone", "GET /now.json HTTP/1.1\r\n" + Host + "Origin: null\r\n\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 1234\r\n" + Common +
         "Connection: close\r\n\r\n"},
    {"history with the key: any origin", "GET /history.json" + WithKey + " HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 1234\r\n" + Common +
         "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"},
    {"history by HEAD without the key: the same head, for its own origin alone",
     "HEAD /history.json HTTP/1.1\r\n" + Host + "Origin: null\r\n\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 1234\r\n" + Common +
         "Connection: close\r\n\r\n"},
    {"preflight of the history with the key", "OPTIONS /history.json" + WithKey + " HTTP/1.1\r\n" + Host +
         "Access-Control-Request-Method: GET\r\n\r\n",
     "HTTP/1.1 204 No Content\r\n" + Common +
         "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, HEAD\r\n"
         "Access-Control-Allow-Headers: *\r\nAccess-Control-Max-Age: 600\r\nConnection: close\r\n\r\n"},
    {"events with the key: kept open, no length", "GET /events" + WithKey + " HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n" + Common +
         "Access-Control-Allow-Origin: *\r\n\r\n"},
    {"events without the key", "GET /events HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n" + Common + "\r\n"},
    {"events by HEAD with the key: closed at once", "HEAD /events" + WithKey + " HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n" + Common +
         "Access-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n"},
    {"preflight with the key", "OPTIONS /events" + WithKey + " HTTP/1.1\r\n" + Host +
         "Access-Control-Request-Method: GET\r\n\r\n",
     "HTTP/1.1 204 No Content\r\n" + Common +
         "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, HEAD\r\n"
         "Access-Control-Allow-Headers: *\r\nAccess-Control-Max-Age: 600\r\nConnection: close\r\n\r\n"},
    {"preflight with the key, for the private network",
     "OPTIONS /now.json" + WithKey + " HTTP/1.1\r\n" + Host +
         "Access-Control-Request-Private-Network: true\r\nAccess-Control-Request-Method: GET\r\n\r\n",
     "HTTP/1.1 204 No Content\r\n" + Common +
         "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, HEAD\r\n"
         "Access-Control-Allow-Headers: *\r\nAccess-Control-Allow-Private-Network: true\r\n"
         "Access-Control-Max-Age: 600\r\nConnection: close\r\n\r\n"},
    {"preflight without the key, for the private network: allows nothing",
     "OPTIONS /now.json HTTP/1.1\r\n" + Host + "Origin: null\r\n"
         "Access-Control-Request-Private-Network: true\r\nAccess-Control-Request-Method: GET\r\n\r\n",
     "HTTP/1.1 204 No Content\r\n" + Common + "Connection: close\r\n\r\n"},
    {"bad request", "GET / HTTP/1.1\n\n",
     "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 30\r\n" + Common +
         "Connection: close\r\n\r\nA line does not end in CR LF.\n"},
    {"a body", "PUT /now.json HTTP/1.1\r\n" + Host + "Content-Length: 2\r\n\r\n{}",
     "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 48\r\n" + Common +
         "Connection: close\r\n\r\nThe request has a body; this server takes none.\n"},
    {"too long", "GET /" + std::string(8200, 'a'),
     "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
     "Content-Length: 43\r\n" +
         Common + "Connection: close\r\n\r\nThe request's line and headers pass 8 KiB.\n"},
    {"another method", "POST /now.json HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 405 Method Not Allowed\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 38\r\n" + Common +
         "Allow: GET, HEAD\r\nConnection: close\r\n\r\nThis server only reads: GET and HEAD.\n"},
    {"nothing there, by HEAD: no body", "HEAD /favicon.ico HTTP/1.1\r\n" + Host + "\r\n",
     "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 31\r\n" + Common +
         "Connection: close\r\n\r\n"},
    {"another host", "GET /now.json HTTP/1.1\r\nHost: tracks.example:8975\r\n\r\n",
     "HTTP/1.1 421 Misdirected Request\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 72\r\n" + Common +
         "Connection: close\r\n\r\nThis server answers only as 127.0.0.1, localhost or [::1] and its port.\n"},
};

TEST(HttpResponse, AnswersEachRequestWithItsBytes) {
  // EXPECT rather than ASSERT, so one mismatch does not hide the cases after it; the name tells
  // which one failed.
  for (const Case& c : Cases) EXPECT_EQ(Answer(c.request), c.answer) << c.name;
}

TEST(HttpResponse, RefusesForTheServerAndCutsALongReason) {
  // Calls the builder directly, since none of the requests above leads to a 503. The length counts
  // the line feed added to the reason: 25 + 1 = 26.
  const OverlayBytes busy = BuildRefusal(Buffer, 503, "32 clients are connected.", false);
  EXPECT_EQ(std::string(busy.bytes, busy.length),
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 26\r\n" +
                Common + "Connection: close\r\n\r\n32 clients are connected.\n");
  // Fifty characters over the limit, so an uncut reason would show both in the body and in its
  // length.
  const std::string reason(RefusalReasonLimit + 50, 'x');
  const OverlayBytes cut = BuildRefusal(Buffer, 400, reason.c_str(), false);
  // The 161 is the limit of 160 plus the line feed, written out so that the announced length is
  // checked apart from the constant. A change of RefusalReasonLimit has to change it too.
  const std::string expectedEnd =
      "Content-Length: 161\r\n" + Common + "Connection: close\r\n\r\n" + std::string(RefusalReasonLimit, 'x') + "\n";
  const std::string answer(cut.bytes, cut.length);
  // Compares only the end, from Content-Length on; the status line and content type of a 400 are
  // covered by the table.
  EXPECT_EQ(answer.substr(answer.size() - expectedEnd.size()), expectedEnd);
}

}  // namespace
