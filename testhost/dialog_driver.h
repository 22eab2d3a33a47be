// Drives the plug-in's modal dialogs as a user would: a timer that runs inside the
// dialog's own message loop finds the dialog by its caption and runs a script on it
// (read the controls, click, close).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace testhost {

// Runs `script` once, the first time a dialog with `caption` is shown on this
// thread. A dialog still open a few seconds after its script ran did not close when
// it should have: it is handed to the report set below, then closed, so the failing
// test cannot hang.
void WhenDialogOpens(const std::string& caption, std::function<void(HWND)> script);
// What the program does with a dialog left open (the Wine tests fail the running
// test, the fault sweep its run); kept across StopWatchingDialogs.
void WhenDialogLeftOpen(std::function<void(HWND dialog, const std::string& caption)> report);
// The captions of the dialogs scripted so far, oldest first; stops watching.
std::vector<std::string> StopWatchingDialogs();

bool IsChecked(HWND dialog, int control);
bool IsEnabled(HWND dialog, int control);
std::string ControlText(HWND dialog, int control);
int SliderPosition(HWND dialog, int control);
// A click on a button or check box.
void Click(HWND dialog, int control);
// Selects a row of a list view, as a click on it does (the dialog gets LVN_ITEMCHANGED).
void SelectListRow(HWND dialog, int control, int row);
// The text of a list view's cell.
std::wstring ListCellText(HWND dialog, int control, int row, int column);
// Types `text` into an edit control at its caret, one WM_CHAR per character, as the
// keyboard does; a Unicode control takes any character.
void Type(HWND dialog, int control, const std::wstring& text);
// Puts an edit control's caret (an empty selection) at `position`, or selects a range.
void SetCaret(HWND dialog, int control, int start, int end);
// The caret's place in an edit control (the end of its selection).
int CaretOf(HWND dialog, int control);
// A control's text in UTF-16, for characters beyond the ANSI code page.
std::wstring WideControlText(HWND dialog, int control);
// Chooses an item of a drop-down list with the keyboard: Home, then Down `index` times.
void ChooseWithKeys(HWND dialog, int control, int index);
// A key pressed while `control` has the focus (Esc, Enter...), handed to the dialog
// manager as the dialog's message loop hands it the keyboard's.
void PressKey(HWND dialog, int control, WPARAM key);
// Alt and a letter: the mnemonic of a label or button.
void PressAltAnd(HWND dialog, wchar_t letter);
// Drags a slider's thumb to `position`, with the scroll notification the dialog gets.
void MoveSlider(HWND dialog, int control, int position);

}  // namespace testhost
