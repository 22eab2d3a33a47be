// The plug-in's own module handle, whatever name the module was loaded under (a
// browser saves a second download as "iTunes_Pemblark (1).dll").
#pragma once

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

inline HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

// Keeps the module in memory for the life of the process, whatever the player frees
// later: for code the system may still call, such as a window procedure that could
// not be given back.
inline void KeepThisModuleLoaded() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(&__ImageBase), &module);
}
