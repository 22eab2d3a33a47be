// Pictures of what is on the screen, for the README.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

namespace testhost {

// The screen's pixels in `area` as a 24-bit bitmap file; false when it cannot be written.
bool SaveScreenPicture(const RECT& area, const std::string& path);
// The windows as they stand on the screen, once they have painted: the rectangle
// that holds them all (a message box over its window, say).
bool SaveWindowsPicture(std::initializer_list<HWND> windows, const std::string& path);
inline bool SaveWindowPicture(HWND window, const std::string& path) { return SaveWindowsPicture({window}, path); }

}  // namespace testhost
