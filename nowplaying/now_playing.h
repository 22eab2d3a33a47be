// The texts built from the track being played, and the now-playing file that
// overlays, chat bots and signatures read.
#pragma once

#include "host/host_records.h"
#include "nowplaying/output_file.h"

constexpr int TooltipTextSize = 1024;

// "Song: …\nArtist: …" while playing, the plug-in's name after a stop.
extern char TooltipText[TooltipTextSize];
// The file's text: the line template filled with song, artist and album (by default
// one per line); empty before the first play and after a stop.
extern char NowPlayingText[OutputFileLimit + 1];
// Set by every play and stop; cleared when the tray tooltip has been given the text.
extern int TooltipDirty;

// Builds both texts from the track (normalising its texts in place) and writes the
// file when writing is on.
void OnTrackPlayed(TrackRecord& track);
void OnPlaybackStopped();
void EmptyOutputFileIfEnabled();
// Brings the file in line with freshly loaded output settings.
void RefreshOutputFile();
void WriteOutputFile();
// Writes the stop text, or empties the file when there is none.
void EmptyOutputFile();
