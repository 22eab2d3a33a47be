// The bytes of an output's file: the template filled with the track's texts, or the
// stop text, with each line feed as CR LF, in the output's encoding, never longer
// than OutputFileLimit. Builds without windows.h: what it needs of the ANSI code
// page is handed to it.
#pragma once

#include <stddef.h>

#include "nowplaying/output_template.h"
#include "nowplaying/track_text.h"
#include "platform/ansi_code_page.h"
#include "settings/settings_model.h"

// The longest file written, byte-order mark and CR LF pairs included: every cleaned
// text at its longest (131 characters) ten times over in the ANSI code page, and more
// than three times over in UTF-8 even where each character takes three bytes.
constexpr size_t OutputFileLimit = 4096;

constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t Utf8ByteOrderMarkLength = sizeof Utf8ByteOrderMark - 1;
// A character of the ANSI code page takes at most three bytes in UTF-8, and one of a
// double-byte code page two bytes of its own.
constexpr size_t Utf8BytesPerAnsiByte = 3;
constexpr size_t AnsiBytesPerUtf8Byte = 2;
// A template typed in UTF-8 is filled with room past the file's limit, so that a cut
// made there never falls within the bytes written.
constexpr size_t Utf8FilledLimit = 2 * OutputFileLimit;
// The track's cleaned texts in UTF-8.
constexpr size_t Utf8TrackTextSize = Utf8BytesPerAnsiByte * FilteredTextSize;

// The buffers one build works in. A build's bytes point into them and stay as they
// are until the next build with the same builder; no build reads what another left.
struct OutputBytesBuilder {
  char filledAnsi[OutputFileLimit + 1];
  char utf8Title[Utf8TrackTextSize];
  char utf8Artist[Utf8TrackTextSize];
  char utf8Album[Utf8TrackTextSize];
  char filledUtf8[Utf8FilledLimit + 1];
  char convertedAnsi[AnsiBytesPerUtf8Byte * Utf8FilledLimit + 1];
  char ansiBytes[OutputFileLimit];
  char utf8Bytes[Utf8ByteOrderMarkLength + Utf8BytesPerAnsiByte * OutputFileLimit];
  char previewLine[OutputFileLimit + 2];
};

struct OutputBytes {
  const char* bytes;
  size_t length;
};

// What a play writes to the output: its template (\n as CR LF) filled with the texts.
// The texts are ANSI; a template typed in UTF-8 (IsUtf8SettingText) is filled in
// UTF-8, and as it was read (ANSI) should a text not convert. A UTF-8 file whose bytes
// do not convert gets the ANSI bytes. A history's line carries no byte-order mark:
// its writer puts one only into a new or empty file.
OutputBytes BuildTrackBytes(OutputBytesBuilder& builder, const OutputSettingsRecord& output,
                            const OutputTemplateTexts& texts, const AnsiCodePageOps& codePage);

// What a stop writes: the stop text as it stands (no placeholders), in the output's
// encoding; nothing for an empty one. A history's line again without the mark.
OutputBytes BuildStopBytes(OutputBytesBuilder& builder, const OutputSettingsRecord& output,
                           const AnsiCodePageOps& codePage);

// The track's bytes as the output's file would get them: for a history, the line and
// the CR LF that ends it.
OutputBytes BuildPreviewBytes(OutputBytesBuilder& builder, const OutputSettingsRecord& output,
                              const OutputTemplateTexts& texts, const AnsiCodePageOps& codePage);

// Copies `text` into `destination` with each line feed as CR LF, cut to `size` bytes
// between two characters (`characterLength` tells them) and never between a CR and its
// LF; returns the number of bytes. No terminator.
size_t TextToFileBytes(const char* text, char* destination, size_t size, CharacterLengthFn characterLength);

// The longest start of the UTF-8 bytes, at most `limit` long, that ends on a
// character's boundary.
size_t Utf8CutLength(const char* utf8, size_t length, size_t limit);
