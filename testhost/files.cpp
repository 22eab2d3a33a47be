/*
 * Reads, writes and damages files for the tests, and makes folders refuse writes. The three
 * disk-full functions take the real write function from their caller, let part of the data reach
 * the file and then report failure, so the code under test meets a torn file as well as an error.
 * UnwritableFolder relies on Wine: it translates the path to the Linux side and runs chattr there,
 * from its constructor to its destructor. Holds has to be asked whether that took effect.
 */
#include "testhost/files.h"

#include <errno.h>
#include <stdio.h>
#include <windows.h>

#include <vector>

#include "testhost/plugin_host.h"
#include "testhost/recorders.h"

namespace testhost {

// A missing file gives the marker "<no file>", and an empty file an empty string, so a test can
// tell them apart.
std::string ReadFileBytes(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return "<no file>";
  std::string bytes;
  char chunk[512];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, count);
  fclose(file);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  return true;
}

// True for a folder of that name as well.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Rounds down: 5 bytes become 2, and 1 becomes none. A missing file is not created.
void CutFileToHalf(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes != "<no file>") WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
}

BOOL WriteFileFillingDisk(WriteFileFunction real, HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written,
                          LPOVERLAPPED overlapped) {
  DWORD done = 0;
  // For 7 bytes, 3 are written and reported. The count goes to a local because `written` may be
  // null.
  real(file, bytes, size / 2, &done, overlapped);
  if (written != nullptr) *written = done;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

size_t FwriteFillingDisk(FwriteFunction real, const void* bytes, size_t size, size_t count, FILE* file) {
  // Keeps the division below from dividing by zero.
  if (size == 0) return 0;
  // Counted in bytes, so the cut can fall inside an item: 3 items of 4 bytes write 6 bytes and
  // return 1.
  const size_t done = real(bytes, 1, size * count / 2, file);
  errno = ENOSPC;
  return done / size;
}

BOOL ProfileWriteFillingDisk(ProfileWriteFunction real, LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path) {
  // The entry is written first and the whole file then halved, so older entries can be lost too.
  real(section, key, value, path);
  if (path != nullptr) CutFileToHalf(path);
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Joined without a separator, so PluginsFolder() has to end with one.
std::string SettingsFilePath() { return PluginsFolder() + "iTunes_Pemblark_Settings.ini"; }

std::string UserSettingsFolder() { return AppDataFolder() + "\\iTunes Pemblark"; }

std::string UserSettingsFilePath() { return UserSettingsFolder() + "\\iTunes_Pemblark_Settings.ini"; }

void RemoveUserSettings() {
  // The file goes first, since only an empty folder can be removed. The last call deletes a file
  // standing in the folder's place.
  DeleteFileA(UserSettingsFilePath().c_str());
  RemoveDirectoryA(UserSettingsFolder().c_str());
  DeleteFileA(UserSettingsFolder().c_str());
}

namespace {

// Runs a Linux program through Wine's own spawn call and waits for it; true when it
// exits with 0. (CreateProcess starts Linux programs too, but gives no handle to wait on.)
bool RunLinuxProgram(std::vector<std::string> arguments) {
  typedef LONG(CDECL * SpawnFn)(char* const* argv, int wait);
  SpawnFn spawn = reinterpret_cast<SpawnFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "__wine_unix_spawnvp")));
  if (spawn == nullptr) return false;
  // The pointers lead into `arguments`, which has to outlive the call.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  return spawn(argv.data(), 1) == 0;
}

// Wine's own name for a path on the Linux side.
std::string UnixPathOf(const std::string& path) {
  typedef char*(CDECL * UnixFileNameFn)(const WCHAR*);
  UnixFileNameFn unixFileName = reinterpret_cast<UnixFileNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  WCHAR wide[MAX_PATH] = {};
  if (unixFileName == nullptr || MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH) == 0) return "";
  char* unixPath = unixFileName(wide);
  if (unixPath == nullptr) return "";
  std::string result = unixPath;
  // The result is copied before this frees it.
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

}  // namespace

// Trailing backslashes are cut: "C:\a\" becomes "C:\a". `unixFolder_` is computed from `folder_`,
// which must therefore be declared first.
UnwritableFolder::UnwritableFolder(const std::string& folder)
    : folder_(folder.substr(0, folder.find_last_not_of('\\') + 1)), unixFolder_(UnixPathOf(folder_)) {
  if (!unixFolder_.empty()) RunLinuxProgram({"chattr", "-R", "+i", unixFolder_});
}

// Without this, later clean-up could not delete the folder's files.
UnwritableFolder::~UnwritableFolder() {
  if (!unixFolder_.empty()) RunLinuxProgram({"chattr", "-R", "-i", unixFolder_});
}

bool UnwritableFolder::Holds() const {
  const std::string probe = folder_ + "\\unwritable-folder-probe";
  // If the probe is created after all, closing its handle deletes it.
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

}  // namespace testhost
