// The records the player exchanges with the plug-in, as the player lays them out.
//
// The product is a 32-bit module: there every field below is 32 bits wide and the
// offsets are the player's own, asserted at the end of this file. The same
// declarations also compile for x86-64, where they exist only for our test host
// and the tests: the fields keep their order with natural alignment, and every
// field that holds an address or a reference value grows to 64 bits. Those
// offsets are asserted too, since the test host and the tests rely on them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define PEMBLARK_CDECL __cdecl
#else
#define PEMBLARK_CDECL
#endif

typedef int32_t HostStatus;
typedef uint32_t FourCharCode;

// Message codes keep their characters in big-endian order: 'init' is 0x696E6974.
constexpr FourCharCode MakeFourCharCode(char a, char b, char c, char d) {
  return (static_cast<FourCharCode>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<FourCharCode>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<FourCharCode>(static_cast<unsigned char>(c)) << 8) |
         static_cast<FourCharCode>(static_cast<unsigned char>(d));
}

namespace HostCode {
constexpr FourCharCode Init = MakeFourCharCode('i', 'n', 'i', 't');
constexpr FourCharCode Cleanup = MakeFourCharCode('c', 'l', 'r', ' ');
constexpr FourCharCode RegisterVisual = MakeFourCharCode('r', 'v', 'i', 's');
constexpr FourCharCode Play = MakeFourCharCode('v', 'p', 'l', 'y');
constexpr FourCharCode Stop = MakeFourCharCode('v', 's', 't', 'p');
constexpr FourCharCode HideWindow = MakeFourCharCode('h', 'i', 'd', 'e');
constexpr FourCharCode Idle = MakeFourCharCode('n', 'u', 'l', 'l');
constexpr FourCharCode SetPosition = MakeFourCharCode('s', 'e', 't', 'p');
constexpr FourCharCode Enable = MakeFourCharCode('v', 'o', 'n', ' ');
constexpr FourCharCode Disable = MakeFourCharCode('v', 'o', 'f', 'f');
constexpr FourCharCode ShowWindow = MakeFourCharCode('s', 'h', 'o', 'w');
constexpr FourCharCode SetWindow = MakeFourCharCode('s', 'w', 'i', 'n');
constexpr FourCharCode Render = MakeFourCharCode('v', 'r', 'n', 'd');
constexpr FourCharCode Update = MakeFourCharCode('v', 'u', 'p', 'd');
constexpr FourCharCode Event = MakeFourCharCode('v', 'e', 'v', 't');
}  // namespace HostCode

namespace HostResult {
constexpr HostStatus Ok = 0;
constexpr HostStatus NotHandled = -4;
constexpr HostStatus OutOfMemory = -108;
}  // namespace HostResult

constexpr uint32_t HostMajorVersion = 10;
constexpr uint32_t HostMinorVersion = 5;

// The player's callback into itself, handed over with the entry's init record.
typedef HostStatus(PEMBLARK_CDECL* HostCallbackFn)(void* cookie, FourCharCode message, void* request);

// The visual plug-in's message handler, registered with the player.
typedef HostStatus(PEMBLARK_CDECL* VisualHandlerFn)(FourCharCode message, void* messageRecord, void* refCon);

// The module's exported entry.
typedef HostStatus(PEMBLARK_CDECL* PluginEntryFn)(FourCharCode message, void* messageRecord, void* refCon);

struct HostMessageHeader {
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t size;  // the whole request, header included
};

// Sent by the player with the entry's 'init'. Only the cookie and callback are read.
struct EntryInitRecord {
  uint32_t hostMajorVersion;
  uint32_t hostMinorVersion;
  void* hostCookie;
  HostCallbackFn hostCallback;
};

constexpr size_t PluginNameFieldSize = 64;

// The 'rvis' request: the header, then the registration body, laid out flat so the
// body's first field follows the header directly on every build. Bytes not named
// here are zero.
struct VisualRegistrationRequest {
  HostMessageHeader header;
  unsigned char name[PluginNameFieldSize];  // length byte, then the characters
  uint32_t options;
  uint32_t creator;
  unsigned char version[4];  // major, minor and fix, stage, non-release
  VisualHandlerFn handler;
  void* handlerRefCon;
  uint32_t timeBetweenDataMs;
  uint32_t waveformChannels;
  uint32_t spectrumChannels;
  int16_t minWidth;
  int16_t minHeight;
  int16_t maxWidth;
  int16_t maxHeight;
  uint16_t minFullScreenBitDepth;
  uint16_t maxFullScreenBitDepth;
  uint16_t windowAlignment;
  uint16_t reserved;
};

// Sent with the visual 'init': the plug-in stores its state's address in refCon and
// the player hands it back on every later visual message.
struct VisualInitRecord {
  uint32_t hostFields[6];
  void* refCon;
};

constexpr size_t TrackTextFieldSize = 256;

// The player's description of a track. The plug-in reads only the three texts.
struct TrackRecord {
  unsigned char leading[8];
  char name[TrackTextFieldSize];
  unsigned char unread[256];
  char artist[TrackTextFieldSize];
  char album[TrackTextFieldSize];
  unsigned char trailing[1084];
};

// Sent with 'vply'. The track may be null.
struct PlayRecord {
  TrackRecord* track;
};

static_assert(sizeof(HostMessageHeader) == 12, "request header");
static_assert(sizeof(TrackRecord) == 2116, "track record");
static_assert(offsetof(TrackRecord, name) == 8, "track name");
static_assert(offsetof(TrackRecord, artist) == 520, "track artist");
static_assert(offsetof(TrackRecord, album) == 776, "track album");
static_assert(offsetof(PlayRecord, track) == 0, "play record track");
static_assert(offsetof(VisualRegistrationRequest, name) == 12, "plug-in name");
static_assert(offsetof(VisualRegistrationRequest, options) == 76, "option bits");
static_assert(offsetof(VisualRegistrationRequest, creator) == 80, "creator");
static_assert(offsetof(VisualRegistrationRequest, version) == 84, "version");
static_assert(offsetof(VisualRegistrationRequest, handler) == 88, "handler");

#if defined(_WIN32) && !defined(_WIN64)
// The player's own layout.
static_assert(sizeof(VisualRegistrationRequest) == 124, "registration request");
static_assert(offsetof(EntryInitRecord, hostCookie) == 8, "entry cookie");
static_assert(offsetof(EntryInitRecord, hostCallback) == 12, "entry callback");
static_assert(offsetof(VisualRegistrationRequest, handlerRefCon) == 92, "handler refCon");
static_assert(offsetof(VisualRegistrationRequest, timeBetweenDataMs) == 96, "delivery time");
static_assert(offsetof(VisualRegistrationRequest, waveformChannels) == 100, "waveform");
static_assert(offsetof(VisualRegistrationRequest, spectrumChannels) == 104, "spectrum");
static_assert(offsetof(VisualRegistrationRequest, minWidth) == 108, "min width");
static_assert(offsetof(VisualRegistrationRequest, minHeight) == 110, "min height");
static_assert(offsetof(VisualRegistrationRequest, maxWidth) == 112, "max width");
static_assert(offsetof(VisualRegistrationRequest, maxHeight) == 114, "max height");
static_assert(offsetof(VisualRegistrationRequest, minFullScreenBitDepth) == 116, "min depth");
static_assert(offsetof(VisualRegistrationRequest, maxFullScreenBitDepth) == 118, "max depth");
static_assert(offsetof(VisualRegistrationRequest, windowAlignment) == 120, "alignment");
static_assert(offsetof(VisualRegistrationRequest, reserved) == 122, "reserved");
static_assert(offsetof(VisualInitRecord, refCon) == 24, "visual init refCon");
static_assert(sizeof(PlayRecord::track) == 4, "play record track width");
#else
// The test layout: natural alignment, 64-bit addresses and reference values.
static_assert(sizeof(void*) == 8, "the test layout is for 64-bit builds");
static_assert(sizeof(VisualRegistrationRequest) == 136, "registration request");
static_assert(offsetof(EntryInitRecord, hostCookie) == 8, "entry cookie");
static_assert(offsetof(EntryInitRecord, hostCallback) == 16, "entry callback");
static_assert(offsetof(VisualRegistrationRequest, handlerRefCon) == 96, "handler refCon");
static_assert(sizeof(VisualRegistrationRequest::handlerRefCon) == 8, "handler refCon width");
static_assert(offsetof(VisualRegistrationRequest, timeBetweenDataMs) == 104, "delivery time");
static_assert(offsetof(VisualRegistrationRequest, waveformChannels) == 108, "waveform");
static_assert(offsetof(VisualRegistrationRequest, spectrumChannels) == 112, "spectrum");
static_assert(offsetof(VisualRegistrationRequest, minWidth) == 116, "min width");
static_assert(offsetof(VisualRegistrationRequest, minHeight) == 118, "min height");
static_assert(offsetof(VisualRegistrationRequest, maxWidth) == 120, "max width");
static_assert(offsetof(VisualRegistrationRequest, maxHeight) == 122, "max height");
static_assert(offsetof(VisualRegistrationRequest, minFullScreenBitDepth) == 124, "min depth");
static_assert(offsetof(VisualRegistrationRequest, maxFullScreenBitDepth) == 126, "max depth");
static_assert(offsetof(VisualRegistrationRequest, windowAlignment) == 128, "alignment");
static_assert(offsetof(VisualInitRecord, refCon) == 24, "visual init refCon");
static_assert(sizeof(VisualInitRecord::refCon) == 8, "visual init refCon width");
static_assert(sizeof(PlayRecord::track) == 8, "play record track width");
#endif
