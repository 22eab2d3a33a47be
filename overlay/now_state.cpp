#include "overlay/now_state.h"

#include <string.h>

#include "nowplaying/output_template.h"

namespace {

static_assert(OverlayUtf8TextLimit + 1 <= ConvertibleTextLimit, "a text converts whole");

constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";

// The UTF-8 bytes as a JSON string's content: quote and backslash escaped, the
// control characters in their short form or as \u00XX.
void PutEscaped(ByteWriter& writer, const char* utf8, size_t length) {
  for (size_t i = 0; i < length; ++i) PutJsonEscapedByte(writer, static_cast<unsigned char>(utf8[i]));
}

// The ANSI text in UTF-8, in the builder's buffer, cut between two characters at its
// bound. Should it not convert whole, each character is converted alone, and a byte
// that begins no character of the code page becomes U+FFFD; the bytes after it are
// read again as the start of the next character.
size_t ToUtf8(char (&utf8)[OverlayUtf8TextLimit], const char* ansi, const AnsiCodePageOps& codePage) {
  const size_t length =
      WholeCharactersLength(ansi, strnlen(ansi, OverlayAnsiTextLimit), OverlayAnsiTextLimit, codePage.characterLength);
  size_t written = 0;
  if (codePage.toUtf8(ansi, length, utf8, sizeof utf8, &written)) return written;
  ByteWriter writer = StartWriting(utf8, sizeof utf8);
  size_t at = 0;
  while (at < length) {
    // A character read again after a byte that failed may reach past the cut: only
    // its bytes before the cut are looked at.
    size_t characterLength = codePage.characterLength(ansi + at);
    if (characterLength > length - at) characterLength = length - at;
    size_t converted = 0;
    if (codePage.toUtf8(ansi + at, characterLength, utf8 + writer.used, sizeof utf8 - writer.used, &converted)) {
      writer.used += converted;
      at += characterLength;
    } else {
      PutText(writer, ReplacementCharacter);
      at += 1;
    }
  }
  return writer.used;
}

void PutTextField(ByteWriter& writer, char (&utf8)[OverlayUtf8TextLimit], const char* name, const char* ansi,
                  const AnsiCodePageOps& codePage) {
  PutByte(writer, '"');
  PutText(writer, name);
  PutText(writer, "\":\"");
  PutEscaped(writer, utf8, ToUtf8(utf8, ansi, codePage));
  PutByte(writer, '"');
}

void PutTexts(ByteWriter& writer, char (&utf8)[OverlayUtf8TextLimit], const OverlayTexts& texts,
              const AnsiCodePageOps& codePage) {
  PutTextField(writer, utf8, "title", texts.title, codePage);
  PutByte(writer, ',');
  PutTextField(writer, utf8, "artist", texts.artist, codePage);
  PutByte(writer, ',');
  PutTextField(writer, utf8, "album", texts.album, codePage);
}

constexpr char StoppedFields[] =
    "\"title\":\"\",\"artist\":\"\",\"album\":\"\",\"raw\":{\"title\":\"\",\"artist\":\"\",\"album\":\"\"},"
    "\"started\":null";

void PutMoment(ByteWriter& writer, const UtcTime& time) {
  char date[TemplateDateSize];
  char clock[TemplateTimeSize];
  FormatTemplateDate(time.year, time.month, time.day, date);
  FormatTemplateTime(time.hour, time.minute, time.second, clock);
  PutByte(writer, '"');
  PutText(writer, date);
  PutByte(writer, 'T');
  PutText(writer, clock);
  PutText(writer, "Z\"");
}

}  // namespace

void PutPlayFields(ByteWriter& writer, char (&utf8)[OverlayUtf8TextLimit], const OverlayTexts& cleaned,
                   const OverlayTexts& raw, const UtcTime& started, const AnsiCodePageOps& codePage) {
  PutTexts(writer, utf8, cleaned, codePage);
  PutText(writer, ",\"raw\":{");
  PutTexts(writer, utf8, raw, codePage);
  PutText(writer, "},\"started\":");
  PutMoment(writer, started);
}

NowStateBytes BuildNowState(NowStateBuilder& builder, const OverlayState& state, const AnsiCodePageOps& codePage) {
  ByteWriter writer = StartWriting(builder.event, sizeof builder.event);
  PutText(writer, TrackEventStart);
  const size_t jsonStart = writer.used;
  if (state.playing) {
    PutText(writer, "{\"version\":1,\"state\":\"playing\",");
    PutPlayFields(writer, builder.utf8, state.cleaned, state.raw, state.started, codePage);
  } else {
    PutText(writer, "{\"version\":1,\"state\":\"stopped\",");
    PutText(writer, StoppedFields);
  }
  PutText(writer, ",\"sequence\":");
  PutDecimal(writer, state.sequence);
  PutByte(writer, '}');
  const size_t jsonEnd = writer.used;
  PutText(writer, TrackEventEnd);
  return {{builder.event + jsonStart, jsonEnd - jsonStart}, {builder.event, writer.used}};
}
