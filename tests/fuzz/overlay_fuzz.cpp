// Fuzz target for the overlay server's reading of requests and for the JSON of the state
// and of the history, with code page 1252 or 932 as the ANSI code page.
// Input: two bytes of the port (big-endian), one byte of choices (the size of the
// pieces the request is fed in, whether the state is playing, whether the code page is
// 932), then the bytes of a request, read by a server whose key is ServerKey. The same
// bytes, cut at their zero bytes, are also the six texts of a state, and of each play
// of a history that has them played as often as the port's low byte says (up to a few
// more than it keeps).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "overlay/http_request.h"
#include "overlay/http_response.h"
#include "overlay/now_state.h"
#include "overlay/overlay_page.h"
#include "overlay/play_history.h"
#include "tests/native/multibyte_code_pages.h"
#include "tests/native/windows1252.h"

namespace {

constexpr uint8_t PieceChoice = 0x0F;
constexpr uint8_t StoppedChoice = 0x10;
constexpr uint8_t DoubleByteChoice = 0x20;
// The most plays a history is given beyond those it keeps.
constexpr size_t PlaysPastTheHistory = 5;
constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";
constexpr size_t ReplacementLength = sizeof ReplacementCharacter - 1;

void Require(bool condition) {
  if (!condition) abort();
}

constexpr char KeyInQuery[] = "key=00112233445566778899aabbccddeeff";
constexpr const char* ServerKey = KeyInQuery + sizeof "key=" - 1;

bool Contains(const char* bytes, size_t size, const char* part) {
  const size_t length = strlen(part);
  for (size_t at = 0; at + length <= size; ++at) {
    if (memcmp(bytes + at, part, length) == 0) return true;
  }
  return false;
}

bool Holds(OverlayBytes bytes, const char* part) { return Contains(bytes.bytes, bytes.length, part); }

bool SameDecision(const RequestDecision& a, const RequestDecision& b) {
  if (a.outcome != b.outcome || a.status != b.status || a.head != b.head) return false;
  if (a.outcome == RequestOutcome::Serve || a.outcome == RequestOutcome::Preflight) {
    if (a.route != b.route || a.shared != b.shared || a.privateNetwork != b.privateNetwork) return false;
    if (a.fields.count != b.fields.count) return false;
    for (size_t i = 0; i < a.fields.count; ++i) {
      if (a.fields.order[i] != b.fields.order[i]) return false;
    }
  }
  return true;
}

bool EndsWith(OverlayBytes bytes, const char* end) {
  const size_t length = strlen(end);
  return bytes.length >= length && memcmp(bytes.bytes + bytes.length - length, end, length) == 0;
}

void CheckRequest(const char* bytes, size_t size, uint16_t port, size_t piece) {
  static HttpRequestParser whole;
  static HttpRequestParser pieces;
  StartRequest(whole, port, ServerKey);
  const RequestDecision decided = FeedRequest(whole, bytes, size);
  StartRequest(pieces, port, ServerKey);
  RequestDecision inPieces = FeedRequest(pieces, bytes, 0);
  for (size_t at = 0; at < size; at += piece) {
    inPieces = FeedRequest(pieces, bytes + at, size - at < piece ? size - at : piece);
  }
  Require(SameDecision(decided, inPieces));
  // A head that cannot end within the bound is refused, never waited for.
  if (size > RequestHeadLimit) Require(decided.outcome != RequestOutcome::NeedMore);

  // Shared only with the key asked for, never the page, and the private network only so.
  if (decided.shared) Require(decided.route != OverlayRoute::Page && Contains(bytes, size, KeyInQuery));
  if (decided.privateNetwork) Require(decided.shared);

  static char response[ResponseLimit];
  switch (decided.outcome) {
    case RequestOutcome::NeedMore: break;
    case RequestOutcome::Serve: {
      Require(decided.status == 200);
      Require(decided.fields.count >= 1 && decided.fields.count <= OverlayFieldCount);
      for (size_t i = 0; i < decided.fields.count; ++i) {
        for (size_t j = 0; j < i; ++j) Require(decided.fields.order[i] != decided.fields.order[j]);
      }
      const OverlayBytes head = BuildServedHead(response, decided.route, decided.head, size, decided.shared);
      Require(EndsWith(head, "\r\n\r\n") && Holds(head, "Access-Control-") == decided.shared);
      break;
    }
    case RequestOutcome::Preflight:
      Require(decided.status == 204 && decided.route != OverlayRoute::Page);
    {
      const OverlayBytes answer = BuildPreflightResponse(response, decided.shared, decided.privateNetwork);
      Require(EndsWith(answer, "\r\n\r\n") && Holds(answer, "Access-Control-") == decided.shared);
      break;
    }
    case RequestOutcome::Refuse: {
      const int status = decided.status;
      Require(status == 400 || status == 404 || status == 405 || status == 421 || status == 431);
      const OverlayBytes refusal = BuildRefusal(response, status, decided.reason, decided.head);
      Require(EndsWith(refusal, decided.head ? "\r\n\r\n" : ".\n"));
      break;
    }
  }
}

int HexValue(char c) { return c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1); }

// The JSON string whose content begins at `at`, unescaped into `destination`; where
// it ends (its closing quote) in `close`. Aborts on an escape JSON does not have, and
// on a raw control character.
size_t Unescape(const char* at, const char* end, char* destination, const char** close) {
  static const char shortForms[] = "\"\\/bfnrt";
  static const char meanings[] = "\"\\/\b\f\n\r\t";
  size_t used = 0;
  while (at < end && *at != '"') {
    Require(static_cast<unsigned char>(*at) >= 0x20);
    if (*at != '\\') {
      destination[used++] = *at++;
      continue;
    }
    Require(end - at >= 2);
    if (at[1] == 'u') {
      // Only the control characters go as \u00XX.
      Require(end - at >= 6 && at[2] == '0' && at[3] == '0' && (at[4] == '0' || at[4] == '1') && HexValue(at[5]) >= 0);
      destination[used++] = static_cast<char>(HexValue(at[4]) * 16 + HexValue(at[5]));
      at += 6;
    } else {
      const char* found = at[1] == '\0' ? nullptr : strchr(shortForms, at[1]);
      Require(found != nullptr);
      destination[used++] = meanings[found - shortForms];
      at += 2;
    }
  }
  Require(at < end);
  *close = at;
  return used;
}

bool IsWholeUtf8(const char* bytes, size_t length) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    if (!DecodeUtf8(at + i, length - i, &point, &sequence)) return false;
    i += sequence;
  }
  return true;
}

// Takes the next zero-terminated piece of the input into `destination` (at most
// `limit` bytes and its terminator).
void TakeText(const char*& at, size_t& left, char* destination, size_t limit) {
  const size_t length = strnlen(at, left < limit ? left : limit);
  memcpy(destination, at, length);
  destination[length] = '\0';
  const size_t taken = length < left ? length + 1 : length;
  at += taken;
  left -= taken;
}

// What a text of the state must read as, unescaped: the text cut before the first
// character that does not end within the bound, then each character of it, as the
// code page splits it, in UTF-8; a character that does not convert gives U+FFFD for
// its first byte, and the cut text is read on from the byte after that one.
size_t ExpectedUtf8(const char* ansi, char* destination, size_t size, const AnsiCodePageOps& codePage) {
  size_t cut = 0;
  while (ansi[cut] != '\0') {
    const size_t next = cut + codePage.characterLength(ansi + cut);
    if (next > OverlayAnsiTextLimit) break;
    cut = next;
  }
  const std::string text(ansi, cut);
  size_t written = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t length = codePage.characterLength(text.c_str() + at);
    size_t converted = 0;
    if (codePage.toUtf8(text.c_str() + at, length, destination + written, size - written, &converted)) {
      written += converted;
      at += length;
    } else {
      memcpy(destination + written, ReplacementCharacter, ReplacementLength);
      written += ReplacementLength;
      at += 1;
    }
  }
  return written;
}

using InputTexts = char[6][OverlayAnsiTextLimit + 40];

// The six texts of a play from `from` on, each found by its name in order and read back
// as what was handed in (or as "" when `empty`); where they end.
const char* CheckTexts(const char* from, const char* end, const InputTexts& texts, bool empty,
                       const AnsiCodePageOps& codePage) {
  static const char* const names[6] = {"\"title\":\"",          "\"artist\":\"", "\"album\":\"",
                                       "\"raw\":{\"title\":\"", "\"artist\":\"", "\"album\":\""};
  static char unescaped[OverlayUtf8TextLimit + 1];
  static char expected[OverlayUtf8TextLimit + 1];
  for (size_t i = 0; i < 6; ++i) {
    const size_t nameLength = strlen(names[i]);
    Require(static_cast<size_t>(end - from) > nameLength && memcmp(from, names[i], nameLength) == 0);
    const char* close = nullptr;
    const size_t length = Unescape(from + nameLength, end, unescaped, &close);
    const size_t expectedLength = empty ? 0 : ExpectedUtf8(texts[i], expected, sizeof expected, codePage);
    Require(length == expectedLength && memcmp(unescaped, expected, length) == 0);
    from = close + 1;
    Require(from < end && *from == (i == 5 ? '}' : ','));
    ++from;
  }
  return from;
}

bool StartsWith(const char* from, const char* end, const char* start) {
  const size_t length = strlen(start);
  return static_cast<size_t>(end - from) >= length && memcmp(from, start, length) == 0;
}

// The texts played `plays` times, a minute apart: the history tells the last it keeps,
// newest first, each play's texts read back whole.
void CheckHistory(const InputTexts& texts, size_t plays, const AnsiCodePageOps& codePage) {
  static PlayHistory history;
  history = {};
  for (size_t play = 0; play < plays; ++play) {
    const UtcTime started = {2026, 12, 17, 15, static_cast<uint8_t>(play % 60), 49};
    AddPlayToHistory(history, {texts[0], texts[1], texts[2]}, {texts[3], texts[4], texts[5]}, started, codePage);
  }
  static HistoryJsonBuilder builder;
  const OverlayBytes json = BuildHistoryJson(builder, history, codePage);
  Require(json.length <= HistoryJsonLimit && IsWholeUtf8(json.bytes, json.length));
  const char* from = json.bytes;
  const char* end = json.bytes + json.length;
  Require(StartsWith(from, end, HistoryJsonStart));
  from += strlen(HistoryJsonStart);
  const size_t kept = plays < PlayHistoryLength ? plays : PlayHistoryLength;
  for (size_t age = 0; age < kept; ++age) {
    if (age > 0) {
      Require(StartsWith(from, end, ","));
      ++from;
    }
    Require(StartsWith(from, end, "{"));
    from = CheckTexts(from + 1, end, texts, false, codePage);
    char moment[] = ",\"started\":\"2026-12-17T15:MM:49Z\"}";
    const size_t minute = (plays - 1 - age) % 60;
    char* digits = strstr(moment, "MM");
    digits[0] = static_cast<char>('0' + minute / 10);
    digits[1] = static_cast<char>('0' + minute % 10);
    Require(StartsWith(from, end, moment));
    from += strlen(moment);
  }
  Require(static_cast<size_t>(end - from) == strlen(HistoryJsonEnd) && StartsWith(from, end, HistoryJsonEnd));
}

void CheckState(const char* bytes, size_t size, bool playing, uint64_t sequence, size_t plays,
                const AnsiCodePageOps& codePage) {
  static InputTexts texts;
  const char* at = bytes;
  size_t left = size;
  for (auto& text : texts) TakeText(at, left, text, sizeof texts[0] - 1);
  CheckHistory(texts, plays, codePage);
  const OverlayState state = {
      playing, {texts[0], texts[1], texts[2]}, {texts[3], texts[4], texts[5]}, {2026, 12, 17, 15, 31, 49}, sequence};
  static NowStateBuilder builder;
  const NowStateBytes built = BuildNowState(builder, state, codePage);
  const OverlayBytes json = built.json;
  Require(json.length <= NowJsonLimit && IsWholeUtf8(json.bytes, json.length));
  Require(built.event.length == strlen(TrackEventStart) + json.length + strlen(TrackEventEnd));
  Require(memcmp(built.event.bytes, TrackEventStart, strlen(TrackEventStart)) == 0);
  Require(built.event.bytes + strlen(TrackEventStart) == json.bytes);
  Require(EndsWith(built.event, "}\n\n"));

  // Each text, found by its name in order, reads back as what was handed in.
  const char* const start = playing ? "{\"version\":1,\"state\":\"playing\"," : "{\"version\":1,\"state\":\"stopped\",";
  Require(json.length > strlen(start) && memcmp(json.bytes, start, strlen(start)) == 0);
  CheckTexts(json.bytes + strlen(start), json.bytes + json.length, texts, !playing, codePage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint16_t port = static_cast<uint16_t>(data[0] << 8 | data[1]);
  const size_t piece = (data[2] & PieceChoice) + 1;
  const bool doubleByte = (data[2] & DoubleByteChoice) != 0;
  const char* bytes = reinterpret_cast<const char*>(data + 3);
  CheckRequest(bytes, size - 3, port, piece);
  CheckState(bytes, size - 3, (data[2] & StoppedChoice) == 0, uint64_t{data[0]} << 40 | data[1],
             data[1] % (PlayHistoryLength + PlaysPastTheHistory), doubleByte ? CodePage932 : Windows1252CodePage);

  static OverlayPageBuilder page;
  static const OverlayFields fields = {{OverlayField::Album, OverlayField::Title}, 2};
  const OverlayBytes built = BuildOverlayPage(page, port, ServerKey, fields);
  Require(EndsWith(built, "</html>\n") && Holds(built, ServerKey) == (port != 0));
  return 0;
}
