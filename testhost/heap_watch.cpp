/*
 * Points the heap imports of the process's other modules at two counting wrappers, which pass each
 * call on to ntdll. A call counts only on the armed thread and while hostAllocating is zero; the
 * host's own malloc, calloc and realloc imports are wrapped to raise that number while they run.
 * WatchHeapCalls has to come first, since it finds the real functions and patches the tables.
 * Arming then only picks the thread, and the total is not reset, so a test compares two readings.
 */
#include "testhost/heap_watch.h"

#include <tlhelp32.h>

#include "testhost/import_patch.h"

namespace testhost {
namespace {

using HeapAllocFn = void*(WINAPI*)(HANDLE, DWORD, SIZE_T);
using HeapReAllocFn = void*(WINAPI*)(HANDLE, DWORD, void*, SIZE_T);

// Taken from ntdll's exports rather than from the patched entries, so one pair serves every
// module, whichever DLL its import named.
HeapAllocFn realHeapAlloc;
HeapReAllocFn realHeapReAlloc;
void* (*realMalloc)(size_t);
void* (*realCalloc)(size_t, size_t);
void* (*realRealloc)(void*, size_t);

DWORD armedThread = 0;
// Above zero while the host itself allocates (its recorders, called from the plug-in).
int hostAllocating = 0;
unsigned long watched = 0;

bool Counts() { return armedThread != 0 && hostAllocating == 0 && GetCurrentThreadId() == armedThread; }

// Counted before the call, so an allocation that fails counts too.
void* WINAPI WatchedHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
  if (Counts()) ++watched;
  return realHeapAlloc(heap, flags, size);
}

void* WINAPI WatchedHeapReAlloc(HANDLE heap, DWORD flags, void* block, SIZE_T size) {
  if (Counts()) ++watched;
  return realHeapReAlloc(heap, flags, block, size);
}

void* HostMalloc(size_t size) {
  ++hostAllocating;
  void* block = realMalloc(size);
  --hostAllocating;
  return block;
}

void* HostCalloc(size_t count, size_t size) {
  ++hostAllocating;
  void* block = realCalloc(count, size);
  --hostAllocating;
  return block;
}

void* HostRealloc(void* block, size_t size) {
  ++hostAllocating;
  void* moved = realRealloc(block, size);
  --hostAllocating;
  return moved;
}

// The heap's entries as a module may import them: from kernel32 (or an API set) by
// their documented names, or from ntdll by its own.
const char* const AllocNames[] = {"HeapAlloc", "RtlAllocateHeap"};
const char* const ReAllocNames[] = {"HeapReAlloc", "RtlReAllocateHeap"};

int PatchModule(HMODULE module) {
  int patched = 0;
  for (const char* name : AllocNames) {
    patched += ReplaceImportFromAny(module, name, reinterpret_cast<void*>(WatchedHeapAlloc));
  }
  for (const char* name : ReAllocNames) {
    patched += ReplaceImportFromAny(module, name, reinterpret_cast<void*>(WatchedHeapReAlloc));
  }
  return patched;
}

void MarkHostAllocations(HMODULE host) {
  // On a second run the import already holds HostMalloc; saving that as the real function would
  // make the wrapper call itself without end.
  if (realMalloc != nullptr) return;
  realMalloc = reinterpret_cast<void* (*)(size_t)>(
      ReplaceImport(host, "msvcrt.dll", "malloc", reinterpret_cast<void*>(HostMalloc)));
  realCalloc = reinterpret_cast<void* (*)(size_t, size_t)>(
      ReplaceImport(host, "msvcrt.dll", "calloc", reinterpret_cast<void*>(HostCalloc)));
  realRealloc = reinterpret_cast<void* (*)(void*, size_t)>(
      ReplaceImport(host, "msvcrt.dll", "realloc", reinterpret_cast<void*>(HostRealloc)));
}

}  // namespace

int WatchHeapCalls() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  realHeapAlloc = reinterpret_cast<HeapAllocFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlAllocateHeap")));
  realHeapReAlloc =
      reinterpret_cast<HeapReAllocFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlReAllocateHeap")));
  // Checked before any entry is patched, because a wrapper with a null pointer behind it would
  // crash the module that calls it.
  if (realHeapAlloc == nullptr || realHeapReAlloc == nullptr) return 0;
  HMODULE host = GetModuleHandleA(nullptr);
  MarkHostAllocations(host);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  int patched = 0;
  MODULEENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32First(snapshot, &entry); more; more = Module32Next(snapshot, &entry)) {
    if (entry.hModule != host) patched += PatchModule(entry.hModule);
  }
  CloseHandle(snapshot);
  return patched;
}

// One thread at a time: arming from a second thread replaces the first, and disarming works from
// any thread.
void ArmHeapWatch(bool armed) { armedThread = armed ? GetCurrentThreadId() : 0; }

unsigned long WatchedHeapCalls() { return watched; }

}  // namespace testhost
