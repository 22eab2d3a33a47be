// The now-playing file's bytes and their writing: each line feed as CR LF, in the
// chosen encoding, never longer than OutputFileLimit bytes.
#pragma once

#include <stddef.h>

#include "settings/settings_model.h"

// The longest file written, byte-order mark and CR LF pairs included: every cleaned
// text at its longest (131 characters) ten times over in the ANSI code page, and more
// than three times over in UTF-8 even where each character takes three bytes.
constexpr size_t OutputFileLimit = 4096;

// The file's bytes for `text`: line feeds as CR LF, converted to `encoding`. When the
// conversion fails, or cannot map a character, the text as it is in the ANSI code
// page. Points `bytes` at a buffer of this module's, valid until the next call.
size_t BuildOutputBytes(const char* text, OutputEncoding encoding, const char** bytes);

// Replaces the file at `path` with the bytes of `text`; an empty text empties the
// file. A file that cannot be opened is left alone.
void ReplaceOutputFile(const char* path, const char* text, OutputEncoding encoding);
