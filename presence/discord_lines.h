// The two lines Discord shows under "Listening to": the Details and State templates
// filled with the track's texts as the now-playing file has them, in UTF-8, in the
// form Discord takes them.
#pragma once

#include <stddef.h>

#include "platform/ansi_code_page.h"
#include "settings/settings_model.h"

// Discord refuses a line longer than this many characters.
constexpr size_t DiscordLineCharacterLimit = 128;
// A line of that many characters in UTF-8, and its terminator.
constexpr size_t DiscordLineSize = DiscordLineCharacterLimit * 4 + 1;

struct DiscordLines {
  char details[DiscordLineSize];  // empty: left out of what is sent
  char state[DiscordLineSize];
};

// The cleaned texts of a play, in the ANSI code page.
struct DiscordLineTexts {
  const char* title;
  const char* artist;
  const char* album;
};

void BuildDiscordLines(const DiscordSettings& settings, const DiscordLineTexts& texts,
                       const AnsiCodePageOps& codePage, DiscordLines& lines);
