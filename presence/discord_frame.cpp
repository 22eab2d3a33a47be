/*
 * Builds and takes apart frames made of an eight-byte header and a payload. The reader is a state
 * machine kept in the caller's DiscordFrameReader: header bytes gather first, BeginPayload then
 * settles the frame's fate, and payload bytes are kept or merely counted until the length is
 * reached. StartDiscordFrameReader must run before the first read and after a broken stream.
 */
#include "presence/discord_frame.h"

#include <string.h>

namespace {

static_assert(DiscordPayloadLimit <= DiscordFrameLengthLimit, "a payload kept is one the stream allows");
static_assert(DiscordFrameLengthLimit <= UINT32_MAX - DiscordFrameHeaderSize, "a whole frame's size fits 32 bits");

void PutLittleEndian(char* at, uint32_t value) {
  // Lowest byte first: 300, or 0x12C, becomes 2C 01 00 00.
  for (size_t i = 0; i < 4; ++i) at[i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

uint32_t LittleEndianAt(const char* at) {
  uint32_t value = 0;
  // Through unsigned char, since a negative char would spread its sign bits over the higher bytes.
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}

DiscordReadResult Outcome(DiscordReadOutcome outcome, size_t consumed, const DiscordFrameReader& reader) {
  return {outcome, consumed, reader.opcode, reader.length, nullptr};
}

// The header is complete: decides what becomes of the frame, before any of its payload.
void BeginPayload(DiscordFrameReader& reader) {
  // The enum's fixed 32-bit type can hold an unknown opcode until the range check below marks the
  // stream broken.
  reader.opcode = static_cast<DiscordOpcode>(LittleEndianAt(reader.header));
  reader.length = LittleEndianAt(reader.header + 4);
  reader.payloadUsed = 0;
  reader.broken =
      static_cast<uint32_t>(reader.opcode) > DiscordHighestOpcode || reader.length > DiscordFrameLengthLimit;
  reader.dropping = reader.length > DiscordPayloadLimit;
}

}  // namespace

size_t WriteDiscordFrame(char* destination, size_t size, DiscordOpcode opcode, const char* payload, size_t length) {
  // The header is checked before the subtraction, which could wrap otherwise: a buffer of 20 takes
  // a payload of 12, not 13.
  if (length > DiscordFrameLengthLimit || size < DiscordFrameHeaderSize || length > size - DiscordFrameHeaderSize) {
    return 0;
  }
  // memmove: the payload may have been built where it goes.
  if (length > 0) memmove(destination + DiscordFrameHeaderSize, payload, length);
  PutLittleEndian(destination, static_cast<uint32_t>(opcode));
  PutLittleEndian(destination + 4, static_cast<uint32_t>(length));
  return DiscordFrameHeaderSize + length;
}

void StartDiscordFrameReader(DiscordFrameReader& reader) {
  reader.headerUsed = 0;
  reader.opcode = DiscordOpcode::Handshake;
  reader.length = 0;
  reader.payloadUsed = 0;
  reader.dropping = false;
  reader.broken = false;
}

DiscordReadResult ReadDiscordFrame(DiscordFrameReader& reader, const char* bytes, size_t length) {
  // Takes every byte, so that a caller looping over its input comes to an end.
  if (reader.broken) return Outcome(DiscordReadOutcome::Broken, length, reader);
  size_t taken = 0;
  if (reader.headerUsed < DiscordFrameHeaderSize) {
    const size_t missing = DiscordFrameHeaderSize - reader.headerUsed;
    const size_t copied = length < missing ? length : missing;
    if (copied > 0) memcpy(reader.header + reader.headerUsed, bytes, copied);
    reader.headerUsed += copied;
    taken = copied;
    if (reader.headerUsed < DiscordFrameHeaderSize) return Outcome(DiscordReadOutcome::NeedMore, taken, reader);
    BeginPayload(reader);
    if (reader.broken) return Outcome(DiscordReadOutcome::Broken, length, reader);
  }

  // With a length of 0 nothing is missing, and the frame completes in this same call.
  const size_t missing = reader.length - reader.payloadUsed;
  const size_t available = length - taken;
  const size_t copied = available < missing ? available : missing;
  if (!reader.dropping && copied > 0) {
    // Within the buffer: a frame is kept only when its length is at most DiscordPayloadLimit.
    memcpy(reader.payload + reader.payloadUsed, bytes + taken, copied);
  }
  reader.payloadUsed += static_cast<uint32_t>(copied);
  taken += copied;
  if (reader.payloadUsed < reader.length) return Outcome(DiscordReadOutcome::NeedMore, taken, reader);

  // The frame's last byte: the next byte begins a header.
  reader.headerUsed = 0;
  // Opcode and length outlive the reset of headerUsed, so the result can still report them.
  DiscordReadResult result = Outcome(reader.dropping ? DiscordReadOutcome::Dropped : DiscordReadOutcome::Frame, taken,
                                     reader);
  if (!reader.dropping) result.payload = reader.payload;
  return result;
}
