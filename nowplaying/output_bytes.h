// The byte work of the now-playing file that needs no platform: line ends, and
// cutting UTF-8 without splitting a character.
#pragma once

#include <stddef.h>

// Copies `text` into `destination` with each line feed as CR LF, cut to `size` bytes
// (never between a CR and its LF); returns the number of bytes. No terminator.
size_t TextToFileBytes(const char* text, char* destination, size_t size);

// The longest start of the UTF-8 bytes, at most `limit` long, that ends on a
// character's boundary.
size_t Utf8CutLength(const char* utf8, size_t length, size_t limit);
