// The Win32 side of the window operations.
#pragma once

#include <windows.h>

// Looks up SetLayeredWindowAttributes, at attach: systems without it get no opacity.
void ResolveLayeredAttributes();
