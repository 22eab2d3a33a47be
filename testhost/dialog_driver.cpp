#include "testhost/dialog_driver.h"

#include <commctrl.h>

namespace testhost {
namespace {

constexpr UINT WatchPeriodMs = 30;
constexpr DWORD LeftOpenLimitMs = 4000;
constexpr const char* DialogClass = "#32770";

struct Watch {
  std::string caption;
  std::function<void(HWND)> script;
  HWND scripted = nullptr;
  DWORD scriptedAt = 0;
};

UINT_PTR watchTimer = 0;
std::vector<Watch> watches;
std::vector<std::string> seen;

VOID CALLBACK LookForDialogs(HWND, UINT, UINT_PTR, DWORD) {
  for (Watch& watch : watches) {
    if (watch.scripted != nullptr) {
      if (IsWindow(watch.scripted) && GetTickCount() - watch.scriptedAt > LeftOpenLimitMs) {
        EndDialog(watch.scripted, 0);
      }
      continue;
    }
    HWND dialog = FindWindowA(DialogClass, watch.caption.c_str());
    if (dialog == nullptr || !IsWindowVisible(dialog)) continue;
    watch.scripted = dialog;
    watch.scriptedAt = GetTickCount();
    seen.push_back(watch.caption);
    watch.script(dialog);
  }
}

}  // namespace

void WhenDialogOpens(const std::string& caption, std::function<void(HWND)> script) {
  watches.push_back(Watch{caption, std::move(script)});
  if (watchTimer == 0) watchTimer = SetTimer(nullptr, 0, WatchPeriodMs, LookForDialogs);
}

std::vector<std::string> StopWatchingDialogs() {
  if (watchTimer != 0) KillTimer(nullptr, watchTimer);
  watchTimer = 0;
  watches.clear();
  std::vector<std::string> result;
  result.swap(seen);
  return result;
}

bool IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }

bool IsEnabled(HWND dialog, int control) { return IsWindowEnabled(GetDlgItem(dialog, control)) != FALSE; }

std::string ControlText(HWND dialog, int control) {
  char text[2048] = {};
  GetDlgItemTextA(dialog, control, text, sizeof text);
  return text;
}

int SliderPosition(HWND dialog, int control) {
  return static_cast<int>(SendDlgItemMessageA(dialog, control, TBM_GETPOS, 0, 0));
}

void Click(HWND dialog, int control) { SendDlgItemMessageA(dialog, control, BM_CLICK, 0, 0); }

void MoveSlider(HWND dialog, int control, int position) {
  HWND slider = GetDlgItem(dialog, control);
  SendMessageA(slider, TBM_SETPOS, TRUE, position);
  SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
}

}  // namespace testhost
