// The track in Discord: the user's activity set through the Discord program's local
// pipe, from the player's thread alone (overlapped I/O, looked at by a timer only while
// there is something to do; no thread, no wait). Off unless the settings ask for it.
//
// There is one, a `DiscordPresence` record its owner keeps (the attachment to the
// player's window) and hands to these procedures; its fields are this folder's alone
// to read and change.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "settings/settings_model.h"

enum class DiscordPresenceStatus : uint8_t {
  Off,                 // not asked for, or stopped
  NoApplicationId,     // asked for, without an id that is one: nothing is tried
  Waiting,             // Discord is not running, or has not answered yet
  Showing,             // Discord answered: `text` is the user's name
  Refused,             // Discord closed the connection: `text` is its message
};

// A user's name or Discord's message, UTF-8, cut between characters.
constexpr size_t DiscordReportTextSize = 128;

struct DiscordPresenceReport {
  DiscordPresenceStatus status;
  char text[DiscordReportTextSize];
};

// The texts of a play as the now-playing file has them, in the ANSI code page.
struct DiscordTrackTexts {
  const char* title;
  const char* artist;
  const char* album;
};

struct DiscordPresence {
  DiscordSettings settings = {};
  DiscordPresenceStatus status = DiscordPresenceStatus::Off;
};

// Brings presence in line with the settings: off, or connecting with their id and
// showing their lines. Says what it then does.
DiscordPresenceReport ApplyDiscordSettings(DiscordPresence& presence, const DiscordSettings& settings);
DiscordPresenceReport ReportDiscordPresence(const DiscordPresence& presence);

// A play (its moment taken here) and a stop: recorded at once, sent as Discord's limit
// allows.
void DiscordTrackPlayed(DiscordPresence& presence, const DiscordTrackTexts& cleaned);
void DiscordPlaybackStopped(DiscordPresence& presence);

// Closes the pipe and stops the timer, so that nothing is left that could call into the
// module once it is unloaded; Discord then clears the activity itself.
void StopDiscordPresence(DiscordPresence& presence);
