// A key that no one can guess: 128 bits from the system's random generator, written
// as 32 small hex digits, for a secret that a user copies into an address.
#pragma once

#include <stddef.h>

constexpr size_t RandomKeyBytes = 16;
constexpr size_t RandomKeyDigits = 2 * RandomKeyBytes;
constexpr size_t RandomKeyTextSize = RandomKeyDigits + 1;

// A new key in `key`. False, with `key` empty, when the system gave no random bytes:
// there is no fallback, since a key made from the clock or a counter could be guessed.
bool MakeRandomKey(char (&key)[RandomKeyTextSize]);

inline bool IsRandomKeyDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether `text` is such a key: RandomKeyDigits small hex digits, and nothing after.
inline bool IsRandomKeyText(const char* text) {
  for (size_t i = 0; i < RandomKeyDigits; ++i) {
    if (!IsRandomKeyDigit(text[i])) return false;
  }
  return text[RandomKeyDigits] == '\0';
}
