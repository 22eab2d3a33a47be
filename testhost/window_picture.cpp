/*
 * Repaints the given windows, takes the smallest rectangle around them and copies that part of the
 * screen into a 24-bit bitmap file built in memory and written in one call. The pixels come from
 * the screen, not from the windows, so whatever lies over them is in the picture too.
 */
#include "testhost/window_picture.h"

#include <vector>

#include "testhost/files.h"
#include "testhost/plugin_host.h"

namespace testhost {

namespace {

constexpr DWORD PaintTimeMs = 400;

}  // namespace

bool SaveScreenPicture(const RECT& area, const std::string& path) {
  int width = area.right - area.left;
  int height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  // GetDIBits needs the bitmap selected into no device context.
  SelectObject(memory, previous);

  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Bitmap rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes, so 16.
  int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<size_t>(stride) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
  bytes.append(pixels.data(), pixels.size());
  return WriteFileBytes(path, bytes);
}

bool SaveWindowsPicture(std::initializer_list<HWND> windows, const std::string& path) {
  // UnionRect ignores an empty rectangle, so the first window sets the area instead of stretching
  // it to the screen's origin.
  RECT area = {};
  for (HWND window : windows) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    RECT windowArea;
    GetWindowRect(window, &windowArea);
    UnionRect(&area, &area, &windowArea);
  }
  PumpMessages(PaintTimeMs);
  return SaveScreenPicture(area, path);
}

}  // namespace testhost
