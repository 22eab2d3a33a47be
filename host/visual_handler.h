// The handler of the player's visual plug-in messages.
#pragma once

#include "window/track_services.h"
#include "player/player_records.h"

// Lives from the visual 'init' to the visual 'clr '; the player hands its address
// back as refCon on every message in between.
struct PluginState {
  TrackRecord track;  // the track being played, as the player described it
  TrackServices* services;  // the attachment's, handed each play and stop
};

HostStatus PEMBLARK_CDECL HandleVisualMessage(FourCharCode message, void* messageRecord, void* refCon);
