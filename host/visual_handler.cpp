#include "host/visual_handler.h"

#include <stdlib.h>
#include <string.h>

#include "host/plugin_entry.h"

namespace {

// The player's text fields are not always terminated within their 256 bytes; the
// copy is, so nothing downstream reads or writes past a field.
void TerminateTrackTexts(TrackRecord& track) {
  track.name[TrackTextFieldSize - 1] = '\0';
  track.artist[TrackTextFieldSize - 1] = '\0';
  track.album[TrackTextFieldSize - 1] = '\0';
}

HostStatus OnVisualInit(VisualInitRecord* record) {
  if (record == nullptr) return HostResult::NotHandled;
  PluginState* state = static_cast<PluginState*>(calloc(1, sizeof(PluginState)));
  if (state == nullptr) return HostResult::OutOfMemory;
  record->refCon = state;
  return HostResult::Ok;
}

HostStatus OnVisualCleanup(PluginState* state) {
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
