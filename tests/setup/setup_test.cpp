// The setup program and its uninstaller, run silently as an administrator runs them
// (/S, with /D= naming the player's folder) and through their pages as a user does,
// against player folders made here: a 32-bit player, a 64-bit player, a folder without
// a player, and a file that is not a program.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "resources/identity.h"
#include "testhost/files.h"
#include "testhost/plugin_host.h"
#include "testhost/setup_driver.h"

namespace {

// Generous: in the emulated guest a setup takes seconds, not milliseconds.
constexpr DWORD SetupTimeMs = 120000;
constexpr DWORD WindowTimeMs = 60000;

// The exit codes the setup program documents for silent runs.
constexpr long Installed = 0;
constexpr long NoPlayer = 3;
constexpr long PlayerNot32Bit = 4;
constexpr long PlayerRunning = 5;
constexpr long NotWritten = 6;

// The setup's own pages: the buttons of its frame and the folder box of its directory page.
constexpr int NextButton = 1;
constexpr int FolderBox = 1019;

const char* const UninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\iTunes Pemblark";
const char* const AppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iTunes.exe";
const char* const SetupCaption = "iTunes Pemblark " PEMBLARK_VERSION_DOTTED " Setup";
const char* const UninstallCaption = "iTunes Pemblark " PEMBLARK_VERSION_DOTTED " Uninstall";
const char* const SettingsFileName = "iTunes_Pemblark_Settings.ini";
const std::string SettingsBytes = "[Misc]\r\nDonated=1\r\n";

enum class Player { Bits32, Bits64, Missing, NotAProgram };

std::string SetupProgram() { return testhost::ProgramFolder() + "setup\\" PEMBLARK_SETUP_NAME; }
std::string ScratchFolder() { return testhost::ProgramFolder() + "setup-scratch"; }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void RemoveTree(const std::string& folder) {
  std::string from = folder + '\0';  // the list ends with a second null
  SHFILEOPSTRUCTA operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
  SHFileOperationA(&operation);
}

// A player's folder as the setup meets it; answers the folder.
std::string MakePlayerFolder(const std::string& folder, Player player) {
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string program = folder + "\\iTunes.exe";
  std::string players = testhost::ProgramFolder() + "players\\";
  switch (player) {
    case Player::Bits32: CopyFileA((players + "fake_player_i686.exe").c_str(), program.c_str(), FALSE); break;
    case Player::Bits64: CopyFileA((players + "fake_player_x86_64.exe").c_str(), program.c_str(), FALSE); break;
    case Player::NotAProgram: testhost::WriteFileBytes(program, "MZ, but no more of a program\r\n"); break;
    case Player::Missing: break;
  }
  return folder;
}

// The fake player of this test program's own kind, which runs here.
std::string RunnablePlayer() {
#if defined(_WIN64)
  return testhost::ProgramFolder() + "players\\fake_player_x86_64.exe";
#else
  return testhost::ProgramFolder() + "players\\fake_player_i686.exe";
#endif
}

// The uninstall entry in the registry view this program shares with the setup.
bool EntryExists() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::string EntryText(const char* name) {
  char value[1024] = {};
  DWORD size = sizeof value - 1;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, UninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return "<none>";
  return value;
}

DWORD EntryNumber(const char* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  RegGetValueA(HKEY_LOCAL_MACHINE, UninstallKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
  return value;
}

void SetAppPath(REGSAM view, const char* valueName, const std::string& value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, AppPathsKey, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
}

void RemoveAppPaths() {
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, AppPathsKey, KEY_WOW64_32KEY, 0);
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, AppPathsKey, KEY_WOW64_64KEY, 0);
}

std::string UsualPlayerFolder() {
  char programFiles[MAX_PATH] = {};
  GetEnvironmentVariableA("ProgramFiles(x86)", programFiles, sizeof programFiles);
  if (programFiles[0] == '\0') GetEnvironmentVariableA("ProgramFiles", programFiles, sizeof programFiles);
  return std::string(programFiles) + "\\iTunes";
}

// Runs a setup or uninstall command line to its end: its exit code, or DidNotEnd with
// the reason the start or the wait failed added to the test's failures.
long RunToEnd(const std::string& commandLine) {
  std::string why;
  long code = testhost::RunToEnd(commandLine, SetupTimeMs, &why);
  if (code == testhost::DidNotEnd) ADD_FAILURE() << commandLine << ": " << why;
  return code;
}

long RunSetup(const std::string& arguments) { return RunToEnd(Quoted(SetupProgram()) + " " + arguments); }

long InstallSilently(const std::string& folder) { return RunSetup("/S /D=" + folder); }

std::string PluginsOf(const std::string& player) { return player + "\\Plug-Ins"; }
std::string PluginOf(const std::string& player) { return PluginsOf(player) + "\\iTunes_Pemblark.dll"; }
std::string UninstallerOf(const std::string& player) {
  return PluginsOf(player) + "\\iTunes_Pemblark_Uninstall.exe";
}

// Run from its own folder, the uninstaller copies itself to the temp folder, starts the
// copy and ends at once: its own exit code says only whether that start worked, and is
// 2 when it did not, before any step of the uninstall ran.
constexpr long CopyNotStarted = 2;

// As the system's list of programs runs it: the quiet command the entry names. Under
// Wine the start of the temp copy failed once in several hundred runs, with everything
// still installed; then it is run once more, as a user would. A second such failure, or
// one after which the plug-in or its entry is gone, stays the test's.
long UninstallSilently() {
  const std::string command = EntryText("QuietUninstallString");
  long code = RunToEnd(command);
  if (code == CopyNotStarted && EntryExists() &&
      testhost::FileExists(EntryText("InstallLocation") + "\\iTunes_Pemblark.dll"))
    code = RunToEnd(command);
  return code;
}

// The uninstaller beside one player's plug-in, whatever the entry names.
long UninstallSilentlyFrom(const std::string& player) { return RunToEnd(Quoted(UninstallerOf(player)) + " /S"); }

// Run in place (_?=), so its exit code is the uninstaller's own, not the launcher's.
long UninstallInPlace(const std::string& player) {
  return RunToEnd(Quoted(UninstallerOf(player)) + " /S _?=" + PluginsOf(player));
}

bool Exists(const std::string& path) { return testhost::FileExists(path); }

bool PlayerWindowShows() { return FindWindowA("iTunes", nullptr) != nullptr; }

// Waits until `find` answers a window; answers it, or null when none came in time.
template <typename Find>
HWND WaitForWindow(Find find) {
  HWND window = nullptr;
  testhost::WaitUntil([&] { return (window = find()) != nullptr; }, WindowTimeMs);
  return window;
}

// A refused setup leaves no Plug-Ins folder and no entry behind.
void ExpectNothingInstalled(const std::string& player) {
  EXPECT_FALSE(Exists(PluginsOf(player)));
  EXPECT_FALSE(EntryExists());
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CleanUp();
    CreateDirectoryA(ScratchFolder().c_str(), nullptr);
  }
  void TearDown() override { CleanUp(); }

  std::string Folder(const char* name) { return ScratchFolder() + "\\" + name; }

  // Puts settings where the plug-in keeps them: beside it and in the user's folder.
  void WriteSettings(const std::string& plugins) {
    ASSERT_TRUE(testhost::WriteFileBytes(plugins + "\\" + SettingsFileName, SettingsBytes));
    CreateDirectoryA(testhost::UserSettingsFolder().c_str(), nullptr);
    ASSERT_TRUE(testhost::WriteFileBytes(testhost::UserSettingsFilePath(), SettingsBytes));
  }

 private:
  static void CleanUp() {
    RemoveTree(ScratchFolder());
    RemoveTree(UsualPlayerFolder());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey);
    RemoveAppPaths();
    testhost::RemoveUserSettings();
  }
};

TEST_F(SetupTest, SilentSetupInstallsOnlyBesideA32BitPlayer) {
  struct Case {
    const char* name;
    Player player;
    long exitCode;
  };
  const Case cases[] = {
      {"32-bit player", Player::Bits32, Installed},
      {"64-bit player", Player::Bits64, PlayerNot32Bit},
      {"no player", Player::Missing, NoPlayer},
      {"not a program", Player::NotAProgram, NoPlayer},
  };
  const std::string product = testhost::ReadFileBytes(testhost::PluginsFolder() + testhost::PluginFileName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = MakePlayerFolder(Folder(c.name), c.player);
    ASSERT_EQ(InstallSilently(folder), c.exitCode);
    if (c.exitCode != Installed) {
      ExpectNothingInstalled(folder);
      continue;
    }
    EXPECT_EQ(testhost::ReadFileBytes(PluginOf(folder)), product);
    EXPECT_TRUE(Exists(UninstallerOf(folder)));
    const struct {
      const char* name;
      std::string value;
    } texts[] = {
        {"DisplayName", "iTunes Pemblark (plug-in for iTunes)"},
        {"DisplayVersion", PEMBLARK_VERSION_DOTTED},
        {"Publisher", PEMBLARK_MAKER_NAME},
        {"InstallLocation", PluginsOf(folder)},
        {"UninstallString", Quoted(UninstallerOf(folder))},
        {"QuietUninstallString", Quoted(UninstallerOf(folder)) + " /S"},
    };
    for (const auto& text : texts) EXPECT_EQ(EntryText(text.name), text.value) << text.name;
    EXPECT_EQ(EntryNumber("EstimatedSize"), (product.size() + 1023) / 1024);
    ASSERT_EQ(UninstallSilently(), Installed);
  }
}

TEST_F(SetupTest, SilentUninstallRemovesThePluginAndKeepsTheSettings) {
  const struct {
    const char* name;
    bool settings;
  } cases[] = {
      {"with settings", true},
      // Without settings, the Plug-Ins folder the setup made goes too.
      {"without settings", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testhost::RemoveUserSettings();
    std::string folder = MakePlayerFolder(Folder(c.name), Player::Bits32);
    std::string plugins = PluginsOf(folder);
    ASSERT_EQ(InstallSilently(folder), Installed);
    if (c.settings) WriteSettings(plugins);
    ASSERT_EQ(UninstallSilently(), Installed);
    EXPECT_FALSE(Exists(PluginOf(folder)));
    EXPECT_FALSE(Exists(UninstallerOf(folder)));
    EXPECT_FALSE(EntryExists());
    EXPECT_TRUE(Exists(folder + "\\iTunes.exe"));
    if (c.settings) {
      EXPECT_EQ(testhost::ReadFileBytes(plugins + "\\" + SettingsFileName), SettingsBytes);
      EXPECT_EQ(testhost::ReadFileBytes(testhost::UserSettingsFilePath()), SettingsBytes);
    } else {
      EXPECT_FALSE(Exists(plugins));
    }
  }
}

TEST_F(SetupTest, UninstallingFromOnePlayerLeavesTheOtherListed) {
  std::string first = MakePlayerFolder(Folder("first"), Player::Bits32);
  std::string second = MakePlayerFolder(Folder("second"), Player::Bits32);
  ASSERT_EQ(InstallSilently(first), Installed);
  ASSERT_EQ(InstallSilently(second), Installed);  // the entry now names the second
  ASSERT_EQ(UninstallSilentlyFrom(first), Installed);
  EXPECT_FALSE(Exists(PluginsOf(first)));
  EXPECT_EQ(EntryText("InstallLocation"), PluginsOf(second));
  ASSERT_EQ(UninstallSilently(), Installed);
  EXPECT_FALSE(Exists(PluginsOf(second)));
  EXPECT_FALSE(EntryExists());
}

TEST_F(SetupTest, SilentSetupAndUninstallRefuseWhileThePlayerRuns) {
  // In turn: the setup refused, then allowed; the uninstaller refused, then allowed.
  const struct {
    const char* name;
    long (*whilePlayerRuns)(const std::string& player);
    long (*oncePlayerClosed)(const std::string& player);
    bool installedBefore;
  } steps[] = {
      {"setup", InstallSilently, InstallSilently, false},
      {"uninstall", UninstallInPlace, [](const std::string&) { return UninstallSilently(); }, true},
  };
  std::string folder = MakePlayerFolder(Folder("player"), Player::Bits32);
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    {
      testhost::StartedProgram player;
      ASSERT_TRUE(player.Start(Quoted(RunnablePlayer()))) << player.Failure();
      ASSERT_TRUE(testhost::WaitUntil(PlayerWindowShows, WindowTimeMs));
      EXPECT_EQ(step.whilePlayerRuns(folder), PlayerRunning);
      if (step.installedBefore) {
        EXPECT_TRUE(Exists(PluginOf(folder)));
        EXPECT_TRUE(EntryExists());
      } else {
        ExpectNothingInstalled(folder);
      }
    }
    ASSERT_TRUE(testhost::WaitUntil([] { return !PlayerWindowShows(); }, WindowTimeMs));
    ASSERT_EQ(step.oncePlayerClosed(folder), Installed);
    EXPECT_NE(Exists(PluginOf(folder)), step.installedBefore);
  }
}

TEST_F(SetupTest, SilentSetupReportsAPluginsFolderItCannotWrite) {
  std::string folder = MakePlayerFolder(Folder("locked"), Player::Bits32);
  CreateDirectoryA(PluginsOf(folder).c_str(), nullptr);
  {
    testhost::UnwritableFolder locked(PluginsOf(folder));
    ASSERT_TRUE(locked.Holds());
    EXPECT_EQ(InstallSilently(folder), NotWritten);
    EXPECT_FALSE(EntryExists());
  }
  EXPECT_FALSE(Exists(PluginOf(folder)));
  EXPECT_FALSE(Exists(UninstallerOf(folder)));
}

TEST_F(SetupTest, FindsThePlayerFromTheRegistryOrTheUsualFolder) {
  enum class InstalledIn { Nowhere, FolderIn32View, FolderIn64View, UsualFolder };
  // A player folder to make, and what App Paths says of it in one registry view.
  struct Registered {
    Player player;
    const char* value;  // "" for the program's path, "Path" for the folder's; null for none
  };
  struct Case {
    const char* name;
    Registered in32View;
    Registered in64View;
    bool usualFolder;
    long exitCode;
    InstalledIn installedIn;
  };
  const Case cases[] = {
      {"32-bit view, program path", {Player::Bits32, ""}, {Player::Missing, nullptr}, false, Installed,
       InstalledIn::FolderIn32View},
      {"64-bit view, Path value", {Player::Missing, nullptr}, {Player::Bits32, "Path"}, false, Installed,
       InstalledIn::FolderIn64View},
      {"a 32-bit player wins over a registered 64-bit one", {Player::Missing, nullptr}, {Player::Bits64, ""}, true,
       Installed, InstalledIn::UsualFolder},
      {"only a 64-bit player: refused", {Player::Missing, nullptr}, {Player::Bits64, ""}, false, PlayerNot32Bit,
       InstalledIn::Nowhere},
      {"nothing registered: the usual folder", {Player::Missing, nullptr}, {Player::Missing, nullptr}, true,
       Installed, InstalledIn::UsualFolder},
      {"nothing anywhere: refused", {Player::Missing, nullptr}, {Player::Missing, nullptr}, false, NoPlayer,
       InstalledIn::Nowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const struct {
      REGSAM view;
      const char* folderName;
      const Registered& registered;
    } views[] = {{KEY_WOW64_32KEY, "found-32", c.in32View}, {KEY_WOW64_64KEY, "found-64", c.in64View}};
    std::string folders[2];
    for (int i = 0; i < 2; ++i) {
      folders[i] = MakePlayerFolder(Folder(views[i].folderName), views[i].registered.player);
      const char* value = views[i].registered.value;
      if (value != nullptr) SetAppPath(views[i].view, value, *value ? folders[i] + ";" : folders[i] + "\\iTunes.exe");
    }
    if (c.usualFolder) MakePlayerFolder(UsualPlayerFolder(), Player::Bits32);

    EXPECT_EQ(RunSetup("/S"), c.exitCode);
    std::string expected;
    switch (c.installedIn) {
      case InstalledIn::FolderIn32View: expected = folders[0]; break;
      case InstalledIn::FolderIn64View: expected = folders[1]; break;
      case InstalledIn::UsualFolder: expected = UsualPlayerFolder(); break;
      case InstalledIn::Nowhere: break;
    }
    if (!expected.empty()) {
      EXPECT_TRUE(Exists(PluginOf(expected)));
      EXPECT_EQ(UninstallSilently(), Installed);
    }
    EXPECT_FALSE(EntryExists());
    RemoveAppPaths();
    for (const std::string& folder : folders) RemoveTree(folder);
    RemoveTree(UsualPlayerFolder());
  }
}

// Waits for the page whose folder box shows, and answers the box.
HWND WaitForFolderPage(HWND setup) {
  return WaitForWindow([&] { return testhost::FindControl(setup, FolderBox); });
}

HWND WaitForMessageBox(HWND owner) {
  return WaitForWindow([&] { return testhost::FindOwnedWindow(owner); });
}

TEST_F(SetupTest, PagesRefuseA64BitPlayerThenInstallBesideA32BitOne) {
  std::string player64 = MakePlayerFolder(Folder("64"), Player::Bits64);
  std::string player32 = MakePlayerFolder(Folder("32"), Player::Bits32);
  testhost::StartedProgram setup;
  ASSERT_TRUE(setup.Start(Quoted(SetupProgram()) + " /D=" + player64)) << setup.Failure();
  HWND frame = WaitForWindow([] { return testhost::FindTopWindow(SetupCaption); });
  ASSERT_NE(frame, nullptr) << testhost::TopWindowTitles();
  testhost::PressButton(frame, NextButton);  // past the welcome page
  HWND folderBox = WaitForFolderPage(frame);
  ASSERT_NE(folderBox, nullptr);
  EXPECT_EQ(testhost::WindowText(folderBox), player64);

  testhost::PressButton(frame, NextButton);
  HWND refusal = WaitForMessageBox(frame);
  ASSERT_NE(refusal, nullptr);
  std::string text = testhost::StaticTexts(refusal);
  EXPECT_NE(text.find("is a 64-bit program and cannot load a 32-bit plug-in"), std::string::npos) << text;
  EXPECT_NE(text.find(player64), std::string::npos) << text;
  testhost::PressButton(refusal, IDOK);
  ASSERT_TRUE(testhost::WaitUntil([&] { return !IsWindow(refusal); }, WindowTimeMs));
  EXPECT_EQ(WaitForFolderPage(frame), folderBox);  // still on the folder page
  EXPECT_FALSE(Exists(PluginsOf(player64)));

  // The user chooses the other player instead.
  SendMessageA(folderBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(player32.c_str()));
  testhost::PressButton(frame, NextButton);
  // The files are written, and the last page offers to finish.
  ASSERT_TRUE(testhost::WaitUntil([&] { return testhost::WindowText(GetDlgItem(frame, NextButton)) == "&Finish"; },
                                  SetupTimeMs));
  EXPECT_TRUE(EntryExists());
  testhost::PressButton(frame, NextButton);
  ASSERT_TRUE(setup.WaitUntilAllEnded(SetupTimeMs)) << setup.Failure();
  EXPECT_EQ(setup.ExitCode(), static_cast<DWORD>(Installed));
  EXPECT_TRUE(Exists(PluginOf(player32)));
  EXPECT_FALSE(Exists(PluginsOf(player64)));
}

TEST_F(SetupTest, UninstallPagesAskBeforeDeletingTheSettings) {
  std::string folder = MakePlayerFolder(Folder("player"), Player::Bits32);
  ASSERT_EQ(InstallSilently(folder), Installed);
  WriteSettings(PluginsOf(folder));

  testhost::StartedProgram uninstall;
  ASSERT_TRUE(uninstall.Start(EntryText("UninstallString"))) << uninstall.Failure();
  HWND frame = WaitForWindow([] { return testhost::FindTopWindow(UninstallCaption); });
  ASSERT_NE(frame, nullptr) << testhost::TopWindowTitles();
  testhost::PressButton(frame, NextButton);  // "Uninstall" on the confirmation page
  HWND question = WaitForMessageBox(frame);
  ASSERT_NE(question, nullptr);
  EXPECT_NE(testhost::StaticTexts(question).find("Delete your iTunes Pemblark settings too?"), std::string::npos);
  testhost::PressButton(question, IDYES);
  ASSERT_TRUE(uninstall.WaitUntilAllEnded(SetupTimeMs)) << uninstall.Failure();
  EXPECT_FALSE(Exists(PluginsOf(folder)));
  EXPECT_FALSE(Exists(testhost::UserSettingsFolder()));
  EXPECT_FALSE(EntryExists());
  EXPECT_TRUE(Exists(folder + "\\iTunes.exe"));
}

}  // namespace
