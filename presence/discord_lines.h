// The two lines Discord shows under "Listening to": the Details and State templates
// filled with the track's texts as the now-playing file has them, in UTF-8, in the
// form Discord takes them.
//
// A line starts as the text a UTF-8 output with that template would write (the
// template's reader and clean-up are the outputs': {title}, {artist} and {album}, \n and
// \\, a template typed in UTF-8 filled in UTF-8), taken from the first OutputFileLimit
// bytes of the filled template as the file is. Discord takes one line of 2 to 128
// characters and refuses the whole activity for a line it does not take, so then:
// - a line feed, and any other control character, becomes a space: Discord shows one
//   line, and a space is what stood between the file's lines;
// - whitespace at both ends is dropped (what a JavaScript trim drops: the spaces of
//   every width, the no-break ones and the byte-order mark among them), so that no
//   line of spaces alone reaches Discord;
// - what is left is cut between two characters after 128 UTF-16 units, as Discord
//   measures a string: a character beyond the Basic Multilingual Plane (an emoji)
//   counts two, and one that would end past the limit is left out; whitespace that the
//   cut leaves at the end is dropped too;
// - a line of one character gets U+200B ZERO WIDTH SPACE after it: a character
//   however Discord counts (code points or UTF-16 units) that no trim takes for
//   whitespace, and that shows nothing (a space would be trimmed, a visible blank could
//   show as a box where a font lacks it);
// - a line left empty stays empty, and is left out of what is sent.
// {date} and {time} stand for nothing here: Discord shows how long the track has played.
// A byte of the template that is no character of the code page becomes U+FFFD.
#pragma once

#include <stddef.h>

#include "platform/ansi_code_page.h"
#include "settings/settings_model.h"

// Discord refuses a line longer than this many UTF-16 units.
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
