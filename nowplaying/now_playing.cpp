#include "nowplaying/now_playing.h"

#include <string.h>

#include "nowplaying/output_file.h"
#include "nowplaying/output_template.h"
#include "nowplaying/track_text.h"
#include "platform/text_class.h"
#include "settings/settings_model.h"

namespace {

constexpr int TooltipCut = 25;
constexpr int FileCut = 128;
constexpr int TooltipTextSize = 1024;
constexpr char StoppedTooltip[] = "iTunes Pemblark";

// What the plug-in knows of the track being played, from a play to the next stop.
struct NowPlayingRecord {
  char song[FilteredTextSize];
  char artist[FilteredTextSize];
  char album[FilteredTextSize];
  // The file's text: the line template filled with song, artist and album; empty
  // before the first play and after a stop.
  char fileText[OutputFileLimit + 1];
  char tooltip[TooltipTextSize];
  bool tooltipChanged;  // a play or stop since the tooltip was last taken
  bool playing;         // the file then holds the track, else the stop text
};

NowPlayingRecord NowPlaying;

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
void BuildFileText() {
  ExpandOutputTemplate(Settings.output.Format, NowPlaying.song, NowPlaying.artist, NowPlaying.album,
                       NowPlaying.fileText, sizeof NowPlaying.fileText);
}

void WriteTrack() { ReplaceOutputFile(Settings.output.OutputPath, NowPlaying.fileText, Settings.output.Encoding); }

void WriteStopText() {
  ReplaceOutputFile(Settings.output.OutputPath, Settings.output.StopText, Settings.output.Encoding);
}

}  // namespace

void OnTrackPlayed(char* name, char* artist, char* album) {
  CleanInto(name, NowPlaying.song, TooltipCut);
  CleanInto(artist, NowPlaying.artist, TooltipCut);
  const char* tooltip[] = {"Song: ", NowPlaying.song, "\n", "Artist: ", NowPlaying.artist};
  JoinTexts(NowPlaying.tooltip, tooltip, 5);

  CleanInto(name, NowPlaying.song, FileCut);
  CleanInto(artist, NowPlaying.artist, FileCut);
  CleanInto(album, NowPlaying.album, FileCut);
  BuildFileText();
  NowPlaying.playing = true;

  if (Settings.output.WriteEnabled) WriteTrack();
  NowPlaying.tooltipChanged = true;
}

void OnPlaybackStopped() {
  memcpy(NowPlaying.tooltip, StoppedTooltip, sizeof StoppedTooltip);
  NowPlaying.fileText[0] = '\0';
  NowPlaying.playing = false;
  if (Settings.output.WriteEnabled) WriteStopText();
  NowPlaying.tooltipChanged = true;
}

void WriteStopTextIfEnabled() {
  if (Settings.output.WriteEnabled) WriteStopText();
}

void RefreshOutputFile() {
  if (Settings.output.OutputPath[0] == '\0') return;
  if (Settings.output.WriteEnabled && NowPlaying.playing) {
    BuildFileText();
    WriteTrack();
  } else {
    WriteStopText();
  }
}

void ResetNowPlaying() { NowPlaying = NowPlayingRecord{}; }

const char* TakeChangedTooltip() {
  if (!NowPlaying.tooltipChanged) return nullptr;
  NowPlaying.tooltipChanged = false;
  return NowPlaying.tooltip;
}
