// The now-playing file's bytes and their writing: each line feed as CR LF, in the
// chosen encoding, never longer than OutputFileLimit bytes.
#pragma once

#include <stddef.h>

#include "settings/settings_model.h"

// The longest file written, byte-order mark and CR LF pairs included: every cleaned
// text at its longest (131 characters) ten times over in the ANSI code page, and more
// than three times over in UTF-8 even where each character takes three bytes.
constexpr size_t OutputFileLimit = 4096;

// The longest a history grows: a line that would take it past this starts a new file,
// after the old one is renamed to <path>.old.
constexpr unsigned long HistoryFileLimit = 1048576;

// The file's bytes for `text`: line feeds as CR LF, converted to `encoding`. When the
// conversion fails, or cannot map a character, the text as it is in the ANSI code
// page. Points `bytes` at a buffer of this module's, valid until the next call.
size_t BuildOutputBytes(const char* text, OutputEncoding encoding, const char** bytes);

// The same for a text in UTF-8 (which may be longer than the file, and is then cut on
// a character): kept for a UTF-8 file, converted for an ANSI one, where a character
// outside the code page becomes the system's default character. False, and nothing
// built, when the conversion fails.
bool BuildOutputBytesFromUtf8(const char* text, OutputEncoding encoding, const char** bytes, size_t* length);

// The UTF-8 form of a zero-terminated ANSI text, terminated, cut to fit `size` on a
// character; false when it cannot be converted.
bool AnsiTextToUtf8(const char* ansi, char* destination, size_t size);

// Replaces the file at `path` with the bytes of `text`; an empty text empties the
// file. A file that cannot be opened is left alone. The bytes are written to
// <path>.pemblark-new, which then replaces the file, so a failed write leaves the old
// bytes; where the file cannot be replaced (a reader holds it open without sharing
// deletion) it is written in place.
void ReplaceOutputFile(const char* path, const char* text, OutputEncoding encoding);
void ReplaceOutputFileBytes(const char* path, const char* bytes, size_t length);

// Adds the bytes and CR LF at the end of the file at `path`, creating it, with the
// UTF-8 byte-order mark first when asked for and the file is new or empty. Past
// HistoryFileLimit the file is renamed to <path>.old (replacing one there) and a new
// one begins with the line. A file that cannot be opened or renamed is left alone;
// a line that cannot be written whole leaves none of it.
void AppendOutputLine(const char* path, const char* bytes, size_t length, bool byteOrderMarkIfNew);
