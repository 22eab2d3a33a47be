// Numbers from the settings file, as a hand-edited or damaged file may hold them.
#include <gtest/gtest.h>

#include <string>

#include "settings/setting_number.h"

// One parse result feeds three readings: the flag is 1 for any number but 0, and the opacity is
// the number itself, except that 0 becomes 255. Text with no leading number parses as 0, so "yes"
// is a flag turned off and an opacity of 255.
TEST(SettingNumber, ParsesLikeTheCRuntimeWithWrapAround) {
  struct Case {
    const char* text;
    int32_t number;
    int flag;
    int32_t opacity;
  };
  // Digits past 32 bits wrap: "4294967553" is 2^32 + 257 and gives 257, while "4294967296" wraps
  // to 0 and so reads as off and as 255. One sign at most is taken, straight before the digits, so
  // "+-3" and "- 3" are 0. Opacities of 300 and -1 pass through unclamped.
  const Case cases[] = {
      {"0", 0, 0, 255},
      {"1", 1, 1, 1},
      {"255", 255, 1, 255},
      {"300", 300, 1, 300},
      {"-1", -1, 1, -1},
      {"yes", 0, 0, 255},
      {"abc", 0, 0, 255},
      {"", 0, 0, 255},
      {" +7", 7, 1, 7},
      {"\t\n\v\f\r 12", 12, 1, 12},
      {"+-3", 0, 0, 255},
      {"- 3", 0, 0, 255},
      {"12abc", 12, 1, 12},
      {"007", 7, 1, 7},
      {"2147483647", 2147483647, 1, 2147483647},
      {"2147483648", INT32_MIN, 1, INT32_MIN},
      {"-2147483648", INT32_MIN, 1, INT32_MIN},
      {"4294967295", -1, 1, -1},
      {"4294967296", 0, 0, 255},
      {"4294967553", 257, 1, 257},
      {"99999999999999999999", 1661992959, 1, 1661992959},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSettingNumber(c.text), c.number) << "«" << c.text << "»";
    EXPECT_EQ(ParseSettingFlag(c.text), c.flag) << "«" << c.text << "»";
    EXPECT_EQ(ParseSettingOpacity(c.text), c.opacity) << "«" << c.text << "»";
  }
}

TEST(SettingNumber, FormatsAsTheFileStoresNumbers) {
  // INT32_MIN is the longest text, 11 characters and a terminator, and has no positive counterpart
  // in 32 bits to take digits from.
  for (int32_t value : {0, 7, 255, 1000, -1, 2147483647, INT32_MIN}) {
    char text[SettingNumberTextSize];
    FormatSettingNumber(value, text);
    EXPECT_EQ(std::string(text), std::to_string(value));
    EXPECT_EQ(ParseSettingNumber(text), value);
  }
}

TEST(SettingNumber, ReadsTheOverlayPortOrTheDefault) {
  const struct {
    const char* text;
    // Accepted ports run from 1024 to 65535, with 1023 and 65536 just outside. Leading spaces, a
    // plus, zeros and trailing text do not matter; the twelve characters of "000000008080" show
    // that the value is bounded, not the length.
    uint16_t port;
  } cases[] = {
      {"8975", 8975},  {"1024", 1024},  {"65535", 65535}, {"1023", 8975}, {"65536", 8975}, {"0", 8975},
      {"-8080", 8975}, {"", 8975},      {"port", 8975},   {" 8080", 8080}, {"08080", 8080},
      {"8080x", 8080}, {"4294975376", 8975},  // 2^32 + 8080: too large, not the port of its low bits
      {"+9000", 9000}, {"000000008080", 8080},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOverlayPort(c.text), c.port) << "«" << c.text << "»";
}

TEST(SettingNumber, ReadsTheOverlayKeepAliveOrTheDefault) {
  const struct {
    const char* text;
    // The range is 1 to 3600 seconds, both ends included; anything else gives 15.
    uint16_t seconds;
  } cases[] = {
      {"15", 15}, {"1", 1}, {"3600", 3600}, {"0", 15}, {"3601", 15}, {"-5", 15}, {"", 15}, {"often", 15},
      {"4294967297", 15},  // 2^32 + 1: too large, not the second of its low bits
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOverlayKeepAlive(c.text), c.seconds) << "«" << c.text << "»";
}

TEST(SettingNumber, ReadsWhatDiscordsMemberListShowsOrTheApplicationsName) {
  const struct {
    const char* text;
    DiscordStatusDisplay display;
  } cases[] = {
      {"0", DiscordStatusDisplay::ApplicationName}, {"1", DiscordStatusDisplay::State},
      {"2", DiscordStatusDisplay::Details},         {" 2", DiscordStatusDisplay::Details},
      {"02", DiscordStatusDisplay::Details},        {"3", DiscordStatusDisplay::ApplicationName},
      {"-1", DiscordStatusDisplay::ApplicationName}, {"", DiscordStatusDisplay::ApplicationName},
      {"title", DiscordStatusDisplay::ApplicationName},
      {"4294967297", DiscordStatusDisplay::ApplicationName},  // 2^32 + 1: too large, not the state of its low bits
  };
  for (const auto& c : cases) {
    // Compared as ints so that a failure prints the two numbers.
    EXPECT_EQ(static_cast<int>(ParseDiscordStatusDisplay(c.text)), static_cast<int>(c.display)) << "«" << c.text << "»";
  }
}
