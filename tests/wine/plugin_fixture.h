// Each test gets the player's windows and a freshly loaded module, and unloads it at
// the end, so module state never leaks from one test into the next.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/player_records.h"
#include "tests/wine/test_files.h"
#include "testhost/dialog_driver.h"
#include "testhost/host_windows.h"
#include "testhost/menu_watch.h"
#include "testhost/plugin_host.h"
#include "testhost/recorders.h"

// The plug-in's attach timer ticks every 500 ms; waits are counted in its ticks.
constexpr DWORD AttachTimerPeriodMs = 500;
constexpr DWORD AttachWaitMs = 4 * AttachTimerPeriodMs;
// Long enough for the timer to tick once, or twice, with room to spare: for what must
// not happen on a tick, where there is no event to wait for.
constexpr DWORD OneTickMs = AttachTimerPeriodMs + AttachTimerPeriodMs / 2;
constexpr DWORD TwoTicksMs = 2 * AttachTimerPeriodMs + AttachTimerPeriodMs / 2;

// The captions the plug-in's dialogs are found by.
constexpr const char* OptionsCaption = "iTunes Pemblark Options";
constexpr const char* AboutCaption = "About iTunes-Pemblark Plugin";
constexpr const char* DonationCaption = "Paypal Donation - iTunes Pemblark";

using testhost::PumpUntil;

using testhost::HasPlayersOwnProcedure;

using testhost::AlphaOf;

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileA(SettingsFile().c_str());
    testhost::RemoveUserSettings();
    testhost::FailCreatePopupMenu(false);
    testhost::FailTextConversion(false);
    testhost::FailSettingWindowProcedure(false);
    testhost::FailFileWrites(false);
    testhost::FailKillingTimers(false);
    testhost::FailProfileWrites(false);
    testhost::FailCheckingDialogButton(0);
    testhost::FailFindingDialogControl(0);
    testhost::AnswerSystemWindowsVersion();
    ASSERT_TRUE(testhost::CreateHostWindows(windows));
    ASSERT_TRUE(host.Load()) << host.LastError();
    testhost::ClearHostMessages();
  }

  void TearDown() override {
    testhost::StopWatchingDialogs();
    if (host.RefCon() != nullptr) host.CleanupVisual();
    if (host.Loaded()) host.CallEntry(HostCode::Cleanup, nullptr);
    host.Unload();
    testhost::DestroyHostWindows(windows);
    DeleteFileA(SettingsFile().c_str());
    testhost::RemoveUserSettings();
  }

  // What the player does at start-up: the entry's 'init', then the visual 'init'.
  void StartPlugin() {
    ASSERT_EQ(host.InitEntry(), HostResult::Ok);
    ASSERT_NE(host.Handler(), nullptr);
    ASSERT_EQ(host.InitVisual(), HostResult::Ok);
    ASSERT_NE(host.RefCon(), nullptr);
  }

  // Starts the plug-in and waits for it to attach to the enabled main window.
  void AttachPlugin() {
    StartPlugin();
    ASSERT_TRUE(PumpUntil([&] { return !HasPlayersOwnProcedure(windows.main); }, AttachWaitMs))
        << "the plug-in did not attach";
    testhost::PumpMessages(50);
  }

  // The player's clean-up and unload, as at its exit.
  void StopAndUnload() {
    ASSERT_EQ(host.CleanupVisual(), HostResult::Ok);
    ASSERT_EQ(host.CallEntry(HostCode::Cleanup, nullptr), HostResult::Ok);
    host.Unload();
  }

  // The player's play message for a track with these texts.
  void PlayTrack(const char* name, const char* artist, const char* album) {
    TrackRecord track = testhost::MakeTrack(name, artist, album);
    ASSERT_EQ(host.Play(&track), HostResult::Ok);
  }

  // Opens Options as a user does and runs `script` in it, which must close it; the
  // dialogs that opened are `opened`.
  void WithOptions(std::function<void(HWND)> script, const std::vector<std::string>& opened = {OptionsCaption}) {
    bool optionsClosed = false;
    testhost::WhenDialogOpens(OptionsCaption, [&](HWND options) {
      script(options);
      optionsClosed = true;
    });
    testhost::WatchForPopupMenu(
        [](HWND popup) {
          for (WPARAM key : {VK_DOWN, VK_RETURN}) PostMessageA(popup, WM_KEYDOWN, key, 0);
        },
        testhost::AfterShown::LeaveOpen);
    SendMessageA(windows.main, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 5));
    testhost::StopWatchingPopupMenu();
    // The menu's choice arrives as a posted command, and Options runs in its handling.
    PumpUntil([&] { return optionsClosed; }, AttachWaitMs);
    ASSERT_EQ(testhost::StopWatchingDialogs(), opened);
  }


  std::string Setting(const char* section, const char* key) {
    char value[300];
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, SettingsFile().c_str());
    return value;
  }

  testhost::HostWindows windows;
  testhost::PluginHost host;
};
