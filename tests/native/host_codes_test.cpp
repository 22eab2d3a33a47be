// The player's message codes keep their characters in big-endian order.
#include <gtest/gtest.h>

#include "player/player_records.h"

// Checks each HostCode constant against its numeric value: in 0x696E6974, expected for Init, the
// first character is the top byte 0x69.
TEST(HostCodes, CharactersInBigEndianOrder) {
  struct Case {
    FourCharCode code;
    uint32_t expected;
  };
  const Case cases[] = {
      {HostCode::Init, 0x696E6974},        {HostCode::Cleanup, 0x636C7220}, {HostCode::RegisterVisual, 0x72766973},
      {HostCode::Play, 0x76706C79},        {HostCode::Stop, 0x76737470},    {HostCode::HideWindow, 0x68696465},
      {HostCode::Idle, 0x6E756C6C},        {HostCode::SetPosition, 0x73657470}, {HostCode::Enable, 0x766F6E20},
      {HostCode::Disable, 0x766F6666},     {HostCode::ShowWindow, 0x73686F77}, {HostCode::SetWindow, 0x7377696E},
      {HostCode::Render, 0x76726E64},      {HostCode::Update, 0x76757064},  {HostCode::Event, 0x76657674},
  };
  // Failures print in hex, two digits to a character, so a swapped byte order shows at once.
  for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << std::hex << c.expected;
}
