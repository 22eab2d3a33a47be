#include "presence/discord_presence.h"

// Placeholder until the pipe client lands: presence reports what the settings ask for
// and sends nothing.
DiscordPresenceReport ApplyDiscordSettings(DiscordPresence& presence, const DiscordSettings& settings) {
  presence.settings = settings;
  presence.status = !settings.Enabled                               ? DiscordPresenceStatus::Off
                    : !IsDiscordApplicationId(settings.ApplicationId) ? DiscordPresenceStatus::NoApplicationId
                                                                      : DiscordPresenceStatus::Waiting;
  return ReportDiscordPresence(presence);
}

DiscordPresenceReport ReportDiscordPresence(const DiscordPresence& presence) {
  DiscordPresenceReport report = {};
  report.status = presence.status;
  return report;
}

void DiscordTrackPlayed(DiscordPresence&, const DiscordTrackTexts&) {}

void DiscordPlaybackStopped(DiscordPresence&) {}

void StopDiscordPresence(DiscordPresence& presence) { presence.status = DiscordPresenceStatus::Off; }
