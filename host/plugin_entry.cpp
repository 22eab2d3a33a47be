/*
 * Answers the player's first call into the module and registers the visual plug-in with it. An
 * init message goes from the exported entry to RegisterWithHost, which fills one request on its
 * stack and sends it through CallHost; the callback's status becomes the entry's own. Later visual
 * messages go to HandleVisualMessage, whose address the request carries. No state is kept here
 * between calls.
 */
#include "host/plugin_entry.h"

#include <string.h>

#include <type_traits>

#include "host/visual_handler.h"
#include "resources/identity.h"

namespace {

constexpr uint32_t RegistrationOptions = 8;
constexpr uint32_t CreatorCode = 0x0059726E;  // 'Yrn', top byte zero
constexpr uint8_t VersionMajor = 1;
constexpr uint8_t VersionMinorAndFix = 0;
constexpr uint8_t VersionStageFinal = 0x80;
constexpr uint8_t VersionNonRelease = 0;
constexpr uint32_t NoDataDeliveries = 0xFFFFFFFF;
constexpr uint32_t WaveformChannels = 2;
constexpr uint32_t SpectrumChannels = 2;
constexpr int16_t MinimumSide = 64;
constexpr int16_t MaximumSide = 0x7FFF;

// On 32-bit x86 a function's type carries its calling convention, so a mismatch stops the build
// instead of unbalancing the stack when the player calls.
static_assert(std::is_same<decltype(&HandleVisualMessage), VisualHandlerFn>::value,
              "the registered handler must have the player's calling convention");
static_assert(std::is_same<decltype(&iTunesPluginMain), PluginEntryFn>::value,
              "the entry must have the player's calling convention");

// The field holds a length byte and then the characters, with no terminator: a name of 5 bytes
// sets field[0] to 5 and fills field[1] to field[5]. A longer name is cut to what fits after the
// length byte; bytes past the name keep what the caller put there.
void SetPluginName(unsigned char (&field)[PluginNameFieldSize], const char* name) {
  size_t length = strlen(name);
  if (length > PluginNameFieldSize - 1) length = PluginNameFieldSize - 1;
  field[0] = static_cast<unsigned char>(length);
  memcpy(field + 1, name, length);
}

void MakeVersion(unsigned char* dest, uint8_t major, uint8_t minorAndFix, uint8_t stage, uint8_t nonRelease) {
  dest[0] = major;
  dest[1] = minorAndFix;
  dest[2] = stage;
  dest[3] = nonRelease;
}

// Sends one request to the player. A null request stands for an empty one.
HostStatus CallHost(void* cookie, HostCallbackFn callback, FourCharCode message, uint32_t majorVersion,
                    uint32_t minorVersion, void* request) {
  // Declared outside the branch because request may point at it until the callback returns.
  VisualRegistrationRequest emptyRequest;
  if (request == nullptr) {
    ZeroBlock(&emptyRequest, sizeof emptyRequest);
    request = &emptyRequest;
  }
  // The header is taken to lie at the start of the request, and the size below is that of a
  // registration request whatever the message, so a caller must pass at least that many bytes.
  HostMessageHeader* header = static_cast<HostMessageHeader*>(request);
  header->majorVersion = majorVersion;
  header->minorVersion = minorVersion;
  header->size = sizeof(VisualRegistrationRequest);
  return callback(cookie, message, request);
}

HostStatus RegisterWithHost(const EntryInitRecord* initRecord) {
  // Without the player's callback there is nobody to register with.
  if (initRecord == nullptr || initRecord->hostCallback == nullptr) return HostResult::NotHandled;
  VisualRegistrationRequest request;
  // Whatever is not set below, the rest of the name field included, reaches the player as zeros.
  ZeroBlock(&request, sizeof request);
  SetPluginName(request.name, PEMBLARK_PLUGIN_NAME);
  request.options = RegistrationOptions;
  request.creator = CreatorCode;
  MakeVersion(request.version, VersionMajor, VersionMinorAndFix, VersionStageFinal, VersionNonRelease);
  request.handler = HandleVisualMessage;
  // There is no state yet: OnVisualInit allocates it and gives the player its address.
  request.handlerRefCon = nullptr;
  request.timeBetweenDataMs = NoDataDeliveries;
  request.waveformChannels = WaveformChannels;
  request.spectrumChannels = SpectrumChannels;
  request.minWidth = MinimumSide;
  request.minHeight = MinimumSide;
  request.maxWidth = MaximumSide;
  request.maxHeight = MaximumSide;
  return CallHost(initRecord->hostCookie, initRecord->hostCallback, HostCode::RegisterVisual, HostMajorVersion,
                  HostMinorVersion, &request);
}

}  // namespace

void ZeroBlock(void* block, size_t length) { memset(block, 0, length); }

extern "C" HostStatus PEMBLARK_CDECL iTunesPluginMain(FourCharCode message, void* messageRecord, void* /*refCon*/) {
  switch (message) {
    case HostCode::Cleanup:
      // Nothing to release here: the plug-in's state is freed by the visual handler's own
      // clean-up.
      return HostResult::Ok;
    case HostCode::Init:
      return RegisterWithHost(static_cast<const EntryInitRecord*>(messageRecord));
    default:
      return HostResult::NotHandled;
  }
}
