// The options each window mode has, one row per option: loading and saving them, the
// Options dialog's controls and its Defaults button, and the popup menus all go by
// this table, so a new per-mode option is a new row (and its controls in the
// resource script).
#pragma once

#include "resources/resource.h"
#include "settings/settings_model.h"

enum class ModeOptionKind {
  Flag,     // on or off: a check box in Options, a check item in the menus
  Opacity,  // 0 to 255: a slider in Options, not in the menus
};

struct ModeOption {
  ModeOptionKind kind;
  bool ModeSettings::*flag;      // the field of a Flag
  int32_t ModeSettings::*value;  // the field of an Opacity
  const char* key;               // in each mode's section
  const char* defaultValue;      // as the file would hold it
  const char* menuLabel;         // null: not in the menus
  unsigned menuCommand[WindowModeCount];  // by IndexOf(mode); 0 where not in the menus
  int control[WindowModeCount];           // Options' control, by IndexOf(mode)
};

constexpr ModeOption ModeOptions[] = {
    {ModeOptionKind::Flag, &ModeSettings::AlwaysOnTop, nullptr, "AlwaysOnTop", "0", "Always on Top",
     {IDM_MINI_ON_TOP, IDM_NORMAL_ON_TOP}, {IDC_MINI_ON_TOP, IDC_NORMAL_ON_TOP}},
    {ModeOptionKind::Flag, &ModeSettings::HideOnMin, nullptr, "HideOnMin", "0", "Minimize to System Tray",
     {IDM_MINI_HIDE_ON_MIN, IDM_NORMAL_HIDE_ON_MIN}, {IDC_MINI_HIDE_ON_MIN, IDC_NORMAL_HIDE_ON_MIN}},
    {ModeOptionKind::Flag, &ModeSettings::ShowInTask, nullptr, "ShowInTask", "1", "Show in Taskbar",
     {IDM_MINI_SHOW_IN_TASK, IDM_NORMAL_SHOW_IN_TASK}, {IDC_MINI_SHOW_IN_TASK, IDC_NORMAL_SHOW_IN_TASK}},
    {ModeOptionKind::Opacity, nullptr, &ModeSettings::Opacity, "Opacity", "255", nullptr, {0, 0},
     {IDC_MINI_OPACITY, IDC_NORMAL_OPACITY}},
};

// The mode's options as a file without them loads them.
ModeSettings DefaultModeSettings();
