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

struct OutputSettingsRecord {
  int WriteEnabled;  // 0 or 1; never 1 without a path
  char OutputPath[OutputPathSize];
};

extern ModeSettings MiniSettings;
extern ModeSettings NormalSettings;
extern OutputSettingsRecord OutputSettings;
