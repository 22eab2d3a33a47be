#include "nowplaying/now_playing.h"

#include <windows.h>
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
  char date[TemplateDateSize];  // the moment of the play, for {date} and {time}
  char time[TemplateTimeSize];
  char tooltip[TooltipShownLength + 1];
  bool tooltipChanged;  // a play or stop since the tooltip was last taken
  bool playing;         // the file then holds the track, else the stop text
};

NowPlayingRecord NowPlaying;
// One output's text at a time: the line template filled with song, artist and album.
char FileText[OutputFileLimit + 1];
// The same for a template typed in UTF-8, with room past the file's limit, so that a
// cut made here never falls within the bytes written.
char Utf8FileText[2 * OutputFileLimit + 1];
// The cleaned texts in UTF-8, for such a template: an ANSI character takes at most three bytes.
constexpr size_t Utf8TrackTextSize = 3 * FilteredTextSize;
char Utf8Song[Utf8TrackTextSize];
char Utf8Artist[Utf8TrackTextSize];
char Utf8Album[Utf8TrackTextSize];
// A history's line as a preview shows it, CR LF included.
char PreviewLine[OutputFileLimit + 2];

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

void TakeMoment(char (&date)[TemplateDateSize], char (&time)[TemplateTimeSize]) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FormatTemplateDate(now.wYear, now.wMonth, now.wDay, date);
  FormatTemplateTime(now.wHour, now.wMinute, now.wSecond, time);
}

// A history's lines carry no mark: it is written once, into a new or empty file.
OutputEncoding LineEncoding(const OutputSettingsRecord& output) {
  return output.Append && output.Encoding == OutputEncoding::Utf8WithBom ? OutputEncoding::Utf8 : output.Encoding;
}

// The bytes of the template filled with the (ANSI) texts. A template typed in UTF-8 is
// filled in UTF-8; should the titles not convert, it is filled as ANSI, as it was read.
size_t BuildTemplateBytes(const char* format, const OutputTemplateTexts& texts, OutputEncoding encoding,
                          const char** bytes) {
  if (IsUtf8SettingText(format) && AnsiTextToUtf8(texts.title, Utf8Song, sizeof Utf8Song) &&
      AnsiTextToUtf8(texts.artist, Utf8Artist, sizeof Utf8Artist) &&
      AnsiTextToUtf8(texts.album, Utf8Album, sizeof Utf8Album)) {
    const OutputTemplateTexts utf8 = {Utf8Song, Utf8Artist, Utf8Album, texts.date, texts.time};
    ExpandOutputTemplate(format, utf8, Utf8FileText, sizeof Utf8FileText);
    size_t length = 0;
    if (BuildOutputBytesFromUtf8(Utf8FileText, encoding, bytes, &length)) return length;
  }
  ExpandOutputTemplate(format, texts, FileText, sizeof FileText);
  return BuildOutputBytes(FileText, encoding, bytes);
}

size_t BuildStopBytes(const char* stopText, OutputEncoding encoding, const char** bytes) {
  size_t length = 0;
  if (IsUtf8SettingText(stopText) && BuildOutputBytesFromUtf8(stopText, encoding, bytes, &length)) return length;
  return BuildOutputBytes(stopText, encoding, bytes);
}

// The track's bytes through the output's template as it is now (a Save may have
// changed it since the play), at the moment of the play.
size_t BuildTrackBytes(const OutputSettingsRecord& output, const char** bytes) {
  const OutputTemplateTexts texts = {NowPlaying.song, NowPlaying.artist, NowPlaying.album, NowPlaying.date,
                                     NowPlaying.time};
  return BuildTemplateBytes(output.Format, texts, LineEncoding(output), bytes);
}

void WriteTrack(const OutputSettingsRecord& output) {
  const char* bytes = nullptr;
  const size_t length = BuildTrackBytes(output, &bytes);
  if (output.Append) {
    AppendOutputLine(output.OutputPath, bytes, length, output.Encoding == OutputEncoding::Utf8WithBom);
  } else {
    ReplaceOutputFileBytes(output.OutputPath, bytes, length);
  }
}

// Where a file would be emptied; a history is never emptied.
void WriteStopText(const OutputSettingsRecord& output) {
  if (output.Append) return;
  const char* bytes = nullptr;
  const size_t length = BuildStopBytes(output.StopText, output.Encoding, &bytes);
  ReplaceOutputFileBytes(output.OutputPath, bytes, length);
}

// A stop adds a line to a history only when there is a stop text.
void WriteStop(const OutputSettingsRecord& output) {
  if (!output.Append) {
    WriteStopText(output);
    return;
  }
  if (output.StopText[0] == '\0') return;
  const char* bytes = nullptr;
  const size_t length = BuildStopBytes(output.StopText, LineEncoding(output), &bytes);
  AppendOutputLine(output.OutputPath, bytes, length, output.Encoding == OutputEncoding::Utf8WithBom);
}

}  // namespace

void OnTrackPlayed(const PluginSettings& settings, char* name, char* artist, char* album) {
  CleanInto(name, NowPlaying.song, TooltipCut);
  CleanInto(artist, NowPlaying.artist, TooltipCut);
  const TooltipPart tooltip[] = {
      {"Song: ", false}, {NowPlaying.song, true}, {"\n", false}, {"Artist: ", false}, {NowPlaying.artist, true}};
  BuildTooltip(NowPlaying.tooltip, tooltip);

  CleanInto(name, NowPlaying.song, FileCut);
  CleanInto(artist, NowPlaying.artist, FileCut);
  CleanInto(album, NowPlaying.album, FileCut);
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

void WriteStopTextIfEnabled(const PluginSettings& settings) {
  for (const OutputSettingsRecord& output : settings.outputs) {
    if (IsOn(output)) WriteStopText(output);
  }
}

void RefreshOutputFiles(const PluginSettings& settings) {
  for (int index = 0; index < OutputCount; ++index) {
    const OutputSettingsRecord& output = settings.outputs[index];
    // Output 1 has always brought its configured file in line, on or off; the
    // others act only when they are on, and a history only on a play or a stop.
    if (output.OutputPath[0] == '\0' || (index > 0 && !IsOn(output)) || output.Append) continue;
    if (IsOn(output) && NowPlaying.playing) {
      WriteTrack(output);
    } else {
      WriteStopText(output);
    }
  }
}

size_t PreviewOutputBytes(const OutputSettingsRecord& output, const char** bytes) {
  size_t length = 0;
  if (!NowPlaying.playing) {
    char song[FilteredTextSize];
    char artist[FilteredTextSize];
    char album[FilteredTextSize];
    char date[TemplateDateSize];
    char time[TemplateTimeSize];
    CopyTextBounded(song, sizeof song, SampleSong);
    CopyTextBounded(artist, sizeof artist, SampleArtist);
    CopyTextBounded(album, sizeof album, SampleAlbum);
    TakeMoment(date, time);
    const OutputTemplateTexts texts = {song, artist, album, date, time};
    length = BuildTemplateBytes(output.Format, texts, LineEncoding(output), bytes);
  } else {
    length = BuildTrackBytes(output, bytes);
  }
  if (!output.Append) return length;
  // A history gets the line and CR LF (its mark only when the file is new).
  memcpy(PreviewLine, *bytes, length);
  memcpy(PreviewLine + length, "\r\n", 2);
  *bytes = PreviewLine;
  return length + 2;
}

void ResetNowPlaying() { NowPlaying = NowPlayingRecord{}; }

const char* TakeChangedTooltip() {
  if (!NowPlaying.tooltipChanged) return nullptr;
  NowPlaying.tooltipChanged = false;
  return NowPlaying.tooltip;
}
