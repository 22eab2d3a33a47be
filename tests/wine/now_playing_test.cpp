// The now-playing file, as overlays and bots read it, through the player's messages.
#include <string.h>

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

  void Configure(int writeToFile) {
    ASSERT_TRUE(WriteFileBytes(SettingsFile(), "[Misc]\r\nPaypal=5\r\nWriteToFile=" + std::to_string(writeToFile) +
                                                 "\r\nFilePath=" + path + "\r\n"));
  }

  void PlayTrack(const char* name, const char* artist, const char* album) {
    TrackRecord track = testhost::MakeTrack(name, artist, album);
    ASSERT_EQ(host.Play(&track), HostResult::Ok);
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
