// Files the tests prepare and inspect byte for byte.
#pragma once

#include <stdlib.h>

#include <string>

#include "testhost/files.h"

using testhost::FileExists;
using testhost::ReadFileBytes;
using testhost::WriteFileBytes;

// Where the runners start the test programs: the build's bin folder, or in the 32-bit
// stage the guest's test disk (given by the build as a Linux path), in Wine's name for
// it on drive Z:, with a trailing backslash.
inline std::string TestProgramFolder() {
  std::string folder = std::string("Z:") + PEMBLARK_TEST_PROGRAM_FOLDER + "\\";
  for (char& c : folder) c = c == '/' ? '\\' : c;
  return folder;
}

// Where the plug-in must keep its settings: beside itself, in the Plug-Ins folder
// beside the program.
inline std::string SettingsFile() { return TestProgramFolder() + "Plug-Ins\\iTunes_Pemblark_Settings.ini"; }

// And where, when that folder cannot be written: the user's own folder, which Wine's
// prefix keeps under C:\users\<the user>.
inline std::string UserSettingsFolder() {
  const char* user = getenv("USERNAME");
  return std::string("C:\\users\\") + (user != nullptr ? user : "") + "\\AppData\\Roaming\\iTunes Pemblark";
}
inline std::string UserSettingsFile() { return UserSettingsFolder() + "\\iTunes_Pemblark_Settings.ini"; }
