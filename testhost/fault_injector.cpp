// Before windows.h (which the header brings): the sweep wraps the server's socket calls.
#include <winsock2.h>

#include "testhost/fault_injector.h"


#include <bcrypt.h>
#include <commctrl.h>
#include <commdlg.h>
#include <errno.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <utility>

#include "testhost/files.h"
#include "testhost/import_patch.h"

// On x86-64 a WINAPI function and a plain C one are called alike, so the one pattern R (*)(A...)
// below fits system, Winsock and C runtime imports. On 32-bit x86 the conventions differ in who
// clears the stack.
static_assert(sizeof(void*) == 8, "the wrappers take one calling convention for all imports: x86-64's");

namespace testhost {
namespace {

// Stated ahead of the recipe table because the arrays here are declared before it; a static_assert
// after the table checks that it fits.
constexpr int MaxSlots = 128;

// Both arrays are indexed by slot, which is a recipe's position in Recipes. An entry stays null
// while no installed module has imported that function.
void* realFunction[MaxSlots];
const char* slotName[MaxSlots];
// Subtracted from return addresses, so that a site has the same offset wherever the module was
// loaded.
ULONG_PTR moduleBase = 0;

// `firstReached` is the site's rank, counted from 0. Sites are added one by one and removed only
// all together, so the ranks run without gaps, which CallSites relies on.
struct SiteCount {
  int calls = 0;
  size_t firstReached = 0;
};
using SiteKey = std::pair<int, unsigned>;  // slot, offset
// Ordered by slot and then offset, not by time; that is why the rank is kept beside the count.
std::map<SiteKey, SiteCount> sites;

// Slot -1 belongs to no wrapper, so with this value no call is chosen.
SiteKey failingSite{-1, 0};
int failingCall = 0;
bool fired = false;
// Set by the policies that refuse a release and cleared by InstallFaultInjector, so it outlasts a
// new FailOneCall.
void* refusedObject = nullptr;
// These lists grow as the real functions succeed. A handle released later stays listed, so whoever
// reads them has to ask whether it still exists.
std::vector<HMENU> menus;
std::vector<HBRUSH> brushes;
std::vector<UINT_PTR> timers;

// Counts the call, then says whether it is the chosen one. The count has to equal `failingCall`
// exactly, so the fault happens once: with 3 chosen, calls 1 and 2 go through, call 3 fails, and
// call 4 goes through again.
bool ShouldFail(int slot, void* returnAddress) {
  // The return address is that of the instruction after the call, so two calls to one function
  // from different places are two sites.
  const SiteKey key{slot, static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(returnAddress) - moduleBase)};
  auto found = sites.find(key);
  if (found == sites.end()) {
    SiteCount fresh;
    // Read before the insertion: the first site gets 0, the second 1.
    fresh.firstReached = sites.size();
    found = sites.emplace(key, fresh).first;
  }
  // The failing call is counted as well, so a run with a fault numbers its calls as a run without
  // one does.
  const int call = ++found->second.calls;
  if (key != failingSite || call != failingCall) return false;
  fired = true;
  return true;
}

// How a function reports its failure; `Seen` watches a call that went through.
struct Observes {
  // Takes any result and arguments and does nothing. Policies derive from this and supply their
  // own Fail; one that wants to watch successes hides this with a Seen of its own.
  template <typename R, typename... A>
  static void Seen(R, A...) {}
};

// For functions that report failure by FALSE, 0 or null. The real function is not called, so the
// failed call has no effect beyond the error code.
template <DWORD Error>
struct ReturnsZero : Observes {
  // Wrapper names R and Real explicitly and the argument types are deduced, so one Fail serves
  // functions of any signature.
  template <typename R, typename Real, typename... A>
  static R Fail(Real, A...) {
    SetLastError(Error);
    return R{};
  }
};

// INVALID_HANDLE_VALUE, INVALID_FILE_ATTRIBUTES, INVALID_SET_FILE_POINTER, -1, CLR_INVALID.
template <DWORD Error>
struct ReturnsAllOnes : Observes {
  template <typename R, typename Real, typename... A>
  static R Fail(Real, A...) {
    // The Winsock recipes use this too: WSAGetLastError reads the same per-thread value.
    SetLastError(Error);
    // A handle type needs the cast from a pointer-sized integer, while a number converts directly:
    // -1 becomes 0xFFFFFFFF for a DWORD and stays -1 for an int. The branch not taken would not
    // compile for the other kind, hence `if constexpr`.
    if constexpr (std::is_pointer<R>::value) {
      return reinterpret_cast<R>(static_cast<INT_PTR>(-1));
    } else {
      return static_cast<R>(-1);
    }
  }
};

// For C runtime functions, whose callers look at errno; the thread's last error is left as it was.
template <int Errno>
struct ReturnsNullWithErrno : Observes {
  template <typename R, typename Real, typename... A>
  static R Fail(Real, A...) {
    errno = Errno;
    return R{};
  }
};

// The result itself carries the error, so no error code is set beside it.
struct ReturnsFailedHresult : Observes {
  template <typename R, typename Real, typename... A>
  static R Fail(Real, A...) {
    return E_FAIL;
  }
};

// STATUS_UNSUCCESSFUL: the system's random generator gave no bytes.
struct ReturnsFailedStatus : Observes {
  template <typename R, typename Real, typename... A>
  static R Fail(Real, A...) {
    // The constant is above the range of a signed 32-bit LONG; the cast makes it negative, which
    // is how callers recognise a failed status.
    constexpr LONG Unsuccessful = static_cast<LONG>(0xC0000001L);
    return static_cast<R>(Unsuccessful);
  }
};

// A return of 32 or less; the shell has no association for the page.
struct ShellExecuteFails : Observes {
  template <typename R, typename Real, typename... A>
  static R Fail(Real, A...) {
    SetLastError(ERROR_NO_ASSOCIATION);
    // The function returns its code disguised as an HINSTANCE, so the number is cast to a pointer.
    // SE_ERR_NOASSOC is 31, within the failing range.
    return reinterpret_cast<R>(static_cast<INT_PTR>(SE_ERR_NOASSOC));
  }
};

// The disk fills part way through the write. An overlapped write is one to Discord's
// pipe, which Discord is closing: nothing is written (a write begun and then reported
// failed would leave the system writing into the plug-in's record unwatched).
struct WriteFileFillsDisk : Observes {
  template <typename R, typename Real>
  static R Fail(Real real, HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (overlapped != nullptr) {
      SetLastError(ERROR_NO_DATA);
      return FALSE;
    }
    // Only a call without an OVERLAPPED comes this far, so the partial write is finished on return
    // and its byte count can be reported.
    return WriteFileFillingDisk(real, file, bytes, size, written, overlapped);
  }
};

// The partial write goes through `real`, the function the module itself imports, because a FILE
// belongs to the runtime that opened it.
struct FwriteFillsDisk : Observes {
  template <typename R, typename Real>
  static R Fail(Real real, const void* bytes, size_t size, size_t count, FILE* file) {
    return FwriteFillingDisk(real, bytes, size, count, file);
  }
};

// Unlike the policies that merely return an error, this one changes the file: the real write runs
// and the file is then cut short.
struct ProfileWriteFillsDisk : Observes {
  template <typename R, typename Real>
  static R Fail(Real real, LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path) {
    return ProfileWriteFillingDisk(real, section, key, value, path);
  }
};

// The stream is closed, but its last buffered bytes could not be written.
struct FcloseLosesTheFlush : Observes {
  template <typename R, typename Real>
  static R Fail(Real real, FILE* file) {
    // The real close comes first, so the stream is released and the caller must not close it
    // again. errno is set afterwards because the close may change it.
    real(file);
    errno = ENOSPC;
    return EOF;
  }
};

// A settings file that cannot be read (another program has it locked): the default.
struct ProfileReadsDefault : Observes {
  template <typename R, typename Real>
  static R Fail(Real, LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR value, DWORD size, LPCSTR) {
    SetLastError(ERROR_SHARING_VIOLATION);
    // There is no room even for a terminator, and `size - 1` below would wrap around for a size of
    // 0.
    if (value == nullptr || size == 0) return 0;
    // A null section or key asks for a list of names, which ends with two null characters. The
    // answer is an empty list, with the second null written only if it fits.
    if (section == nullptr || key == nullptr) {
      value[0] = '\0';
      if (size > 1) value[1] = '\0';
      return 0;
    }
    const char* text = fallback != nullptr ? fallback : "";
    // Leaves room for the terminator: with a size of 4 and the default "abcdef", the caller gets
    // "abc" and a return of 3.
    size_t length = strnlen(text, size - 1);
    memcpy(value, text, length);
    value[length] = '\0';
    return static_cast<R>(length);
  }
};

// The system keeps the object it was asked to release.
template <DWORD Error>
struct RefusesRelease : Observes {
  // `Object` is the first argument, whatever handle type the function takes. The real function is
  // not called, so the object does remain and RefusedObject can name it.
  template <typename R, typename Real, typename Object, typename... A>
  static R Fail(Real, Object object, A...) {
    refusedObject = reinterpret_cast<void*>(object);
    SetLastError(Error);
    return R{};
  }
};

// The system keeps the socket, and with it its port: the one failure of closesocket
// that leaves anything behind (the rest report a socket that is none).
struct RefusesSocketClose : Observes {
  template <typename R, typename Real>
  static R Fail(Real, SOCKET socket) {
    // A SOCKET is an integer; it is stored in pointer form so that one variable serves handles and
    // sockets.
    refusedObject = reinterpret_cast<void*>(socket);
    WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
  }
};

// Fail is inherited from ReturnsZero; only Seen is replaced. A null result means that the real
// call made nothing, so it is not recorded.
struct RecordsMenus : ReturnsZero<ERROR_NOT_ENOUGH_MEMORY> {
  static void Seen(HMENU menu) {
    if (menu != nullptr) menus.push_back(menu);
  }
};

// Seen receives the result first and then the call's arguments, so its parameter list has to
// follow CreateSolidBrush's.
struct RecordsBrushes : ReturnsZero<ERROR_NOT_ENOUGH_MEMORY> {
  static void Seen(HBRUSH brush, COLORREF) {
    if (brush != nullptr) brushes.push_back(brush);
  }
};

struct RecordsTimers : ReturnsZero<ERROR_NOT_ENOUGH_QUOTA> {
  static void Seen(UINT_PTR timer, HWND window, UINT_PTR, UINT, TIMERPROC) {
    // A window's timer goes when the window is destroyed. One set without a window has no such
    // owner and runs until it is killed, so only those are worth checking after unload.
    if (timer != 0 && window == nullptr) timers.push_back(timer);
  }
};

// Left undefined on purpose of the match below: a recipe whose type is not a plain function
// pointer, such as a variadic function, fails to compile.
template <int Slot, typename Policy, typename Function>
struct Wrapper;

// An import table entry holds just an address, with no room for context, so the slot is compiled
// into the function. Two recipes with the same signature and policy still get separate wrappers,
// each with its own `realFunction` entry.
template <int Slot, typename Policy, typename R, typename... A>
struct Wrapper<Slot, Policy, R (*)(A...)> {
  using Real = R (*)(A...);
  // The signature repeats the imported function's, so the module's call site works unchanged.
  static R Call(A... arguments) {
    // The module calls through its import table, so this returns into the call site.
    void* returnAddress = __builtin_return_address(0);
    Real real = reinterpret_cast<Real>(realFunction[Slot]);
    // The call is counted before the real function runs. A modal call such as DialogBoxParamA
    // therefore ranks ahead of the calls made while its dialog is open.
    if (ShouldFail(Slot, returnAddress)) return Policy::template Fail<R, Real>(real, arguments...);
    // The result is held in a variable, so a function that returns void cannot have a recipe;
    // those belong among the exclusions.
    R result = real(arguments...);
    Policy::Seen(result, arguments...);
    return result;
  }
};

// The wrapper's type is dropped so that functions of every signature fit in one table;
// ReplaceImport needs only the address.
struct Recipe {
  const char* function;
  void* wrapper;
};

template <typename Function>
void* Address(Function function) {
  return reinterpret_cast<void*>(function);
}

// The C runtime's declarations carry attributes (malloc, alloc_size) that a function
// pointer type drops; the wrapper needs only the signature.
#pragma GCC diagnostic ignored "-Wignored-attributes"

constexpr int FirstSlot = __COUNTER__ + 1;
// __COUNTER__ grows by one at each use. If FirstSlot's own use reads n, FirstSlot is n + 1, and
// the first recipe also reads n + 1 and gets slot 0, the next slot 1. Nothing between FirstSlot
// and the table's end may use __COUNTER__ otherwise, or slots would part from table positions. The
// name appears only as text and inside decltype, so a recipe does not make the host link to the
// function.
#define PEMBLARK_RECIPE(name, policy) \
  Recipe { #name, Address(&Wrapper<__COUNTER__ - FirstSlot, policy, decltype(&::name)>::Call) }

// Order is free, since slots follow from position, but a name must appear once. Names are spelled
// as in the import table, with their A or W. The policy also decides what can be checked
// afterwards: DestroyMenu's refusal sets RefusedObject, while CloseHandle's leaves it alone.
const Recipe Recipes[] = {
    PEMBLARK_RECIPE(InitCommonControlsEx, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(GetSaveFileNameA, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(GetSaveFileNameW, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(CreateSolidBrush, RecordsBrushes),
    PEMBLARK_RECIPE(DeleteObject, RefusesRelease<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(SetBkMode, ReturnsZero<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(SetTextColor, ReturnsAllOnes<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(CloseHandle, ReturnsZero<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(CopyFileA, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(DeleteFileA, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(DeleteFileW, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(GetModuleHandleExW, ReturnsZero<ERROR_MOD_NOT_FOUND>),
    PEMBLARK_RECIPE(GetCPInfo, ReturnsZero<ERROR_INVALID_PARAMETER>),
    PEMBLARK_RECIPE(CreateDirectoryA, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(CreateFileA, ReturnsAllOnes<ERROR_SHARING_VIOLATION>),
    PEMBLARK_RECIPE(CreateFileW, ReturnsAllOnes<ERROR_SHARING_VIOLATION>),
    PEMBLARK_RECIPE(GetFileAttributesA, ReturnsAllOnes<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(GetFileSizeEx, ReturnsZero<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(GetFileAttributesExA, ReturnsZero<ERROR_SHARING_VIOLATION>),
    PEMBLARK_RECIPE(GetFileInformationByHandle, ReturnsZero<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(SetFileTime, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(GetModuleFileNameA, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(GetModuleHandleA, ReturnsZero<ERROR_MOD_NOT_FOUND>),
    PEMBLARK_RECIPE(GetPrivateProfileStringA, ProfileReadsDefault),
    PEMBLARK_RECIPE(GetProcAddress, ReturnsZero<ERROR_PROC_NOT_FOUND>),
    PEMBLARK_RECIPE(MoveFileExA, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(MoveFileExW, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(MultiByteToWideChar, ReturnsZero<ERROR_NO_UNICODE_TRANSLATION>),
    PEMBLARK_RECIPE(ReadFile, ReturnsZero<ERROR_READ_FAULT>),
    PEMBLARK_RECIPE(CreateEventW, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(CancelIo, ReturnsZero<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(GetOverlappedResult, ReturnsZero<ERROR_BROKEN_PIPE>),
    PEMBLARK_RECIPE(WaitForSingleObject, ReturnsAllOnes<ERROR_INVALID_HANDLE>),
    PEMBLARK_RECIPE(SetEndOfFile, ReturnsZero<ERROR_DISK_FULL>),
    PEMBLARK_RECIPE(SetFileAttributesA, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(SetFileAttributesW, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(SetFilePointer, ReturnsAllOnes<ERROR_NEGATIVE_SEEK>),
    PEMBLARK_RECIPE(WideCharToMultiByte, ReturnsZero<ERROR_NO_UNICODE_TRANSLATION>),
    PEMBLARK_RECIPE(WriteFile, WriteFileFillsDisk),
    PEMBLARK_RECIPE(WritePrivateProfileStringA, ProfileWriteFillsDisk),
    PEMBLARK_RECIPE(calloc, ReturnsNullWithErrno<ENOMEM>),
    PEMBLARK_RECIPE(fclose, FcloseLosesTheFlush),
    PEMBLARK_RECIPE(fopen, ReturnsNullWithErrno<EACCES>),
    PEMBLARK_RECIPE(fwrite, FwriteFillsDisk),
    PEMBLARK_RECIPE(realloc, ReturnsNullWithErrno<ENOMEM>),
    PEMBLARK_RECIPE(SHGetFolderPathA, ReturnsFailedHresult),
    PEMBLARK_RECIPE(ShellExecuteA, ShellExecuteFails),
    PEMBLARK_RECIPE(ShellExecuteW, ShellExecuteFails),
    PEMBLARK_RECIPE(Shell_NotifyIconA, ReturnsZero<ERROR_TIMEOUT>),
    PEMBLARK_RECIPE(AppendMenuA, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(CheckDlgButton, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(CheckRadioButton, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(CheckMenuItem, ReturnsAllOnes<ERROR_MENU_ITEM_NOT_FOUND>),
    PEMBLARK_RECIPE(CreatePopupMenu, RecordsMenus),
    PEMBLARK_RECIPE(DestroyMenu, RefusesRelease<ERROR_INVALID_MENU_HANDLE>),
    PEMBLARK_RECIPE(DialogBoxParamA, ReturnsAllOnes<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(DialogBoxParamW, ReturnsAllOnes<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(EndDialog, RefusesRelease<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(EnumWindows, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(FindWindowA, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(GetClassNameA, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(GetCursorPos, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(GetDlgItem, ReturnsZero<ERROR_CONTROL_ID_NOT_FOUND>),
    PEMBLARK_RECIPE(GetDlgItemTextW, ReturnsZero<ERROR_CONTROL_ID_NOT_FOUND>),
    PEMBLARK_RECIPE(GetMenuState, ReturnsAllOnes<ERROR_MENU_ITEM_NOT_FOUND>),
    PEMBLARK_RECIPE(GetSystemMetrics, ReturnsZero<ERROR_INVALID_PARAMETER>),
    PEMBLARK_RECIPE(GetWindow, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(GetWindowLongA, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(GetWindowLongPtrA, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(GetWindowLongPtrW, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(GetWindowRect, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(GetWindowTextA, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(KillTimer, ReturnsZero<ERROR_INVALID_PARAMETER>),
    PEMBLARK_RECIPE(LoadCursorA, ReturnsZero<ERROR_RESOURCE_NAME_NOT_FOUND>),
    PEMBLARK_RECIPE(MapDialogRect, ReturnsZero<ERROR_INVALID_WINDOW_HANDLE>),
    PEMBLARK_RECIPE(MessageBoxA, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(PostMessageA, ReturnsZero<ERROR_NOT_ENOUGH_QUOTA>),
    PEMBLARK_RECIPE(SetDlgItemTextA, ReturnsZero<ERROR_CONTROL_ID_NOT_FOUND>),
    PEMBLARK_RECIPE(SetDlgItemTextW, ReturnsZero<ERROR_CONTROL_ID_NOT_FOUND>),
    PEMBLARK_RECIPE(SetForegroundWindow, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(SetMenuDefaultItem, ReturnsZero<ERROR_MENU_ITEM_NOT_FOUND>),
    PEMBLARK_RECIPE(SetTimer, RecordsTimers),
    PEMBLARK_RECIPE(SetWindowLongA, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(SetWindowLongPtrA, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(SetWindowLongPtrW, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(SetWindowPos, ReturnsZero<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(TrackPopupMenu, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(RegisterClassA, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(UnregisterClassA, ReturnsZero<ERROR_CLASS_HAS_WINDOWS>),
    PEMBLARK_RECIPE(CreateWindowExA, ReturnsZero<ERROR_NOT_ENOUGH_MEMORY>),
    PEMBLARK_RECIPE(DestroyWindow, RefusesRelease<ERROR_ACCESS_DENIED>),
    PEMBLARK_RECIPE(WSAStartup, ReturnsAllOnes<WSASYSNOTREADY>),
    PEMBLARK_RECIPE(WSACleanup, ReturnsAllOnes<WSANOTINITIALISED>),
    PEMBLARK_RECIPE(WSAAsyncSelect, ReturnsAllOnes<WSAENOBUFS>),
    PEMBLARK_RECIPE(socket, ReturnsAllOnes<WSAEAFNOSUPPORT>),
    PEMBLARK_RECIPE(setsockopt, ReturnsAllOnes<WSAENOPROTOOPT>),
    PEMBLARK_RECIPE(bind, ReturnsAllOnes<WSAEADDRINUSE>),
    PEMBLARK_RECIPE(listen, ReturnsAllOnes<WSAENOBUFS>),
    PEMBLARK_RECIPE(accept, ReturnsAllOnes<WSAENOBUFS>),
    PEMBLARK_RECIPE(recv, ReturnsAllOnes<WSAECONNRESET>),
    PEMBLARK_RECIPE(send, ReturnsAllOnes<WSAECONNRESET>),
    PEMBLARK_RECIPE(shutdown, ReturnsAllOnes<WSAENOTCONN>),
    PEMBLARK_RECIPE(closesocket, RefusesSocketClose),
    PEMBLARK_RECIPE(BCryptGenRandom, ReturnsFailedStatus),
};
// The slot arrays are indexed without a check at run time, so a table that outgrows them has to
// stop the build.
static_assert(sizeof Recipes / sizeof Recipes[0] <= MaxSlots, "a slot for each recipe");
#undef PEMBLARK_RECIPE

struct Exclusion {
  const char* function;
  const char* reason;
};

// These imports stay unpatched and their calls are not counted. Names match exactly, so the two
// variants of a function need an entry each: DefWindowProcA is excluded here, but an import of
// DefWindowProcW would be reported as unknown.
const Exclusion Exclusions[] = {
    {"GetLastError", "reads the thread's error code; cannot fail"},
    {"SetLastError", "sets the thread's error code; returns nothing"},
    {"GetLocalTime", "returns nothing; cannot fail"},
    {"Sleep", "returns nothing; cannot fail"},
    {"InitializeCriticalSection", "C runtime's lock; returns nothing"},
    {"EnterCriticalSection", "C runtime's lock; returns nothing"},
    {"LeaveCriticalSection", "C runtime's lock; returns nothing"},
    {"DeleteCriticalSection", "C runtime's lock; returns nothing"},
    {"TlsGetValue", "C runtime's thread data, set up before the host can patch"},
    {"VirtualProtect", "C runtime's relocations, done while the module loads, before the host can patch"},
    {"VirtualQuery", "C runtime's relocations, done while the module loads, before the host can patch"},
    {"__iob_func", "C runtime's own streams; cannot fail"},
    {"_amsg_exit", "C runtime's fatal exit; never returns"},
    {"abort", "never returns"},
    {"_initterm", "C runtime's start-up, done while the module loads"},
    {"_lock", "C runtime's lock; returns nothing"},
    {"_unlock", "C runtime's lock; returns nothing"},
    {"vfprintf", "C runtime's fatal-error report only"},
    {"free", "returns nothing; cannot fail"},
    {"memchr", "string function; cannot fail"},
    {"memcmp", "string function; cannot fail"},
    {"memcpy", "string function; cannot fail"},
    {"memmove", "string function; cannot fail"},
    {"memset", "string function; cannot fail"},
    {"strchr", "string function; cannot fail"},
    {"strcmp", "string function; cannot fail"},
    {"strlen", "string function; cannot fail"},
    {"strncmp", "string function; cannot fail"},
    {"wcslen", "string function; cannot fail"},
    {"wcscmp", "string function; cannot fail"},
    {"tolower", "character function; cannot fail"},
    {"GetTickCount", "reads the clock; cannot fail"},
    {"GetTickCount64", "reads the clock; cannot fail"},
    {"GetCurrentProcessId", "reads the process's id; cannot fail"},
    {"GetACP", "reads the system's code page; cannot fail"},
    {"IsCharAlphaNumericW", "answers a question about a character; has no failure"},
    {"GetSystemTime", "returns nothing; cannot fail"},
    {"GetSystemTimeAsFileTime", "returns nothing; cannot fail"},
    {"DefWindowProcA", "its result is the message's answer, not a failure"},
    {"WSAGetLastError", "reads the thread's error code; cannot fail"},
    {"htonl", "byte order of a number; cannot fail"},
    {"htons", "byte order of a number; cannot fail"},
    {"wsprintfW", "string function, bounded by its 1024 characters; cannot fail"},
    {"IsCharAlphaNumericA", "answers a question about a character; has no failure"},
    {"PathRemoveFileSpecA", "string function: its FALSE means nothing was removed"},
    {"RtlGetVersion", "documented to return STATUS_SUCCESS always"},
    {"CallWindowProcA", "passes a message on; its result is the procedure's"},
    {"CallWindowProcW", "passes a message on; its result is the procedure's"},
    {"SendMessageA", "its result is the message's answer, not a failure"},
    {"SendMessageW", "its result is the message's answer, not a failure"},
    {"SendDlgItemMessageW", "its result is the message's answer, not a failure"},
    {"IsDlgButtonChecked", "answers a question; 0 is unchecked, not a failure"},
    {"IsWindowEnabled", "answers a question; FALSE is an answer, not a failure"},
    {"IsWindowUnicode", "answers a question; FALSE is an answer, not a failure"},
    {"IsWindowVisible", "answers a question; FALSE is an answer, not a failure"},
    {"IsWindow", "answers a question; FALSE is an answer, not a failure"},
    {"EnableWindow", "returns the previous state; has no failure"},
    {"ShowWindow", "returns the previous visibility; has no failure"},
    {"SetCursor", "returns the previous cursor; has no failure"},
};

// Compares whole names, case included, and returns a pointer into Recipes, so that callers can
// take the slot from its distance to the table's start.
const Recipe* FindRecipe(const std::string& function) {
  for (const Recipe& recipe : Recipes) {
    if (function == recipe.function) return &recipe;
  }
  return nullptr;
}

// The -1 for a name without a recipe equals no wrapper's slot, so choosing such a function makes
// nothing fail.
int SlotOf(const std::string& function) {
  const Recipe* recipe = FindRecipe(function);
  return recipe != nullptr ? static_cast<int>(recipe - Recipes) : -1;
}

}  // namespace

// Clears what an earlier module left, then sorts the imports into three groups, patching those
// with a recipe. The call chosen by FailOneCall is kept, so it may be chosen before or after this.
// The recorders have to be in place already, or the wrappers would not call on to them.
ImportSurvey InstallFaultInjector(HMODULE module) {
  ImportSurvey survey;
  moduleBase = reinterpret_cast<ULONG_PTR>(module);
  sites.clear();
  fired = false;
  refusedObject = nullptr;
  menus.clear();
  brushes.clear();
  timers.clear();
  for (const ImportedFunction& import : ListImports(module)) {
    if (const Recipe* recipe = FindRecipe(import.function)) {
      // The wrapper is in the import table before the old address is stored here, so the module
      // must not call the import in between.
      realFunction[recipe - Recipes] =
          ReplaceImport(module, import.dll.c_str(), import.function.c_str(), recipe->wrapper);
      // Points to the recipe's literal, which lasts as long as the program; the import's own
      // string goes with the list.
      slotName[recipe - Recipes] = recipe->function;
      survey.failable.push_back(import.function);
      // Recipes take precedence: a function with one is not looked up among the exclusions.
      continue;
    }
    const char* reason = nullptr;
    for (const Exclusion& exclusion : Exclusions) {
      if (import.function == exclusion.function) reason = exclusion.reason;
    }
    if (reason != nullptr) {
      survey.excluded.push_back(ExcludedImport{import.function, reason});
    } else {
      survey.unknown.push_back(import.function);
    }
  }
  return survey;
}

// Counts are not reset here, so `call` is counted from the installation. If a site has been called
// twice already, choosing 3 fails its next call, while choosing 2 fails none. A `call` of 0 or
// less selects slot -1 and so matches no site.
void FailOneCall(const std::string& function, unsigned offset, int call) {
  failingSite = SiteKey{call > 0 ? SlotOf(function) : -1, offset};
  failingCall = call;
  fired = false;
}

// Undoes the map's order by writing each site at its rank. If the map holds ranks 2, 0, 1, the
// list is filled at those indexes and comes out in the order of first arrival. Each rank occurs
// once, so no entry stays empty.
std::vector<CallSite> CallSites() {
  std::vector<CallSite> list(sites.size());
  for (const auto& site : sites) {
    list[site.second.firstReached] = CallSite{slotName[site.first.first], site.first.second, site.second.calls};
  }
  return list;
}

// Stays true until the next FailOneCall or InstallFaultInjector.
bool FaultFired() { return fired; }

void* RefusedObject() { return refusedObject; }

// These return the live lists, not copies: they grow with later calls and are emptied by the next
// InstallFaultInjector, so they have to be read before that.
const std::vector<HMENU>& MenusMade() { return menus; }
const std::vector<HBRUSH>& BrushesMade() { return brushes; }
const std::vector<UINT_PTR>& ThreadTimersMade() { return timers; }

}  // namespace testhost
