// Files the test host prepares and reads back byte for byte.
#pragma once

#include <string>

namespace testhost {

// The file's bytes, or "<no file>" when it cannot be opened.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Cuts the file to the first half of its bytes, as a write of the whole file anew
// leaves it when the disk fills part way.
void CutFileToHalf(const std::string& path);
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
