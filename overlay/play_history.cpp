/*
 * Keeps the latest plays in a fixed ring and turns them into JSON. AddPlayToHistory fills the slot
 * after the newest, PlayOfHistory maps an age back to a slot, and BuildHistoryJson walks the ages
 * up from 0 until it gets null. `newest` means nothing while `count` is 0, so `count` is checked
 * before it is used.
 */
#include "overlay/play_history.h"

#include <string.h>

namespace {

// A cut by bytes alone could leave the first byte of a character at the end, which
// the JSON would then show as U+FFFD.
void KeepText(char (&kept)[OverlayTextBufferSize], const char* text, const AnsiCodePageOps& codePage) {
  // Scanning one byte past the limit is enough, as a longer text is cut at the limit anyway; that
  // leaves room for the terminator.
  const size_t length = WholeCharactersLength(text, strnlen(text, OverlayAnsiTextLimit + 1), OverlayAnsiTextLimit,
                                              codePage.characterLength);
  memcpy(kept, text, length);
  kept[length] = '\0';
}

}  // namespace

void AddPlayToHistory(PlayHistory& history, const OverlayTexts& cleaned, const OverlayTexts& raw,
                      const UtcTime& started, const AnsiCodePageOps& codePage) {
  // After slot 19 comes (19 + 1) % 20 = 0, which holds the oldest play once the ring is full.
  const size_t place = history.count == 0 ? 0 : (history.newest + 1) % PlayHistoryLength;
  PlayedTrack& play = history.plays[place];
  const char* const texts[OverlayTextCount] = {cleaned.title, cleaned.artist, cleaned.album,
                                               raw.title,     raw.artist,     raw.album};
  for (size_t index = 0; index < OverlayTextCount; ++index) {
    KeepText(play.texts[index], texts[index] != nullptr ? texts[index] : "", codePage);
  }
  play.started = started;
  history.newest = place;
  if (history.count < PlayHistoryLength) ++history.count;
}

const PlayedTrack* PlayOfHistory(const PlayHistory& history, size_t age) {
  if (age >= history.count) return nullptr;
  // Adding the length first keeps the unsigned subtraction from wrapping: newest 2 and age 5 give
  // (2 + 20 - 5) % 20 = 17.
  return &history.plays[(history.newest + PlayHistoryLength - age) % PlayHistoryLength];
}

OverlayBytes BuildHistoryJson(HistoryJsonBuilder& builder, const PlayHistory& history,
                              const AnsiCodePageOps& codePage) {
  ByteWriter writer = StartWriting(builder.json, sizeof builder.json);
  PutText(writer, HistoryJsonStart);
  for (size_t age = 0; age < PlayHistoryLength; ++age) {
    const PlayedTrack* play = PlayOfHistory(history, age);
    if (play == nullptr) break;
    if (age > 0) PutByte(writer, ',');
    PutByte(writer, '{');
    PutPlayFields(writer, builder.utf8, {play->texts[0], play->texts[1], play->texts[2]},
                  {play->texts[3], play->texts[4], play->texts[5]}, play->started, codePage);
    PutByte(writer, '}');
  }
  PutText(writer, HistoryJsonEnd);
  return {builder.json, writer.used};
}
