// How the settings file's texts become numbers: the same on every build, whatever the
// C runtime does with numbers out of range.
#pragma once

#include <stdint.h>

#include "settings/settings_model.h"

// White space, one optional sign directly followed by a digit, then decimal digits
// up to the first other character, accumulated in 32 bits that wrap around:
// "4294967296" reads as 0 and "2147483648" as -2147483648. No digits give 0.
int32_t ParseSettingNumber(const char* text);

// An on/off option: any non-zero number, negative included, is on.
bool ParseSettingFlag(const char* text);

// A window opacity: the number as it stands, except that 0 means fully opaque (255).
int32_t ParseSettingOpacity(const char* text);

// The overlay's port: the number as it stands when it is one of the ports a user's
// program may listen on without privileges (1024 to 65535), the default otherwise.
uint16_t ParseOverlayPort(const char* text);
// The overlay's keep-alive in seconds: the number as it stands from 1 to 3600, the
// default (15) otherwise.
uint16_t ParseOverlayKeepAlive(const char* text);
// What Discord's member list shows: the number as it stands when it is one of Discord's
// three (0, 1 or 2), the application's name (0) otherwise.
DiscordStatusDisplay ParseDiscordStatusDisplay(const char* text);

// Enough for "-2147483648" and its terminator.
constexpr int SettingNumberTextSize = 12;

// A number as the settings file stores it: decimal, a sign only when negative, no
// leading zeros.
void FormatSettingNumber(int32_t value, char (&text)[SettingNumberTextSize]);
