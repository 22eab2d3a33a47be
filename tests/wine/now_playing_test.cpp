// The now-playing file, as overlays and bots read it, through the player's messages.
#include <string.h>

#include "resources/resource.h"
#include "tests/wine/plugin_fixture.h"

namespace {

class NowPlayingTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    folder = testhost::ProgramFolder() + "now-playing-test";
    CreateDirectoryA(folder.c_str(), nullptr);
    path = folder + "\\nowplaying.txt";
    ClearFolder();
  }
  void TearDown() override {
    PluginTest::TearDown();
    ClearFolder();
  }

  void ClearFolder() {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    RemoveDirectoryA(path.c_str());
  }

  // `misc`: more lines of the [Misc] section, each ending in CR LF.
  void Configure(int writeToFile, const std::string& misc = "") {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=" + std::to_string(writeToFile) +
                                                 "\r\nFilePath=" + path + "\r\n" + misc));
  }

  // A fresh start of the player with these settings.
  void RestartWith(int writeToFile, const std::string& misc) {
    if (host.RefCon() != nullptr) {
      StopAndUnload();
    } else {
      host.Unload();
    }
    Configure(writeToFile, misc);
    ASSERT_TRUE(host.Load());
    AttachPlugin();
  }

  std::string folder;
  std::string path;
};

}  // namespace

TEST_F(NowPlayingTest, PlaysWriteCleanLinesAndStopEmpties) {
  Configure(1);
  AttachPlugin();
  EXPECT_EQ(ReadFileBytes(path), "") << "attach writes the text of no track yet";

  struct Case {
    const char* name;
    const char* artist;
    const char* album;
    const char* file;
  };
  const Case cases[] = {
      {"the quiet hours before morning (live 2003)", "NORTH  river BAND", "songs... from the shore",
       "The Quiet Hours Before Morning Live 2003\r\nNorth River Band\r\nSongs From The Shore"},
      {"  can't   stop now  ", "x", "y", "Cant Stop Now\r\nX\r\nY"},
      {"", "", "", "\r\n\r\n"},
  };
  for (const Case& c : cases) {
    PlayTrack(c.name, c.artist, c.album);
    EXPECT_EQ(ReadFileBytes(path), c.file) << "«" << c.name << "»";
  }

  ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), "");
  ASSERT_EQ(host.Play(nullptr), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), "\r\n\r\n");

  PlayTrack("x", "y", "z");
  ASSERT_EQ(host.SendVisual(HostCode::HideWindow, nullptr), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), "X\r\nY\r\nZ") << "hiding the visual leaves the file";
  StopAndUnload();
  EXPECT_EQ(ReadFileBytes(path), "") << "the player's clean-up empties the file";
}

TEST_F(NowPlayingTest, ConfiguredPathIsEmptiedAtAttachWhileWritingIsOff) {
  ASSERT_TRUE(WriteFileBytes(path, "an old song\r\n"));
  Configure(0);
  AttachPlugin();
  EXPECT_EQ(ReadFileBytes(path), "");
  PlayTrack("a song", "an artist", "an album");
  EXPECT_EQ(ReadFileBytes(path), "") << "nothing is written while writing is off";
  StopAndUnload();

  DeleteFileA(path.c_str());
  ASSERT_TRUE(host.Load());
  AttachPlugin();
  EXPECT_EQ(ReadFileBytes(path), "") << "a missing file is created empty";
}

TEST_F(NowPlayingTest, UnwritablePathWritesNothingAndTheNextPlayRecovers) {
  const std::string subfolder = folder + "\\sub";
  path = subfolder + "\\nowplaying.txt";
  Configure(1);
  CreateDirectoryA(subfolder.c_str(), nullptr);
  AttachPlugin();

  // A read-only file is not among the faults: Wine maps it to permission bits, which
  // bind nobody when the tests run as root.
  struct Fault {
    const char* what;
    std::function<void()> make;
    std::function<void()> mend;
    const char* leftBehind;  // what the path holds while the fault lasts
  };
  HANDLE held = INVALID_HANDLE_VALUE;
  const Fault faults[] = {
      {"missing folder", [&] { DeleteFileA(path.c_str()); RemoveDirectoryA(subfolder.c_str()); },
       [&] { CreateDirectoryA(subfolder.c_str(), nullptr); }, "<no file>"},
      {"a folder", [&] { DeleteFileA(path.c_str()); CreateDirectoryA(path.c_str(), nullptr); },
       [&] { RemoveDirectoryA(path.c_str()); }, "<no file>"},
      {"held open without sharing",
       [&] {
         WriteFileBytes(path, "old");
         held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       [&] { CloseHandle(held); }, "old"},
  };
  // Held open with sharing, as an overlay that reads the file while it is written.
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  PlayTrack("while shared", "", "");
  EXPECT_EQ(ReadFileBytes(path), "While Shared\r\n\r\n");
  CloseHandle(reader);

  for (const Fault& fault : faults) {
    fault.make();
    PlayTrack("during the fault", "", "");
    ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
    fault.mend();
    EXPECT_EQ(ReadFileBytes(path), fault.leftBehind) << fault.what;
    PlayTrack("after the fault", "", "");
    EXPECT_EQ(ReadFileBytes(path), "After The Fault\r\n\r\n") << fault.what;
  }
  EXPECT_TRUE(testhost::MessageBoxCalls().empty());
}

// A write that fails part way (a full disk) must not leave a cut file for the overlay
// to show: the file keeps what the last whole write put there.
TEST_F(NowPlayingTest, AWriteThatFailsLeavesTheFileAsItWas) {
  Configure(1);
  AttachPlugin();
  PlayTrack("first song", "", "");
  ASSERT_EQ(ReadFileBytes(path), "First Song\r\n\r\n");
  testhost::FailFileWrites(true);
  PlayTrack("a second song with a longer name", "an artist", "an album");
  EXPECT_EQ(ReadFileBytes(path), "First Song\r\n\r\n");
  testhost::FailFileWrites(false);
  EXPECT_FALSE(FileExists(path + ".pemblark-new")) << "the new file was left behind";
  PlayTrack("third song", "", "");
  EXPECT_EQ(ReadFileBytes(path), "Third Song\r\n\r\n");
}

// An overlay that holds the file open, without sharing its deletion, keeps it from
// being replaced (Wine refuses while any handle is open): the file is then written in
// place, as the reader's own handle shows.
TEST_F(NowPlayingTest, AFileHeldOpenByAReaderIsWrittenInPlace) {
  Configure(1);
  AttachPlugin();
  PlayTrack("old", "", "");
  HANDLE reader =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  PlayTrack("new", "", "");
  char seen[32] = {};
  DWORD read = 0;
  ReadFile(reader, seen, sizeof seen - 1, &read, nullptr);
  CloseHandle(reader);
  EXPECT_EQ(std::string(seen, read), "New\r\n\r\n");
  EXPECT_EQ(ReadFileBytes(path), "New\r\n\r\n");
  EXPECT_FALSE(FileExists(path + ".pemblark-new")) << "the new file was left behind";
}

namespace {

// "café" by "the band" on "songs", as cleaned: é is 0xE9 in code page 1252.
constexpr const char* Bom = "\xEF\xBB\xBF";

}  // namespace

TEST_F(NowPlayingTest, TemplatesAndEncodingsGiveTheirBytes) {
  const std::string cut = std::string(255, 'x');  // with "{title}" after it, past the 259 a value holds
  struct Case {
    std::string misc;
    std::string file;
  };
  const Case cases[] = {
      {"", "Caf\xE9\r\nThe Band\r\nSongs"},
      {"Encoding=UTF-8\r\n", "Caf\xC3\xA9\r\nThe Band\r\nSongs"},
      {"Encoding=utf-8-bom\r\n", std::string(Bom) + "Caf\xC3\xA9\r\nThe Band\r\nSongs"},
      {"Encoding=latin1\r\n", "Caf\xE9\r\nThe Band\r\nSongs"},
      {"Format={artist} - {title}\r\nEncoding=UTF-8\r\n", "The Band - Caf\xC3\xA9"},
      {"Format={artist}\r\n", "The Band"},
      {"Format=Now: {title}\\n{album}\r\n", "Now: Caf\xE9\r\nSongs"},
      {"Format={year} {Title} {title\\\\{album}\\\r\n", "{year} {Title} {title\\Songs\\"},
      {"Format=\r\n", "Caf\xE9\r\nThe Band\r\nSongs"},
      {"Format=" + cut + "{title}\r\n", cut + "{tit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.misc);
    RestartWith(1, c.misc);
    PlayTrack("caf\xE9", "the band", "songs");
    EXPECT_EQ(ReadFileBytes(path), c.file);
  }
}

TEST_F(NowPlayingTest, AFileBeyondItsBoundIsCutOnACharacter) {
  std::string manyAlbums;
  for (int i = 0; i < 37; ++i) manyAlbums += "{album}";  // 259 characters
  const std::string album(200, '\xE9');                 // cleaned: 128 of them and "..."
  const std::string oneAnsi = std::string(128, '\xE9') + "...";
  std::string oneUtf8;
  for (int i = 0; i < 128; ++i) oneUtf8 += "\xC3\xA9";
  oneUtf8 += "...";
  std::string allAnsi;
  std::string allUtf8;
  for (int i = 0; i < 37; ++i) {
    allAnsi += oneAnsi;
    allUtf8 += oneUtf8;
  }
  for (const char* encoding : {"ANSI", "UTF-8"}) {
    SCOPED_TRACE(encoding);
    RestartWith(1, "Format=" + manyAlbums + "\r\nEncoding=" + encoding + "\r\n");
    PlayTrack("", "", album.c_str());
    // 4096 bytes at most; the UTF-8 file stops before the é that would not fit whole.
    const std::string expected = strcmp(encoding, "ANSI") == 0 ? allAnsi.substr(0, 4096) : allUtf8.substr(0, 4095);
    const std::string file = ReadFileBytes(path);
    EXPECT_EQ(file.size(), expected.size());
    EXPECT_TRUE(file == expected) << "the file is not the start of the full text";
  }
}

TEST_F(NowPlayingTest, StopTextStandsWhereTheFileWasEmptied) {
  const std::string stopped = std::string(Bom) + "Nothing playing \xE2\x80\x93 \xC3\xA7" "a";  // "– ça"
  Configure(1, "Encoding=UTF-8-BOM\r\nStopText=Nothing playing \x96 \xE7\x61\r\n");
  AttachPlugin();
  EXPECT_EQ(ReadFileBytes(path), stopped) << "attach, nothing playing yet";
  PlayTrack("a song", "", "");
  EXPECT_EQ(ReadFileBytes(path), std::string(Bom) + "A Song\r\n\r\n");
  ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), stopped) << "stop";
  PlayTrack("a song", "", "");
  ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), stopped) << "the player's clean-up";

  // Writing off: where the file is emptied at attach, the stop text stands too. The
  // settings file drops the spaces around a value, but not inside quotes.
  RestartWith(0, "StopText=  Silence  \r\n");
  EXPECT_EQ(ReadFileBytes(path), "Silence");
  RestartWith(0, "StopText=\"  Silence  \"\r\n");
  EXPECT_EQ(ReadFileBytes(path), "  Silence  ");

  // No stop text: emptied, with no byte-order mark on its own.
  RestartWith(1, "Encoding=UTF-8-BOM\r\nStopText=\r\n");
  EXPECT_EQ(ReadFileBytes(path), "");
}

TEST_F(NowPlayingTest, AFailedConversionWritesTheAnsiText) {
  Configure(1, "Encoding=UTF-8\r\nStopText=Arr\xEAt\r\n");
  AttachPlugin();
  testhost::FailTextConversion(true);
  PlayTrack("caf\xE9", "", "");
  EXPECT_EQ(ReadFileBytes(path), "Caf\xE9\r\n\r\n");
  ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(path), "Arr\xEAt");
}

// After the player's clean-up nothing plays: a new start in the same loaded module
// writes the stop text (or empties the file), never the track played before.
TEST_F(NowPlayingTest, ANewStartAfterCleanupWritesNoTrackOfBefore) {
  for (const char* stopText : {"Nothing playing", ""}) {
    SCOPED_TRACE(std::string("stop text \"") + stopText + "\"");
    RestartWith(1, std::string("StopText=") + stopText + "\r\n");
    PlayTrack("song", "artist", "album");
    ASSERT_EQ(ReadFileBytes(path), "Song\r\nArtist\r\nAlbum");
    ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
    ASSERT_EQ(ReadFileBytes(path), stopText);

    WriteFileBytes(path, "the player's folder was left");  // shows whether the new start wrote
    ASSERT_EQ(host.InitVisual(), HostResult::Ok);
    ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs));
    EXPECT_EQ(ReadFileBytes(path), stopText);
  }
}

// A relative FilePath is the player's business: it names a file in the player's current
// folder, wherever that is, and the plug-in never moves that folder.
TEST_F(NowPlayingTest, RelativePathIsWrittenInThePlayersCurrentFolder) {
  const std::string relative = "nowplaying-relative.txt";
  const std::string inCurrent = folder + "\\" + relative;
  const std::string besideProgram = testhost::ProgramFolder() + relative;
  DeleteFileA(besideProgram.c_str());
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=1\r\nFilePath=" + relative + "\r\n"));
  auto currentFolder = [] {
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, current);
    return std::string(current);
  };

  AttachPlugin();
  PlayTrack("song", "artist", "album");
  EXPECT_EQ(ReadFileBytes(inCurrent), "Song\r\nArtist\r\nAlbum");
  EXPECT_FALSE(FileExists(besideProgram));
  testhost::WhenDialogOpens(OptionsCaption, [](HWND dialog) { testhost::Click(dialog, IDC_SAVE); });
  SendMessageA(windows.main, WM_COMMAND, IDM_OPTIONS, 0);
  EXPECT_EQ(testhost::StopWatchingDialogs(), std::vector<std::string>{OptionsCaption});
  ASSERT_EQ(host.SendVisual(HostCode::Stop, nullptr), HostResult::Ok);
  EXPECT_EQ(ReadFileBytes(inCurrent), "");
  StopAndUnload();
  EXPECT_EQ(currentFolder(), folder);

  EXPECT_TRUE(SetCurrentDirectoryA(testhost::ProgramFolder().c_str()));
  DeleteFileA(inCurrent.c_str());
  DeleteFileA(besideProgram.c_str());
}
