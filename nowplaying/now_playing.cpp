#include "nowplaying/now_playing.h"

#include <windows.h>
#include <string.h>

#include "nowplaying/output_bytes.h"
#include "nowplaying/output_file.h"
#include "nowplaying/output_template.h"
#include "nowplaying/track_text.h"
#include "platform/ansi_code_page.h"
#include "platform/bounded_text.h"
#include "platform/windows_build.h"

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
  char date[TemplateDateSize];  // the moment of the play, for {date} and {time}
  char time[TemplateTimeSize];
  char tooltip[TooltipShownLength + 1];
  bool tooltipChanged;  // a play or stop since the tooltip was last taken
  bool playing;         // the file then holds the track, else the stop text
};

NowPlayingRecord NowPlaying;
// The outputs' bytes, built one output at a time and written or shown at once.
OutputBytesBuilder OutputBytesScratch;
// The outputs' files waiting for their time to be set again. Beside the record, not in
// it: the record is forgotten at the player's clean-up, and a file its stop texts were
// written to waits on beyond it.
OutputFileTimes OutputFilesWaiting;

// Shown by the preview while nothing plays.
constexpr char SampleSong[] = "Sample Song";
constexpr char SampleArtist[] = "Sample Artist";
constexpr char SampleAlbum[] = "Sample Album";

// One piece of the tooltip; the track's texts have their "&" written so it shows.
struct TooltipPart {
  const char* text;
  bool trackText;
};

// Joins the parts into the tooltip, cut at the length the tray shows, between two
// characters and never inside the "&&&" that stands for one "&": a character that
// does not fit whole is left out with everything after it.
template <size_t Count>
void BuildTooltip(char (&tooltip)[TooltipShownLength + 1], const TooltipPart (&parts)[Count]) {
  const bool showAmpersands = TrayTipTakesAmpersandAsPrefix();
  size_t used = 0;
  for (const TooltipPart& part : parts) {
    const char* c = part.text;
    while (*c != '\0') {
      const bool tripled = showAmpersands && part.trackText && *c == '&';
      const size_t read = SystemAnsiCodePage.characterLength(c);
      const size_t length = tripled ? ShownAmpersandLength : read;
      if (used + length > TooltipShownLength) {
        tooltip[used] = '\0';
        return;
      }
      memcpy(tooltip + used, tripled ? ShownAmpersand : c, length);
      used += length;
      c += read;
    }
  }
  tooltip[used] = '\0';
}

// A copy of one of the player's texts, terminator included.
constexpr size_t TrackTextCopySize = 256;

// The tooltip's title or artist: the player's text normalised once, cut at TooltipCut.
// Works on a copy, so the files' texts are made from the player's texts as they came.
void CleanTooltipText(const char* field, char (&destination)[FilteredTextSize]) {
  char copy[TrackTextCopySize];
  CopyTextBounded(copy, sizeof copy, field);
  FilterAndCut(NormaliseTrackText(copy, SystemAnsiCodePage), destination, TooltipCut, SystemAnsiCodePage);
}

// The files' title and artist: the player's text normalised twice (the tooltip's texts
// and the album once), so that a run of n inner spaces in a title keeps
// ceil(ceil(n/2)/2) of them in the files and ceil(n/2) in the tooltip; then filtered
// and cut at FileCut. Normalises the player's text in place.
void CleanFileTitleOrArtist(char* field, char (&destination)[FilteredTextSize]) {
  NormaliseTrackText(field, SystemAnsiCodePage);
  NormaliseTrackText(field, SystemAnsiCodePage);
  FilterAndCut(field, destination, FileCut, SystemAnsiCodePage);
}

void CleanFileAlbum(char* field, char (&destination)[FilteredTextSize]) {
  FilterAndCut(NormaliseTrackText(field, SystemAnsiCodePage), destination, FileCut, SystemAnsiCodePage);
}

void ShowTrackInTooltip(const char* name, const char* artist) {
  char shownSong[FilteredTextSize];
  char shownArtist[FilteredTextSize];
  CleanTooltipText(name, shownSong);
  CleanTooltipText(artist, shownArtist);
  const TooltipPart tooltip[] = {
      {"Song: ", false}, {shownSong, true}, {"\n", false}, {"Artist: ", false}, {shownArtist, true}};
  BuildTooltip(NowPlaying.tooltip, tooltip);
}

bool IsOn(const OutputSettingsRecord& output) { return output.WriteEnabled; }

void TakeMoment(char (&date)[TemplateDateSize], char (&time)[TemplateTimeSize]) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FormatTemplateDate(now.wYear, now.wMonth, now.wDay, date);
  FormatTemplateTime(now.wHour, now.wMinute, now.wSecond, time);
}

// The cleaned texts at the moment of the play.
OutputTemplateTexts PlayedTexts() {
  return {NowPlaying.song, NowPlaying.artist, NowPlaying.album, NowPlaying.date, NowPlaying.time};
}

bool HistoryStartsWithMark(const OutputSettingsRecord& output) {
  return output.Encoding == OutputEncoding::Utf8WithBom;
}

void WriteLine(const OutputSettingsRecord& output, const OutputBytes& line) {
  AppendOutputLine(OutputFilesWaiting, output.OutputPath, line.bytes, line.length, HistoryStartsWithMark(output));
}

// The track through the output's template as it is now (a Save may have changed it
// since the play), at the moment of the play.
void WriteTrack(const OutputSettingsRecord& output) {
  const OutputBytes built = BuildTrackBytes(OutputBytesScratch, output, PlayedTexts(), SystemAnsiCodePage);
  if (output.Append) {
    WriteLine(output, built);
  } else {
    ReplaceOutputFileBytes(OutputFilesWaiting, output.OutputPath, built.bytes, built.length);
  }
}

// Where a file would be emptied; a history is never emptied.
void WriteStopText(const OutputSettingsRecord& output) {
  if (output.Append) return;
  const OutputBytes built = BuildStopBytes(OutputBytesScratch, output, SystemAnsiCodePage);
  ReplaceOutputFileBytes(OutputFilesWaiting, output.OutputPath, built.bytes, built.length);
}

// A stop adds a line to a history only when there is a stop text.
void WriteStop(const OutputSettingsRecord& output) {
  if (!output.Append) {
    WriteStopText(output);
    return;
  }
  if (output.StopText[0] == '\0') return;
  WriteLine(output, BuildStopBytes(OutputBytesScratch, output, SystemAnsiCodePage));
}

}  // namespace

void OnTrackPlayed(char* name, char* artist, char* album, const PluginSettings& settings) {
  ShowTrackInTooltip(name, artist);
  CleanFileTitleOrArtist(name, NowPlaying.song);
  CleanFileTitleOrArtist(artist, NowPlaying.artist);
  CleanFileAlbum(album, NowPlaying.album);
  TakeMoment(NowPlaying.date, NowPlaying.time);
  NowPlaying.playing = true;

  for (const OutputSettingsRecord& output : settings.outputs) {
    if (IsOn(output)) WriteTrack(output);
  }
  NowPlaying.tooltipChanged = true;
}

void OnPlaybackStopped(const PluginSettings& settings) {
  memcpy(NowPlaying.tooltip, StoppedTooltip, sizeof StoppedTooltip);
  NowPlaying.playing = false;
  for (const OutputSettingsRecord& output : settings.outputs) {
    if (IsOn(output)) WriteStop(output);
  }
  NowPlaying.tooltipChanged = true;
}

CleanedTrackTexts PlayedTrackTexts() { return {NowPlaying.song, NowPlaying.artist, NowPlaying.album}; }

CleanedTrackTexts PreviewTrackTexts() {
  if (NowPlaying.playing) return PlayedTrackTexts();
  return {SampleSong, SampleArtist, SampleAlbum};
}

void WriteStopTextIfEnabled(const PluginSettings& settings) {
  for (const OutputSettingsRecord& output : settings.outputs) {
    if (IsOn(output)) WriteStopText(output);
  }
}

void RefreshOutputFiles(const PluginSettings& settings) {
  for (int index = 0; index < OutputCount; ++index) {
    const OutputSettingsRecord& output = settings.outputs[index];
    // Output 1 brings its configured file in line, on or off; the others act only
    // when they are on, and a history only on a play or a stop.
    if (output.OutputPath[0] == '\0' || (index > 0 && !IsOn(output)) || output.Append) continue;
    if (IsOn(output) && NowPlaying.playing) {
      WriteTrack(output);
    } else {
      WriteStopText(output);
    }
  }
}

size_t PreviewOutputBytes(const OutputSettingsRecord& output, const char** bytes) {
  OutputBytes built = {};
  if (NowPlaying.playing) {
    built = BuildPreviewBytes(OutputBytesScratch, output, PlayedTexts(), SystemAnsiCodePage);
  } else {
    char date[TemplateDateSize];
    char time[TemplateTimeSize];
    TakeMoment(date, time);
    const OutputTemplateTexts sample = {SampleSong, SampleArtist, SampleAlbum, date, time};
    built = BuildPreviewBytes(OutputBytesScratch, output, sample, SystemAnsiCodePage);
  }
  *bytes = built.bytes;
  return built.length;
}

void ResetNowPlaying() { NowPlaying = NowPlayingRecord{}; }

void StopOutputFileTimer() { DropOutputFileTimeResets(OutputFilesWaiting); }

const char* TakeChangedTooltip() {
  if (!NowPlaying.tooltipChanged) return nullptr;
  NowPlaying.tooltipChanged = false;
  return NowPlaying.tooltip;
}
