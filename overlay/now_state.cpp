#include "overlay/now_state.h"

#include <string.h>

#include "nowplaying/output_template.h"

namespace {

static_assert(OverlayUtf8TextLimit + 1 <= ConvertibleTextLimit, "a text converts whole");

constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";

// The UTF-8 bytes as a JSON string's content: quote and backslash escaped, the
// control characters in their short form or as \u00XX.
void PutEscaped(ByteWriter& writer, const char* utf8, size_t length) {
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '"': PutText(writer, "\\\""); break;
      case '\\': PutText(writer, "\\\\"); break;
      case '\b': PutText(writer, "\\b"); break;
      case '\f': PutText(writer, "\\f"); break;
      case '\n': PutText(writer, "\\n"); break;
      case '\r': PutText(writer, "\\r"); break;
      case '\t': PutText(writer, "\\t"); break;
      default:
        if (c < 0x20) {
          const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
          PutBytes(writer, escaped, sizeof escaped);
        } else {
          PutByte(writer, static_cast<char>(c));
        }
    }
  }
}

// The ANSI text in UTF-8, in the builder's buffer, cut between two characters at its
// bound. Should it not convert whole, each character is converted alone, and a byte
// that begins no character of the code page becomes U+FFFD; the bytes after it are
// read again as the start of the next character.
size_t ToUtf8(NowStateBuilder& builder, const char* ansi, const AnsiCodePageOps& codePage) {
  const size_t length =
      WholeCharactersLength(ansi, strnlen(ansi, OverlayAnsiTextLimit), OverlayAnsiTextLimit, codePage.characterLength);
  size_t written = 0;
  if (codePage.toUtf8(ansi, length, builder.utf8, sizeof builder.utf8, &written)) return written;
  ByteWriter writer = StartWriting(builder.utf8, sizeof builder.utf8);
  size_t at = 0;
  while (at < length) {
    // A character read again after a byte that failed may reach past the cut: only
    // its bytes before the cut are looked at.
    size_t characterLength = codePage.characterLength(ansi + at);
    if (characterLength > length - at) characterLength = length - at;
    size_t converted = 0;
    if (codePage.toUtf8(ansi + at, characterLength, builder.utf8 + writer.used, sizeof builder.utf8 - writer.used,
                        &converted)) {
      writer.used += converted;
      at += characterLength;
    } else {
      PutText(writer, ReplacementCharacter);
      at += 1;
    }
  }
  return writer.used;
}

void PutTextField(ByteWriter& writer, NowStateBuilder& builder, const char* name, const char* ansi, bool playing,
                  const AnsiCodePageOps& codePage) {
  PutByte(writer, '"');
  PutText(writer, name);
  PutText(writer, "\":\"");
  if (playing) PutEscaped(writer, builder.utf8, ToUtf8(builder, ansi, codePage));
  PutByte(writer, '"');
}

void PutTexts(ByteWriter& writer, NowStateBuilder& builder, const OverlayTexts& texts, bool playing,
              const AnsiCodePageOps& codePage) {
  PutTextField(writer, builder, "title", texts.title, playing, codePage);
  PutByte(writer, ',');
  PutTextField(writer, builder, "artist", texts.artist, playing, codePage);
  PutByte(writer, ',');
  PutTextField(writer, builder, "album", texts.album, playing, codePage);
}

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

NowStateBytes BuildNowState(NowStateBuilder& builder, const OverlayState& state, const AnsiCodePageOps& codePage) {
  ByteWriter writer = StartWriting(builder.event, sizeof builder.event);
  PutText(writer, TrackEventStart);
  const size_t jsonStart = writer.used;
  PutText(writer, state.playing ? "{\"version\":1,\"state\":\"playing\"," : "{\"version\":1,\"state\":\"stopped\",");
  PutTexts(writer, builder, state.cleaned, state.playing, codePage);
  PutText(writer, ",\"raw\":{");
  PutTexts(writer, builder, state.raw, state.playing, codePage);
  PutText(writer, "},\"started\":");
  if (state.playing) {
    PutMoment(writer, state.started);
  } else {
    PutText(writer, "null");
  }
  PutText(writer, ",\"sequence\":");
  PutDecimal(writer, state.sequence);
  PutByte(writer, '}');
  const size_t jsonEnd = writer.used;
  PutText(writer, TrackEventEnd);
  return {{builder.event + jsonStart, jsonEnd - jsonStart}, {builder.event, writer.used}};
}
