// Files the test host prepares and reads back byte for byte.
#pragma once

#include <string>

namespace testhost {

// The file's bytes, or "<no file>" when it cannot be opened.
std::string ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Where the plug-in keeps its settings: beside it, in the Plug-Ins folder.
std::string SettingsFilePath();

}  // namespace testhost
