#include "settings/settings_model.h"

ModeSettings MiniSettings;
ModeSettings NormalSettings;
OutputSettingsRecord OutputSettings;
