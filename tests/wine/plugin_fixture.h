// Each test gets the player's windows and a freshly loaded module, and unloads it at
// the end, so module state never leaks from one test into the next.
#pragma once

#include <gtest/gtest.h>

#include "host/host_records.h"
#include "testhost/host_windows.h"
#include "testhost/plugin_host.h"

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testhost::CreateHostWindows(windows));
    ASSERT_TRUE(host.Load()) << host.LastError();
  }

  void TearDown() override {
    if (host.RefCon() != nullptr) host.CleanupVisual();
    if (host.Loaded()) host.CallEntry(HostCode::Cleanup, nullptr);
    host.Unload();
    testhost::DestroyHostWindows(windows);
  }

  // What the player does at start-up: the entry's 'init', then the visual 'init'.
  void StartPlugin() {
    ASSERT_EQ(host.InitEntry(), HostResult::Ok);
    ASSERT_NE(host.Handler(), nullptr);
    ASSERT_EQ(host.InitVisual(), HostResult::Ok);
    ASSERT_NE(host.RefCon(), nullptr);
  }

  testhost::HostWindows windows;
  testhost::PluginHost host;
};
