/*
 * Reads the head of an HTTP request as its bytes arrive and decides whether to serve it, answer it
 * as a preflight or refuse it. StartRequest must come first; FeedRequest then gathers bytes in the
 * parser, cuts them at each line feed and passes the lines to ReadLine, which tells the request
 * line, the headers and the closing blank line apart. What the lines say is kept in the parser,
 * because host, path and method are judged together only at the blank line. Malformed lines are
 * refused at once. The first outcome other than NeedMore is final, and bytes after it are ignored.
 */
#include "overlay/http_request.h"

#include <string.h>

#include "platform/byte_writer.h"

namespace {

using Method = HttpRequestParser::Method;

// Bytes without a terminator, mostly a stretch of the parser's `head`, so a span holds only as
// long as those bytes do.
struct Span {
  const char* at;
  size_t length;
};

// The lengths are compared first, so memcmp never reads past the span.
bool Equals(Span span, const char* text) {
  return span.length == strlen(text) && memcmp(span.at, text, span.length) == 0;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(Span span, const char* text) {
  if (span.length != strlen(text)) return false;
  for (size_t i = 0; i < span.length; ++i) {
    if (LowerAscii(span.at[i]) != LowerAscii(text[i])) return false;
  }
  return true;
}

bool StartsIgnoringCase(Span span, const char* text) {
  const size_t length = strlen(text);
  return span.length >= length && EqualsIgnoringCase({span.at, length}, text);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHexDigit(char c) { return IsDigit(c) || (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f'); }

// A token's characters: the names of methods and of header fields.
bool IsTokenCharacter(char c) { return IsAlpha(c) || IsDigit(c) || (c != '\0' && strchr("!#$%&'*+-.^_`|~", c)); }

bool IsToken(Span span) {
  // An empty name is no token, which refuses a request line that starts with a space and a header
  // line that starts with its colon.
  if (span.length == 0) return false;
  for (size_t i = 0; i < span.length; ++i) {
    if (!IsTokenCharacter(span.at[i])) return false;
  }
  return true;
}

// What a path or query may hold besides percent escapes: the unreserved characters,
// the sub-delimiters, ":" and "@", and "/" ("?" too in a query).
bool IsTargetCharacter(char c, bool inQuery) {
  if (IsAlpha(c) || IsDigit(c)) return true;
  // strchr also finds the terminator of its list, so a zero byte has to be ruled out first.
  if (c != '\0' && strchr("-._~!$&'()*+,;=:@/", c)) return true;
  return inQuery && c == '?';
}

bool IsWellFormedTargetPart(Span span, bool inQuery) {
  for (size_t i = 0; i < span.length; ++i) {
    if (span.at[i] == '%') {
      // Both digits must lie inside the span: "%2F" passes, "%2" at the end does not. Escapes are
      // checked but not decoded, so "/now%2Ejson" is well formed yet is not the path "/now.json".
      if (i + 2 >= span.length || !IsHexDigit(span.at[i + 1]) || !IsHexDigit(span.at[i + 2])) return false;
      i += 2;
    } else if (!IsTargetCharacter(span.at[i], inQuery)) {
      return false;
    }
  }
  return true;
}

// A header's value: visible characters, spaces, tabs and bytes of other encodings.
bool IsFieldValue(Span span) {
  for (size_t i = 0; i < span.length; ++i) {
    const unsigned char c = static_cast<unsigned char>(span.at[i]);
    if (c < 0x20 ? c != '\t' : c == 0x7F) return false;
  }
  return true;
}

Span TrimSpaces(Span span) {
  while (span.length > 0 && (span.at[0] == ' ' || span.at[0] == '\t')) {
    ++span.at;
    --span.length;
  }
  while (span.length > 0 && (span.at[span.length - 1] == ' ' || span.at[span.length - 1] == '\t')) --span.length;
  return span;
}

bool IsZeroLength(Span value) {
  // A Content-Length without digits is not a length of zero, so it is refused like a body; "0" and
  // "00" both pass.
  if (value.length == 0) return false;
  for (size_t i = 0; i < value.length; ++i) {
    if (value.at[i] != '0') return false;
  }
  return true;
}

// "<name>:<port>" with one of this computer's loopback names and the server's port.
bool IsAllowedHost(Span host, uint16_t port) {
  // The search runs from the end because "[::1]" has colons of its own: "[::1]:8080" splits into
  // "[::1]" and "8080". A host without a port is refused.
  size_t colon = host.length;
  while (colon > 0 && host.at[colon - 1] != ':') --colon;
  if (colon == 0) return false;
  const Span name = {host.at, colon - 1};
  const Span portText = {host.at + colon, host.length - colon};
  if (!EqualsIgnoringCase(name, "127.0.0.1") && !EqualsIgnoringCase(name, "localhost") &&
      !EqualsIgnoringCase(name, "[::1]")) {
    return false;
  }
  // Five bytes hold the longest port, 65535. The port is compared as text, so "080" does not match
  // port 80.
  char expected[5];
  ByteWriter writer = StartWriting(expected, sizeof expected);
  PutDecimal(writer, port);
  return portText.length == writer.used && memcmp(portText.at, expected, writer.used) == 0;
}

// The length of the separator at `at` in a list of fields: a comma, or one escaped
// as %2C; 0 where there is none.
size_t FieldSeparatorLength(Span list, size_t at) {
  if (list.at[at] == ',') return 1;
  // The length is tested first, so that the two bytes after "%" are read only when the list has
  // them.
  const bool escaped = list.length - at >= 3 && list.at[at] == '%' && list.at[at + 1] == '2' &&
                       LowerAscii(list.at[at + 2]) == 'c';
  return escaped ? 3 : 0;
}

void ChooseFields(Span list, OverlayFields& fields) {
  // The order must follow the values of OverlayField, since a name's index is cast to one.
  static const char* const names[OverlayFieldCount] = {"title", "artist", "album"};
  bool chosen[OverlayFieldCount] = {};
  size_t start = 0;
  // The end of the list counts as a separator too, which closes the last name. In "album%2Ctitle"
  // the first name ends at 5, the next starts at 8 and ends at 13, the list's length.
  for (size_t at = 0; at <= list.length;) {
    const size_t separator = at < list.length ? FieldSeparatorLength(list, at) : 1;
    if (separator == 0) {
      ++at;
      continue;
    }
    for (size_t field = 0; field < OverlayFieldCount; ++field) {
      // Unknown and repeated names are skipped, so "album,x,title,album" gives album, then title,
      // and the count cannot pass OverlayFieldCount.
      if (!chosen[field] && Equals({list.at + start, at - start}, names[field])) {
        chosen[field] = true;
        fields.order[fields.count++] = static_cast<OverlayField>(field);
      }
    }
    at += separator;
    start = at;
  }
}

// The value of the first pair of the query named by `prefix` ("<name>="); false when
// there is none.
bool FindQueryValue(Span query, const char* prefix, Span& value) {
  const size_t prefixLength = strlen(prefix);
  for (size_t start = 0; start <= query.length;) {
    size_t end = start;
    while (end < query.length && query.at[end] != '&') ++end;
    // The prefix is compared only at the start of a pair, so "monkey=1" is not taken for "key=".
    // The first match wins, even when its value is empty.
    if (end - start >= prefixLength && memcmp(query.at + start, prefix, prefixLength) == 0) {
      value = {query.at + start + prefixLength, end - start - prefixLength};
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The lines of the first "fields=" among the query's pairs; all three when it names none.
OverlayFields FieldsOfQuery(Span query) {
  OverlayFields fields = {};
  Span list;
  if (FindQueryValue(query, "fields=", list)) ChooseFields(list, fields);
  return fields.count == 0 ? AllOverlayFields : fields;
}

// Whether the first "key=" of the query is the server's key. Every digit is compared
// whatever the ones before it, so the time taken tells no one how much of a guess
// was right; a key's length is no secret.
bool QueryHoldsKey(Span query, const char* key) {
  Span given;
  // The parser's key is empty when StartRequest got none or a malformed one, and then no query
  // matches. The length test also keeps the loop below inside `given`.
  if (key[0] == '\0' || !FindQueryValue(query, "key=", given) || given.length != RandomKeyDigits) return false;
  unsigned difference = 0;
  for (size_t i = 0; i < RandomKeyDigits; ++i) {
    // A differing digit leaves bits that later digits cannot clear: '3' against '5' gives 6, and
    // the result stays nonzero.
    difference |= static_cast<unsigned char>(given.at[i]) ^ static_cast<unsigned char>(key[i]);
  }
  return difference == 0;
}

RequestDecision Decided(HttpRequestParser& parser, RequestOutcome outcome, int status, const char* reason) {
  // Storing the outcome in the parser is what stops FeedRequest. The route, fields and key result
  // read earlier stay in the decision.
  parser.decision.outcome = outcome;
  parser.decision.status = status;
  parser.decision.reason = reason;
  // A refusal before the method is known finds Method::Other from StartRequest, so `head` is
  // false.
  parser.decision.head = parser.method == Method::Head;
  return parser.decision;
}

RequestDecision Refused(HttpRequestParser& parser, int status, const char* reason) {
  return Decided(parser, RequestOutcome::Refuse, status, reason);
}

// Returned while the head goes on. Returning it leaves `parser.decision` alone, so the route and
// fields already read there are kept.
constexpr RequestDecision NeedMore = {
    RequestOutcome::NeedMore, OverlayRoute::Page, false, AllOverlayFields, false, false, 0, ""};

// The path and query of an origin-form target (or of what follows an absolute
// form's authority): the route and, for the page, its fields. False when malformed.
bool ReadPathAndQuery(HttpRequestParser& parser, Span rest) {
  size_t question = 0;
  while (question < rest.length && rest.at[question] != '?') ++question;
  Span path = {rest.at, question};
  const bool hasQuery = question < rest.length;
  const Span query = hasQuery ? Span{rest.at + question + 1, rest.length - question - 1} : Span{rest.at, 0};
  if (path.length == 0) path = {"/", 1};
  if (path.at[0] != '/' || !IsWellFormedTargetPart(path, false) || !IsWellFormedTargetPart(query, true)) return false;
  // An unknown path is not malformed: the flag is taken back below, and ReadWholeHead answers 404
  // once the host has been checked.
  parser.routeKnown = true;
  if (Equals(path, "/")) {
    parser.decision.route = OverlayRoute::Page;
    parser.decision.fields = FieldsOfQuery(query);
  } else if (Equals(path, "/now.json")) {
    parser.decision.route = OverlayRoute::NowJson;
    // A missing or wrong key does not refuse the request; it only leaves `shared` false in the
    // decision.
    parser.decision.shared = QueryHoldsKey(query, parser.key);
  } else if (Equals(path, "/history.json")) {
    parser.decision.route = OverlayRoute::History;
    parser.decision.shared = QueryHoldsKey(query, parser.key);
  } else if (Equals(path, "/events")) {
    parser.decision.route = OverlayRoute::Events;
    parser.decision.shared = QueryHoldsKey(query, parser.key);
  } else {
    parser.routeKnown = false;
  }
  return true;
}

bool ReadTarget(HttpRequestParser& parser, Span target) {
  if (target.length == 0) return false;
  if (target.at[0] == '/') return ReadPathAndQuery(parser, target);
  // This reads the method, so ReadRequestLine must set it before the target is read. "*" names no
  // route, so such a request ends in 404 if its host is allowed.
  if (Equals(target, "*")) return parser.method == Method::Options;
  if (!StartsIgnoringCase(target, "http://")) return false;
  const Span address = {target.at + 7, target.length - 7};
  size_t end = 0;
  while (end < address.length && address.at[end] != '/' && address.at[end] != '?') ++end;
  const Span authority = {address.at, end};
  if (authority.length == 0) return false;
  for (size_t i = 0; i < authority.length; ++i) {
    const char c = authority.at[i];
    // "@" is a target character but is refused here, so no user name can stand before the host.
    if (c == '@' || !(IsTargetCharacter(c, false) || c == '[' || c == ']' || c == '%')) return false;
  }
  parser.hostInTarget = true;
  parser.targetHostAllowed = IsAllowedHost(authority, parser.port);
  return ReadPathAndQuery(parser, {address.at + end, address.length - end});
}

// "<method> <target> <version>", single spaces.
RequestDecision ReadRequestLine(HttpRequestParser& parser, Span line) {
  // "GET / HTTP/1.1" splits into 3, 1 and 8 bytes. A doubled space leaves the target empty or puts
  // a space before the version, and both are refused.
  const char* firstSpace = static_cast<const char*>(memchr(line.at, ' ', line.length));
  if (firstSpace == nullptr) return Refused(parser, 400, "The request line is not HTTP/1.1 as written.");
  const Span method = {line.at, static_cast<size_t>(firstSpace - line.at)};
  const Span rest = {firstSpace + 1, line.length - method.length - 1};
  const char* secondSpace = static_cast<const char*>(memchr(rest.at, ' ', rest.length));
  if (secondSpace == nullptr || !IsToken(method)) {
    return Refused(parser, 400, "The request line is not HTTP/1.1 as written.");
  }
  const Span target = {rest.at, static_cast<size_t>(secondSpace - rest.at)};
  const Span version = {secondSpace + 1, rest.length - target.length - 1};
  // Method names are compared with their case. An unknown one is not refused yet: the host and
  // path are judged before it.
  parser.method = Equals(method, "GET")       ? Method::Get
                  : Equals(method, "HEAD")    ? Method::Head
                  : Equals(method, "OPTIONS") ? Method::Options
                                              : Method::Other;
  if (!Equals(version, "HTTP/1.1") && !Equals(version, "HTTP/1.0")) {
    return Refused(parser, 400, "The request is not HTTP/1.0 or HTTP/1.1.");
  }
  parser.http11 = Equals(version, "HTTP/1.1");
  if (!ReadTarget(parser, target)) return Refused(parser, 400, "The request's target is not a path.");
  parser.requestLineSeen = true;
  return NeedMore;
}

// "<name>:<value>", the value with optional spaces around it.
RequestDecision ReadHeaderLine(HttpRequestParser& parser, Span line) {
  const char* colon = static_cast<const char*>(memchr(line.at, ':', line.length));
  if (colon == nullptr) return Refused(parser, 400, "A header line is not HTTP/1.1 as written.");
  const Span name = {line.at, static_cast<size_t>(colon - line.at)};
  const Span value = TrimSpaces({colon + 1, line.length - name.length - 1});
  if (!IsToken(name) || !IsFieldValue(value)) return Refused(parser, 400, "A header line is not HTTP/1.1 as written.");
  if (EqualsIgnoringCase(name, "Host")) {
    // A second Host is refused even when it repeats the first, so there is never a choice between
    // two.
    if (++parser.hostCount > 1) return Refused(parser, 400, "The request names its host twice.");
    parser.hostAllowed = IsAllowedHost(value, parser.port);
  } else if (EqualsIgnoringCase(name, "Transfer-Encoding") ||
             (EqualsIgnoringCase(name, "Content-Length") && !IsZeroLength(value))) {
    // Only the head is read here, so a request that announces a body is turned away. Any
    // Transfer-Encoding counts as one.
    return Refused(parser, 400, "The request has a body; this server takes none.");
  } else if (EqualsIgnoringCase(name, "Access-Control-Request-Method")) {
    parser.asksGet = Equals(value, "GET");
  } else if (EqualsIgnoringCase(name, "Access-Control-Request-Private-Network")) {
    parser.asksPrivateNetwork = Equals(value, "true");
  }
  return NeedMore;
}

// The head is complete: whom it is for, what it names and how.
RequestDecision ReadWholeHead(HttpRequestParser& parser) {
  // HTTP/1.0 does not require a Host header, so only HTTP/1.1 is refused for lacking it.
  if (parser.http11 && parser.hostCount == 0) return Refused(parser, 400, "The request names no host.");
  // A host in the target outweighs the Host header. Any name but the loopback ones is refused,
  // even one that resolves to this computer.
  const bool hostAllowed = parser.hostInTarget ? parser.targetHostAllowed : parser.hostCount == 0 || parser.hostAllowed;
  if (!hostAllowed)
    return Refused(parser, 421, "This server answers only as 127.0.0.1, localhost or [::1] and its port.");
  // The path comes before the method, so a POST to an unknown path gets 404, not 405.
  if (!parser.routeKnown) return Refused(parser, 404, "There is nothing at this path.");
  switch (parser.method) {
    case Method::Get:
    case Method::Head: return Decided(parser, RequestOutcome::Serve, 200, "");
    case Method::Options:
      // A preflight is answered only when it asks for GET on a route other than the page; other
      // OPTIONS requests fall through to 405.
      if (parser.asksGet && parser.decision.route != OverlayRoute::Page) {
        // Private network access is granted only when the request asks for it and its query holds
        // the key.
        parser.decision.privateNetwork = parser.decision.shared && parser.asksPrivateNetwork;
        return Decided(parser, RequestOutcome::Preflight, 204, "");
      }
      break;
    case Method::Other: break;
  }
  return Refused(parser, 405, "This server only reads: GET and HEAD.");
}

RequestDecision ReadLine(HttpRequestParser& parser, Span line) {
  // FeedRequest has removed the line feed but left the carriage return, so a line ended by a bare
  // line feed is refused here.
  if (line.length == 0 || line.at[line.length - 1] != '\r')
    return Refused(parser, 400, "A line does not end in CR LF.");
  --line.length;
  // Blank lines before the request line are skipped, though their bytes count towards the head's
  // limit.
  if (!parser.requestLineSeen) return line.length == 0 ? NeedMore : ReadRequestLine(parser, line);
  if (line.length == 0) return ReadWholeHead(parser);
  if (line.at[0] == ' ' || line.at[0] == '\t') return Refused(parser, 400, "A header line is folded.");
  return ReadHeaderLine(parser, line);
}

}  // namespace

void StartRequest(HttpRequestParser& parser, uint16_t port, const char* key) {
  // The old bytes of `head` may stay, since a length of zero puts them out of use.
  parser.length = 0;
  parser.lineStart = 0;
  parser.port = port;
  parser.key[0] = '\0';
  // A key that is not of the expected form is dropped, which leaves the key empty and `shared`
  // false for this request.
  if (key != nullptr && IsRandomKeyText(key)) memcpy(parser.key, key, RandomKeyTextSize);
  parser.requestLineSeen = false;
  parser.http11 = false;
  parser.hostInTarget = false;
  parser.targetHostAllowed = false;
  parser.hostCount = 0;
  parser.hostAllowed = false;
  parser.asksGet = false;
  parser.asksPrivateNetwork = false;
  parser.method = Method::Other;
  parser.routeKnown = false;
  // FeedRequest takes bytes only while the outcome is NeedMore, so this is what opens the parser
  // to a new request.
  parser.decision = NeedMore;
}

RequestDecision FeedRequest(HttpRequestParser& parser, const char* bytes, size_t length) {
  // A request may come in pieces of any size: the length and line start live in the parser, so
  // "GET / HT" in one call goes on with "TP/1.1" in the next.
  for (size_t i = 0; i < length && parser.decision.outcome == RequestOutcome::NeedMore; ++i) {
    // Tested before the byte is stored: a head of exactly RequestHeadLimit bytes fits, and the one
    // after it is refused.
    if (parser.length == RequestHeadLimit) {
      return Refused(parser, 431, "The request's line and headers pass 8 KiB.");
    }
    parser.head[parser.length++] = bytes[i];
    if (bytes[i] != '\n') continue;
    // Leaves out the line feed but keeps the carriage return: the 16 bytes of "GET / HTTP/1.1"
    // with CR LF give a span of 15.
    const Span line = {parser.head + parser.lineStart, parser.length - 1 - parser.lineStart};
    parser.lineStart = parser.length;
    // The result can be dropped, because an outcome that ends the request is already in
    // `parser.decision`, which the loop tests next.
    ReadLine(parser, line);
  }
  return parser.decision;
}
