#include "platform/windows_build.h"

#include <windows.h>

// Declared by the driver kit's headers only. GetVersionEx is no use here: it tells a
// process without a manifest that it runs on 6.2.9200, whatever Windows it is.
extern "C" NTSYSAPI LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW information);

namespace {

constexpr DWORD FirstWindows11Build = 22000;
constexpr LONG StatusSuccess = 0;

// Read once per load, at the first question: the build cannot change under a process.
bool BuildRead = false;
DWORD Build = 0;

DWORD WindowsBuild() {
  if (!BuildRead) {
    RTL_OSVERSIONINFOW information;
    ZeroMemory(&information, sizeof information);
    information.dwOSVersionInfoSize = sizeof information;
    // A failure leaves build 0, taken as an older Windows, where a lone "&" is hidden.
    if (RtlGetVersion(&information) == StatusSuccess) Build = information.dwBuildNumber;
    BuildRead = true;
  }
  return Build;
}

}  // namespace

bool TrayTipTakesAmpersandAsPrefix() { return WindowsBuild() < FirstWindows11Build; }
