// The module's entry: registration with the player and the entry's own messages.
#include <string.h>

#include <vector>

#include "tests/wine/plugin_fixture.h"

namespace {

// The 'rvis' request of the test build (x86-64 layout), little-endian, with the
// handler's eight bytes at 88 left zero: they are checked on their own.
std::vector<unsigned char> ExpectedRegistration() {
  std::vector<unsigned char> bytes(136, 0);
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  put32(0, 10);
  put32(4, 5);
  put32(8, 136);
  bytes[12] = 15;
  memcpy(&bytes[13], "iTunes_Pemblark", 15);
  put32(76, 8);
  put32(80, 0x0059726E);
  bytes[84] = 1;
  bytes[85] = 0;
  bytes[86] = 0x80;
  bytes[87] = 0;
  put32(104, 0xFFFFFFFF);
  put32(108, 2);
  put32(112, 2);
  put16(116, 64);
  put16(118, 64);
  put16(120, 0x7FFF);
  put16(122, 0x7FFF);
  return bytes;
}

constexpr size_t HandlerOffset = 88;

}  // namespace

TEST_F(PluginTest, RegistersOneVisualPluginByteForByte) {
  ASSERT_EQ(host.InitEntry(), HostResult::Ok);
  ASSERT_EQ(host.Requests().size(), 1u);
  const testhost::RecordedRequest& request = host.Requests()[0];
  EXPECT_EQ(request.message, HostCode::RegisterVisual);
  EXPECT_EQ(request.cookie, host.Cookie());

  std::vector<unsigned char> received = request.bytes;
  ASSERT_EQ(received.size(), 136u);
  void* handler = nullptr;
  memcpy(&handler, &received[HandlerOffset], sizeof handler);
  memset(&received[HandlerOffset], 0, sizeof handler);
  EXPECT_EQ(received, ExpectedRegistration());

  // The handler lies in the module and answers the player.
  MEMORY_BASIC_INFORMATION region = {};
  ASSERT_NE(VirtualQuery(handler, &region, sizeof region), 0u);
  EXPECT_EQ(region.AllocationBase, static_cast<void*>(host.Module()));
  EXPECT_EQ(reinterpret_cast<VisualHandlerFn>(handler)(HostCode::Idle, nullptr, nullptr), HostResult::Ok);
}

TEST_F(PluginTest, EntryInitReturnsThePlayersAnswerUnchanged) {
  for (HostStatus answer : {0, -4, -50, 12345}) {
    host.SetCallbackAnswer(answer);
    EXPECT_EQ(host.InitEntry(), answer);
  }
  EXPECT_EQ(host.Requests().size(), 4u);
}

TEST_F(PluginTest, EntryCleanupAndUnknownCodesSendNothing) {
  EXPECT_EQ(host.CallEntry(HostCode::Cleanup, nullptr), HostResult::Ok);
  unsigned char record[64] = {};
  for (FourCharCode code : {HostCode::Play, HostCode::RegisterVisual, HostCode::Event, FourCharCode{0},
                            MakeFourCharCode('I', 'N', 'I', 'T')}) {
    EXPECT_EQ(host.CallEntry(code, record), HostResult::NotHandled) << std::hex << code;
  }
  EXPECT_TRUE(host.Requests().empty());
  EXPECT_EQ(host.Handler(), nullptr);
}
