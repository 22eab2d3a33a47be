#include "settings/settings_file.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <string.h>

#include "platform/bounded_text.h"
#include "platform/new_file.h"
#include "platform/random_key.h"
#include "settings/setting_number.h"

namespace {

constexpr char PluginsFolderAndFile[] = "\\Plug-Ins\\iTunes_Pemblark_Settings.ini";
constexpr char UserFolderName[] = "\\iTunes Pemblark";
constexpr char SettingsFileName[] = "\\iTunes_Pemblark_Settings.ini";
constexpr DWORD ValueReadSize = 50;
constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr DWORD Utf8ByteOrderMarkLength = sizeof Utf8ByteOrderMark - 1;

constexpr const char* FlagOffDefault = "0";
constexpr const char* WriteToFileDefault = FlagOffDefault;
constexpr const char* FilePathDefault = "";
constexpr const char* PromptStateDefault = "0";
constexpr const char* EncodingDefault = "ANSI";
constexpr const char* StopTextDefault = "";
constexpr const char* OverlayPortDefault = "8975";
static_assert(DefaultOverlayPort == 8975, "the default port read and the one used agree");
constexpr const char* OverlayKeepAliveDefault = "15";
static_assert(DefaultOverlayKeepAliveSeconds == 15, "the default keep-alive read and the one used agree");
// There is no built-in application: without the user's own id, presence stays off.
constexpr const char* DiscordApplicationIdDefault = "";
constexpr const char* DiscordStatusDisplayDefault = "0";
static_assert(DiscordStatusDisplay::ApplicationName == static_cast<DiscordStatusDisplay>(0),
              "the default read and the application's name agree");

PluginSettings Loaded;

// Where writes go. While the Plug-Ins folder has no settings file, whether it takes
// one is learnt from the first write, so that deciding writes nothing there.
enum class WritePlace { PluginsFolder, PluginsFolderIfWritable, UserFolder };

// The file that reads come from; empty when the player's folder is unknown.
char SettingsPath[SettingsPathSize];
WritePlace SettingsWritePlace = WritePlace::PluginsFolder;
char PluginsSettingsPath[SettingsPathSize];
// Empty when the user's folder is unknown: then the Plug-Ins file is the only place.
char UserSettingsFolder[SettingsPathSize];
char UserSettingsPath[SettingsPathSize];

bool IsFile(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Opening for writing changes nothing in the file.
bool OpensForWriting(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The bytes copied or moved by DropByteOrderMark, a block at a time: nothing on the heap.
char MoveBlock[4096];
char NewSettingsPath[SettingsPathSize + sizeof NewFileSuffix];

bool StartsWithByteOrderMark(HANDLE file) {
  char start[Utf8ByteOrderMarkLength];
  DWORD read = 0;
  return ReadFile(file, start, sizeof start, &read, nullptr) && read == sizeof start &&
         memcmp(start, Utf8ByteOrderMark, sizeof start) == 0;
}

// Moves every byte after the mark down over it, in the file itself.
void DropMarkInPlace(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  if (StartsWithByteOrderMark(file)) {
    LONG to = 0;
    LONG from = static_cast<LONG>(Utf8ByteOrderMarkLength);
    DWORD read = 0;
    for (;;) {
      SetFilePointer(file, from, nullptr, FILE_BEGIN);
      if (!ReadFile(file, MoveBlock, sizeof MoveBlock, &read, nullptr) || read == 0) break;
      SetFilePointer(file, to, nullptr, FILE_BEGIN);
      DWORD written = 0;
      if (!WriteFile(file, MoveBlock, read, &written, nullptr) || written != read) break;
      to += static_cast<LONG>(read);
      from += static_cast<LONG>(read);
    }
    SetFilePointer(file, to, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  CloseHandle(file);
}

// Copies the rest of `from` to `to`; false when a read or a write fails.
bool CopyRest(HANDLE from, HANDLE to) {
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(from, MoveBlock, sizeof MoveBlock, &read, nullptr)) return false;
    if (read == 0) return true;
    DWORD written = 0;
    if (!WriteFile(to, MoveBlock, read, &written, nullptr) || written != read) return false;
  }
}

enum class MarkDrop { NoMark, Dropped, Failed, NoNewFile };

// The bytes after the mark go to a new file beside the old one, which then takes its
// place, so that a failure part way leaves the file as it was.
MarkDrop DropMarkThroughNewFile(const char* path) {
  // Opened for writing too: a file the plug-in may not write keeps its mark.
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return MarkDrop::Failed;
  if (!StartsWithByteOrderMark(file)) {
    CloseHandle(file);
    return MarkDrop::NoMark;
  }
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (BuildNewFilePath(path, NewSettingsPath, sizeof NewSettingsPath)) {
    copy = CreateFileA(NewSettingsPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (copy == INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return MarkDrop::NoNewFile;
  }
  const bool copied = CopyRest(file, copy);
  const bool closed = CloseHandle(copy) != FALSE;
  CloseHandle(file);
  if (!copied || !closed) {
    DeleteNewFile(NewSettingsPath);
    return MarkDrop::Failed;
  }
  return PutNewFileInPlace(NewSettingsPath, path) ? MarkDrop::Dropped : MarkDrop::NoNewFile;
}

// Windows' profile functions do not skip a UTF-8 byte-order mark (as an editor that
// saves UTF-8 puts it there): the section on the first line would be lost behind it.
// Removes the mark from the file, leaving every other byte unchanged. A file without
// the mark, or one that cannot be written, is left as it is. Where no new file can
// take the file's place (the folder takes no new file, or a reader holds the file),
// the bytes are moved down in the file itself, and a write that fails there leaves
// it cut.
void DropByteOrderMark(const char* path) {
  if (DropMarkThroughNewFile(path) == MarkDrop::NoNewFile) DropMarkInPlace(path);
}

// Whether the file can take a change: it starts without the mark, or is not there yet.
// A change written behind the mark would be lost on Windows (the section on the first
// line is no section there, so the change starts a second one, which the first hides
// once the mark is gone), so a file whose start cannot be read takes none either.
bool StartsWithoutMark(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
  char start[Utf8ByteOrderMarkLength];
  DWORD read = 0;
  const bool readable = ReadFile(file, start, sizeof start, &read, nullptr) != FALSE;
  CloseHandle(file);
  return readable && (read < sizeof start || memcmp(start, Utf8ByteOrderMark, sizeof start) != 0);
}

enum class ProfileWrite { Written, Refused, NoCopy };

// The change is made in a copy beside the file, which then takes its place.
ProfileWrite WriteThroughCopy(const char* section, const char* key, const char* value, const char* path) {
  if (!BuildNewFilePath(path, NewSettingsPath, sizeof NewSettingsPath) || !CopyFileA(path, NewSettingsPath, FALSE)) {
    return ProfileWrite::NoCopy;
  }
  // A copy of a read-only file is read-only too, and takes no change.
  if (!WritePrivateProfileStringA(section, key, value, NewSettingsPath)) {
    DeleteNewFile(NewSettingsPath);
    return ProfileWrite::Refused;
  }
  return PutNewFileInPlace(NewSettingsPath, path) ? ProfileWrite::Written : ProfileWrite::NoCopy;
}

// The profile functions write the whole file anew at each change: a disk that filled
// part way would leave it cut, and every setting after the cut lost. Where no copy
// can take the file's place (a file not there yet, a folder that takes no new file,
// a reader that holds the file) the change goes to the file itself.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* path) {
  switch (WriteThroughCopy(section, key, value, path)) {
    case ProfileWrite::Written:
      return true;
    case ProfileWrite::Refused:
      return false;
    case ProfileWrite::NoCopy:
      break;
  }
  return WritePrivateProfileStringA(section, key, value, path) != FALSE;
}

// The mark goes first; a change is written only where it is gone.
void WriteWithoutMark(const char* section, const char* key, const char* value, const char* path) {
  DropByteOrderMark(path);
  if (StartsWithoutMark(path)) WriteProfileString(section, key, value, path);
}

// Joins the parts into `path`; false, with `path` empty, when they do not fit.
bool JoinPath(char (&path)[SettingsPathSize], const char* folder, const char* name) {
  size_t folderLength = strlen(folder);
  size_t nameLength = strlen(name);
  path[0] = '\0';
  if (folderLength + nameLength >= sizeof path) return false;
  memcpy(path, folder, folderLength);
  memcpy(path + folderLength, name, nameLength + 1);
  return true;
}

void BuildPluginsSettingsPath() {
  PluginsSettingsPath[0] = '\0';
  char folder[SettingsPathSize];
  DWORD length = GetModuleFileNameA(nullptr, folder, SettingsPathSize);
  if (length == 0 || length >= static_cast<DWORD>(SettingsPathSize)) return;
  PathRemoveFileSpecA(folder);
  JoinPath(PluginsSettingsPath, folder, PluginsFolderAndFile);
}

void BuildUserSettingsPath() {
  UserSettingsPath[0] = '\0';
  char appData[MAX_PATH];
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData) != S_OK ||
      !JoinPath(UserSettingsFolder, appData, UserFolderName)) {
    UserSettingsFolder[0] = '\0';
    return;
  }
  JoinPath(UserSettingsPath, UserSettingsFolder, SettingsFileName);
}

WritePlace ChooseWritePlace() {
  if (UserSettingsPath[0] == '\0') return WritePlace::PluginsFolder;
  if (IsFile(UserSettingsPath)) return WritePlace::UserFolder;
  if (!IsFile(PluginsSettingsPath)) return WritePlace::PluginsFolderIfWritable;
  return OpensForWriting(PluginsSettingsPath) ? WritePlace::PluginsFolder : WritePlace::UserFolder;
}

// Until the per-user file exists, reads still come from the Plug-Ins file, whose
// values the per-user file starts from: an administrator's file carries over.
void WriteToUserFile(const char* section, const char* key, const char* value) {
  if (strcmp(SettingsPath, UserSettingsPath) != 0) {
    CreateDirectoryA(UserSettingsFolder, nullptr);
    // A copy keeps the source's attributes; a read-only one could take no write.
    if (CopyFileA(PluginsSettingsPath, UserSettingsPath, TRUE)) {
      SetFileAttributesA(UserSettingsPath, FILE_ATTRIBUTE_NORMAL);
    } else if (IsFile(PluginsSettingsPath) && !IsFile(UserSettingsPath)) {
      // Begun without the Plug-Ins file's settings, the per-user file would hide them
      // from then on: the change is not stored, and the next one tries the copy again.
      return;
    }
  }
  WriteWithoutMark(section, key, value, UserSettingsPath);
  if (IsFile(UserSettingsPath)) CopyTextBounded(SettingsPath, sizeof SettingsPath, UserSettingsPath);
}

// The profile functions resolve an empty or relative name against the Windows
// folder, so without a built path nothing is read: the defaults stand.
void ReadSetting(const char* section, const char* key, const char* fallback, char* value, DWORD size) {
  if (SettingsPath[0] == '\0') {
    CopyTextBounded(value, size, fallback);
    return;
  }
  GetPrivateProfileStringA(section, key, fallback, value, size, SettingsPath);
}

// A read as ReadSetting, and whether the system answered it: a key or a file that is
// not there is an answer (the fallback), a file the system could not read is none.
bool ReadSettingAnswered(const char* section, const char* key, const char* fallback, char* value, DWORD size) {
  SetLastError(NO_ERROR);
  ReadSetting(section, key, fallback, value, size);
  const DWORD error = GetLastError();
  return error == NO_ERROR || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool ReadFlag(const char* section, const char* key, const char* fallback) {
  char value[ValueReadSize];
  ReadSetting(section, key, fallback, value, sizeof value);
  return ParseSettingFlag(value);
}

// A value that is no key (edited by hand, cut short) reads as none: the next start of
// the server replaces it rather than serve with a key that could be guessed. False when
// the system did not answer the read, which then gives none too.
bool ReadOverlayKey(char (&key)[RandomKeyTextSize]) {
  char value[ValueReadSize];
  const bool answered = ReadSettingAnswered(SettingsSection::Overlay, SettingsKey::Key, "", value, sizeof value);
  static_assert(sizeof value > RandomKeyTextSize, "a value longer than a key is read long enough to show it");
  key[0] = '\0';
  if (IsRandomKeyText(value)) memcpy(key, value, RandomKeyTextSize);
  return answered;
}

void LoadOutput(const char* section, bool mayAppend, OutputSettingsRecord& output) {
  output.WriteEnabled = ReadFlag(section, SettingsKey::WriteToFile, WriteToFileDefault);
  ReadSetting(section, SettingsKey::FilePath, FilePathDefault, output.OutputPath, sizeof output.OutputPath);
  if (output.OutputPath[0] == '\0') output.WriteEnabled = false;

  char encoding[ValueReadSize];
  ReadSetting(section, SettingsKey::Encoding, EncodingDefault, encoding, sizeof encoding);
  output.Encoding = ParseOutputEncoding(encoding);
  // An empty template would write nothing at all: it stands for the default, like a missing one.
  ReadSetting(section, SettingsKey::Format, DefaultOutputTemplate, output.Format, sizeof output.Format);
  if (output.Format[0] == '\0') CopyTextBounded(output.Format, sizeof output.Format, DefaultOutputTemplate);
  ReadSetting(section, SettingsKey::StopText, StopTextDefault, output.StopText, sizeof output.StopText);
  output.Append = mayAppend && ReadFlag(section, SettingsKey::Append, FlagOffDefault);
}

}  // namespace

const PluginSettings& LoadedSettings() { return Loaded; }

const char* SettingsFilePath() { return SettingsPath; }

const char* SectionOf(WindowMode mode) {
  return mode == WindowMode::Mini ? SettingsSection::MiniMode : SettingsSection::NormalMode;
}

void LoadModeSettings(WindowMode mode) {
  const char* section = SectionOf(mode);
  ModeSettings& settings = Loaded.modes[IndexOf(mode)];
  for (const ModeOption& option : ModeOptions) {
    char value[ValueReadSize];
    ReadSetting(section, option.key, option.defaultValue, value, sizeof value);
    if (option.kind == ModeOptionKind::Flag) {
      settings.*option.flag = ParseSettingFlag(value);
    } else {
      settings.*option.value = ParseSettingOpacity(value);
    }
  }
}

void LocateSettingsFile() {
  SettingsPath[0] = '\0';
  SettingsWritePlace = WritePlace::PluginsFolder;
  BuildPluginsSettingsPath();
  if (PluginsSettingsPath[0] == '\0') return;
  BuildUserSettingsPath();
  SettingsWritePlace = ChooseWritePlace();
  const char* readFrom = IsFile(UserSettingsPath) ? UserSettingsPath : PluginsSettingsPath;
  CopyTextBounded(SettingsPath, sizeof SettingsPath, readFrom);
}

void DropSettingsByteOrderMark() {
  if (SettingsPath[0] != '\0') DropByteOrderMark(SettingsPath);
}

const char* OutputSection(int index) {
  static const char* const Sections[OutputCount] = {SettingsSection::Misc, "Output2", "Output3", "Output4",
                                                     "Output5",             "Output6", "Output7", "Output8"};
  return index >= 0 && index < OutputCount ? Sections[index] : SettingsSection::Misc;
}

void LoadOutputSettings() {
  for (int index = 0; index < OutputCount; ++index) {
    LoadOutput(OutputSection(index), index > 0, Loaded.outputs[index]);
  }
}

int32_t ReadPromptState() {
  char value[ValueReadSize];
  ReadSetting(SettingsSection::Misc, SettingsKey::Paypal, PromptStateDefault, value, sizeof value);
  return ParseSettingNumber(value);
}

// Read again at every reload, and each reload brings the server in line with them:
// a read the system failed (the profile functions then give the default) would stop a
// server the file asks for, move it to the default port, or take its key away from the
// pages that read with it, so such a load keeps the settings as last loaded.
void LoadOverlaySettings() {
  OverlaySettings read = {};
  char value[ValueReadSize];
  bool answered = ReadSettingAnswered(SettingsSection::Overlay, SettingsKey::Serve, FlagOffDefault, value, sizeof value);
  read.Serve = ParseSettingFlag(value);
  answered = ReadSettingAnswered(SettingsSection::Overlay, SettingsKey::Port, OverlayPortDefault, value, sizeof value) &&
             answered;
  read.Port = ParseOverlayPort(value);
  answered = ReadSettingAnswered(SettingsSection::Overlay, SettingsKey::KeepAliveSeconds, OverlayKeepAliveDefault,
                                 value, sizeof value) &&
             answered;
  read.KeepAliveSeconds = ParseOverlayKeepAlive(value);
  answered = ReadOverlayKey(read.Key) && answered;
  if (answered || Loaded.overlay.Port == 0) Loaded.overlay = read;
}

// A key the user left as shown is not written: what the file holds may be newer than
// what was read (a read that failed gave the default).
void StoreOverlaySettings(const OverlaySettings& overlay) {
  const OverlaySettings shown = Loaded.overlay;
  Loaded.overlay.Serve = overlay.Serve;
  Loaded.overlay.Port = overlay.Port;
  if (overlay.Serve != shown.Serve) WriteFlag(SettingsSection::Overlay, SettingsKey::Serve, overlay.Serve);
  if (overlay.Port != shown.Port) {
    char port[SettingNumberTextSize];
    FormatSettingNumber(overlay.Port, port);
    WriteSetting(SettingsSection::Overlay, SettingsKey::Port, port);
  }
}

// No key loaded may mean a file changed since, or a first load the system failed (there
// was no earlier one to keep): the file is read again before a key is made, and none is
// made unless the system answers, since one made then would be written over the key
// that the user's saved pages and widgets hold.
const char* EnsureOverlayKey() {
  if (Loaded.overlay.Key[0] != '\0') return Loaded.overlay.Key;
  if (ReadOverlayKey(Loaded.overlay.Key) && Loaded.overlay.Key[0] == '\0' && MakeRandomKey(Loaded.overlay.Key)) {
    WriteSetting(SettingsSection::Overlay, SettingsKey::Key, Loaded.overlay.Key);
  }
  return Loaded.overlay.Key;
}

const char* RenewOverlayKey() {
  char key[RandomKeyTextSize];
  if (!MakeRandomKey(key)) return nullptr;
  memcpy(Loaded.overlay.Key, key, sizeof key);
  WriteSetting(SettingsSection::Overlay, SettingsKey::Key, Loaded.overlay.Key);
  return Loaded.overlay.Key;
}

void WriteSetting(const char* section, const char* key, const char* value) {
  if (SettingsPath[0] == '\0') return;
  switch (SettingsWritePlace) {
    case WritePlace::PluginsFolder:
      WriteWithoutMark(section, key, value, PluginsSettingsPath);
      return;
    case WritePlace::PluginsFolderIfWritable:
      if (WriteProfileString(section, key, value, PluginsSettingsPath)) {
        SettingsWritePlace = WritePlace::PluginsFolder;
        return;
      }
      SettingsWritePlace = WritePlace::UserFolder;
      WriteToUserFile(section, key, value);
      return;
    case WritePlace::UserFolder:
      WriteToUserFile(section, key, value);
      return;
  }
}

void WriteFlag(const char* section, const char* key, bool on) { WriteSetting(section, key, on ? "1" : "0"); }

void WriteModeOption(WindowMode mode, const ModeOption& option, int32_t value) {
  if (option.kind == ModeOptionKind::Flag) {
    WriteFlag(SectionOf(mode), option.key, value != 0);
    return;
  }
  char text[SettingNumberTextSize];
  FormatSettingNumber(value, text);
  WriteSetting(SectionOf(mode), option.key, text);
}

void StoreModeFlag(WindowMode mode, const ModeOption& option, bool on) {
  Loaded.modes[IndexOf(mode)].*option.flag = on;
  WriteFlag(SectionOf(mode), option.key, on);
}

bool DefaultWriteToFile() { return ParseSettingFlag(WriteToFileDefault); }

// Read again at every reload, and each reload brings presence in line with them: a
// read the system failed (the profile functions then give the defaults) would turn
// presence off, or put the default lines in place of the user's, so such a load keeps
// the settings as last loaded.
void LoadDiscordSettings() {
  DiscordSettings read = {};
  char value[ValueReadSize];
  bool answered =
      ReadSettingAnswered(SettingsSection::Discord, SettingsKey::Enabled, FlagOffDefault, value, sizeof value);
  read.Enabled = ParseSettingFlag(value);
  answered = ReadSettingAnswered(SettingsSection::Discord, SettingsKey::ApplicationId, DiscordApplicationIdDefault,
                                 read.ApplicationId, sizeof read.ApplicationId) &&
             answered;
  // An empty template would leave its line out of every play: it stands for the
  // default, like a missing one.
  answered = ReadSettingAnswered(SettingsSection::Discord, SettingsKey::Details, DefaultDiscordDetails, read.Details,
                                 sizeof read.Details) &&
             answered;
  if (read.Details[0] == '\0') CopyTextBounded(read.Details, sizeof read.Details, DefaultDiscordDetails);
  answered = ReadSettingAnswered(SettingsSection::Discord, SettingsKey::State, DefaultDiscordState, read.State,
                                 sizeof read.State) &&
             answered;
  if (read.State[0] == '\0') CopyTextBounded(read.State, sizeof read.State, DefaultDiscordState);
  answered = ReadSettingAnswered(SettingsSection::Discord, SettingsKey::StatusDisplay, DiscordStatusDisplayDefault,
                                 value, sizeof value) &&
             answered;
  read.StatusDisplay = ParseDiscordStatusDisplay(value);
  // A template is never empty once loaded: an empty one means nothing was loaded yet.
  if (answered || Loaded.discord.Details[0] == '\0') Loaded.discord = read;
}

// A key the user left as shown is not written: what the file holds may be newer than
// what was read (a read that failed kept the last load).
void StoreDiscordSettings(const DiscordSettings& discord) {
  const DiscordSettings shown = Loaded.discord;
  Loaded.discord = discord;
  if (discord.Enabled != shown.Enabled) WriteFlag(SettingsSection::Discord, SettingsKey::Enabled, discord.Enabled);
  if (strcmp(discord.ApplicationId, shown.ApplicationId) != 0) {
    WriteSetting(SettingsSection::Discord, SettingsKey::ApplicationId, discord.ApplicationId);
  }
  if (strcmp(discord.Details, shown.Details) != 0) {
    WriteSetting(SettingsSection::Discord, SettingsKey::Details, discord.Details);
  }
  if (strcmp(discord.State, shown.State) != 0) {
    WriteSetting(SettingsSection::Discord, SettingsKey::State, discord.State);
  }
  if (discord.StatusDisplay != shown.StatusDisplay) {
    char display[SettingNumberTextSize];
    FormatSettingNumber(static_cast<int32_t>(discord.StatusDisplay), display);
    WriteSetting(SettingsSection::Discord, SettingsKey::StatusDisplay, display);
  }
}
