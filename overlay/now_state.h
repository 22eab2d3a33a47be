// The state the overlay serves, as the JSON of /now.json and as the event the events
// stream sends: one build at each play and stop gives both, from the player's texts
// in the ANSI code page, converted to UTF-8 through the operations handed in and
// escaped as JSON requires. Builds without windows.h, in the builder's fixed buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/ansi_code_page.h"
#include "platform/byte_writer.h"

// A text of the player's, and a cleaned one, is at most this many bytes of the ANSI
// code page; a longer one is cut there.
constexpr size_t OverlayAnsiTextLimit = 255;
// Each of its bytes takes at most three in UTF-8, and each byte of UTF-8 at most six
// escaped (\u001F).
constexpr size_t OverlayUtf8TextLimit = 3 * OverlayAnsiTextLimit;
constexpr size_t JsonEscapedTextLimit = 6 * OverlayUtf8TextLimit;
constexpr size_t OverlayTextCount = 6;  // title, artist and album, cleaned and raw

// The fixed part of the JSON at its longest: the names, the state, the moment and
// the largest sequence, with the quotes around each text.
constexpr char LongestNowJsonFrame[] =
    "{\"version\":1,\"state\":\"stopped\",\"title\":\"\",\"artist\":\"\",\"album\":\"\","
    "\"raw\":{\"title\":\"\",\"artist\":\"\",\"album\":\"\"},\"started\":\"9999-99-99T99:99:99Z\","
    "\"sequence\":18446744073709551615}";
constexpr size_t NowJsonLimit = sizeof LongestNowJsonFrame - 1 + OverlayTextCount * JsonEscapedTextLimit;

constexpr char TrackEventStart[] = "event: track\ndata: ";
constexpr char TrackEventEnd[] = "\n\n";
constexpr size_t TrackEventLimit = sizeof TrackEventStart - 1 + NowJsonLimit + sizeof TrackEventEnd - 1;

// What the events stream sends once, on connecting, before the state's event: the
// browser's wait before it connects again.
constexpr char EventsRetry[] = "retry: 2000\n";
// What it sends after a quiet while, so that nothing between drops an idle connection.
constexpr char EventsKeepAlive[] = ": still here\n\n";

struct OverlayTexts {
  const char* title;
  const char* artist;
  const char* album;
};

// A moment in UTC, as the system's clock gives it.
struct UtcTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

struct OverlayState {
  bool playing;
  OverlayTexts cleaned;  // as the now-playing file has them
  OverlayTexts raw;      // as the player sent them
  UtcTime started;
  uint64_t sequence;
};

struct NowStateBuilder {
  char utf8[OverlayUtf8TextLimit];
  char event[TrackEventLimit];
};

struct NowStateBytes {
  OverlayBytes json;   // the body of /now.json
  OverlayBytes event;  // the events stream's event, the same JSON as its data
};

// Stopped: every text "" and "started" null, whatever the texts and moment handed in.
// A text is cut between two characters at OverlayAnsiTextLimit bytes; where it holds
// bytes that are no character of the code page, each of those becomes U+FFFD and the
// rest is kept.
NowStateBytes BuildNowState(NowStateBuilder& builder, const OverlayState& state, const AnsiCodePageOps& codePage);

// The fields that tell of one play, between the braces of the object that holds them:
// "title", "artist" and "album" as cleaned, "raw" with the three as sent, and "started",
// each text as BuildNowState writes it. /now.json has them while a track plays, and
// /history.json for each play. Each text goes through `utf8` on its way.
void PutPlayFields(ByteWriter& writer, char (&utf8)[OverlayUtf8TextLimit], const OverlayTexts& cleaned,
                   const OverlayTexts& raw, const UtcTime& started, const AnsiCodePageOps& codePage);
