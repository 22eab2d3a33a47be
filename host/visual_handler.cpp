#include "host/visual_handler.h"

#include <stdlib.h>
#include <string.h>

#include "host/plugin_entry.h"
#include "nowplaying/now_playing.h"
#include "overlay/overlay_server.h"
#include "presence/discord_presence.h"
#include "platform/ansi_code_page.h"
#include "settings/settings_file.h"
#include "window/attach.h"

namespace {

// The most bytes a character of the ANSI code page takes (UTF-8's four).
constexpr size_t LongestCharacter = 4;

// A text field that fills its 256 bytes has no terminator; its copy gets one after
// the last character that ends within its first 255 bytes, so nothing downstream
// reads or writes past the field and no character is split. Terminated fields are
// left exactly as the player sent them.
void TerminateIfFull(char (&field)[TrackTextFieldSize]) {
  if (memchr(field, '\0', TrackTextFieldSize) != nullptr) return;
  // Zeros after the field's bytes, where looking at a character may read on.
  char padded[TrackTextFieldSize + LongestCharacter] = {};
  memcpy(padded, field, TrackTextFieldSize);
  field[WholeCharactersLength(padded, TrackTextFieldSize, TrackTextFieldSize - 1,
                              SystemAnsiCodePage.characterLength)] = '\0';
}

void TerminateTrackTexts(TrackRecord& track) {
  TerminateIfFull(track.name);
  TerminateIfFull(track.artist);
  TerminateIfFull(track.album);
}

HostStatus OnVisualInit(VisualInitRecord* record) {
  if (record == nullptr) return HostResult::NotHandled;
  PluginState* state = static_cast<PluginState*>(calloc(1, sizeof(PluginState)));
  if (state == nullptr) return HostResult::OutOfMemory;
  record->refCon = state;
  state->services = &StartAttach();
  return HostResult::Ok;
}

// Nothing plays after the clean-up: a visual init that follows starts from the stop text.
HostStatus OnVisualCleanup(PluginState* state) {
  DetachFromHost();
  WriteStopTextIfEnabled(LoadedSettings());
  ResetNowPlaying();
  if (state != nullptr) OverlayPlaybackStopped(state->services->overlay);
  free(state);
  return HostResult::Ok;
}

HostStatus OnVisualPlay(const PlayRecord* record, PluginState* state) {
  if (state == nullptr) return HostResult::Ok;
  const TrackRecord* source = record != nullptr ? record->track : nullptr;
  if (source != nullptr) {
    memcpy(&state->track, source, sizeof(TrackRecord));
    TerminateTrackTexts(state->track);
  } else {
    ZeroBlock(&state->track, sizeof(TrackRecord));
  }
  // The overlay serves the texts as the player sent them beside the cleaned ones, which
  // the now-playing texts make in place.
  char raw[3][TrackTextFieldSize];
  memcpy(raw[0], state->track.name, TrackTextFieldSize);
  memcpy(raw[1], state->track.artist, TrackTextFieldSize);
  memcpy(raw[2], state->track.album, TrackTextFieldSize);
  OnTrackPlayed(state->track.name, state->track.artist, state->track.album, LoadedSettings());
  const CleanedTrackTexts cleaned = PlayedTrackTexts();
  OverlayTrackPlayed(state->services->overlay, {raw[0], raw[1], raw[2]},
                     {cleaned.title, cleaned.artist, cleaned.album});
  DiscordTrackPlayed(state->services->discord, {cleaned.title, cleaned.artist, cleaned.album});
  HookTrayOwnerIfMissing();
  return HostResult::Ok;
}

HostStatus OnVisualStop(PluginState* state) {
  OnPlaybackStopped(LoadedSettings());
  if (state != nullptr) {
    OverlayPlaybackStopped(state->services->overlay);
    DiscordPlaybackStopped(state->services->discord);
  }
  HookTrayOwnerIfMissing();
  return HostResult::Ok;
}

HostStatus OnVisualHide(PluginState* state) {
  if (state != nullptr) ZeroBlock(&state->track, sizeof(TrackRecord));
  return HostResult::Ok;
}

}  // namespace

HostStatus PEMBLARK_CDECL HandleVisualMessage(FourCharCode message, void* messageRecord, void* refCon) {
  PluginState* state = static_cast<PluginState*>(refCon);
  switch (message) {
    case HostCode::Init:
      return OnVisualInit(static_cast<VisualInitRecord*>(messageRecord));
    case HostCode::Cleanup:
      return OnVisualCleanup(state);
    case HostCode::Play:
      return OnVisualPlay(static_cast<const PlayRecord*>(messageRecord), state);
    case HostCode::HideWindow:
      return OnVisualHide(state);
    case HostCode::Stop:
      return OnVisualStop(state);
    case HostCode::Idle:
    case HostCode::SetPosition:
    case HostCode::Enable:
    case HostCode::Disable:
    case HostCode::ShowWindow:
    case HostCode::SetWindow:
    case HostCode::Render:
    case HostCode::Update:
      return HostResult::Ok;
    default:  // 'vevt' included: events are left to the player
      return HostResult::NotHandled;
  }
}
