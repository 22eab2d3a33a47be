// The overlay server's reading of one request: the bytes of a connection go in as
// they arrive, in pieces of any size, and out comes "need more" or what to answer.
// Only GET and HEAD of four routes are ever served; everything else is answered
// with its refusal, decided from the request alone, before anything reaches the
// player. Builds without windows.h and takes no memory beyond its record.
//
// The rules, where HTTP leaves a choice:
// - Lines end in CR LF; a bare LF, a folded header line, a control byte or a space
//   before a header's colon is a 400. Empty lines before the request line are skipped.
// - The version is exactly HTTP/1.0 or HTTP/1.1; the target is a path (origin form),
//   an http:// address (absolute form, whose authority then stands for Host), or "*"
//   with OPTIONS. Paths are compared as written: no percent-decoding, case-sensitive.
// - A body is refused: any Transfer-Encoding, or a Content-Length other than zero
//   (written in digits alone). Content-Length: 0 declares no body and is accepted.
// - Host must be 127.0.0.1:<port>, localhost:<port> or [::1]:<port>, the name in any
//   case and the port as the server's, written without leading zeros; else 421.
//   An HTTP/1.1 request without Host, or any request with two, is a 400. An HTTP/1.0
//   request without Host is served: Host came after it, and the check exists against
//   browsers led here by a name that points at this computer, which always send it.
// - Order: a 400 as soon as the line that shows it is complete (malformed bytes, a
//   declared body, a second Host); a 431 once RequestHeadLimit bytes pass without the
//   head's end; once the head is complete, an HTTP/1.1 request without Host (400),
//   the host (421), the path (404), then the method (405, or the preflight's 204).
//   The host comes first, so that a page of another site learns nothing from here.
// - Another origin reads /now.json, /history.json and /events only with the overlay's
//   key: the first "key=" among the query's pairs, compared as written in a time that
//   does not depend on where it differs. With it, the answer is shared with every
//   origin and the preflight allows a GET (and the private network, when asked);
//   without it, or with another, the answers are the same but shared with no one, and
//   a preflight allows nothing. Origin is not looked at: a page of any site can send "null". The page
//   needs no key, as it reads the origin it came from; a key in its query is ignored.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/random_key.h"

// The request line and the header lines with their CR LFs, and the empty line that
// ends them, together at most this many bytes.
constexpr size_t RequestHeadLimit = 8192;

enum class OverlayRoute : uint8_t { Page, NowJson, History, Events };

enum class OverlayField : uint8_t { Title, Artist, Album };
constexpr size_t OverlayFieldCount = 3;

// The lines the page shows, in the order shown: `?fields=` on the page's address
// (names separated by commas; unknown names and repeats ignored), else all three.
struct OverlayFields {
  OverlayField order[OverlayFieldCount];
  size_t count;
};
constexpr OverlayFields AllOverlayFields = {{OverlayField::Title, OverlayField::Artist, OverlayField::Album}, 3};

enum class RequestOutcome : uint8_t {
  NeedMore,   // feed the next bytes
  Serve,      // route, head and fields say what
  Preflight,  // 204: shared says whether it allows a GET from another origin, privateNetwork the private network
  Refuse,     // status and reason say why
};

struct RequestDecision {
  RequestOutcome outcome;
  OverlayRoute route;
  bool head;  // HEAD: the answer carries the headers alone
  OverlayFields fields;
  bool shared;  // the state asked for with the overlay's key: any origin may read the answer
  bool privateNetwork;
  int status;
  const char* reason;  // a constant sentence, for the refusal's body
};

struct HttpRequestParser {
  char head[RequestHeadLimit];
  size_t length;
  size_t lineStart;
  uint16_t port;
  char key[RandomKeyTextSize];  // empty: no key, and no other origin reads
  bool requestLineSeen;
  bool http11;
  bool hostInTarget;
  bool targetHostAllowed;
  int hostCount;
  bool hostAllowed;
  bool asksGet;
  bool asksPrivateNetwork;
  enum class Method : uint8_t { Get, Head, Options, Other } method;
  bool routeKnown;
  RequestDecision decision;
};

// Readies the parser for a new connection to the server listening on `port`, whose
// key is `key` (anything but a key, such as "", lets no other origin read).
void StartRequest(HttpRequestParser& parser, uint16_t port, const char* key);

// Reads the next bytes of the connection. Once it has decided, it keeps its decision
// and reads no more (what follows a request is not looked at: the answer closes the
// connection, or is the events stream).
RequestDecision FeedRequest(HttpRequestParser& parser, const char* bytes, size_t length);
