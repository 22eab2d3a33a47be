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

long RunSetup(const std::string& arguments) {
  return testhost::RunToEnd(Quoted(SetupProgram()) + " " + arguments, SetupTimeMs);
}

long InstallSilently(const std::string& folder) { return RunSetup("/S /D=" + folder); }

// As the system's list of programs runs it: the quiet command the entry names.
long UninstallSilently() { return testhost::RunToEnd(EntryText("QuietUninstallString"), SetupTimeMs); }

bool Exists(const std::string& path) { return testhost::FileExists(path); }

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
    std::string plugins = folder + "\\Plug-Ins";
    ASSERT_EQ(InstallSilently(folder), c.exitCode);
    if (c.exitCode != Installed) {
      EXPECT_FALSE(Exists(plugins));
      EXPECT_FALSE(EntryExists());
      continue;
    }
    EXPECT_EQ(testhost::ReadFileBytes(plugins + "\\iTunes_Pemblark.dll"), product);
    std::string uninstaller = plugins + "\\iTunes_Pemblark_Uninstall.exe";
    EXPECT_TRUE(Exists(uninstaller));
    EXPECT_EQ(EntryText("DisplayName"), "iTunes Pemblark (plug-in for iTunes)");
    EXPECT_EQ(EntryText("DisplayVersion"), PEMBLARK_VERSION_DOTTED);
    EXPECT_EQ(EntryText("Publisher"), PEMBLARK_MAKER_NAME);
    EXPECT_EQ(EntryNumber("EstimatedSize"), (product.size() + 1023) / 1024);
    EXPECT_EQ(EntryText("InstallLocation"), plugins);
    EXPECT_EQ(EntryText("UninstallString"), Quoted(uninstaller));
    EXPECT_EQ(EntryText("QuietUninstallString"), Quoted(uninstaller) + " /S");
    ASSERT_EQ(UninstallSilently(), Installed);
  }
}

TEST_F(SetupTest, SilentUninstallRemovesThePluginAndKeepsTheSettings) {
  std::string folder = MakePlayerFolder(Folder("with settings"), Player::Bits32);
  std::string plugins = folder + "\\Plug-Ins";
  ASSERT_EQ(InstallSilently(folder), Installed);
  WriteSettings(plugins);
  ASSERT_EQ(UninstallSilently(), Installed);
  EXPECT_FALSE(Exists(plugins + "\\iTunes_Pemblark.dll"));
  EXPECT_FALSE(Exists(plugins + "\\iTunes_Pemblark_Uninstall.exe"));
  EXPECT_FALSE(EntryExists());
  EXPECT_EQ(testhost::ReadFileBytes(plugins + "\\" + SettingsFileName), SettingsBytes);
  EXPECT_EQ(testhost::ReadFileBytes(testhost::UserSettingsFilePath()), SettingsBytes);
  EXPECT_TRUE(Exists(folder + "\\iTunes.exe"));

  // Without settings, the Plug-Ins folder the setup made goes too.
  std::string bare = MakePlayerFolder(Folder("without settings"), Player::Bits32);
  ASSERT_EQ(InstallSilently(bare), Installed);
  ASSERT_EQ(UninstallSilently(), Installed);
  EXPECT_FALSE(Exists(bare + "\\Plug-Ins"));
  EXPECT_TRUE(Exists(bare + "\\iTunes.exe"));
}

TEST_F(SetupTest, UninstallingFromOnePlayerLeavesTheOtherListed) {
  std::string first = MakePlayerFolder(Folder("first"), Player::Bits32);
  std::string second = MakePlayerFolder(Folder("second"), Player::Bits32);
  ASSERT_EQ(InstallSilently(first), Installed);
  ASSERT_EQ(InstallSilently(second), Installed);  // the entry now names the second
  ASSERT_EQ(testhost::RunToEnd(Quoted(first + "\\Plug-Ins\\iTunes_Pemblark_Uninstall.exe") + " /S", SetupTimeMs),
            Installed);
  EXPECT_FALSE(Exists(first + "\\Plug-Ins"));
  EXPECT_EQ(EntryText("InstallLocation"), second + "\\Plug-Ins");
  ASSERT_EQ(UninstallSilently(), Installed);
  EXPECT_FALSE(Exists(second + "\\Plug-Ins"));
  EXPECT_FALSE(EntryExists());
}

TEST_F(SetupTest, SilentSetupAndUninstallRefuseWhileThePlayerRuns) {
  std::string folder = MakePlayerFolder(Folder("player"), Player::Bits32);
  std::string plugins = folder + "\\Plug-Ins";
  {
    testhost::StartedProgram player;
    ASSERT_TRUE(player.Start(Quoted(RunnablePlayer())));
    ASSERT_TRUE(testhost::WaitUntil([] { return FindWindowA("iTunes", nullptr) != nullptr; }, WindowTimeMs));
    EXPECT_EQ(InstallSilently(folder), PlayerRunning);
    EXPECT_FALSE(Exists(plugins));
    EXPECT_FALSE(EntryExists());
  }
  ASSERT_TRUE(testhost::WaitUntil([] { return FindWindowA("iTunes", nullptr) == nullptr; }, WindowTimeMs));
  ASSERT_EQ(InstallSilently(folder), Installed);
  {
    testhost::StartedProgram player;
    ASSERT_TRUE(player.Start(Quoted(RunnablePlayer())));
    ASSERT_TRUE(testhost::WaitUntil([] { return FindWindowA("iTunes", nullptr) != nullptr; }, WindowTimeMs));
    // Run in place (_?=), so its exit code is the uninstaller's own.
    EXPECT_EQ(testhost::RunToEnd(Quoted(plugins + "\\iTunes_Pemblark_Uninstall.exe") + " /S _?=" + plugins,
                                 SetupTimeMs),
              PlayerRunning);
    EXPECT_TRUE(Exists(plugins + "\\iTunes_Pemblark.dll"));
    EXPECT_TRUE(EntryExists());
  }
  ASSERT_TRUE(testhost::WaitUntil([] { return FindWindowA("iTunes", nullptr) == nullptr; }, WindowTimeMs));
  ASSERT_EQ(UninstallSilently(), Installed);
  EXPECT_FALSE(Exists(plugins + "\\iTunes_Pemblark.dll"));
}

TEST_F(SetupTest, SilentSetupReportsAPluginsFolderItCannotWrite) {
  std::string folder = MakePlayerFolder(Folder("locked"), Player::Bits32);
  std::string plugins = folder + "\\Plug-Ins";
  CreateDirectoryA(plugins.c_str(), nullptr);
  {
    testhost::UnwritableFolder locked(plugins);
    ASSERT_TRUE(locked.Holds());
    EXPECT_EQ(InstallSilently(folder), NotWritten);
    EXPECT_FALSE(EntryExists());
  }
  EXPECT_FALSE(Exists(plugins + "\\iTunes_Pemblark.dll"));
  EXPECT_FALSE(Exists(plugins + "\\iTunes_Pemblark_Uninstall.exe"));
}

TEST_F(SetupTest, FindsThePlayerFromTheRegistryOrTheUsualFolder) {
  enum class InstalledIn { Nowhere, FolderIn32View, FolderIn64View, UsualFolder };
  struct Case {
    const char* name;
    // The player folders to make and what App Paths says in each registry view.
    Player player32View;
    const char* valueIn32View;  // "" for the program's path, "Path" for the folder's
    Player player64View;
    const char* valueIn64View;
    bool usualFolder;
    long exitCode;
    InstalledIn installedIn;
  };
  const Case cases[] = {
      {"32-bit view, program path", Player::Bits32, "", Player::Missing, nullptr, false, Installed,
       InstalledIn::FolderIn32View},
      {"64-bit view, Path value", Player::Missing, nullptr, Player::Bits32, "Path", false, Installed,
       InstalledIn::FolderIn64View},
      {"a 32-bit player wins over a registered 64-bit one", Player::Missing, nullptr, Player::Bits64, "", true,
       Installed, InstalledIn::UsualFolder},
      {"only a 64-bit player: refused", Player::Missing, nullptr, Player::Bits64, "", false, PlayerNot32Bit,
       InstalledIn::Nowhere},
      {"nothing registered: the usual folder", Player::Missing, nullptr, Player::Missing, nullptr, true, Installed,
       InstalledIn::UsualFolder},
      {"nothing anywhere: refused", Player::Missing, nullptr, Player::Missing, nullptr, false, NoPlayer,
       InstalledIn::Nowhere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string in32 = MakePlayerFolder(Folder("found-32"), c.player32View);
    std::string in64 = MakePlayerFolder(Folder("found-64"), c.player64View);
    if (c.valueIn32View != nullptr) {
      SetAppPath(KEY_WOW64_32KEY, c.valueIn32View, *c.valueIn32View ? in32 + ";" : in32 + "\\iTunes.exe");
    }
    if (c.valueIn64View != nullptr) {
      SetAppPath(KEY_WOW64_64KEY, c.valueIn64View, *c.valueIn64View ? in64 + ";" : in64 + "\\iTunes.exe");
    }
    if (c.usualFolder) MakePlayerFolder(UsualPlayerFolder(), Player::Bits32);

    EXPECT_EQ(RunSetup("/S"), c.exitCode);
    std::string expected;
    switch (c.installedIn) {
      case InstalledIn::FolderIn32View: expected = in32; break;
      case InstalledIn::FolderIn64View: expected = in64; break;
      case InstalledIn::UsualFolder: expected = UsualPlayerFolder(); break;
      case InstalledIn::Nowhere: break;
    }
    if (!expected.empty()) {
      EXPECT_TRUE(Exists(expected + "\\Plug-Ins\\iTunes_Pemblark.dll"));
      EXPECT_EQ(UninstallSilently(), Installed);
    }
    EXPECT_FALSE(EntryExists());
    RemoveAppPaths();
    RemoveTree(in32);
    RemoveTree(in64);
    RemoveTree(UsualPlayerFolder());
  }
}

// Waits for the page whose folder box shows, and answers the box.
HWND WaitForFolderPage(HWND setup) {
  HWND box = nullptr;
  testhost::WaitUntil([&] { return (box = testhost::FindControl(setup, FolderBox)) != nullptr; }, WindowTimeMs);
  return box;
}

HWND WaitForMessageBox(HWND owner) {
  HWND box = nullptr;
  testhost::WaitUntil([&] { return (box = testhost::FindOwnedWindow(owner)) != nullptr; }, WindowTimeMs);
  return box;
}

TEST_F(SetupTest, PagesRefuseA64BitPlayerThenInstallBesideA32BitOne) {
  std::string player64 = MakePlayerFolder(Folder("64"), Player::Bits64);
  std::string player32 = MakePlayerFolder(Folder("32"), Player::Bits32);
  testhost::StartedProgram setup;
  ASSERT_TRUE(setup.Start(Quoted(SetupProgram()) + " /D=" + player64));
  HWND frame = nullptr;
  ASSERT_TRUE(testhost::WaitUntil([&] { return (frame = testhost::FindTopWindow(SetupCaption)) != nullptr; },
                                  WindowTimeMs))
      << testhost::TopWindowTitles();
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
  EXPECT_FALSE(Exists(player64 + "\\Plug-Ins"));

  // The user chooses the other player instead.
  SendMessageA(folderBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(player32.c_str()));
  testhost::PressButton(frame, NextButton);
  // The files are written, and the last page offers to finish.
  ASSERT_TRUE(testhost::WaitUntil([&] { return testhost::WindowText(GetDlgItem(frame, NextButton)) == "&Finish"; },
                                  SetupTimeMs));
  EXPECT_TRUE(EntryExists());
  testhost::PressButton(frame, NextButton);
  ASSERT_TRUE(setup.WaitUntilAllEnded(SetupTimeMs));
  EXPECT_EQ(setup.ExitCode(), static_cast<DWORD>(Installed));
  EXPECT_TRUE(Exists(player32 + "\\Plug-Ins\\iTunes_Pemblark.dll"));
  EXPECT_FALSE(Exists(player64 + "\\Plug-Ins"));
}

TEST_F(SetupTest, UninstallPagesAskBeforeDeletingTheSettings) {
  std::string folder = MakePlayerFolder(Folder("player"), Player::Bits32);
  std::string plugins = folder + "\\Plug-Ins";
  ASSERT_EQ(InstallSilently(folder), Installed);
  WriteSettings(plugins);

  testhost::StartedProgram uninstall;
  ASSERT_TRUE(uninstall.Start(EntryText("UninstallString")));
  HWND frame = nullptr;
  ASSERT_TRUE(testhost::WaitUntil([&] { return (frame = testhost::FindTopWindow(UninstallCaption)) != nullptr; },
                                  WindowTimeMs))
      << testhost::TopWindowTitles();
  testhost::PressButton(frame, NextButton);  // "Uninstall" on the confirmation page
  HWND question = WaitForMessageBox(frame);
  ASSERT_NE(question, nullptr);
  EXPECT_NE(testhost::StaticTexts(question).find("Delete your iTunes Pemblark settings too?"), std::string::npos);
  testhost::PressButton(question, IDYES);
  ASSERT_TRUE(uninstall.WaitUntilAllEnded(SetupTimeMs));
  EXPECT_FALSE(Exists(plugins));
  EXPECT_FALSE(Exists(testhost::UserSettingsFolder()));
  EXPECT_FALSE(EntryExists());
  EXPECT_TRUE(Exists(folder + "\\iTunes.exe"));
}

}  // namespace
