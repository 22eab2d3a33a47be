// The plays the overlay remembers for /history.json: a ring of the last
// PlayHistoryLength plays, each with its texts as /now.json tells them (cleaned and as
// the player sent them, in the ANSI code page) and its moment, and their JSON, newest
// first, built into its builder's fixed buffer. A stop is no play and adds nothing.
// Builds without windows.h; takes no memory beyond its records.
#pragma once

#include <stddef.h>

#include "platform/byte_writer.h"
#include "overlay/now_state.h"
#include "platform/ansi_code_page.h"

constexpr size_t PlayHistoryLength = 20;

// A text kept for the state or the history: at most OverlayAnsiTextLimit bytes, and
// its terminator.
constexpr size_t OverlayTextBufferSize = OverlayAnsiTextLimit + 1;

struct PlayedTrack {
  char texts[OverlayTextCount][OverlayTextBufferSize];  // cleaned title, artist, album, then raw
  UtcTime started;
};

struct PlayHistory {
  PlayedTrack plays[PlayHistoryLength];
  size_t count;   // the plays kept, at most PlayHistoryLength
  size_t newest;  // the newest one's place, once there is one
};

// The JSON's parts that are not texts, at their longest: what comes before and after
// the plays, and a play's names, quotes and moment with the comma that follows it.
constexpr char HistoryJsonStart[] = "{\"version\":1,\"plays\":[";
constexpr char HistoryJsonEnd[] = "]}";
constexpr char LongestPlayJsonFrame[] =
    "{\"title\":\"\",\"artist\":\"\",\"album\":\"\",\"raw\":{\"title\":\"\",\"artist\":\"\",\"album\":\"\"},"
    "\"started\":\"9999-99-99T99:99:99Z\"},";
constexpr size_t PlayJsonLimit = sizeof LongestPlayJsonFrame - 1 + OverlayTextCount * JsonEscapedTextLimit;
constexpr size_t HistoryJsonLimit =
    sizeof HistoryJsonStart - 1 + PlayHistoryLength * PlayJsonLimit + sizeof HistoryJsonEnd - 1;

struct HistoryJsonBuilder {
  char utf8[OverlayUtf8TextLimit];
  char json[HistoryJsonLimit];
};

// The play becomes the newest; once the ring is full, it takes the oldest one's place.
// Each text is kept to OverlayAnsiTextLimit bytes, cut between two of the code page's
// characters (a missing one as "").
void AddPlayToHistory(PlayHistory& history, const OverlayTexts& cleaned, const OverlayTexts& raw,
                      const UtcTime& started, const AnsiCodePageOps& codePage);

// The play `age` plays before the newest (0: the newest); null beyond those kept.
const PlayedTrack* PlayOfHistory(const PlayHistory& history, size_t age);

// {"version":1,"plays":[...]}, each play an object of PutPlayFields, newest first.
OverlayBytes BuildHistoryJson(HistoryJsonBuilder& builder, const PlayHistory& history,
                              const AnsiCodePageOps& codePage);
