/*
 * Acts as the player for a plug-in module under test. Load patches the module's imports before its
 * entry is called; InitEntry then hands over this object as the cookie, and the plug-in reports
 * back through Callback, which keeps the visual handler it registers. InitVisual has to come
 * before the other visual messages, since it obtains the reference value they carry; without a
 * registered handler they return NotHandled. The free functions find folders, run the message loop
 * and build track records.
 */
#include "testhost/plugin_host.h"

#include <string.h>

#include "testhost/recorders.h"

namespace testhost {
namespace {

// Nothing the plug-in sends is this large; a bigger size field is recorded only up to it.
constexpr size_t MaxRecordedRequest = 4096;

// Fills the whole field, without a terminator, when the text is that long.
void CopyText(char (&field)[TrackTextFieldSize], const char* text) {
  // A shorter text is copied without its terminator; the zeroed record in MakeTrack supplies it.
  memcpy(field, text, strnlen(text, TrackTextFieldSize));
}

}  // namespace

PluginHost::PluginHost() = default;

PluginHost::~PluginHost() { Unload(); }

bool PluginHost::Load(const std::string& fileName) {
  std::string path = PluginsFolder() + fileName;
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr) {
    lastError_ = "LoadLibraryA(" + path + ") failed with error " + std::to_string(GetLastError());
    return false;
  }
  // Start-up code that runs inside LoadLibraryA still meets the real functions. Clearing also
  // drops a save-file answer set before Load.
  InstallRecorders(module_);
  ClearRecordedCalls();
  return true;
}

void PluginHost::Unload() {
  if (module_ != nullptr) FreeLibrary(module_);
  module_ = nullptr;
  // A null handler keeps SendVisual from calling into the freed module; the recorded requests stay
  // readable.
  handler_ = nullptr;
  refCon_ = nullptr;
}

HostStatus PluginHost::CallEntry(FourCharCode message, void* record) {
  FARPROC exported = GetProcAddress(module_, "iTunesPluginMain");
  PluginEntryFn entry = reinterpret_cast<PluginEntryFn>(reinterpret_cast<void*>(exported));
  if (entry == nullptr) {
    lastError_ = "iTunesPluginMain is not exported";
    return HostResult::NotHandled;
  }
  return entry(message, record, nullptr);
}

HostStatus PluginHost::InitEntry() {
  EntryInitRecord record = {};
  record.hostMajorVersion = HostMajorVersion;
  record.hostMinorVersion = HostMinorVersion;
  record.hostCookie = Cookie();
  record.hostCallback = Callback;
  return CallEntry(HostCode::Init, &record);
}

HostStatus PEMBLARK_CDECL PluginHost::Callback(void* cookie, FourCharCode message, void* request) {
  PluginHost* host = static_cast<PluginHost*>(cookie);
  RecordedRequest recorded{cookie, message, {}};
  if (request != nullptr) {
    size_t size = static_cast<const HostMessageHeader*>(request)->size;
    // A size field of 5000 keeps the first 4096 bytes.
    if (size > MaxRecordedRequest) size = MaxRecordedRequest;
    const unsigned char* bytes = static_cast<const unsigned char*>(request);
    recorded.bytes.assign(bytes, bytes + size);
    if (message == HostCode::RegisterVisual) {
      const VisualRegistrationRequest* registration = static_cast<const VisualRegistrationRequest*>(request);
      host->handler_ = registration->handler;
      host->handlerRefCon_ = registration->handlerRefCon;
    }
  }
  host->requests_.push_back(recorded);
  return host->callbackAnswer_;
}

HostStatus PluginHost::SendVisual(FourCharCode message, void* record) {
  if (handler_ == nullptr) return HostResult::NotHandled;
  return handler_(message, record, refCon_);
}

HostStatus PluginHost::InitVisual() {
  if (handler_ == nullptr) return HostResult::NotHandled;
  VisualInitRecord record = {};
  // This message carries the value from the registration, not refCon_, which the plug-in supplies
  // only now through the zeroed record.
  HostStatus status = handler_(HostCode::Init, &record, handlerRefCon_);
  refCon_ = record.refCon;
  return status;
}

HostStatus PluginHost::Play(TrackRecord* track) {
  PlayRecord record = {};
  record.track = track;
  return SendVisual(HostCode::Play, &record);
}

HostStatus PluginHost::CleanupVisual() {
  HostStatus status = SendVisual(HostCode::Cleanup, nullptr);
  // Cleared after the message, which still carries it; handler_ stays, so InitVisual can be sent
  // again.
  refCon_ = nullptr;
  return status;
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  size_t slash = folder.find_last_of("\\/");
  // Cut just after the last slash: C:\t\host.exe gives its first five characters.
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string PluginsFolder() { return ProgramFolder() + "Plug-Ins\\"; }

void PumpMessages(DWORD milliseconds) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // The unsigned difference survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
  DWORD start = GetTickCount();
  while (!done()) {
    // With 50 ms the slices end at about 20, 40 and 60, so the wait may overrun by one slice.
    if (GetTickCount() - start >= milliseconds) return done();
    PumpMessages(20);
  }
  return true;
}

TrackRecord MakeTrack(const char* name, const char* artist, const char* album) {
  TrackRecord track = {};
  CopyText(track.name, name);
  CopyText(track.artist, artist);
  CopyText(track.album, album);
  return track;
}

}  // namespace testhost
