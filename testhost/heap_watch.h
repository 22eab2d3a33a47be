// Counts the heap allocations made on one thread while the watch is armed, by
// any module of the process, through its import table: the plug-in's own calls,
// and those the system's modules make on its behalf (Winsock, the kernel, the C
// runtime's buffers, the window manager), caught where each module calls the
// heap (HeapAlloc, HeapReAlloc and their ntdll names) without any seam in the
// plug-in. The host's own allocations (its recorders run inside the plug-in's
// calls) are left out. Not seen: allocations inside ntdll itself, and Wine's
// Unix side, which is not the Windows heap.
#pragma once

#include <windows.h>

namespace testhost {

// Patches every module loaded now but this program; call again after more are
// loaded. Returns how many import entries point at the watch.
int WatchHeapCalls();
// Arms (or disarms) the watch for the calling thread.
void ArmHeapWatch(bool armed);
// Allocations counted while armed, since the start.
unsigned long WatchedHeapCalls();

} // namespace testhost
