// Plays the player's part for a short demonstration: loads iTunes_Pemblark.dll from
// the Plug-Ins folder beside this program, shows what the plug-in registered and how
// it answers the player's visual messages, then unloads it.
#include <stdio.h>
#include <string.h>

#include "testhost/host_windows.h"
#include "testhost/plugin_host.h"

namespace {

std::string CodeText(FourCharCode code) {
  char text[7] = {'\'', static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                  static_cast<char>(code >> 8), static_cast<char>(code), '\'', '\0'};
  return text;
}

void PrintRegistration(const testhost::RecordedRequest& request) {
  if (request.bytes.size() < sizeof(VisualRegistrationRequest)) {
    printf("  a request of %zu bytes, too short for a registration\n", request.bytes.size());
    return;
  }
  VisualRegistrationRequest r;
  memcpy(&r, request.bytes.data(), sizeof r);
  printf("  request %s: header %u.%u, %u bytes\n", CodeText(request.message).c_str(), r.header.majorVersion,
         r.header.minorVersion, r.header.size);
  printf("  name \"%.*s\" (length byte %u), options %u, creator 0x%08X\n", r.name[0], r.name + 1, r.name[0],
         r.options, r.creator);
  printf("  version %u.%u, stage 0x%02X, non-release %u\n", r.version[0], r.version[1], r.version[2],
         r.version[3]);
  printf("  data every 0x%08X ms, %u waveform and %u spectrum channels\n", r.timeBetweenDataMs,
         r.waveformChannels, r.spectrumChannels);
  printf("  window from %dx%d to %dx%d\n", r.minWidth, r.minHeight, r.maxWidth, r.maxHeight);
}

int Fail(const char* what) {
  printf("demo failed: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  testhost::HostWindows windows;
  if (!testhost::CreateHostWindows(windows)) return Fail("could not create the player's windows");
  testhost::PluginHost host;
  if (!host.Load()) return Fail(host.LastError().c_str());
  printf("Loaded %s%s\n", testhost::PluginsFolder().c_str(), testhost::PluginFileName);

  printf("Entry 'init' -> %d\n", host.InitEntry());
  for (const testhost::RecordedRequest& request : host.Requests()) PrintRegistration(request);
  if (host.Handler() == nullptr) return Fail("the plug-in registered no handler");

  HostStatus initStatus = host.InitVisual();
  printf("Visual 'init' -> %d, state at %p\n", initStatus, host.RefCon());
  TrackRecord track = testhost::MakeTrack("the quiet hours before morning (live 2003)", "NORTH  river BAND",
                                          "songs... from the shore");
  printf("Visual 'vply' -> %d\n", host.Play(&track));
  const FourCharCode others[] = {HostCode::Stop,   HostCode::Idle,      HostCode::SetPosition, HostCode::Enable,
                                 HostCode::Disable, HostCode::ShowWindow, HostCode::SetWindow,  HostCode::Render,
                                 HostCode::Update, HostCode::HideWindow, HostCode::Event,       MakeFourCharCode('x', 'y', 'z', 'w')};
  for (FourCharCode code : others) printf("Visual %s -> %d\n", CodeText(code).c_str(), host.SendVisual(code, nullptr));
  testhost::PumpMessages(200);
  printf("Visual 'clr ' -> %d\n", host.CleanupVisual());
  printf("Entry 'clr ' -> %d\n", host.CallEntry(HostCode::Cleanup, nullptr));
  host.Unload();

  bool ownProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(windows.main, GWLP_WNDPROC)) ==
                      testhost::HostWindowProc();
  printf("Unloaded; the main window's procedure is %s\n", ownProcedure ? "the player's own" : "NOT the player's");
  testhost::DestroyHostWindows(windows);
  return ownProcedure ? 0 : 1;
}
