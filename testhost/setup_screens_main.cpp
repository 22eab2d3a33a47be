// Takes pictures of the setup program for the README: its welcome page, its folder
// page with the player it found, and its refusal of a 64-bit player. Puts a fake
// 64-bit player where the 64-bit player is installed by default, runs the setup
// without telling it a folder, and removes the fake player afterwards.
// usage: pemblark_setup_screens.exe OUTPUT_FOLDER   (writes .bmp files there)
#include <stdio.h>
#include <windows.h>

#include <string>

#include "pemblark_version.h"
#include "testhost/plugin_host.h"
#include "testhost/setup_driver.h"
#include "testhost/window_picture.h"

namespace {

constexpr DWORD WindowTimeMs = 60000;
constexpr int NextButton = 1;
constexpr int CancelButton = 2;
constexpr int FolderBox = 1019;

bool Reported(bool written, const std::string& path) {
  printf("%s %s\n", written ? "wrote" : "could not write", path.c_str());
  return written;
}

bool Save(HWND window, const std::string& path) { return Reported(testhost::SaveWindowPicture(window, path), path); }

// The frame with the message box over it.
bool SaveBoth(HWND frame, HWND box, const std::string& path) {
  return Reported(testhost::SaveWindowsPicture({frame, box}, path), path);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc != 2) {
    printf("usage: pemblark_setup_screens.exe OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string out = std::string(argv[1]) + "\\";
  char programFiles[MAX_PATH] = {};
  GetEnvironmentVariableA("ProgramW6432", programFiles, sizeof programFiles);
  const std::string player = std::string(programFiles) + "\\iTunes";
  CreateDirectoryA(player.c_str(), nullptr);
  if (!CopyFileA((testhost::ProgramFolder() + "players\\fake_player_x86_64.exe").c_str(),
                 (player + "\\iTunes.exe").c_str(), FALSE)) {
    printf("could not put a fake player in %s\n", player.c_str());
    return 1;
  }

  int status = 1;
  testhost::StartedProgram setup;
  HWND frame = nullptr, box = nullptr;
  if (setup.Start("\"" + testhost::ProgramFolder() + "setup\\" PEMBLARK_SETUP_NAME "\"") &&
      testhost::WaitUntil([&] { return (frame = testhost::FindTopWindow("iTunes Pemblark")) != nullptr; },
                          WindowTimeMs) &&
      Save(frame, out + "setup-welcome.bmp")) {
    testhost::PressButton(frame, NextButton);
    if (testhost::WaitUntil([&] { return testhost::FindControl(frame, FolderBox) != nullptr; }, WindowTimeMs) &&
        Save(frame, out + "setup-folder.bmp")) {
      testhost::PressButton(frame, NextButton);
      if (testhost::WaitUntil([&] { return (box = testhost::FindOwnedWindow(frame)) != nullptr; }, WindowTimeMs) &&
          SaveBoth(frame, box, out + "setup-refuses-64-bit.bmp")) {
        status = 0;
        testhost::PressButton(box, IDOK);
      }
    }
    testhost::WaitUntil([&] { return testhost::FindOwnedWindow(frame) == nullptr; }, WindowTimeMs);
    testhost::PressButton(frame, CancelButton);
    setup.WaitUntilAllEnded(WindowTimeMs);
  }
  if (status != 0) printf("the setup's pages did not show as expected:\n%s", testhost::TopWindowTitles().c_str());
  DeleteFileA((player + "\\iTunes.exe").c_str());
  RemoveDirectoryA(player.c_str());
  return status;
}
