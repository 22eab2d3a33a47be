// Files the tests prepare and inspect byte for byte.
#pragma once

#include <string>

#include "testhost/files.h"

using testhost::FileExists;
using testhost::ReadFileBytes;
using testhost::WriteFileBytes;

inline std::string SettingsFile() { return testhost::SettingsFilePath(); }
