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
// thread. A dialog the script leaves open is closed a few seconds later, so a
// failing test cannot hang.
void WhenDialogOpens(const std::string& caption, std::function<void(HWND)> script);
// The captions of the dialogs scripted so far, oldest first; stops watching.
std::vector<std::string> StopWatchingDialogs();

bool IsChecked(HWND dialog, int control);
bool IsEnabled(HWND dialog, int control);
std::string ControlText(HWND dialog, int control);
int SliderPosition(HWND dialog, int control);
// A click on a button or check box.
void Click(HWND dialog, int control);
// Drags a slider's thumb to `position`, with the scroll notification the dialog gets.
void MoveSlider(HWND dialog, int control, int position);

}  // namespace testhost
