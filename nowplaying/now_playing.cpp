#include "nowplaying/now_playing.h"

#include <string.h>

#include "nowplaying/output_template.h"
#include "nowplaying/track_text.h"
#include "platform/text_class.h"
#include "settings/settings_model.h"

char TooltipText[TooltipTextSize];
char NowPlayingText[OutputFileLimit + 1];
int TooltipDirty;

namespace {

constexpr int TooltipCut = 25;
constexpr int FileCut = 128;
constexpr char StoppedTooltip[] = "iTunes Pemblark";

char SongText[FilteredTextSize];
char ArtistText[FilteredTextSize];
char AlbumText[FilteredTextSize];
// From a play to the next stop; the file then holds the track, else the stop text.
bool TrackPlaying;

// Joins the parts into the buffer, cut to fit it.
void JoinTexts(char (&buffer)[TooltipTextSize], const char* const* parts, int count) {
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

// The file's text from the cleaned texts, through the template of the settings as
// they are now (a Save may have changed it since the play).
void BuildNowPlayingText() {
  ExpandOutputTemplate(OutputSettings.Format, SongText, ArtistText, AlbumText, NowPlayingText,
                       sizeof NowPlayingText);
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
  BuildNowPlayingText();
  TrackPlaying = true;

  if (OutputSettings.WriteEnabled == 1) WriteOutputFile();
  TooltipDirty = 1;
}

void OnPlaybackStopped() {
  memcpy(TooltipText, StoppedTooltip, sizeof StoppedTooltip);
  NowPlayingText[0] = '\0';
  TrackPlaying = false;
  if (OutputSettings.WriteEnabled == 1) EmptyOutputFile();
  TooltipDirty = 1;
}

void EmptyOutputFileIfEnabled() {
  if (OutputSettings.WriteEnabled == 1) EmptyOutputFile();
}

void RefreshOutputFile() {
  if (OutputSettings.OutputPath[0] == '\0') return;
  if (OutputSettings.WriteEnabled == 1 && TrackPlaying) {
    BuildNowPlayingText();
    WriteOutputFile();
  } else {
    EmptyOutputFile();
  }
}

void WriteOutputFile() { ReplaceOutputFile(OutputSettings.OutputPath, NowPlayingText, OutputSettings.Encoding); }

void EmptyOutputFile() { ReplaceOutputFile(OutputSettings.OutputPath, OutputSettings.StopText, OutputSettings.Encoding); }
