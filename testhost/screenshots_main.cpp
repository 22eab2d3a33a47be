// Takes pictures of what a user sees of the plug-in, for the README: the donation
// request at first attach, the Options dialog with its Outputs, browser overlay and
// Discord dialogs, the About box and the popup menu.
// usage: pemblark_screenshots.exe OUTPUT_FOLDER   (writes .bmp files there)
#include <stdio.h>

#include <string>

#include "resources/resource.h"
#include "testhost/dialog_driver.h"
#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/menu_watch.h"
#include "testhost/plugin_host.h"
#include "testhost/window_picture.h"

namespace {

// Saves the picture and says where.
bool SaveAndReport(HWND window, const std::string& path) {
  bool written = testhost::SaveWindowPicture(window, path);
  printf("%s %s\n", written ? "wrote" : "could not write", path.c_str());
  return written;
}

void Close(HWND dialog) { SendMessageA(dialog, WM_CLOSE, 0, 0); }

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc != 2) {
    printf("usage: pemblark_screenshots.exe OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "\\";
  testhost::WriteFileBytes(testhost::SettingsFilePath(),
                 "[Misc]\r\nWriteToFile=1\r\nFilePath=C:\\Users\\Public\\nowplaying.txt\r\n"
                 "[NormalMode]\r\nAlwaysOnTop=1\r\nOpacity=230\r\n[MiniMode]\r\nShowInTask=0\r\n"
                 "[Overlay]\r\nServe=1\r\nKey=3f9c2a7e5b1d4c8f9a6e2b7d1c5f8a3e\r\n"
                 "[Discord]\r\nEnabled=1\r\nApplicationId=1234567890123456789\r\nStatusDisplay=1\r\n");

  testhost::HostWindows windows;
  testhost::PluginHost host;
  if (!testhost::CreateHostWindows(windows) || !host.Load()) {
    printf("could not start: %s\n", host.LastError().c_str());
    return 1;
  }
  SetWindowPos(windows.main, nullptr, 150, 120, 720, 480, SWP_NOZORDER);

  testhost::WhenDialogOpens("Paypal Donation - iTunes Pemblark", [&](HWND dialog) {
    SaveAndReport(dialog, out + "donation-request.bmp");
    Close(dialog);
  });
  host.InitEntry();
  host.InitVisual();
  testhost::PumpMessages(1500);
  testhost::StopWatchingDialogs();

  testhost::WhenDialogOpens("iTunes Pemblark Options", [&](HWND dialog) {
    SaveAndReport(dialog, out + "options.bmp");
    Close(dialog);
  });
  SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
  testhost::StopWatchingDialogs();

  // The Outputs dialog as a streamer sets it up: the second output, title and artist on
  // one line in UTF-8, with the preview of a track being played.
  TrackRecord track = testhost::MakeTrack("Windowlicker", "Aphex Twin", "Windowlicker EP");
  host.Play(&track);
  testhost::WhenDialogOpens("iTunes Pemblark Outputs", [&](HWND dialog) {
    testhost::SelectListRow(dialog, IDC_OUTPUTS_LIST, 1);
    testhost::Click(dialog, IDC_OUTPUT_ON);
    testhost::Type(dialog, IDC_OUTPUT_FILE, L"C:\\Users\\Public\\overlay.txt");
    testhost::SetCaret(dialog, IDC_OUTPUT_TEMPLATE, 0, -1);
    testhost::Type(dialog, IDC_OUTPUT_TEMPLATE, L"\u266A {artist} \u2013 {title}");
    testhost::ChooseWithKeys(dialog, IDC_OUTPUT_ENCODING, 1);
    testhost::Type(dialog, IDC_OUTPUT_STOP_TEXT, L"Be right back");
    SaveAndReport(dialog, out + "outputs-dialog.bmp");
    Close(dialog);
  });
  testhost::WhenDialogOpens("iTunes Pemblark Options", [&](HWND dialog) {
    SendDlgItemMessageA(dialog, IDC_OPEN_OUTPUTS, BM_CLICK, 0, 0);
    Close(dialog);
  });
  SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
  testhost::StopWatchingDialogs();

  // The overlay dialog serving on the default port, as attach started it.
  testhost::WhenDialogOpens("iTunes Pemblark Browser Overlay", [&](HWND dialog) {
    SaveAndReport(dialog, out + "overlay-dialog.bmp");
    Close(dialog);
  });
  testhost::WhenDialogOpens("iTunes Pemblark Options", [&](HWND dialog) {
    SendDlgItemMessageA(dialog, IDC_OPEN_OVERLAY, BM_CLICK, 0, 0);
    Close(dialog);
  });
  SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
  testhost::StopWatchingDialogs();

  // The Discord dialog with the track being played, the member list showing the
  // artist; there is no Discord here, so presence waits for it.
  testhost::WhenDialogOpens("iTunes Pemblark Discord", [&](HWND dialog) {
    SaveAndReport(dialog, out + "discord-dialog.bmp");
    Close(dialog);
  });
  testhost::WhenDialogOpens("iTunes Pemblark Options", [&](HWND dialog) {
    SendDlgItemMessageA(dialog, IDC_OPEN_DISCORD, BM_CLICK, 0, 0);
    Close(dialog);
  });
  SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
  testhost::StopWatchingDialogs();

  testhost::WhenDialogOpens("About iTunes-Pemblark Plugin", [&](HWND dialog) {
    SaveAndReport(dialog, out + "about.bmp");
    Close(dialog);
  });
  SendMessageA(windows.main, WM_COMMAND, IDM_ABOUT, 0);
  testhost::StopWatchingDialogs();

  POINT cursor = {300, 20};
  ClientToScreen(windows.main, &cursor);
  SetCursorPos(cursor.x, cursor.y);
  testhost::WatchForPopupMenu([&](HWND popup) { SaveAndReport(popup, out + "popup-menu.bmp"); });
  SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 20));
  testhost::StopWatchingPopupMenu();

  host.CleanupVisual();
  host.CallEntry(HostCode::Cleanup, nullptr);
  host.Unload();
  testhost::DestroyHostWindows(windows);
  DeleteFileA((testhost::SettingsFilePath()).c_str());
  return 0;
}
