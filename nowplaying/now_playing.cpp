#include "nowplaying/now_playing.h"

#include <stdio.h>
#include <string.h>

#include "nowplaying/track_text.h"
#include "platform/text_class.h"
#include "settings/settings_model.h"

char TooltipText[NowPlayingTextSize];
char NowPlayingText[NowPlayingTextSize];
int TooltipDirty;

namespace {

constexpr int TooltipCut = 25;
constexpr int FileCut = 128;
constexpr char StoppedTooltip[] = "iTunes Pemblark";

char SongText[FilteredTextSize];
char ArtistText[FilteredTextSize];
char AlbumText[FilteredTextSize];

// Joins the parts into the buffer, cut to fit it.
void JoinTexts(char (&buffer)[NowPlayingTextSize], const char* const* parts, int count) {
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    size_t length = strnlen(parts[i], sizeof buffer - 1 - used);
    memcpy(buffer + used, parts[i], length);
    used += length;
  }
  buffer[used] = '\0';
}

void CleanInto(char* field, char* destination, int limit) {
  FilterAndCut(NormaliseTrackText(field), destination, limit, IsLetterOrDigitInAnsiCodePage);
}

// The C library's text mode writes each line feed as CR LF. The file is opened
// shared for reading and writing, and never kept open.
void ReplaceOutputFile(const char* text) {
  FILE* file = fopen(OutputSettings.OutputPath, "w");
  if (file == nullptr) return;
  if (text[0] != '\0') fputs(text, file);
  fclose(file);
}

}  // namespace

void OnTrackPlayed(TrackRecord& track) {
  CleanInto(track.name, SongText, TooltipCut);
  CleanInto(track.artist, ArtistText, TooltipCut);
  const char* tooltip[] = {"Song: ", SongText, "\n", "Artist: ", ArtistText};
  JoinTexts(TooltipText, tooltip, 5);

  CleanInto(track.name, SongText, FileCut);
  CleanInto(track.artist, ArtistText, FileCut);
  CleanInto(track.album, AlbumText, FileCut);
  const char* lines[] = {SongText, "\n", ArtistText, "\n", AlbumText};
  JoinTexts(NowPlayingText, lines, 5);

  if (OutputSettings.WriteEnabled == 1) WriteOutputFile();
  TooltipDirty = 1;
}

void OnPlaybackStopped() {
  memcpy(TooltipText, StoppedTooltip, sizeof StoppedTooltip);
  NowPlayingText[0] = '\0';
  if (OutputSettings.WriteEnabled == 1) EmptyOutputFile();
  TooltipDirty = 1;
}

void EmptyOutputFileIfEnabled() {
  if (OutputSettings.WriteEnabled == 1) EmptyOutputFile();
}

void RefreshOutputFile() {
  if (OutputSettings.OutputPath[0] == '\0') return;
  if (OutputSettings.WriteEnabled == 1) {
    WriteOutputFile();
  } else {
    EmptyOutputFile();
  }
}

void WriteOutputFile() { ReplaceOutputFile(NowPlayingText); }

void EmptyOutputFile() { ReplaceOutputFile(""); }
