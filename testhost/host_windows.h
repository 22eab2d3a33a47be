// The player's windows, as the plug-in finds them: three top-level windows of class
// "iTunes" (the main window, the equalizer and the owner of the tray icon). Like the
// player's own, they are Unicode windows unless a test asks for ANSI ones.
#pragma once

#include <windows.h>

#include <vector>

namespace testhost {

constexpr const char* HostWindowClass = "iTunes";
constexpr const char* MainWindowTitle = "iTunes";
constexpr const char* EqualizerTitle = "Equalizer";
constexpr const char* TrayOwnerTitle = "iTunes Tray Owner";
constexpr UINT TrayCallbackMessage = 0x8006;
constexpr UINT TrayIconId = 1;
constexpr int NormalWidth = 640;
constexpr int NormalHeight = 420;

struct HostWindows {
  HWND main = nullptr;
  HWND equalizer = nullptr;
  HWND trayOwner = nullptr;
  bool trayIconAdded = false;
};

// One message as the player's own window procedure received it.
struct HostMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

enum class WindowKind { Unicode, Ansi };

bool CreateHostWindows(HostWindows& windows, WindowKind kind = WindowKind::Unicode);
void DestroyHostWindows(HostWindows& windows);

// The tray icon's owner, taken away with its icon, and made again (as the player may
// make it after the plug-in attached).
void RemoveTrayOwner(HostWindows& windows);
bool AddTrayOwner(HostWindows& windows);

void SetMainWindowEnabled(const HostWindows& windows, bool enabled);
// Outer size in pixels; a height under 70 is the player's mini mode.
void ResizeMainWindow(const HostWindows& windows, int width, int height);

// Whether the window has the player's own procedure again (or still), that is no
// hook of the plug-in's is installed on it.
bool HasPlayersOwnProcedure(HWND window);
// The window's opacity, or -1 when it has none (not layered, or no alpha set).
int AlphaOf(HWND window);

// What the player's own procedure has received, oldest first.
const std::vector<HostMessage>& HostMessages();
void ClearHostMessages();
size_t CountHostMessages(HWND window, UINT message);

}  // namespace testhost
