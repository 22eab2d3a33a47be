/*
 * Parses each ModeOptions row's default text with the parsers loading uses, so both agree.
 */
#include "settings/mode_options.h"

#include "settings/setting_number.h"

ModeSettings DefaultModeSettings() {
  ModeSettings defaults = {};
  for (const ModeOption& option : ModeOptions) {
    // Only the member pointer matching the kind is non-null.
    if (option.kind == ModeOptionKind::Flag) {
      defaults.*option.flag = ParseSettingFlag(option.defaultValue);
    } else {
      defaults.*option.value = ParseSettingOpacity(option.defaultValue);
    }
  }
  return defaults;
}
