// The texts built from the track being played, the outputs' files that overlays, chat
// bots and signatures read, and the text the tray tooltip is given.
#pragma once

#include <stddef.h>

#include "settings/settings_model.h"

// Cleans the three texts (normalising them in place; each at most 255 characters, as
// the player's fields hold them), builds the tooltip's and the files' texts from them,
// and writes each output that is on.
void OnTrackPlayed(char* name, char* artist, char* album, const PluginSettings& settings);
void OnPlaybackStopped(const PluginSettings& settings);
// Writes the stop text, or empties the file when there is none, for each output that
// is on; a history is left as it is.
void WriteStopTextIfEnabled(const PluginSettings& settings);
// Brings every output's file in line with freshly loaded output settings.
void RefreshOutputFiles(const PluginSettings& settings);
// The bytes the output's file would get now: for the track being played, or for a
// sample track while nothing plays; for a history, the line a play adds, CR LF
// included (its byte-order mark goes only into a new file). Points `bytes` at a buffer
// of this module's, valid until the next play, stop, refresh or preview.
size_t PreviewOutputBytes(const OutputSettingsRecord& output, const char** bytes);
// The track's texts as the now-playing file has them (cleaned and cut), from the last
// play; valid until the next play.
struct CleanedTrackTexts {
  const char* title;
  const char* artist;
  const char* album;
};
CleanedTrackTexts PlayedTrackTexts();
// The texts a preview shows: the track being played, or a sample track while nothing
// plays.
CleanedTrackTexts PreviewTrackTexts();
// Forgets the track and the tooltip, as at load: after the player's clean-up nothing plays.
void ResetNowPlaying();
// Forgets the outputs' files waiting for their time to be set again, which keep the
// time they have, and stops the timer that sets it, so that nothing calls into the
// module once it is unloaded.
void StopOutputFileTimer();
// The tooltip's text once after each play or stop ("Song: …\nArtist: …" while playing,
// the plug-in's name after a stop); null when it has not changed since it was taken.
const char* TakeChangedTooltip();
