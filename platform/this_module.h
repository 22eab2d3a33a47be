// The plug-in's own module handle, whatever name the module was loaded under (a
// browser saves a second download as "iTunes_Pemblark (1).dll").
#pragma once

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

inline HINSTANCE ThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }
