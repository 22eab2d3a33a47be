// Frames on Discord's pipe: the bytes written, header included, and a buffer one byte
// short; the frames read back whatever the pieces the pipe gives them in, a frame at
// its buffer's size and one byte past it, the longest length read past and the next
// one that breaks the stream, and an opcode that breaks it.
#include "presence/discord_frame.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

std::string Bytes(const char* literal, size_t length) { return std::string(literal, length); }

// A header written out: the opcode's four bytes, then the length's, low byte first.
std::string Header(const char (&bytes)[9]) { return Bytes(bytes, 8); }

std::string Written(DiscordOpcode opcode, const std::string& payload, size_t size = 64 * 1024) {
  std::vector<char> destination(size, '#');
  const size_t length = WriteDiscordFrame(destination.data(), size, opcode, payload.data(), payload.size());
  return std::string(destination.data(), length);
}

DiscordFrameReader Reader;

// What the reader says of each piece, one line per frame: "frame <opcode> <payload>",
// "dropped <opcode> <length>" or "broken <opcode> <length>".
std::vector<std::string> ReadPieces(const std::vector<std::string>& pieces) {
  std::vector<std::string> said;
  StartDiscordFrameReader(Reader);
  for (const std::string& piece : pieces) {
    const char* at = piece.data();
    size_t left = piece.size();
    do {
      const DiscordReadResult result = ReadDiscordFrame(Reader, at, left);
      EXPECT_LE(result.consumed, left);
      at += result.consumed;
      left -= result.consumed;
      const std::string opcode = std::to_string(static_cast<uint32_t>(result.opcode));
      switch (result.outcome) {
        case DiscordReadOutcome::NeedMore: EXPECT_EQ(left, 0u); break;
        case DiscordReadOutcome::Frame:
          said.push_back("frame " + opcode + " " + std::string(result.payload, result.length));
          break;
        case DiscordReadOutcome::Dropped:
          said.push_back("dropped " + opcode + " " + std::to_string(result.length));
          break;
        case DiscordReadOutcome::Broken:
          EXPECT_EQ(left, 0u);
          said.push_back("broken " + opcode + " " + std::to_string(result.length));
          break;
      }
    } while (left > 0);
  }
  return said;
}

std::vector<std::string> ReadWhole(const std::string& stream) { return ReadPieces({stream}); }

const std::string Ready = "{\"cmd\":\"DISPATCH\",\"evt\":\"READY\"}";
const std::string Close = "{\"code\":4000,\"message\":\"Invalid Client ID\"}";

// A READY, an empty ping and a close, one after the other.
const std::string Stream = Header("\x01\x00\x00\x00\x20\x00\x00\x00") + Ready +
                           Header("\x03\x00\x00\x00\x00\x00\x00\x00") +
                           Header("\x02\x00\x00\x00\x2B\x00\x00\x00") + Close;
const std::vector<std::string> StreamFrames = {"frame 1 " + Ready, "frame 3 ", "frame 2 " + Close};

}  // namespace

TEST(DiscordFrame, WritesTheHeaderLittleEndianBeforeThePayload) {
  struct Case {
    DiscordOpcode opcode;
    std::string payload;
    std::string expected;
  };
  const std::string longPayload(300, 'x');
  const Case cases[] = {
      {DiscordOpcode::Handshake, "{\"v\":1,\"client_id\":\"123\"}",
       Header("\x00\x00\x00\x00\x19\x00\x00\x00") + "{\"v\":1,\"client_id\":\"123\"}"},
      {DiscordOpcode::Frame, Ready, Header("\x01\x00\x00\x00\x20\x00\x00\x00") + Ready},
      {DiscordOpcode::Close, Close, Header("\x02\x00\x00\x00\x2B\x00\x00\x00") + Close},
      {DiscordOpcode::Ping, "hello", Header("\x03\x00\x00\x00\x05\x00\x00\x00") + "hello"},
      {DiscordOpcode::Pong, "", Header("\x04\x00\x00\x00\x00\x00\x00\x00")},
      {DiscordOpcode::Pong, longPayload, Header("\x04\x00\x00\x00\x2C\x01\x00\x00") + longPayload},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.opcode, c.payload), c.expected) << c.payload;
}

TEST(DiscordFrame, WritesNothingIntoABufferOneByteShort) {
  // Header and "hello": 13 bytes.
  EXPECT_EQ(Written(DiscordOpcode::Ping, "hello", 13), Header("\x03\x00\x00\x00\x05\x00\x00\x00") + "hello");
  for (size_t size : {size_t{0}, size_t{7}, size_t{8}, size_t{12}}) {
    char destination[16];
    memset(destination, '#', sizeof destination);
    EXPECT_EQ(WriteDiscordFrame(destination, size, DiscordOpcode::Ping, "hello", 5), 0u) << size;
    EXPECT_EQ(std::string(destination, sizeof destination), std::string(16, '#')) << size;
  }
}

TEST(DiscordFrame, FramesAPayloadBuiltInPlace) {
  char destination[64];
  memcpy(destination + 8, Ready.data(), Ready.size());
  const size_t length = WriteDiscordFrame(destination, sizeof destination, DiscordOpcode::Frame, destination + 8,
                                          Ready.size());
  EXPECT_EQ(std::string(destination, length), Header("\x01\x00\x00\x00\x20\x00\x00\x00") + Ready);
}

TEST(DiscordFrame, ReadsTheSameFramesWhereverThePiecesSplit) {
  EXPECT_EQ(ReadWhole(Stream), StreamFrames);
  for (size_t first = 0; first <= Stream.size(); ++first) {
    for (size_t second = first; second <= Stream.size(); ++second) {
      EXPECT_EQ(ReadPieces({Stream.substr(0, first), Stream.substr(first, second - first), Stream.substr(second)}),
                StreamFrames)
          << "split at " << first << " and " << second;
    }
  }
  std::vector<std::string> bytes;
  for (char byte : Stream) bytes.push_back(std::string(1, byte));
  EXPECT_EQ(ReadPieces(bytes), StreamFrames);
}

TEST(DiscordFrame, ReadsFramesAtTheBufferSizeAndDropsOneByteLonger) {
  const std::string kept(16384, 'k');
  const std::string dropped(16385, 'd');
  const std::string stream = Header("\x01\x00\x00\x00\x00\x40\x00\x00") + kept +
                             Header("\x01\x00\x00\x00\x01\x40\x00\x00") + dropped +
                             Header("\x02\x00\x00\x00\x2B\x00\x00\x00") + Close;
  const std::vector<std::string> expected = {"frame 1 " + kept, "dropped 1 16385", "frame 2 " + Close};
  EXPECT_EQ(ReadWhole(stream), expected);
  // Splits in and around each header, and a spread through the payloads.
  const size_t boundaries[] = {0, 8, 16392, 16400, 32785, 32793, stream.size()};
  for (size_t split = 0; split <= stream.size(); ++split) {
    bool nearBoundary = false;
    for (size_t boundary : boundaries) nearBoundary = nearBoundary || (split + 9 >= boundary && split <= boundary + 9);
    if (!nearBoundary && split % 1021 != 0) continue;
    EXPECT_EQ(ReadPieces({stream.substr(0, split), stream.substr(split)}), expected) << "split at " << split;
  }
}

TEST(DiscordFrame, ReadsPastTheLongestLengthAndBreaksAtOneMore) {
  // 1 MiB: read past, in pieces as a pipe would give them.
  const std::string mebibyte(1024 * 1024, 'm');
  std::vector<std::string> pieces = {Header("\x03\x00\x00\x00\x00\x00\x10\x00")};
  for (size_t at = 0; at < mebibyte.size(); at += 4096) pieces.push_back(mebibyte.substr(at, 4096));
  pieces.push_back(Header("\x03\x00\x00\x00\x05\x00\x00\x00") + "hello");
  EXPECT_EQ(ReadPieces(pieces), (std::vector<std::string>{"dropped 3 1048576", "frame 3 hello"}));

  // One byte more, and the largest length there is: broken at the header's last byte,
  // without waiting for the payload.
  EXPECT_EQ(ReadWhole(Header("\x01\x00\x00\x00\x01\x00\x10\x00")), (std::vector<std::string>{"broken 1 1048577"}));
  EXPECT_EQ(ReadWhole(Header("\x01\x00\x00\x00\xFF\xFF\xFF\xFF")), (std::vector<std::string>{"broken 1 4294967295"}));
}

TEST(DiscordFrame, AnUnknownOpcodeBreaksTheStreamUntilStartedAgain) {
  EXPECT_EQ(ReadWhole(Header("\x05\x00\x00\x00\x05\x00\x00\x00") + "hello"), (std::vector<std::string>{"broken 5 5"}));
  EXPECT_EQ(ReadWhole(Header("\xFF\xFF\xFF\xFF\x00\x00\x00\x00")), (std::vector<std::string>{"broken 4294967295 0"}));
  // 256: a byte above the lowest would pass a reader that looked at one byte alone.
  EXPECT_EQ(ReadWhole(Header("\x01\x01\x00\x00\x00\x00\x00\x00")), (std::vector<std::string>{"broken 257 0"}));

  // A good frame before it is handed out; nothing after it is.
  const std::string stream =
      Header("\x01\x00\x00\x00\x20\x00\x00\x00") + Ready + Header("\x06\x00\x00\x00\x00\x00\x00\x00") + Stream;
  EXPECT_EQ(ReadWhole(stream), (std::vector<std::string>{"frame 1 " + Ready, "broken 6 0"}));
  const DiscordReadResult after = ReadDiscordFrame(Reader, Stream.data(), Stream.size());
  EXPECT_EQ(after.outcome, DiscordReadOutcome::Broken);
  EXPECT_EQ(after.consumed, Stream.size());

  StartDiscordFrameReader(Reader);
  const DiscordReadResult again = ReadDiscordFrame(Reader, Stream.data(), Stream.size());
  ASSERT_EQ(again.outcome, DiscordReadOutcome::Frame);
  EXPECT_EQ(std::string(again.payload, again.length), Ready);
}

TEST(DiscordFrame, AnEmptyPieceTakesNothing) {
  StartDiscordFrameReader(Reader);
  const DiscordReadResult result = ReadDiscordFrame(Reader, Stream.data(), 0);
  EXPECT_EQ(result.outcome, DiscordReadOutcome::NeedMore);
  EXPECT_EQ(result.consumed, 0u);
}
