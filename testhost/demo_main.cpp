// Plays the player's part for a short demonstration: loads iTunes_Pemblark.dll from
// the Plug-Ins folder beside this program, shows what it registered, plays a few
// tracks with the now-playing file and tray tooltip after each, changes the window's
// mode, and unloads the plug-in.
#include <stdio.h>
#include <string.h>

#include <string>

#include "resources/resource.h"
#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/plugin_host.h"
#include "testhost/recorders.h"

namespace {

// The shifts take the code's highest byte first, so 0x76706C79 gives 'v', 'p', 'l', 'y' and prints
// as 'vply' with the quotes. The text is returned as a C string, so a zero byte in the code would
// cut it short there.
std::string CodeText(FourCharCode code) {
  char text[7] = {'\'', static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                  static_cast<char>(code >> 8), static_cast<char>(code), '\'', '\0'};
  return text;
}

// CR, LF and the bytes outside ASCII made visible.
std::string Visible(const std::string& text) {
  // Builds a printable copy byte by byte: "caf" followed by byte E9, CR and LF becomes caf\xE9\r\n
  // on one line. Other control characters, such as a tab, pass through unchanged.
  std::string shown;
  for (char c : text) {
    // Where char is signed, E9 would be negative and never reach the 0x80 test, so the comparison
    // is made on the unsigned value.
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (byte >= 0x80) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}



void PrintRegistration(const testhost::RecordedRequest& request) {
  // The size is checked before the copy, so a short request is never read past its end. A longer
  // one is accepted and its extra bytes are ignored.
  if (request.bytes.size() < sizeof(VisualRegistrationRequest)) {
    printf("  a request of %zu bytes, too short for a registration\n", request.bytes.size());
    return;
  }
  VisualRegistrationRequest r;
  memcpy(&r, request.bytes.data(), sizeof r);
  printf("  request %s: header %u.%u, %u bytes\n", CodeText(request.message).c_str(), r.header.majorVersion,
         r.header.minorVersion, r.header.size);
  // The name is a Pascal string: its first byte is the length and the characters follow without
  // needing a terminator. The precision in %.*s therefore limits the read to r.name[0] characters
  // from r.name + 1.
  printf("  name \"%.*s\" (length byte %u), options %u, creator 0x%08X\n", r.name[0], r.name + 1, r.name[0],
         r.options, r.creator);
  printf("  version %u.%u, stage 0x%02X, non-release %u\n", r.version[0], r.version[1], r.version[2],
         r.version[3]);
  printf("  data every 0x%08X ms, %u waveform and %u spectrum channels\n", r.timeBetweenDataMs,
         r.waveformChannels, r.spectrumChannels);
  printf("  window from %dx%d to %dx%d\n", r.minWidth, r.minHeight, r.maxWidth, r.maxHeight);
}

void PrintWindowState(HWND window) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
  BYTE alpha = 255;
  DWORD flags = 0;
  // A window can be layered without a window-wide alpha, so the value counts only if the call
  // succeeds and LWA_ALPHA is set.
  bool layered = GetLayeredWindowAttributes(window, nullptr, &alpha, &flags) && (flags & LWA_ALPHA);
  // The temporary string from std::to_string lives until the whole printf call has ended, so its
  // c_str() is still valid when printed.
  printf("  visible %s, always on top %s, taskbar button %s, opacity %s\n", IsWindowVisible(window) ? "yes" : "no",
         (style & WS_EX_TOPMOST) ? "yes" : "no", (style & WS_EX_TOOLWINDOW) ? "no (tool window)" : "yes",
         layered ? std::to_string(alpha).c_str() : "255 (not layered)");
}

// The pointer moving over the tray icon: the plug-in pushes its text if it changed.
std::string TooltipAfterPointerMove(const testhost::HostWindows& windows) {
  // Earlier calls are cleared first, so that a recorded one can only come from this pointer move.
  // SendMessageA returns after the window has handled the message, so the result can be read at
  // once.
  testhost::ClearRecordedCalls();
  SendMessageA(windows.trayOwner, testhost::TrayCallbackMessage, testhost::TrayIconId, WM_MOUSEMOVE);
  return testhost::TrayCalls().empty() ? "<unchanged>" : testhost::TrayCalls().back().tip;
}

bool Hooked(HWND window) { return !testhost::HasPlayersOwnProcedure(window); }

bool WaitForAttach(const testhost::HostWindows& windows) {
  // Checks before each pause and gives up after 40 rounds (2000 / 50). The pause pumps messages,
  // so work that arrives through this thread's queue can go on meanwhile.
  for (int waited = 0; waited < 2000 && !Hooked(windows.main); waited += 50) testhost::PumpMessages(50);
  return Hooked(windows.main);
}

int Fail(const char* what) {
  printf("demo failed: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  // Output is unbuffered, so the lines already printed survive if the plug-in brings the process
  // down.
  setvbuf(stdout, nullptr, _IONBF, 0);
  const std::string nowPlaying = testhost::ProgramFolder() + "nowplaying.txt";
  const std::string settings = testhost::SettingsFilePath();
  // The settings are written before the plug-in is loaded, so that its first start already finds
  // them.
  testhost::WriteFileBytes(settings,
                 "[Misc]\r\nWriteToFile=1\r\nFilePath=" + nowPlaying + "\r\nPaypal=5\r\n"
                 "[MiniMode]\r\nAlwaysOnTop=1\r\nShowInTask=0\r\nOpacity=200\r\n");

  // The windows have to exist before the plug-in is initialised, as it attaches itself to the main
  // one.
  testhost::HostWindows windows;
  if (!testhost::CreateHostWindows(windows)) return Fail("could not create the player's windows");
  testhost::PluginHost host;
  if (!host.Load()) return Fail(host.LastError().c_str());
  printf("Loaded %s%s\n", testhost::PluginsFolder().c_str(), testhost::PluginFileName);

  printf("Entry 'init' -> %d\n", host.InitEntry());
  // The requests are read only after InitEntry, the call during which the plug-in registers
  // itself. InitVisual in turn needs the handler such a registration brings, hence the check in
  // between.
  for (const testhost::RecordedRequest& request : host.Requests()) PrintRegistration(request);
  if (host.Handler() == nullptr) return Fail("the plug-in registered no handler");
  HostStatus initStatus = host.InitVisual();
  printf("Visual 'init' -> %d\n", initStatus);
  printf("Attached to the player's main window: %s\n", WaitForAttach(windows) ? "yes" : "NO");
  printf("Settings: %s\n", Visible(testhost::ReadFileBytes(settings)).c_str());
  PrintWindowState(windows.main);

  // The strings mix irregular case, doubled and outer spaces, punctuation, an ampersand and an
  // empty third text, so the printed file and tooltip show how each is treated.
  const char* tracks[][3] = {
      {"the quiet hours before morning (live 2003)", "NORTH  river BAND", "songs... from the shore"},
      {"  can't   stop now  ", "the  SOMETHINGS", "greatest hits!"},
      {"rock&roll (live)", "AC-DC", ""},
  };
  for (const auto& t : tracks) {
    TrackRecord track = testhost::MakeTrack(t[0], t[1], t[2]);
    printf("\nVisual 'vply' -> %d  (\"%s\" / \"%s\" / \"%s\")\n", host.Play(&track), t[0], t[1], t[2]);
    printf("  now-playing file: \"%s\"\n", Visible(testhost::ReadFileBytes(nowPlaying)).c_str());
    printf("  tray tooltip:     \"%s\"\n", Visible(TooltipAfterPointerMove(windows)).c_str());
  }
  printf("\nVisual 'vstp' -> %d\n", host.SendVisual(HostCode::Stop, nullptr));
  printf("  now-playing file: \"%s\" (%zu bytes)\n", Visible(testhost::ReadFileBytes(nowPlaying)).c_str(),
         testhost::ReadFileBytes(nowPlaying).size());
  printf("  tray tooltip:     \"%s\"\n", TooltipAfterPointerMove(windows).c_str());

  // The messages are sent with a null parameter. The last code, 'xyzw', is made up, to show what
  // the handler returns for a message it can't know.
  const FourCharCode others[] = {HostCode::Idle,   HostCode::SetPosition, HostCode::Enable,     HostCode::Disable,
                                 HostCode::ShowWindow, HostCode::SetWindow, HostCode::Render,  HostCode::Update,
                                 HostCode::HideWindow, HostCode::Event,     MakeFourCharCode('x', 'y', 'z', 'w')};
  printf("\nOther visual messages:");
  for (FourCharCode code : others) printf(" %s -> %d", CodeText(code).c_str(), host.SendVisual(code, nullptr));
  printf("\n");

  printf("\nThe player switches to its mini window (60 pixels high):\n");
  // SWP_NOMOVE makes the call ignore the two zeros for the position; only the size becomes 400 by
  // 60.
  SetWindowPos(windows.main, nullptr, 0, 0, 400, 60, SWP_NOMOVE | SWP_NOZORDER);
  // Hiding and showing sends the window visibility messages that a change of size alone does not.
  ShowWindow(windows.main, SW_HIDE);
  ShowWindow(windows.main, SW_SHOW);
  PrintWindowState(windows.main);
  printf("The user unticks \"Always on Top\" in the mini window's menu:\n");
  // A menu choice arrives as WM_COMMAND with the item's identifier in the low word and zero in the
  // high word. The message is sent, not posted, so the window's state can be printed straight
  // afterwards.
  SendMessageA(windows.main, WM_COMMAND, IDM_MINI_ON_TOP, 0);
  PrintWindowState(windows.main);
  printf("Settings: %s\n", Visible(testhost::ReadFileBytes(settings)).c_str());

  // Shutdown mirrors the start: first the visual handler, then the entry point, and only then the
  // library itself.
  printf("\nVisual 'clr ' -> %d\n", host.CleanupVisual());
  printf("Entry 'clr ' -> %d\n", host.CallEntry(HostCode::Cleanup, nullptr));
  host.Unload();
  // This has to be checked after the unload: a window still pointing at the plug-in's procedure
  // would call into code that is no longer mapped.
  bool ownProcedures = !Hooked(windows.main) && !Hooked(windows.trayOwner);
  printf("Unloaded; the player's windows have %s\n",
         ownProcedures ? "their own procedures again" : "NOT their own procedures");

  printf("\nFor a streaming overlay the user edits the settings file (one line, UTF-8, a text\n"
         "for nothing playing) and starts the player again:\n");
  // Each call replaces or adds one key and leaves the rest of the file as it was. The space after
  // \x96 also ends the hex escape, which would otherwise swallow any hex digits that followed.
  WritePrivateProfileStringA("Misc", "Format", "{artist} \x96 {title}", settings.c_str());  // an en dash
  WritePrivateProfileStringA("Misc", "Encoding", "UTF-8", settings.c_str());
  WritePrivateProfileStringA("Misc", "StopText", "Nothing playing", settings.c_str());
  printf("Settings: %s\n", Visible(testhost::ReadFileBytes(settings)).c_str());
  if (!host.Load()) return Fail(host.LastError().c_str());
  host.InitEntry();
  host.InitVisual();
  printf("Attached again: %s\n", WaitForAttach(windows) ? "yes" : "NO");
  // The space after \xE9 matters to the compiler: without it the "de" of "del" would be read as
  // more hex digits.
  TrackRecord overlayTrack = testhost::MakeTrack("caf\xE9 del mar", "the  chillout  band", "ibiza");
  printf("Visual 'vply' -> %d  (\"caf\\xE9 del mar\" / \"the  chillout  band\" / \"ibiza\", in code page 1252)\n",
         host.Play(&overlayTrack));
  // In UTF-8 the accented e is C3 A9 and the en dash E2 80 93, which Visible prints as \xC3\xA9
  // and \xE2\x80\x93.
  printf("  now-playing file: \"%s\" (UTF-8)\n", Visible(testhost::ReadFileBytes(nowPlaying)).c_str());
  printf("Visual 'vstp' -> %d\n", host.SendVisual(HostCode::Stop, nullptr));
  printf("  now-playing file: \"%s\"\n", Visible(testhost::ReadFileBytes(nowPlaying)).c_str());
  host.CleanupVisual();
  host.CallEntry(HostCode::Cleanup, nullptr);
  host.Unload();
  // Combined with the first round's result, so a procedure left behind in either round makes the
  // exit code 1. The printed texts do not affect it.
  ownProcedures = ownProcedures && !Hooked(windows.main) && !Hooked(windows.trayOwner);

  testhost::DestroyHostWindows(windows);
  return ownProcedures ? 0 : 1;
}
