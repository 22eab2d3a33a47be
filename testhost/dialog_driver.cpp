/*
 * Keeps a list of awaited captions and polls for them with a thread timer, which also fires inside
 * a modal dialog's own message loop. WhenDialogOpens adds an entry and starts the timer;
 * LookForDialogs finds the window, runs its script and later closes the dialog if it stays open.
 * The other functions are what scripts use to read and operate controls, mostly by sending
 * messages that are handled before the call returns. The list, the timer and the seen captions are
 * shared without a lock, so everything belongs on the one thread that shows the dialogs.
 */
#include "testhost/dialog_driver.h"

#include <commctrl.h>

namespace testhost {
namespace {

constexpr UINT WatchPeriodMs = 30;
constexpr DWORD LeftOpenLimitMs = 4000;
// The window class the system gives to standard dialog boxes.
constexpr const char* DialogClass = "#32770";

// One awaited dialog. While scripted is null the caption is still searched for; once set it stays
// set, so a script runs at most once per entry.
struct Watch {
  std::string caption;
  std::function<void(HWND)> script;
  HWND scripted = nullptr;
  bool scriptRunning = false;
  DWORD scriptEndedAt = 0;
  bool closedByDriver = false;
};

UINT_PTR watchTimer = 0;
std::vector<Watch> watches;
std::vector<std::string> seen;

// Function-local, as the tests set it from their own static initialisers.
std::function<void(HWND, const std::string&)>& LeftOpenReport() {
  static std::function<void(HWND, const std::string&)> report;
  return report;
}

// Scripts run inside the timer: a click may open a nested dialog, whose own loop calls
// this again, and a script may add watches. A dialog is judged only from the time its
// script returned.
VOID CALLBACK LookForDialogs(HWND, UINT, UINT_PTR, DWORD) {
  // Walks by index because a script can add entries, which may move the vector's storage, or clear
  // it altogether.
  for (size_t i = 0; i < watches.size(); ++i) {
    if (watches[i].scripted != nullptr) {
      Watch& watch = watches[i];
      // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
      // 0x00001000 is 4352 ms, which is over the limit.
      if (!watch.scriptRunning && !watch.closedByDriver && IsWindow(watch.scripted) &&
          GetTickCount() - watch.scriptEndedAt > LeftOpenLimitMs) {
        // Marked first, and the values copied, because the report may run messages or change the
        // list before it returns.
        watch.closedByDriver = true;
        const HWND dialog = watch.scripted;
        const std::string caption = watch.caption;
        if (LeftOpenReport()) LeftOpenReport()(dialog, caption);
        EndDialog(dialog, 0);
      }
      continue;
    }
    HWND dialog = FindWindowA(DialogClass, watches[i].caption.c_str());
    // A dialog exists before it is shown; a hidden one is left for a later tick.
    if (dialog == nullptr || !IsWindowVisible(dialog)) continue;
    // Set before the script runs, or a nested timer call would find the same open dialog and start
    // the script again.
    watches[i].scripted = dialog;
    watches[i].scriptRunning = true;
    seen.push_back(watches[i].caption);
    // The script runs from a copy, since the stored function could be moved or destroyed while it
    // executes.
    std::function<void(HWND)> script = watches[i].script;
    script(dialog);
    // The script may have called StopWatchingDialogs, leaving no entry at this index.
    if (i < watches.size()) {
      watches[i].scriptRunning = false;
      watches[i].scriptEndedAt = GetTickCount();
    }
  }
}

}  // namespace

void WhenDialogOpens(const std::string& caption, std::function<void(HWND)> script) {
  watches.push_back(Watch{caption, std::move(script)});
  // With no window given, the timer belongs to the calling thread and the system picks its
  // identifier, which KillTimer needs later.
  if (watchTimer == 0) watchTimer = SetTimer(nullptr, 0, WatchPeriodMs, LookForDialogs);
}

void WhenDialogLeftOpen(std::function<void(HWND, const std::string&)> report) { LeftOpenReport() = std::move(report); }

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

// Returns only after the click is handled. If it opens a nested modal dialog, that means after the
// dialog has closed, so its script must be registered beforehand.
void Click(HWND dialog, int control) { SendDlgItemMessageA(dialog, control, BM_CLICK, 0, 0); }

void SelectListRow(HWND dialog, int control, int row) {
  LVITEMA item = {};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendDlgItemMessageA(dialog, control, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

std::wstring ListCellText(HWND dialog, int control, int row, int column) {
  wchar_t text[512] = {};
  LVITEMW item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 512;
  SendDlgItemMessageW(dialog, control, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

// Characters beyond U+FFFF are two wchar_t units on Windows and go out as two messages.
void Type(HWND dialog, int control, const std::wstring& text) {
  HWND edit = GetDlgItem(dialog, control);
  for (wchar_t character : text) SendMessageW(edit, WM_CHAR, character, 1);
}

void SetCaret(HWND dialog, int control, int start, int end) {
  SendDlgItemMessageW(dialog, control, EM_SETSEL, start, end);
}

int CaretOf(HWND dialog, int control) {
  // The end is fetched through the pointer because the message's return value holds only 16 bits
  // for each position.
  DWORD end = 0;
  SendDlgItemMessageW(dialog, control, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end);
}

std::wstring WideControlText(HWND dialog, int control) {
  wchar_t text[2048] = {};
  GetDlgItemTextW(dialog, control, text, 2048);
  return text;
}

// Home gives a known starting point whatever was selected: index 2 sends Home, Down, Down and
// lands on the third item.
void ChooseWithKeys(HWND dialog, int control, int index) {
  HWND box = GetDlgItem(dialog, control);
  SendMessageW(box, WM_KEYDOWN, VK_HOME, 0);
  for (int i = 0; i < index; ++i) SendMessageW(box, WM_KEYDOWN, VK_DOWN, 0);
}

void PressKey(HWND dialog, int control, WPARAM key) {
  HWND target = GetDlgItem(dialog, control);
  SetFocus(target);
  MSG down = {target, WM_KEYDOWN, key, 1, GetTickCount(), {}};
  if (!IsDialogMessageW(dialog, &down)) DispatchMessageW(&down);
}

void PressAltAnd(HWND dialog, wchar_t letter) {
  // Bit 29 of a key message's lParam says that Alt is held down.
  constexpr LPARAM AltDown = 1 << 29;
  MSG key = {GetFocus(), WM_SYSCHAR, letter, AltDown | 1, GetTickCount(), {}};
  if (!IsDialogMessageW(dialog, &key)) DispatchMessageW(&key);
}

void MoveSlider(HWND dialog, int control, int position) {
  HWND slider = GetDlgItem(dialog, control);
  // TBM_SETPOS moves the thumb without notifying the parent, so the scroll message is sent by
  // hand.
  SendMessageA(slider, TBM_SETPOS, TRUE, position);
  SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(slider));
}

}  // namespace testhost
