// Runs the setup program and its uninstaller as an administrator or a user would, and
// finds and presses what their windows show.
#pragma once

#include <windows.h>

#include <string>

namespace testhost {

// A program with every program it starts in turn, held in one job: the uninstaller
// runs from a copy of itself and ends at once, so its end alone says nothing.
class StartedProgram {
 public:
  StartedProgram();
  ~StartedProgram();  // ends whatever still runs
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // False, with Failure() saying why, when it did not start inside the job; then
  // nothing of it runs.
  bool Start(const std::string& commandLine);
  // Waits until the program and all it started have ended; false, with Failure()
  // saying why, when time ran out first.
  bool WaitUntilAllEnded(DWORD milliseconds);
  // The first program's exit code, once it has ended; STILL_ACTIVE before.
  DWORD ExitCode() const;
  // What went wrong with the start or the wait, and its system error code.
  const std::string& Failure() const { return failure_; }

 private:
  bool AllEnded() const;
  void Fail(const char* what, DWORD error);

  HANDLE job_;
  HANDLE port_;
  DWORD jobError_;  // why the job or its port could not be made, or ERROR_SUCCESS
  HANDLE process_ = nullptr;
  std::string failure_;
};

constexpr long DidNotEnd = -1;
// Runs the command line to its end (and of all it started): its exit code, or
// DidNotEnd when it did not start or did not end in time, with the reason in `why`.
long RunToEnd(const std::string& commandLine, DWORD milliseconds, std::string* why = nullptr);

// Polls the condition until it holds or the time is up; answers whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD milliseconds) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= milliseconds) return false;
    Sleep(20);
  }
}

// A visible top-level window without an owner whose title begins with `caption` (the
// setup's pages add to it); null if none.
HWND FindTopWindow(const std::string& caption);
// A visible top-level window that `owner` owns (a message box, say); null if none.
HWND FindOwnedWindow(HWND owner);
// A visible window with this control ID anywhere inside `top`; null if none.
HWND FindControl(HWND top, int id);
// The texts of the static controls inside `window`, joined by line feeds.
std::string StaticTexts(HWND window);
std::string WindowText(HWND window);
// The titles of the visible top-level windows, one a line: what a failed search saw.
std::string TopWindowTitles();
// Presses the button with this ID as a click would, without waiting for the answer.
void PressButton(HWND dialog, int id);

}  // namespace testhost
