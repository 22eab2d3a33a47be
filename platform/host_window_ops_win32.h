// The Win32 side of the window operations.
#pragma once

#include <windows.h>

#include "platform/host_window_ops.h"

// The window operations as Win32 calls.
const HostWindowOps* Win32HostWindowOps();

// Looks up SetLayeredWindowAttributes, at attach: systems without it get no opacity.
void ResolveLayeredAttributes();
