// Holds the Wine desktop open for a whole test run. Wine closes its desktop about a
// second after the last program on it ended; a test program that starts at that moment
// is handed the closing desktop and cannot create its windows. This program stays on
// the desktop, without a window, until the run's wineserver is stopped.
// usage: pemblark_desktop_keeper.exe READY-FILE
// The file is written once the desktop is held, so the caller can wait for it.
#include <windows.h>

#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: pemblark_desktop_keeper.exe READY-FILE\n");
    return 1;
  }
  if (GetDesktopWindow() == nullptr) {
    fprintf(stderr, "no desktop window (system error %lu)\n", GetLastError());
    return 1;
  }
  HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "%s could not be written (system error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  CloseHandle(ready);
  Sleep(INFINITE);
  return 0;
}
