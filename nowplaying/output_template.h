// The now-playing file's line template: which cleaned texts it holds, in which order,
// on how many lines. Pure text work on zero-terminated 8-bit strings.
#pragma once

#include <stddef.h>

// Expands `format` into `destination` (`size` bytes, terminator included), cut to fit:
// {title}, {artist} and {album} become the texts given; the two characters \n become
// a line feed and \\ a backslash; anything else, unknown braces and a lone backslash
// included, stands as written. Returns the length written.
size_t ExpandOutputTemplate(const char* format, const char* title, const char* artist, const char* album,
                            char* destination, size_t size);
