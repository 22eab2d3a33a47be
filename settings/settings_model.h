// The plug-in's options in memory, filled from the settings file by its loads.
#pragma once

#include <stdint.h>

struct ModeSettings {
  int AlwaysOnTop;  // 0 or 1
  int HideOnMin;    // 0 or 1
  int ShowInTask;   // 0 or 1
  int32_t Opacity;  // as stored; the window uses its low 8 bits
};

constexpr int OutputPathSize = 260;
// The template and the stop text are read with the path's size, so cut like it.
constexpr int OutputTextSettingSize = OutputPathSize;

// The bytes of the now-playing file.
enum class OutputEncoding {
  Ansi,         // the texts as built, in the ANSI code page
  Utf8,         // converted to UTF-8
  Utf8WithBom,  // converted to UTF-8, after a byte-order mark
};

struct OutputSettingsRecord {
  int WriteEnabled;  // 0 or 1; never 1 without a path
  char OutputPath[OutputPathSize];
  OutputEncoding Encoding;
  char Format[OutputTextSettingSize];    // the line template; never empty once loaded
  char StopText[OutputTextSettingSize];  // written when nothing plays; empty: the file is emptied
};

// "ANSI", "UTF-8" or "UTF-8-BOM", in any case; anything else reads as ANSI.
OutputEncoding ParseOutputEncoding(const char* value);

extern ModeSettings MiniSettings;
extern ModeSettings NormalSettings;
extern OutputSettingsRecord OutputSettings;
