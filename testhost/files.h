// Files the test host prepares and reads back byte for byte.
#pragma once

#include <stdio.h>
#include <windows.h>

#include <string>

namespace testhost {

// The file's bytes, or "<no file>" when it cannot be opened.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Cuts the file to the first half of its bytes, as a write of the whole file anew
// leaves it when the disk fills part way.
void CutFileToHalf(const std::string& path);

// Writes as on a disk that fills up part way: half the bytes reach the file through
// the `real` function, then the call fails the way that function documents it.
using WriteFileFunction = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using FwriteFunction = size_t(__cdecl*)(const void*, size_t, size_t, FILE*);
using ProfileWriteFunction = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
BOOL WriteFileFillingDisk(WriteFileFunction real, HANDLE file, LPCVOID bytes, DWORD size, LPDWORD written,
                          LPOVERLAPPED overlapped);
size_t FwriteFillingDisk(FwriteFunction real, const void* bytes, size_t size, size_t count, FILE* file);
// The profile functions write the whole file anew at each change: the file is left
// cut to half.
BOOL ProfileWriteFillingDisk(ProfileWriteFunction real, LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR path);
// Where the plug-in keeps its settings: beside it, in the Plug-Ins folder.
std::string SettingsFilePath();
// Where it keeps them when the Plug-Ins folder cannot be written: the user's own
// folder, %APPDATA%\iTunes Pemblark.
std::string UserSettingsFolder();
std::string UserSettingsFilePath();
// Removes the per-user settings file and its folder (or whatever stands in its place).
void RemoveUserSettings();

// Makes a folder, and every file in it, unwritable for as long as the object lives,
// as the player's folder under Program Files is for a standard user. The tests run
// as root, whom Wine's read-only attribute does not stop, so this sets the Linux
// immutable flag (chattr +i, which needs root and a file system that has it).
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const std::string& folder);
  ~UnwritableFolder();
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  // Whether a new file really cannot be created in the folder now.
  bool Holds() const;

 private:
  std::string folder_;
  std::string unixFolder_;
};

}  // namespace testhost
