// Frames on Discord's local RPC pipe: an opcode and a payload length, each a 32-bit
// little-endian number, then that many bytes of UTF-8 JSON. Writing one into the
// caller's buffer, and reading them out of the bytes the pipe gives, in pieces of any
// size, without the heap. Builds without windows.h.
//
// What the reader does with each frame, by its header alone:
// - opcode 0 to 4 and a length of at most DiscordPayloadLimit: the frame, once its
//   last byte has arrived (a length of 0 at once, with the header's last byte);
// - opcode 0 to 4 and a length above DiscordPayloadLimit, up to DiscordFrameLengthLimit:
//   its bytes are read and thrown away as they come, and once the last of them has
//   gone the frame is reported dropped, with its opcode and length. The frames after
//   it are read as usual.
// - any other opcode, or a length above DiscordFrameLengthLimit: the stream is broken,
//   at once, before any byte of such a payload is waited for. No such frame comes from
//   a Discord that speaks this protocol, and nothing after it can be trusted to start a
//   frame, so the caller closes the pipe and connects again later. The reader stays
//   broken, taking every byte handed to it, until it is started again.
// Which opcodes make sense from Discord (it never sends a handshake) is the caller's
// to judge; the reader hands over every known one.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class DiscordOpcode : uint32_t {
  Handshake = 0,
  Frame = 1,
  Close = 2,
  Ping = 3,
  Pong = 4,  // answers a ping with the ping's payload, byte for byte
};
constexpr uint32_t DiscordHighestOpcode = 4;

constexpr size_t DiscordFrameHeaderSize = 8;  // the opcode, then the length

// The longest payload the reader keeps. Discord's READY, the largest frame it sends
// here, carries the user and some configuration in one or two KiB.
constexpr size_t DiscordPayloadLimit = 16 * 1024;
// The longest a frame's length may say before the stream counts as broken rather than
// holding one frame too long to keep.
constexpr uint32_t DiscordFrameLengthLimit = 1024 * 1024;

// Writes the header and the payload into `destination` (`size` bytes) and returns how
// many bytes that took, DiscordFrameHeaderSize + `length`. Writes nothing and returns 0
// when they do not fit, or when `length` is above DiscordFrameLengthLimit. The payload
// may already stand where it goes, at destination + DiscordFrameHeaderSize, so a
// payload built in place needs no second buffer.
size_t WriteDiscordFrame(char* destination, size_t size, DiscordOpcode opcode, const char* payload, size_t length);

enum class DiscordReadOutcome : uint8_t {
  NeedMore,  // every byte handed in was taken; feed the next ones
  Frame,     // a whole frame: opcode and payload
  Dropped,   // a frame too long to keep went by: opcode and length
  Broken,    // an unknown opcode or an absurd length: close the pipe
};

struct DiscordReadResult {
  DiscordReadOutcome outcome;
  // How many of the bytes handed in were taken: all of them, but for Frame and Dropped,
  // which stop right after the frame's last byte. Hand in the rest next.
  size_t consumed;
  DiscordOpcode opcode;  // Frame, Dropped and Broken: as the header said it
  uint32_t length;       // Frame, Dropped and Broken: the payload's length as the header said it
  // Frame: the payload, in the reader's buffer, valid until the reader is next fed.
  const char* payload;
};

struct DiscordFrameReader {
  char header[DiscordFrameHeaderSize];
  size_t headerUsed;
  DiscordOpcode opcode;
  uint32_t length;
  uint32_t payloadUsed;  // of the payload's bytes, kept or thrown away
  bool dropping;         // too long to keep: its bytes are counted, not kept
  bool broken;
  char payload[DiscordPayloadLimit];
};

// Readies the reader for a new connection: nothing read yet.
void StartDiscordFrameReader(DiscordFrameReader& reader);

// Reads from the `length` bytes at `bytes`, up to the end of the next frame. Several
// frames in one piece take as many calls, each on the bytes after the last `consumed`:
//   while (length > 0) { result = ReadDiscordFrame(reader, bytes, length); bytes +=
//   result.consumed; length -= result.consumed; ... stop on Broken ... }
DiscordReadResult ReadDiscordFrame(DiscordFrameReader& reader, const char* bytes, size_t length);
