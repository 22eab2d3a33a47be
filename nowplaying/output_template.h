// The now-playing file's line template: which cleaned texts it holds, in which order,
// on how many lines. Pure text work on zero-terminated 8-bit strings, in whatever
// encoding the template and the texts share, a whole character at a time.
#pragma once

#include <stddef.h>

#include "platform/ansi_code_page.h"

// What the placeholders stand for. The moment's texts come from the caller, so that
// the expansion itself stays free of clocks.
struct OutputTemplateTexts {
  const char* title;
  const char* artist;
  const char* album;
  const char* date;  // yyyy-mm-dd
  const char* time;  // hh:mm:ss, 24-hour
};

// "yyyy-mm-dd" and "hh:mm:ss" texts need this many bytes, terminator included.
constexpr size_t TemplateDateSize = 11;
constexpr size_t TemplateTimeSize = 9;

// Expands `format` into `destination` (`size` bytes, terminator included), cut to fit
// between two characters, after which nothing more is written: {title}, {artist},
// {album}, {date} and {time} become the texts given; the two characters \n become a
// line feed and \\ a backslash; anything else, unknown braces and a lone backslash
// included, stands as written. A "\" that is the second byte of a character is part of
// that character, never an escape. `characterLength` tells the characters of the
// encoding. Returns the length written.
size_t ExpandOutputTemplate(const char* format, const OutputTemplateTexts& texts, char* destination, size_t size,
                            CharacterLengthFn characterLength);

// The date as yyyy-mm-dd and the time as hh:mm:ss, with leading zeros; fields out of
// their range are clamped so the texts keep their length.
void FormatTemplateDate(int year, int month, int day, char (&destination)[TemplateDateSize]);
void FormatTemplateTime(int hour, int minute, int second, char (&destination)[TemplateTimeSize]);
