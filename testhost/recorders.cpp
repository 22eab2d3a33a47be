// Before windows.h (which the header brings): the module's Winsock clean-up is recorded.
#include <winsock2.h>

#include "testhost/recorders.h"

#include <commdlg.h>
#include <stdio.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string.h>
#include <wchar.h>
#include <winternl.h>

#include "testhost/files.h"
#include "testhost/import_patch.h"

// Declared by the driver kit's headers only.
extern "C" NTSYSAPI LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW information);

namespace testhost {
namespace {

// The tip field of the first NOTIFYICONDATA layout held 64 characters and later ones hold more.
// Reading no further keeps within the record whichever layout the module passes.
constexpr size_t FirstVersionTipSize = 64;

// Functions called through an import table get no argument of ours, so the records and answers
// they work with are kept at file scope. They outlive a loaded module, until something below
// resets them.
std::vector<MessageBoxCall> messageBoxes;
std::vector<TrayCall> trayCalls;
std::vector<ShellExecuteCall> shellExecutes;
std::vector<SaveFileCall> saveFiles;
std::string saveFileAnswer;
bool realSaveFileDialog = false;
bool popupMenusFail = false;
bool textConversionFails = false;
bool settingWindowProcedureFails = false;
bool fileWritesFail = false;
bool killingTimersFails = false;
bool profileWritesFail = false;
int failingCheckBox = 0;
int missingControl = 0;
bool systemVersion = true;
RTL_OSVERSIONINFOW versionAnswer;
int versionCalls = 0;
std::string appDataAnswer;
std::wstring discordPipeSuffix;
constexpr wchar_t DiscordPipeStem[] = L"\\\\.\\pipe\\discord-ipc-";
std::vector<bool> winsockCleanups;
int overlaySendBuffer = 0;

std::string TextOrNull(const char* text) { return text != nullptr ? text : "<null>"; }

// A Unicode call's text, recorded as UTF-8.
std::string Utf8OrNull(const wchar_t* text) {
  if (text == nullptr) return "<null>";
  // With length -1 the terminator is converted and counted too: a single e-acute measures 3, two
  // bytes and the zero, and the resize below leaves 2.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(size) - 1);
  return utf8;
}

// Returns at once as if OK had been pressed, so the module never waits for a user. The texts are
// copied, because the caller's buffers need not outlast the call.
int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  messageBoxes.push_back(MessageBoxCall{owner, TextOrNull(text), TextOrNull(caption), type});
  return IDOK;
}

BOOL WINAPI RecordNotifyIcon(DWORD message, PNOTIFYICONDATAA data) {
  TrayCall call{message, data->cbSize, data->hWnd, data->uID, data->uFlags,
                std::string(data->szTip, strnlen(data->szTip, FirstVersionTipSize))};
  trayCalls.push_back(call);
  return TRUE;
}

// The two unnamed arguments, parameters and directory, are not recorded. Nothing is opened, yet
// the module sees a success.
HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT show) {
  shellExecutes.push_back(ShellExecuteCall{owner, TextOrNull(operation), TextOrNull(file), show});
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // above 32: success
}

HINSTANCE WINAPI RecordShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR, LPCWSTR, INT show) {
  shellExecutes.push_back(ShellExecuteCall{owner, Utf8OrNull(operation), Utf8OrNull(file), show});
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

std::vector<std::string> FilterParts(const char* filter) {
  std::vector<std::string> parts;
  // A filter is a run of terminated strings closed by an empty one. For "Text\0*.txt\0\0" the
  // first step is 4 + 1 characters, to "*.txt", and the next lands on the closing zero. A null
  // filter gives an empty list.
  for (const char* part = filter; part != nullptr && *part != '\0'; part += strlen(part) + 1) parts.push_back(part);
  return parts;
}

BOOL WINAPI AnswerGetSaveFileName(OPENFILENAMEA* request) {
  // Recorded before anything is answered, because both the real dialog and the copy below
  // overwrite lpstrFile, which still holds the initial name here.
  saveFiles.push_back(SaveFileCall{request->lStructSize, request->hwndOwner, FilterParts(request->lpstrFilter),
                                   request->lpstrFile != nullptr ? request->lpstrFile : "<null>", request->nMaxFile,
                                   request->Flags, TextOrNull(request->lpstrDefExt)});
  // This program's own import is not patched, so the call reaches the system's dialog and does not
  // come back here.
  if (realSaveFileDialog) return GetSaveFileNameA(request);
  // The terminator needs a place as well: with nMaxFile 260 an answer may have 259 bytes. A longer
  // one is reported like Cancel, with the buffer untouched.
  if (saveFileAnswer.empty() || saveFileAnswer.size() >= request->nMaxFile) return FALSE;
  memcpy(request->lpstrFile, saveFileAnswer.c_str(), saveFileAnswer.size() + 1);
  return TRUE;
}

std::vector<std::string> FilterParts(const wchar_t* filter) {
  std::vector<std::string> parts;
  for (const wchar_t* part = filter; part != nullptr && *part != L'\0'; part += wcslen(part) + 1) {
    parts.push_back(Utf8OrNull(part));
  }
  return parts;
}

// The answer, given in UTF-8, as the Unicode dialog gives it.
BOOL WINAPI AnswerGetSaveFileNameW(OPENFILENAMEW* request) {
  saveFiles.push_back(SaveFileCall{request->lStructSize, request->hwndOwner, FilterParts(request->lpstrFilter),
                                   Utf8OrNull(request->lpstrFile), request->nMaxFile, request->Flags,
                                   Utf8OrNull(request->lpstrDefExt)});
  if (realSaveFileDialog) return GetSaveFileNameW(request);
  if (saveFileAnswer.empty()) return FALSE;
  // Length -1 converts the terminator along with the text. An answer that does not fit makes the
  // conversion return 0, which the module sees as FALSE.
  const int length = MultiByteToWideChar(CP_UTF8, 0, saveFileAnswer.c_str(), -1, request->lpstrFile,
                                         static_cast<int>(request->nMaxFile));
  return length > 0;
}

HMENU WINAPI CreatePopupMenuOrFail() { return popupMenusFail ? nullptr : CreatePopupMenu(); }

// The failure a window of another process gives.
bool FailsAsWindowProcedure(int index) {
  // Only the window procedure is refused; other indexes, such as the user data, still reach the
  // system.
  if (!settingWindowProcedureFails || index != GWLP_WNDPROC) return false;
  // The callers return 0, which is also a valid previous value, so the last error is what tells
  // the module that the call failed.
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

LONG WINAPI SetWindowLongWOrFail(HWND window, int index, LONG value) {
  return FailsAsWindowProcedure(index) ? 0 : SetWindowLongW(window, index, value);
}
LONG WINAPI SetWindowLongAOrFail(HWND window, int index, LONG value) {
  return FailsAsWindowProcedure(index) ? 0 : SetWindowLongA(window, index, value);
}
#ifdef _WIN64
LONG_PTR WINAPI SetWindowLongPtrWOrFail(HWND window, int index, LONG_PTR value) {
  return FailsAsWindowProcedure(index) ? 0 : SetWindowLongPtrW(window, index, value);
}
LONG_PTR WINAPI SetWindowLongPtrAOrFail(HWND window, int index, LONG_PTR value) {
  return FailsAsWindowProcedure(index) ? 0 : SetWindowLongPtrA(window, index, value);
}
#endif

BOOL WINAPI KillTimerOrFail(HWND window, UINT_PTR id) {
  if (!killingTimersFails) return KillTimer(window, id);
  // The real KillTimer is not called, so the timer goes on firing after the reported failure.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI CheckDlgButtonOrFail(HWND dialog, int control, UINT state) {
  // Every other control goes to the system, so a dialog can be complete but for one control.
  if (control != failingCheckBox) return CheckDlgButton(dialog, control, state);
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return FALSE;
}

HWND WINAPI GetDlgItemOrFail(HWND dialog, int control) {
  if (control != missingControl) return GetDlgItem(dialog, control);
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI WriteFileOrFail(HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  if (!fileWritesFail) return WriteFile(file, bytes, size, written, overlapped);
  // The helper receives the real WriteFile as its first argument; fwrite and the profile function
  // below are handed over in the same way.
  return WriteFileFillingDisk(WriteFile, file, bytes, size, written, overlapped);
}

BOOL WINAPI WritePrivateProfileStringAOrFail(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path) {
  if (!profileWritesFail) return WritePrivateProfileStringA(section, key, value, path);
  return ProfileWriteFillingDisk(WritePrivateProfileStringA, section, key, value, path);
}

size_t __cdecl FwriteOrFail(const void* bytes, size_t size, size_t count, FILE* file) {
  if (!fileWritesFail) return fwrite(bytes, size, count, file);
  return FwriteFillingDisk(fwrite, bytes, size, count, file);
}

int WINAPI MultiByteToWideCharOrFail(UINT codePage, DWORD flags, LPCCH text, int length, LPWSTR wide, int wideSize) {
  // A call that only measures, with wideSize 0, fails as well, so the module already sees the
  // failure when it asks for the size. AnswerGetSaveFileNameW is not affected, as it uses this
  // program's own import.
  if (!textConversionFails) return MultiByteToWideChar(codePage, flags, text, length, wide, wideSize);
  SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  return 0;
}

HRESULT WINAPI AnswerSHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path) {
  // The flag bits are masked off before comparing: CSIDL_APPDATA with CSIDL_FLAG_CREATE is 0x801A
  // and becomes 0x1A. Other folders, and this one while no answer is set, come from the system.
  if ((folder & ~CSIDL_FLAG_MASK) != CSIDL_APPDATA || appDataAnswer.empty() || path == nullptr)
    return SHGetFolderPathA(owner, folder, token, flags, path);
  // The caller's buffer has MAX_PATH characters by the function's contract, so at most 259 bytes
  // and the terminator fit. The folder is only named here, not created, even when the flag asks
  // for it.
  if (appDataAnswer.size() >= MAX_PATH) return E_FAIL;
  memcpy(path, appDataAnswer.c_str(), appDataAnswer.size() + 1);
  return S_OK;
}

HANDLE WINAPI RouteCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model) {
  // Only names that begin with the stem are changed; files and other pipes open as named. The null
  // test comes first because wcsncmp would read the name.
  if (name == nullptr || discordPipeSuffix.empty() || wcsncmp(name, DiscordPipeStem, wcslen(DiscordPipeStem)) != 0)
    return CreateFileW(name, access, share, security, disposition, flags, model);
  // With the suffix "-a", \\.\pipe\discord-ipc-0 is opened as \\.\pipe\discord-ipc-0-a, so the
  // fake server has to create its pipe under the longer name.
  const std::wstring routed = name + discordPipeSuffix;
  return CreateFileW(routed.c_str(), access, share, security, disposition, flags, model);
}

LONG NTAPI AnswerRtlGetVersion(PRTL_OSVERSIONINFOW information) {
  ++versionCalls;
  // The system fills the whole record first; a given version then replaces just the three numbers,
  // so the other fields and the status remain the system's.
  LONG status = RtlGetVersion(information);
  if (!systemVersion) {
    information->dwMajorVersion = versionAnswer.dwMajorVersion;
    information->dwMinorVersion = versionAnswer.dwMinorVersion;
    information->dwBuildNumber = versionAnswer.dwBuildNumber;
  }
  return status;
}

// The loader lock, a critical section the process's environment block points at (at
// a place fixed for each architecture), is held while a module's DllMain runs.
bool ThisThreadHoldsLoaderLock() {
#ifdef _WIN64
  constexpr size_t LoaderLockField = 0x110;
#else
  constexpr size_t LoaderLockField = 0xA0;
#endif
  PROCESS_BASIC_INFORMATION process;
  // A status other than 0 means the block's address was not obtained, and the answer is then false
  // rather than a read through an unset pointer.
  if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation, &process, sizeof process, nullptr) != 0)
    return false;
  const BYTE* environment = reinterpret_cast<const BYTE*>(process.PebBaseAddress);
  RTL_CRITICAL_SECTION* lock;
  // The field is reached by its byte offset, so the pointer stored there is copied out instead of
  // read through a typed structure.
  memcpy(&lock, environment + LoaderLockField, sizeof lock);
  // OwningThread holds the owner's thread id in a handle's type, not a handle that could be
  // opened, so it is compared with the current id cast the same way. A free lock has 0 there and
  // matches no thread.
  return lock != nullptr && lock->OwningThread == reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
}

int WSAAPI RecordWinsockCleanup() {
  // The lock is looked at on the calling thread before the real clean-up, which still runs so that
  // Winsock's count of start-ups stays balanced.
  winsockCleanups.push_back(ThisThreadHoldsLoaderLock());
  return WSACleanup();
}

SOCKET WSAAPI AcceptWithSendBuffer(SOCKET listener, sockaddr* address, int* addressLength) {
  const SOCKET socket = accept(listener, address, addressLength);
  // The size is set on each accepted connection before the module gets it, so it holds from the
  // first byte sent. A failed accept is passed on as it is.
  if (socket != INVALID_SOCKET && overlaySendBuffer > 0) {
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&overlaySendBuffer),
               sizeof overlaySendBuffer);
  }
  return socket;
}

template <typename Function>
void* Address(Function function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

// Patches the given module only, so the replacements can call the real functions without calling
// themselves. The version count, the clean-up list and the send buffer start afresh here, so
// AnswerOverlaySendBuffer has to be called after Load; the failure switches and the version,
// folder and pipe answers carry over from one load to the next.
void InstallRecorders(HMODULE module) {
  ReplaceImport(module, "user32.dll", "MessageBoxA", Address(RecordMessageBox));
  ReplaceImport(module, "user32.dll", "CreatePopupMenu", Address(CreatePopupMenuOrFail));
  ReplaceImport(module, "user32.dll", "SetWindowLongW", Address(SetWindowLongWOrFail));
  ReplaceImport(module, "user32.dll", "SetWindowLongA", Address(SetWindowLongAOrFail));
#ifdef _WIN64
  // In 32-bit builds these names are macros for SetWindowLongW and SetWindowLongA, which are
  // already replaced above.
  ReplaceImport(module, "user32.dll", "SetWindowLongPtrW", Address(SetWindowLongPtrWOrFail));
  ReplaceImport(module, "user32.dll", "SetWindowLongPtrA", Address(SetWindowLongPtrAOrFail));
#endif
  ReplaceImport(module, "kernel32.dll", "MultiByteToWideChar", Address(MultiByteToWideCharOrFail));
  ReplaceImport(module, "msvcrt.dll", "fwrite", Address(FwriteOrFail));
  ReplaceImport(module, "kernel32.dll", "WriteFile", Address(WriteFileOrFail));
  ReplaceImport(module, "user32.dll", "KillTimer", Address(KillTimerOrFail));
  ReplaceImport(module, "kernel32.dll", "WritePrivateProfileStringA", Address(WritePrivateProfileStringAOrFail));
  ReplaceImport(module, "user32.dll", "CheckDlgButton", Address(CheckDlgButtonOrFail));
  ReplaceImport(module, "user32.dll", "GetDlgItem", Address(GetDlgItemOrFail));
  ReplaceImport(module, "ntdll.dll", "RtlGetVersion", Address(AnswerRtlGetVersion));
  versionCalls = 0;
  ReplaceImport(module, "shell32.dll", "Shell_NotifyIconA", Address(RecordNotifyIcon));
  ReplaceImport(module, "shell32.dll", "ShellExecuteA", Address(RecordShellExecute));
  ReplaceImport(module, "shell32.dll", "ShellExecuteW", Address(RecordShellExecuteW));
  ReplaceImport(module, "comdlg32.dll", "GetSaveFileNameA", Address(AnswerGetSaveFileName));
  ReplaceImport(module, "comdlg32.dll", "GetSaveFileNameW", Address(AnswerGetSaveFileNameW));
  ReplaceImport(module, "shell32.dll", "SHGetFolderPathA", Address(AnswerSHGetFolderPathA));
  ReplaceImport(module, "ws2_32.dll", "WSACleanup", Address(RecordWinsockCleanup));
  // Cleared on installing and not on unloading, so clean-ups made while the module is being freed
  // can still be read afterwards.
  winsockCleanups.clear();
  ReplaceImport(module, "ws2_32.dll", "accept", Address(AcceptWithSendBuffer));
  overlaySendBuffer = 0;
  ReplaceImport(module, "kernel32.dll", "CreateFileW", Address(RouteCreateFileW));
}

// These references show the live lists: later calls add to them and ClearRecordedCalls empties
// them, so a caller that needs an earlier state must copy it.
const std::vector<MessageBoxCall>& MessageBoxCalls() { return messageBoxes; }
const std::vector<TrayCall>& TrayCalls() { return trayCalls; }
const std::vector<ShellExecuteCall>& ShellExecuteCalls() { return shellExecutes; }
const std::vector<SaveFileCall>& SaveFileCalls() { return saveFiles; }
void AnswerSaveFile(const std::string& path) { saveFileAnswer = path; }
void OpenRealSaveFileDialog() { realSaveFileDialog = true; }

// Load calls this too, so an answer or the real dialog has to be chosen after loading. The failure
// switches are not touched.
void ClearRecordedCalls() {
  messageBoxes.clear();
  trayCalls.clear();
  shellExecutes.clear();
  saveFiles.clear();
  saveFileAnswer.clear();
  realSaveFileDialog = false;
}

// Each switch stays as set through later loads and clearings, so a test that turns one on must
// turn it off again for the tests after it.
void FailCreatePopupMenu(bool fail) { popupMenusFail = fail; }
void FailTextConversion(bool fail) { textConversionFails = fail; }
void FailFileWrites(bool fail) { fileWritesFail = fail; }
void FailSettingWindowProcedure(bool fail) { settingWindowProcedureFails = fail; }
void FailKillingTimers(bool fail) { killingTimersFails = fail; }
void FailProfileWrites(bool fail) { profileWritesFail = fail; }
void FailCheckingDialogButton(int control) { failingCheckBox = control; }
void FailFindingDialogControl(int control) { missingControl = control; }

void AnswerAppDataFolder(const std::string& folder) { appDataAnswer = folder; }

// Each byte becomes one wide character without any conversion, so the suffix has to be plain
// ASCII.
void RouteDiscordPipes(const std::string& suffix) { discordPipeSuffix.assign(suffix.begin(), suffix.end()); }

std::string AppDataFolder() {
  // The same answer the module gets, so a test looks for files where the module puts them.
  if (!appDataAnswer.empty()) return appDataAnswer;
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
  return folder;
}

void AnswerWindowsVersion(DWORD major, DWORD minor, DWORD build) {
  // Takes effect at the module's next query; a version it has already read is not changed.
  systemVersion = false;
  versionAnswer.dwMajorVersion = major;
  versionAnswer.dwMinorVersion = minor;
  versionAnswer.dwBuildNumber = build;
}

void AnswerSystemWindowsVersion() { systemVersion = true; }

DWORD SystemWindowsBuild() {
  RTL_OSVERSIONINFOW information;
  ZeroMemory(&information, sizeof information);
  // The size must be set before the call, as it tells RtlGetVersion which layout it is to fill.
  // This direct call passes by the given version and is not counted in versionCalls.
  information.dwOSVersionInfoSize = sizeof information;
  RtlGetVersion(&information);
  return information.dwBuildNumber;
}

int WindowsVersionCalls() { return versionCalls; }

void AnswerOverlaySendBuffer(int bytes) { overlaySendBuffer = bytes; }

const std::vector<bool>& WinsockCleanups() { return winsockCleanups; }

}  // namespace testhost
