// The player's side of the plug-in conversation: loads iTunes_Pemblark.dll from the
// Plug-Ins folder beside this program, calls its entry, records what it asks of the
// player, and sends it the visual messages with their records.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "player/player_records.h"

namespace testhost {

constexpr const char* PluginFileName = "iTunes_Pemblark.dll";

// One request the plug-in sent through the player's callback, byte for byte.
struct RecordedRequest {
  void* cookie;
  FourCharCode message;
  std::vector<unsigned char> bytes;
};

class PluginHost {
 public:
  PluginHost();
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // Loads the module from the Plug-Ins folder by full path; false (with the reason in
  // LastError) when it cannot.
  bool Load(const std::string& fileName = PluginFileName);
  // Frees the module. The host's windows must keep working afterwards.
  void Unload();
  bool Loaded() const { return module_ != nullptr; }
  HMODULE Module() const { return module_; }
  const std::string& LastError() const { return lastError_; }

  HostStatus CallEntry(FourCharCode message, void* record);
  // The entry's 'init', with this host's cookie and callback.
  HostStatus InitEntry();

  // The answer the callback gives to the plug-in's requests.
  void SetCallbackAnswer(HostStatus answer) { callbackAnswer_ = answer; }
  const std::vector<RecordedRequest>& Requests() const { return requests_; }
  void* Cookie() { return this; }

  // The handler registered with 'rvis', and the reference value the plug-in stored at
  // the visual 'init' (passed back on every later visual message).
  VisualHandlerFn Handler() const { return handler_; }
  void* RefCon() const { return refCon_; }

  HostStatus SendVisual(FourCharCode message, void* record);
  HostStatus InitVisual();
  HostStatus Play(TrackRecord* track);
  HostStatus CleanupVisual();

 private:
  static HostStatus PEMBLARK_CDECL Callback(void* cookie, FourCharCode message, void* request);

  HMODULE module_ = nullptr;
  std::string lastError_;
  HostStatus callbackAnswer_ = HostResult::Ok;
  std::vector<RecordedRequest> requests_;
  VisualHandlerFn handler_ = nullptr;
  void* handlerRefCon_ = nullptr;
  void* refCon_ = nullptr;
};

// The folder this program runs from, with a trailing backslash.
std::string ProgramFolder();
// ProgramFolder() + "Plug-Ins\\".
std::string PluginsFolder();

// Runs the message loop for about `milliseconds`, so timers and hooks get their turn.
void PumpMessages(DWORD milliseconds);
// Runs the message loop until `done` holds or the time is up; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD milliseconds);

// A track record with the three texts set and every other byte zero.
TrackRecord MakeTrack(const char* name, const char* artist, const char* album);

}  // namespace testhost
