#include "testhost/files.h"

#include <stdio.h>
#include <windows.h>

#include "testhost/plugin_host.h"

namespace testhost {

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

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string SettingsFilePath() { return PluginsFolder() + "iTunes_Pemblark_Settings.ini"; }

}  // namespace testhost
