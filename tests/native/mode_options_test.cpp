// The per-mode options' defaults, as a settings file without the keys loads them.
#include <gtest/gtest.h>

#include "settings/mode_options.h"

TEST(ModeOptions, DefaultsAreOnTopOffHideOffTaskbarOnOpaque) {
  const ModeSettings defaults = DefaultModeSettings();
  EXPECT_FALSE(defaults.AlwaysOnTop);
  EXPECT_FALSE(defaults.HideOnMin);
  EXPECT_TRUE(defaults.ShowInTask);
  EXPECT_EQ(defaults.Opacity, 255);
}
