#include "settings/setting_number.h"

#include <stddef.h>

namespace {

constexpr int32_t FullyOpaque = 255;

bool IsSettingWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The two's-complement reading of 32 bits, defined the same way on every compiler.
int32_t AsSigned(uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<int32_t>(bits);
  return -static_cast<int32_t>(~bits) - 1;
}

}  // namespace

int32_t ParseSettingNumber(const char* text) {
  while (IsSettingWhiteSpace(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  uint32_t value = 0;
  for (; IsDigit(*text); ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return AsSigned(negative ? 0u - value : value);
}

bool ParseSettingFlag(const char* text) { return ParseSettingNumber(text) != 0; }

int32_t ParseSettingOpacity(const char* text) {
  int32_t opacity = ParseSettingNumber(text);
  return opacity == 0 ? FullyOpaque : opacity;
}

// Read as the other numbers are, except that the digits do not wrap around: a value
// too large for 32 bits is out of range, not the port its low bits would make.
namespace {

// The number as it stands when it lies from `lowest` to `highest` in at most
// `longestDigits` significant digits (so that one wrapped round 32 bits is no number
// in range), `fallback` otherwise.
int32_t ParseNumberInRange(const char* text, int32_t lowest, int32_t highest, size_t longestDigits, int32_t fallback) {
  const int32_t value = ParseSettingNumber(text);
  const char* digits = text;
  while (IsSettingWhiteSpace(*digits) || *digits == '+' || *digits == '0') ++digits;
  size_t significant = 0;
  while (IsDigit(digits[significant])) ++significant;
  if (significant > longestDigits || value < lowest || value > highest) return fallback;
  return value;
}

}  // namespace

uint16_t ParseOverlayPort(const char* text) {
  constexpr size_t LongestPortDigits = 5;
  return static_cast<uint16_t>(
      ParseNumberInRange(text, LowestOverlayPort, HighestOverlayPort, LongestPortDigits, DefaultOverlayPort));
}

uint16_t ParseOverlayKeepAlive(const char* text) {
  constexpr size_t LongestKeepAliveDigits = 4;
  return static_cast<uint16_t>(ParseNumberInRange(text, LowestOverlayKeepAliveSeconds, HighestOverlayKeepAliveSeconds,
                                                  LongestKeepAliveDigits, DefaultOverlayKeepAliveSeconds));
}

DiscordStatusDisplay ParseDiscordStatusDisplay(const char* text) {
  constexpr size_t LongestDisplayDigits = 1;
  return static_cast<DiscordStatusDisplay>(
      ParseNumberInRange(text, static_cast<int32_t>(DiscordStatusDisplay::ApplicationName),
                         static_cast<int32_t>(DiscordStatusDisplay::Details), LongestDisplayDigits,
                         static_cast<int32_t>(DiscordStatusDisplay::ApplicationName)));
}

void FormatSettingNumber(int32_t value, char (&text)[SettingNumberTextSize]) {
  // Digits are produced last first, from the magnitude as unsigned, which also holds
  // the most negative value.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char reversed[SettingNumberTextSize];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  int length = 0;
  if (value < 0) text[length++] = '-';
  while (count > 0) text[length++] = reversed[--count];
  text[length] = '\0';
}
