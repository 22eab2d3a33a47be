// What the plug-in asked of the shell and of message boxes, recorded instead of done.
// PluginHost::Load installs the recorders in the module's import table.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testhost {

struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

struct TrayCall {
  DWORD message;
  DWORD size;
  HWND window;
  UINT iconId;
  UINT flags;
  std::string tip;  // at most the record's 64 bytes, however it was terminated
};

// The Unicode calls' texts are recorded in UTF-8.
struct ShellExecuteCall {
  HWND owner;
  std::string operation;  // "<null>" for the default verb
  std::string file;
  int show;
};

// The save-file dialog as the plug-in asked for it.
struct SaveFileCall {
  DWORD size;
  HWND owner;
  std::vector<std::string> filter;  // description, pattern, ...
  std::string initialFile;
  DWORD maxFile;
  DWORD flags;
  std::string defaultExtension;
};

void InstallRecorders(HMODULE module);

const std::vector<MessageBoxCall>& MessageBoxCalls();
const std::vector<TrayCall>& TrayCalls();
const std::vector<ShellExecuteCall>& ShellExecuteCalls();
const std::vector<SaveFileCall>& SaveFileCalls();
// What the user picks in the next save-file dialogs, in the ANSI code page for the
// ANSI dialog and in UTF-8 for the Unicode one; empty for Cancel.
void AnswerSaveFile(const std::string& path);
// Lets the next save-file dialogs really open (still recorded), for a test to drive.
void OpenRealSaveFileDialog();
void ClearRecordedCalls();

// Makes the module's CreatePopupMenu fail, as on a system out of menu resources.
void FailCreatePopupMenu(bool fail);
// Makes the module's SetWindowLongPtr (A and W; SetWindowLong on 32-bit Windows) fail
// when it sets a window procedure, as for a window the system will not let it change.
void FailSettingWindowProcedure(bool fail);
// Makes the module's fwrite and WriteFile write only the first half of what they are
// given, as on a full disk.
void FailFileWrites(bool fail);
// Makes the module's WritePrivateProfileStringA leave the file cut to half and fail,
// as when the disk fills while the system writes the file anew.
void FailProfileWrites(bool fail);
// Makes the module's KillTimer fail, as for a timer the system does not know.
void FailKillingTimers(bool fail);
// Makes the module's CheckDlgButton, and its GetDlgItem, fail for the one control
// given (0: none), as for a dialog without that control.
void FailCheckingDialogButton(int control);
void FailFindingDialogControl(int control);
// Makes the module's MultiByteToWideChar fail, as on a text the code page cannot map.
void FailTextConversion(bool fail);

// The user's own folder (CSIDL_APPDATA) as the module's SHGetFolderPathA gives it:
// the system's (an empty `folder`, the default) or the one given. Wine derives it from
// the prefix's registry, not from the process's environment, so programs that run side
// by side in one prefix get a folder each this way. UserSettingsFolder follows it.
void AnswerAppDataFolder(const std::string& folder);
std::string AppDataFolder();

// The Discord pipes the module's CreateFileW opens: \\.\pipe\discord-ipc-0 to -9 as
// named (an empty `suffix`, the default), or each with `suffix` after its name. Pipe
// names are global to the system, so programs that run side by side, each with a fake
// Discord of its own (testhost/fake_discord.h), give each its own names this way.
void RouteDiscordPipes(const std::string& suffix);

// The Windows version the module's RtlGetVersion reports: the system's own (after
// AnswerSystemWindowsVersion, the default), or the one given, for the releases this
// Wine cannot be set to.
void AnswerWindowsVersion(DWORD major, DWORD minor, DWORD build);
void AnswerSystemWindowsVersion();
// The system's own build number, as RtlGetVersion reports it to this program.
DWORD SystemWindowsBuild();
// How often the module asked for the version since it was loaded.
int WindowsVersionCalls();

// The send buffer the system gives each connection the module's overlay server takes
// from now on (through its accept), in bytes: the system's own with 0, the default. A
// small one makes the server's answers wait for a client that reads slowly, as
// Windows' buffers may, where Wine's take megabytes at once.
void AnswerOverlaySendBuffer(int bytes);

// Each WSACleanup the module called since it was loaded, in order: whether the calling
// thread held the system's loader lock (as in the module's DllMain), where Winsock must
// not be cleaned up.
const std::vector<bool>& WinsockCleanups();

}  // namespace testhost
