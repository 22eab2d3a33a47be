// Pictures of what is on the screen, for the README.
#pragma once

#include <windows.h>

#include <string>

namespace testhost {

// The screen's pixels in `area` as a 24-bit bitmap file; false when it cannot be written.
bool SaveScreenPicture(const RECT& area, const std::string& path);
// The window as it stands on the screen, once it has painted.
bool SaveWindowPicture(HWND window, const std::string& path);

}  // namespace testhost
