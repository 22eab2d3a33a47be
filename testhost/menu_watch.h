// Sees the popup menu the plug-in opens, records its items, and closes it, so a
// right-click in a test returns like a user's click elsewhere would.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testhost {

struct MenuItem {
  UINT id;  // 0 for a separator
  std::string label;
  bool separator;
  bool checked;
};

struct OpenedMenu {
  HMENU menu = nullptr;
  std::vector<MenuItem> items;
  int defaultPosition = -1;
};

enum class AfterShown { CloseMenu, LeaveOpen };

// Starts watching; the next popup menu shown on this thread is recorded, handed to
// `onShown` (when given) while still open, and closed, or left open for what
// `onShown` posted to it (a user's keys) to choose an item.
void WatchForPopupMenu(std::function<void(HWND popup)> onShown = nullptr,
                       AfterShown after = AfterShown::CloseMenu);
// Stops watching; returns what was seen (menu null when none opened).
OpenedMenu StopWatchingPopupMenu();

OpenedMenu DescribeMenu(HMENU menu);

}  // namespace testhost
