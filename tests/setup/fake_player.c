/* A stand-in for the player's program in the setup tests: a small Windows program
   with the player's window class and title, running until its window is closed.
   Built for i686 and for x86-64; the setup tells the two apart by its header. */
#include <windows.h>

static LRESULT CALLBACK PlayerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  WNDCLASSW windowClass = {0};
  MSG message;
  (void)previous;
  (void)commandLine;
  (void)show;
  windowClass.lpfnWndProc = PlayerWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"iTunes";
  if (!RegisterClassW(&windowClass)) return 1;
  if (!CreateWindowW(L"iTunes", L"iTunes", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, NULL, NULL, instance, NULL))
    return 1;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
