/*
 * Polls with a timer for a visible popup menu, copies its items, runs the caller's function and
 * then closes the menu if asked. The timer stops at the first menu found, so each
 * WatchForPopupMenu records at most one, and StopWatchingPopupMenu hands over the copy.
 */
#include "testhost/menu_watch.h"

namespace testhost {
namespace {

constexpr UINT WatchPeriodMs = 30;
constexpr UINT GetMenuOfPopup = 0x01E1;  // MN_GETHMENU

UINT_PTR watchTimer = 0;
OpenedMenu seen;
std::function<void(HWND)> whenShown;
AfterShown afterShown = AfterShown::CloseMenu;

VOID CALLBACK LookForPopupMenu(HWND, UINT, UINT_PTR, DWORD) {
  HWND popup = FindWindowA("#32768", nullptr);
  if (popup == nullptr || !IsWindowVisible(popup)) return;
  HMENU menu = reinterpret_cast<HMENU>(SendMessageA(popup, GetMenuOfPopup, 0, 0));
  if (menu == nullptr) return;
  // Once seen, not again: `whenShown` may run the message loop.
  KillTimer(nullptr, watchTimer);
  watchTimer = 0;
  seen = DescribeMenu(menu);
  if (whenShown) whenShown(popup);
  if (afterShown == AfterShown::CloseMenu) EndMenu();
}

}  // namespace

OpenedMenu DescribeMenu(HMENU menu) {
  OpenedMenu described;
  described.menu = menu;
  int count = GetMenuItemCount(menu);
  for (int position = 0; position < count; ++position) {
    char label[128] = {};
    GetMenuStringA(menu, position, label, sizeof label, MF_BYPOSITION);
    UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    bool separator = (state & MF_SEPARATOR) != 0;
    described.items.push_back(
        MenuItem{separator ? 0u : GetMenuItemID(menu, position), label, separator, (state & MF_CHECKED) != 0});
  }
  // Without a default item Windows returns all bits set, which the cast turns into -1.
  described.defaultPosition = static_cast<int>(GetMenuDefaultItem(menu, TRUE, 0));
  return described;
}

void WatchForPopupMenu(std::function<void(HWND)> onShown, AfterShown after) {
  seen = OpenedMenu{};
  whenShown = std::move(onShown);
  afterShown = after;
  // With no window given, the ticks arrive through this thread's message loop. An open menu runs
  // its own loop, so the callback still runs while the call that opened the menu waits.
  watchTimer = SetTimer(nullptr, 0, WatchPeriodMs, LookForPopupMenu);
}

OpenedMenu StopWatchingPopupMenu() {
  if (watchTimer != 0) KillTimer(nullptr, watchTimer);
  watchTimer = 0;
  whenShown = nullptr;
  return seen;
}

}  // namespace testhost
