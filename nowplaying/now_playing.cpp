#include "nowplaying/now_playing.h"

#include <string.h>

#include "nowplaying/output_file.h"
#include "nowplaying/output_template.h"
#include "nowplaying/track_text.h"
#include "platform/bounded_text.h"
#include "platform/text_class.h"
#include "platform/windows_build.h"
#include "settings/settings_model.h"

namespace {

constexpr int TooltipCut = 25;
constexpr int FileCut = 128;
// The first version of the tray icon's record, the one the player's icon is changed
// with, holds 63 characters of tooltip and its terminator.
constexpr size_t TooltipShownLength = 63;
// How the notification area of Windows before 11 shows one "&" (a lone one is a prefix mark).
constexpr char ShownAmpersand[] = "&&&";
constexpr size_t ShownAmpersandLength = sizeof ShownAmpersand - 1;
constexpr char StoppedTooltip[] = "iTunes Pemblark";

// What the plug-in knows of the track being played, from a play to the next stop.
struct NowPlayingRecord {
  char song[FilteredTextSize];
  char artist[FilteredTextSize];
  char album[FilteredTextSize];
  char tooltip[TooltipShownLength + 1];
  bool tooltipChanged;  // a play or stop since the tooltip was last taken
  bool playing;         // the file then holds the track, else the stop text
};

NowPlayingRecord NowPlaying;
// One output's text at a time: the line template filled with song, artist and album.
char FileText[OutputFileLimit + 1];

// Shown by the preview while nothing plays.
constexpr char SampleSong[] = "Sample Song";
constexpr char SampleArtist[] = "Sample Artist";
constexpr char SampleAlbum[] = "Sample Album";

// One piece of the tooltip; the track's texts have their "&" written so it shows.
struct TooltipPart {
  const char* text;
  bool trackText;
};

// Joins the parts into the tooltip, cut at the length the tray shows, and never inside
// the "&&&" that stands for one "&": a character that does not fit whole is left out
// with everything after it.
template <size_t Count>
void BuildTooltip(char (&tooltip)[TooltipShownLength + 1], const TooltipPart (&parts)[Count]) {
  const bool showAmpersands = TrayTipTakesAmpersandAsPrefix();
  size_t used = 0;
  for (const TooltipPart& part : parts) {
    for (const char* c = part.text; *c != '\0'; ++c) {
      const bool tripled = showAmpersands && part.trackText && *c == '&';
      const size_t length = tripled ? ShownAmpersandLength : 1;
      if (used + length > TooltipShownLength) {
        tooltip[used] = '\0';
        return;
      }
      memcpy(tooltip + used, tripled ? ShownAmpersand : c, length);
      used += length;
    }
  }
  tooltip[used] = '\0';
}

void CleanInto(char* field, char* destination, int limit) {
  FilterAndCut(NormaliseTrackText(field), destination, limit, IsLetterOrDigitInAnsiCodePage);
}

bool IsOn(const OutputSettingsRecord& output) { return output.WriteEnabled; }

// The file's text from the cleaned texts, through the output's template as it is now
// (a Save may have changed it since the play).
const char* BuildFileText(const OutputSettingsRecord& output) {
  ExpandOutputTemplate(output.Format, NowPlaying.song, NowPlaying.artist, NowPlaying.album, FileText,
                       sizeof FileText);
  return FileText;
}

void WriteTrack(const OutputSettingsRecord& output) {
  ReplaceOutputFile(output.OutputPath, BuildFileText(output), output.Encoding);
}

void WriteStopText(const OutputSettingsRecord& output) {
  ReplaceOutputFile(output.OutputPath, output.StopText, output.Encoding);
}

}  // namespace

void OnTrackPlayed(char* name, char* artist, char* album) {
  CleanInto(name, NowPlaying.song, TooltipCut);
  CleanInto(artist, NowPlaying.artist, TooltipCut);
  const TooltipPart tooltip[] = {
      {"Song: ", false}, {NowPlaying.song, true}, {"\n", false}, {"Artist: ", false}, {NowPlaying.artist, true}};
  BuildTooltip(NowPlaying.tooltip, tooltip);

  CleanInto(name, NowPlaying.song, FileCut);
  CleanInto(artist, NowPlaying.artist, FileCut);
  CleanInto(album, NowPlaying.album, FileCut);
  NowPlaying.playing = true;

  for (const OutputSettingsRecord& output : Settings.outputs) {
    if (IsOn(output)) WriteTrack(output);
  }
  NowPlaying.tooltipChanged = true;
}

void OnPlaybackStopped() {
  memcpy(NowPlaying.tooltip, StoppedTooltip, sizeof StoppedTooltip);
  NowPlaying.playing = false;
  for (const OutputSettingsRecord& output : Settings.outputs) {
    if (IsOn(output)) WriteStopText(output);
  }
  NowPlaying.tooltipChanged = true;
}

void WriteStopTextIfEnabled() {
  for (const OutputSettingsRecord& output : Settings.outputs) {
    if (IsOn(output)) WriteStopText(output);
  }
}

void RefreshOutputFile() {
  for (int index = 0; index < OutputCount; ++index) {
    const OutputSettingsRecord& output = Settings.outputs[index];
    // Output 1 has always brought its configured file in line, on or off; the
    // others act only when they are on.
    if (output.OutputPath[0] == '\0' || (index > 0 && !IsOn(output))) continue;
    if (IsOn(output) && NowPlaying.playing) {
      WriteTrack(output);
    } else {
      WriteStopText(output);
    }
  }
}

size_t PreviewOutputBytes(const OutputSettingsRecord& output, const char** bytes) {
  if (!NowPlaying.playing) {
    char song[FilteredTextSize];
    char artist[FilteredTextSize];
    char album[FilteredTextSize];
    CopyTextBounded(song, sizeof song, SampleSong);
    CopyTextBounded(artist, sizeof artist, SampleArtist);
    CopyTextBounded(album, sizeof album, SampleAlbum);
    ExpandOutputTemplate(output.Format, song, artist, album, FileText, sizeof FileText);
    return BuildOutputBytes(FileText, output.Encoding, bytes);
  }
  return BuildOutputBytes(BuildFileText(output), output.Encoding, bytes);
}

void ResetNowPlaying() { NowPlaying = NowPlayingRecord{}; }

const char* TakeChangedTooltip() {
  if (!NowPlaying.tooltipChanged) return nullptr;
  NowPlaying.tooltipChanged = false;
  return NowPlaying.tooltip;
}
