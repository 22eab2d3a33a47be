// The plug-in's options in memory, as the settings file's loads fill them.
#pragma once

#include <stdint.h>

#include "platform/random_key.h"

// The player's main window is small (mini) or of its normal size; each mode keeps its
// own options.
enum class WindowMode { Mini, Normal };
constexpr int WindowModeCount = 2;

constexpr int IndexOf(WindowMode mode) { return mode == WindowMode::Mini ? 0 : 1; }

struct ModeSettings {
  bool AlwaysOnTop;
  bool HideOnMin;
  bool ShowInTask;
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

// Output 1 is the one of the [Misc] section; outputs 2 to 8 have the sections
// [Output2] to [Output8], with the same keys and Append besides.
constexpr int OutputCount = 8;

struct OutputSettingsRecord {
  bool WriteEnabled;  // never on without a path
  char OutputPath[OutputPathSize];
  OutputEncoding Encoding;
  char Format[OutputTextSettingSize];    // the line template; never empty once loaded
  char StopText[OutputTextSettingSize];  // written when nothing plays; empty: the file is emptied
  bool Append;  // a history: each play adds a line, nothing empties the file; never on for output 1
};

// The browser overlay's server: off unless asked for, and on this port of the
// loopback addresses.
constexpr uint16_t DefaultOverlayPort = 8975;
constexpr int32_t LowestOverlayPort = 1024;
constexpr int32_t HighestOverlayPort = 65535;

// How long an events stream may stay quiet before it gets a comment line, so that
// nothing between drops an idle connection. Not in the dialog: a proxy that drops
// connections sooner is the reason to change it, by the key [Overlay] KeepAliveSeconds.
constexpr int32_t DefaultOverlayKeepAliveSeconds = 15;
constexpr int32_t LowestOverlayKeepAliveSeconds = 1;
constexpr int32_t HighestOverlayKeepAliveSeconds = 3600;

struct OverlaySettings {
  bool Serve;
  uint16_t Port;  // LowestOverlayPort..HighestOverlayPort
  uint16_t KeepAliveSeconds;  // LowestOverlayKeepAliveSeconds..HighestOverlayKeepAliveSeconds
  // Another origin reads the state only with it; empty until the first start of the
  // server (or while the system gives no random bytes). Made by the plug-in alone.
  char Key[RandomKeyTextSize];
};

// The track in Discord, through the Discord program's local pipe: off unless asked for,
// and then only with the user's own application's id.
// The id as the file holds it, cut to this size; it is used only when it is one
// (IsDiscordApplicationId).
constexpr int DiscordApplicationIdSize = 32;
constexpr int32_t ShortestDiscordApplicationId = 17;
constexpr int32_t LongestDiscordApplicationId = 20;

// What Discord's member list shows after "Listening to": the application's name, the
// second line (State, the artist by default) or the first (Details, the title by
// default). The values are Discord's own status_display_type.
enum class DiscordStatusDisplay : uint8_t { ApplicationName = 0, State = 1, Details = 2 };

struct DiscordSettings {
  bool Enabled;
  char ApplicationId[DiscordApplicationIdSize];
  char Details[OutputTextSettingSize];  // the first line's template; never empty once loaded
  char State[OutputTextSettingSize];    // the second line's
  DiscordStatusDisplay StatusDisplay;
};

constexpr char DefaultDiscordDetails[] = "{title}";
constexpr char DefaultDiscordState[] = "{artist}";

struct PluginSettings {
  ModeSettings modes[WindowModeCount];  // by IndexOf(mode)
  OutputSettingsRecord outputs[OutputCount];  // output 1 first
  OverlaySettings overlay;
  DiscordSettings discord;
};

inline const ModeSettings& ModeSettingsOf(const PluginSettings& settings, WindowMode mode) {
  return settings.modes[IndexOf(mode)];
}

// The file's text when no template is set: song, artist and album, one per line.
constexpr char DefaultOutputTemplate[] = "{title}\\n{artist}\\n{album}";

// "ANSI", "UTF-8" or "UTF-8-BOM", in any case; anything else reads as ANSI.
OutputEncoding ParseOutputEncoding(const char* value);

// Whether a Format or StopText value is taken as UTF-8 (as today's editors save it):
// its bytes are valid UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF) and at least one is 0x80 or above. Any other value is in the ANSI code page.
bool IsUtf8SettingText(const char* value);

// Whether `id` is a Discord application's id: digits alone, 17 to 20 of them.
bool IsDiscordApplicationId(const char* id);
