// The three passes that turn a track's name, artist or album, as the player's
// library holds it, into the clean text shown in the tooltip and written to the
// now-playing file. Pure text work on zero-terminated 8-bit strings in the ANSI code
// page, a whole character at a time (a character of two bytes is never split,
// re-cased or tested byte by byte); only the ASCII letters change case.
#pragma once

#include "platform/ansi_code_page.h"

// FilterAndCut writes into a buffer of this size, whatever the limit and the source.
constexpr int FilteredTextSize = 256;

// Trims spaces at both ends, thins runs of inner spaces (a run of n keeps
// ceil(n/2)), and title-cases the words. In place; returns `text`.
char* NormaliseTrackText(char* text, const AnsiCodePageOps& codePage);

// Keeps the letters, digits, spaces, hyphens and ampersands among the characters that
// lie whole within the first `limit` bytes of `source`, marks a cut with "...",
// capitalises the words, and writes the result to `destination` (FilteredTextSize
// bytes).
void FilterAndCut(const char* source, char* destination, int limit, const AnsiCodePageOps& codePage);

// Upper-cases the first character of every word. In place; returns `text`.
char* CapitaliseWords(char* text);
