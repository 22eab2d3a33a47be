// Fuzz target for what the presence reads from Discord's pipe and writes to it.
// Input: two bytes that seed the sizes of the pieces the rest is fed in, then the bytes
// of the pipe. The frames read are checked against a walk of the whole input by this
// file's own reading of the frame layout; each whole frame's payload is read as a
// message, and each frame's payload is also sent back as a pong and read again. The
// same bytes, cut at their first zero, are the details and state of an activity, whose
// JSON must read back, and whose details, set as a READY's user name, must read back
// as the text with each byte that begins no UTF-8 character replaced, cut where it is
// cut.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "presence/discord_frame.h"
#include "presence/discord_json.h"
#include "tests/native/windows1252.h"

namespace {

// The protocol's figures, as this file reads them: opcodes 0 to 4; a frame of up to
// 16 KiB is handed out, one of up to 1 MiB read past, anything longer breaks.
constexpr uint32_t KnownOpcodes = 5;
constexpr uint32_t KeptLength = 16 * 1024;
constexpr uint32_t SaneLength = 1024 * 1024;
// A text's bytes, a user name's bytes.
constexpr size_t TextBytes = 512;
constexpr size_t NameBytes = 128;
constexpr char Replacement[] = "\xEF\xBF\xBD";

void Require(bool condition) {
  if (!condition) abort();
}

uint32_t LittleEndian(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

struct Event {
  char kind;  // 'f' a frame, 'd' dropped, 'b' broken
  uint32_t opcode;
  uint32_t length;
  std::string payload;  // of a frame
};

bool operator==(const Event& a, const Event& b) {
  return a.kind == b.kind && a.opcode == b.opcode && a.length == b.length && a.payload == b.payload;
}

// What the stream holds, read whole.
std::vector<Event> Expected(const uint8_t* bytes, size_t size) {
  std::vector<Event> events;
  size_t at = 0;
  while (size - at >= 8) {
    const uint32_t opcode = LittleEndian(bytes + at);
    const uint32_t length = LittleEndian(bytes + at + 4);
    if (opcode >= KnownOpcodes || length > SaneLength) {
      events.push_back({'b', opcode, length, ""});
      break;
    }
    if (size - at - 8 < length) break;
    if (length > KeptLength) {
      events.push_back({'d', opcode, length, ""});
    } else {
      events.push_back({'f', opcode, length, std::string(reinterpret_cast<const char*>(bytes + at + 8), length)});
    }
    at += 8 + length;
  }
  return events;
}

bool IsUtf8Text(const char* text, size_t size) {
  const size_t length = strnlen(text, size);
  if (length == size) return false;  // not terminated within its buffer
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    if (!DecodeUtf8(at + i, length - i, &point, &sequence)) return false;
    i += sequence;
  }
  return true;
}

void CheckMessage(const char* payload, size_t length) {
  static DiscordMessage message;
  const bool read = ReadDiscordMessage(message, payload, length);
  Require(IsUtf8Text(message.evt, sizeof message.evt) && IsUtf8Text(message.cmd, sizeof message.cmd) &&
          IsUtf8Text(message.userName, sizeof message.userName) &&
          IsUtf8Text(message.message, sizeof message.message));
  if (!read) {
    Require(message.evt[0] == '\0' && message.cmd[0] == '\0' && message.userName[0] == '\0' && !message.hasCode &&
            message.message[0] == '\0');
    return;
  }
  if (message.userName[0] != '\0') Require(strcmp(message.evt, "READY") == 0);
  // A whole object ends in its brace: without it, or with a byte more, it is no longer one.
  size_t end = length;
  while (end > 0 && strchr(" \t\r\n", payload[end - 1]) != nullptr) --end;
  Require(end > 0 && payload[end - 1] == '}');
  Require(!ReadDiscordMessage(message, payload, end - 1));
  std::string longer(payload, length);
  longer += '}';
  Require(!ReadDiscordMessage(message, longer.data(), longer.size()));
}

void CheckFrames(const uint8_t* data, size_t size, uint32_t seed) {
  static DiscordFrameReader reader;
  StartDiscordFrameReader(reader);
  std::vector<Event> events;
  const char* at = reinterpret_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    // Pieces of 1 to 64 bytes, or now and then of everything left.
    seed = seed * 1103515245u + 12345u;
    const size_t wanted = (seed >> 16) % 8 == 0 ? left : (seed >> 16) % 64 + 1;
    const size_t piece = wanted < left ? wanted : left;
    const char* pieceAt = at;
    size_t pieceLeft = piece;
    do {
      const DiscordReadResult result = ReadDiscordFrame(reader, pieceAt, pieceLeft);
      Require(result.consumed <= pieceLeft);
      pieceAt += result.consumed;
      pieceLeft -= result.consumed;
      const uint32_t opcode = static_cast<uint32_t>(result.opcode);
      switch (result.outcome) {
        case DiscordReadOutcome::NeedMore: Require(pieceLeft == 0); break;
        case DiscordReadOutcome::Frame:
          Require(result.length <= DiscordPayloadLimit && result.payload == reader.payload);
          events.push_back({'f', opcode, result.length, std::string(result.payload, result.length)});
          CheckMessage(result.payload, result.length);
          break;
        case DiscordReadOutcome::Dropped: events.push_back({'d', opcode, result.length, ""}); break;
        case DiscordReadOutcome::Broken:
          Require(pieceLeft == 0);
          if (events.empty() || events.back().kind != 'b') events.push_back({'b', opcode, result.length, ""});
          break;
      }
    } while (pieceLeft > 0);
    at += piece;
    left -= piece;
  }
  Require(events == Expected(data, size));
}

// A pong carries the ping's payload back whole.
void CheckPong(const char* payload, size_t length) {
  if (length > KeptLength) return;
  static char frame[8 + KeptLength];
  const size_t written = WriteDiscordFrame(frame, sizeof frame, DiscordOpcode::Pong, payload, length);
  Require(written == 8 + length);
  Require(WriteDiscordFrame(frame, written - 1, DiscordOpcode::Pong, payload, length) == 0);
  static DiscordFrameReader reader;
  StartDiscordFrameReader(reader);
  const DiscordReadResult result = ReadDiscordFrame(reader, frame, written);
  Require(result.outcome == DiscordReadOutcome::Frame && result.consumed == written);
  Require(result.opcode == DiscordOpcode::Pong && result.length == length);
  Require(length == 0 || memcmp(result.payload, payload, length) == 0);
}

// The characters of a text: a well-formed UTF-8 sequence, or a byte alone.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    uint32_t point = 0;
    size_t length = 0;
    if (!DecodeUtf8(bytes + at, text.size() - at, &point, &length)) length = 1;
    characters.push_back(text.substr(at, length));
    at += length;
  }
  return characters;
}

bool IsWhole(const std::string& character) {
  uint32_t point = 0;
  size_t length = 0;
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(character.data()), character.size(), &point, &length) &&
         length == character.size();
}

// The user name a READY whose username is `text`, written as the activity writes a
// text, must read as: the characters within the text's bytes, each byte alone
// replaced, then those within a name's bytes.
std::string ExpectedName(const std::string& text) {
  std::string sent;
  for (const std::string& character : Characters(text)) {
    if (sent.size() + character.size() > TextBytes) break;
    sent += character;
  }
  std::string name;
  for (const std::string& character : Characters(sent)) {
    const std::string shown = IsWhole(character) ? character : Replacement;
    if (name.size() + shown.size() > NameBytes) break;
    name += shown;
  }
  return name;
}

void CheckActivity(const uint8_t* data, size_t size, uint64_t nonce) {
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  static char json[DiscordActivityLimit];
  const DiscordActivity activity = {4242, DiscordStatusDisplay::Details, text.c_str(), text.c_str(), nonce};
  const size_t length = WriteDiscordActivity(json, sizeof json, activity, nonce);
  Require(length > 0 && length <= DiscordActivityLimit);
  static DiscordMessage message;
  Require(ReadDiscordMessage(message, json, length) && strcmp(message.cmd, "SET_ACTIVITY") == 0);

  // The details' escaped form, found after its key, is put in a READY as the user's name.
  const std::string written(json, length);
  const std::string key = "\"details\":\"";
  std::string escaped;
  const size_t start = written.find(key);
  Require((start == std::string::npos) == text.empty());
  if (start != std::string::npos) {
    size_t at = start + key.size();
    while (written[at] != '"') {
      const size_t take = written[at] == '\\' ? 2 : 1;
      escaped += written.substr(at, take);
      at += take;
    }
  }
  const std::string ready = "{\"evt\":\"READY\",\"data\":{\"user\":{\"username\":\"" + escaped + "\"}}}";
  Require(ReadDiscordMessage(message, ready.data(), ready.size()));
  Require(message.userName == ExpectedName(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t seed = uint32_t{data[0]} << 8 | data[1];
  const uint8_t* bytes = data + 2;
  const size_t length = size - 2;
  CheckFrames(bytes, length, seed);
  CheckMessage(reinterpret_cast<const char*>(bytes), length);
  CheckPong(reinterpret_cast<const char*>(bytes), length);
  CheckActivity(bytes, length, seed);
  return 0;
}
