/*
 * Stands in for the player's windows: it registers the window class with a Unicode or ANSI
 * procedure, creates the equalizer, tray owner and main window from it, and records the messages
 * that reach that procedure. The record is one list shared by all the windows; it grows until
 * ClearHostMessages and outlives the windows themselves. Creating and showing windows already
 * sends messages, so a test that counts them clears the list first. One set of windows has to be
 * destroyed before the next is created, or the class cannot be registered again.
 */
#include "testhost/host_windows.h"

#include <shellapi.h>
#include <string.h>

namespace testhost {
namespace {

std::vector<HostMessage> receivedMessages;

constexpr const wchar_t* HostWindowClassW = L"iTunes";

// The player's own procedure, in both kinds: the plug-in's hooks pass every message
// on to it.
void Received(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  receivedMessages.push_back(HostMessage{window, message, wParam, lParam});
}

LRESULT CALLBACK PlayerWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Received(window, message, wParam, lParam);
  if (message == WM_CLOSE) return 0;  // the player would quit; the test host stays
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PlayerWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Received(window, message, wParam, lParam);
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

// The class is registered again for each set of windows, with the procedure of the kind asked for.
bool RegisterHostClass(WindowKind kind) {
  HINSTANCE program = GetModuleHandleA(nullptr);
  // Fails harmlessly when the class is not registered yet. It also fails while a window of the
  // class still exists, and then the registration below fails as well.
  UnregisterClassA(HostWindowClass, program);
  // Registering through the A or the W function is what makes the windows ANSI or Unicode, so each
  // kind needs its own structure and procedure.
  if (kind == WindowKind::Ansi) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PlayerWindowProcA;
    windowClass.hInstance = program;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = HostWindowClass;
    return RegisterClassA(&windowClass) != 0;
  }
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = PlayerWindowProcW;
  windowClass.hInstance = program;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = HostWindowClassW;
  return RegisterClassW(&windowClass) != 0;
}

// The window's kind follows its class's procedure, whichever function creates it.
HWND CreateHostWindow(const char* title, DWORD style, DWORD exStyle, int width, int height) {
  return CreateWindowExA(exStyle, HostWindowClass, title, style, 40, 40, width, height, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// The shell knows an icon by its window and id, so adding and deleting both build their data here
// and cannot disagree.
NOTIFYICONDATAA TrayIconData(HWND owner) {
  NOTIFYICONDATAA data = {};
  data.cbSize = NOTIFYICONDATAA_V1_SIZE;
  data.hWnd = owner;
  data.uID = TrayIconId;
  data.uFlags = NIF_MESSAGE | NIF_TIP | NIF_ICON;
  data.uCallbackMessage = TrayCallbackMessage;
  data.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
  strcpy(data.szTip, "iTunes");
  return data;
}

}  // namespace

bool AddTrayOwner(HostWindows& windows) {
  windows.trayOwner = CreateHostWindow(TrayOwnerTitle, WS_OVERLAPPED, 0, 100, 100);
  if (windows.trayOwner == nullptr) return false;
  NOTIFYICONDATAA icon = TrayIconData(windows.trayOwner);
  // Under a bare X server there may be no notification area; the tests need only the owner.
  windows.trayIconAdded = Shell_NotifyIconA(NIM_ADD, &icon) != FALSE;
  return true;
}

void RemoveTrayOwner(HostWindows& windows) {
  // The icon goes while its owner still exists, since the owner's handle identifies it. Both
  // fields are cleared afterwards, so a second call does nothing.
  if (windows.trayIconAdded) {
    NOTIFYICONDATAA icon = TrayIconData(windows.trayOwner);
    Shell_NotifyIconA(NIM_DELETE, &icon);
  }
  if (windows.trayOwner != nullptr) DestroyWindow(windows.trayOwner);
  windows.trayOwner = nullptr;
  windows.trayIconAdded = false;
}

// On failure the windows already made stay in `windows`, where DestroyHostWindows can find them.
// Only the main window is shown; the other two are created without WS_VISIBLE and stay hidden.
bool CreateHostWindows(HostWindows& windows, WindowKind kind) {
  if (!RegisterHostClass(kind)) return false;
  windows.equalizer = CreateHostWindow(EqualizerTitle, WS_OVERLAPPED | WS_CAPTION, 0, 300, 160);
  if (!AddTrayOwner(windows)) return false;
  // The main window last, so that it is the highest of the three.
  windows.main = CreateHostWindow(MainWindowTitle, WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, NormalWidth, NormalHeight);
  if (windows.main == nullptr || windows.equalizer == nullptr) return false;
  ShowWindow(windows.main, SW_SHOW);
  UpdateWindow(windows.main);
  return true;
}

void DestroyHostWindows(HostWindows& windows) {
  RemoveTrayOwner(windows);
  for (HWND window : {windows.main, windows.equalizer}) {
    if (window != nullptr) DestroyWindow(window);
  }
  windows = HostWindows{};
}

void SetMainWindowEnabled(const HostWindows& windows, bool enabled) { EnableWindow(windows.main, enabled); }

void ResizeMainWindow(const HostWindows& windows, int width, int height) {
  // The flags make Windows ignore the null window and the two zeros, so position, stacking order
  // and activation stay as they were.
  SetWindowPos(windows.main, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool HasPlayersOwnProcedure(HWND window) {
  // Asked with the function of the other kind, Windows may return a special handle in place of the
  // procedure's address, and the comparison would fail on an unhooked window.
  if (IsWindowUnicode(window)) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == PlayerWindowProcW;
  }
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC)) == PlayerWindowProcA;
}

const std::vector<HostMessage>& HostMessages() { return receivedMessages; }

void ClearHostMessages() { receivedMessages.clear(); }

size_t CountHostMessages(HWND window, UINT message) {
  size_t count = 0;
  for (const HostMessage& received : receivedMessages) {
    if (received.window == window && received.message == message) ++count;
  }
  return count;
}

int AlphaOf(HWND window) {
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(window, nullptr, &alpha, &flags)) return -1;
  // A layered window may have only a colour key, and then its alpha means nothing. With the flag
  // set the result is 0 to 255, so a fully transparent window gives 0, not -1.
  return (flags & LWA_ALPHA) ? alpha : -1;
}

}  // namespace testhost
