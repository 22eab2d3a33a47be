// The module's entry and its registration with the player.
#pragma once

#include "player/player_records.h"

extern "C" HostStatus PEMBLARK_CDECL iTunesPluginMain(FourCharCode message, void* messageRecord, void* refCon);

HostStatus RegisterWithHost(const EntryInitRecord* initRecord);

// Sends one request to the player. A null request stands for an empty one.
HostStatus CallHost(void* cookie, HostCallbackFn callback, FourCharCode message, uint32_t majorVersion,
                    uint32_t minorVersion, void* request);

void MakeVersion(unsigned char* dest, uint8_t major, uint8_t minorAndFix, uint8_t stage, uint8_t nonRelease);

void ZeroBlock(void* block, size_t length);
