// The texts built from the track being played, the now-playing file that overlays,
// chat bots and signatures read, and the text the tray tooltip is given.
#pragma once

// Cleans the three texts (normalising them in place), builds the tooltip's and the
// file's texts from them, and writes the file when writing is on.
void OnTrackPlayed(char* name, char* artist, char* album);
void OnPlaybackStopped();
// Writes the stop text, or empties the file when there is none, when writing is on.
void WriteStopTextIfEnabled();
// Brings the file in line with freshly loaded output settings.
void RefreshOutputFile();
// Forgets the track and the tooltip, as at load: after the player's clean-up nothing plays.
void ResetNowPlaying();
// The tooltip's text once after each play or stop ("Song: …\nArtist: …" while playing,
// the plug-in's name after a stop); null when it has not changed since it was taken.
const char* TakeChangedTooltip();
