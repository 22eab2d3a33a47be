// The module's entry: registration with the player and the entry's own messages.
#include <string.h>

#include <vector>

#include "tests/wine/plugin_fixture.h"

namespace {

// Where the registration's fields lie after the handler and its reference value,
// which are pointers: in the player's own 32-bit layout, and in the x86-64 layout of
// the test build (pointers of eight bytes, the record padded to a multiple of eight).
#if defined(_WIN64)
constexpr size_t RegistrationSize = 136;
constexpr size_t DeliveryTimeOffset = 104;
#else
constexpr size_t RegistrationSize = 124;
constexpr size_t DeliveryTimeOffset = 96;
#endif
constexpr size_t HandlerOffset = 88;

// The 'rvis' request, little-endian, with the handler's bytes at 88 left zero: they
// are checked on their own.
std::vector<unsigned char> ExpectedRegistration() {
  std::vector<unsigned char> bytes(RegistrationSize, 0);
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t value) {
    bytes[at] = static_cast<unsigned char>(value);
    bytes[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  put32(0, 10);
  put32(4, 5);
  put32(8, RegistrationSize);
  bytes[12] = 15;
  memcpy(&bytes[13], "iTunes_Pemblark", 15);
  put32(76, 8);
  put32(80, 0x0059726E);
  bytes[84] = 1;
  bytes[85] = 0;
  bytes[86] = 0x80;
  bytes[87] = 0;
  const size_t at = DeliveryTimeOffset;
  put32(at, 0xFFFFFFFF);
  put32(at + 4, 2);
  put32(at + 8, 2);
  put16(at + 12, 64);
  put16(at + 14, 64);
  put16(at + 16, 0x7FFF);
  put16(at + 18, 0x7FFF);
  return bytes;
}

}  // namespace

TEST_F(PluginTest, RegistersOneVisualPluginByteForByte) {
  ASSERT_EQ(host.InitEntry(), HostResult::Ok);
  ASSERT_EQ(host.Requests().size(), 1u);
  const testhost::RecordedRequest& request = host.Requests()[0];
  EXPECT_EQ(request.message, HostCode::RegisterVisual);
  EXPECT_EQ(request.cookie, host.Cookie());

  std::vector<unsigned char> received = request.bytes;
  ASSERT_EQ(received.size(), RegistrationSize);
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
