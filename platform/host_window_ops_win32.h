// The Win32 side of the window operations.
#pragma once

#include <windows.h>

typedef BOOL(WINAPI* SetLayeredWindowAttributesFn)(HWND window, COLORREF key, BYTE alpha, DWORD flags);

// SetLayeredWindowAttributes, looked up at attach: systems without it get no opacity.
extern SetLayeredWindowAttributesFn LayeredAttributesFn;

void ResolveLayeredAttributes();
