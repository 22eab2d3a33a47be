// What the attachment keeps for each play and stop besides the now-playing files: the
// browser overlay's server and the track in Discord. The visual handler is handed them
// through the plug-in's state; the popup menus hand the dialogs the functions that
// reach them.
#pragma once

#include "overlay/overlay_server.h"
#include "presence/discord_presence.h"

struct TrackServices {
  OverlayServer overlay;
  DiscordPresence discord;
};
