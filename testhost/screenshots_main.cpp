// Takes pictures of what a user sees of the plug-in, for the README: the donation
// request at first attach, the Options dialog, the About box and the popup menu.
// usage: pemblark_screenshots.exe OUTPUT_FOLDER   (writes .bmp files there)
#include <stdio.h>

#include <string>
#include <vector>

#include "testhost/dialog_driver.h"
#include "testhost/files.h"
#include "testhost/host_windows.h"
#include "testhost/menu_watch.h"
#include "testhost/plugin_host.h"

namespace {

constexpr DWORD PaintTimeMs = 400;


// The window as it stands on the screen, as a 24-bit bitmap file.
bool SaveWindowPicture(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  testhost::PumpMessages(PaintTimeMs);
  RECT rect;
  GetWindowRect(window, &rect);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, previous);

  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<size_t>(stride) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes.append(pixels.data(), pixels.size());
  bool written = testhost::WriteFileBytes(path, bytes);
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
                 "[NormalMode]\r\nAlwaysOnTop=1\r\nOpacity=230\r\n[MiniMode]\r\nShowInTask=0\r\n");

  testhost::HostWindows windows;
  testhost::PluginHost host;
  if (!testhost::CreateHostWindows(windows) || !host.Load()) {
    printf("could not start: %s\n", host.LastError().c_str());
    return 1;
  }
  SetWindowPos(windows.main, nullptr, 150, 120, 720, 480, SWP_NOZORDER);

  testhost::WhenDialogOpens("Paypal Donation - iTunes Pemblark", [&](HWND dialog) {
    SaveWindowPicture(dialog, out + "donation-request.bmp");
    Close(dialog);
  });
  host.InitEntry();
  host.InitVisual();
  testhost::PumpMessages(1500);
  testhost::StopWatchingDialogs();

  testhost::WhenDialogOpens("iTunes Pemblark Options", [&](HWND dialog) {
    SaveWindowPicture(dialog, out + "options.bmp");
    Close(dialog);
  });
  SendMessageA(windows.main, WM_COMMAND, 8001, 0);
  testhost::StopWatchingDialogs();

  testhost::WhenDialogOpens("About iTunes-Pemblark Plugin", [&](HWND dialog) {
    SaveWindowPicture(dialog, out + "about.bmp");
    Close(dialog);
  });
  SendMessageA(windows.main, WM_COMMAND, 9001, 0);
  testhost::StopWatchingDialogs();

  POINT cursor = {300, 20};
  ClientToScreen(windows.main, &cursor);
  SetCursorPos(cursor.x, cursor.y);
  testhost::WatchForPopupMenu([&](HWND popup) { SaveWindowPicture(popup, out + "popup-menu.bmp"); });
  SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(300, 20));
  testhost::StopWatchingPopupMenu();

  host.CleanupVisual();
  host.CallEntry(HostCode::Cleanup, nullptr);
  host.Unload();
  testhost::DestroyHostWindows(windows);
  DeleteFileA((testhost::SettingsFilePath()).c_str());
  return 0;
}
