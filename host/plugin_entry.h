// The module's entry and its registration with the player.
#pragma once

#include "player/player_records.h"

extern "C" HostStatus PEMBLARK_CDECL iTunesPluginMain(FourCharCode message, void* messageRecord, void* refCon);

void ZeroBlock(void* block, size_t length);
