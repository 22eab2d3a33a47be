#include "testhost/setup_driver.h"

#include <vector>

namespace testhost {

namespace {

// The longest a wait goes without asking the job itself. The job's messages wake it
// as soon as something ends; this only bounds a wait whose message came early, late
// or not at all.
constexpr DWORD RecheckMs = 100;
// How long a program that could not be put into the job may take to go once ended.
constexpr DWORD TerminatedMs = 10000;

}  // namespace

StartedProgram::StartedProgram() : jobError_(ERROR_SUCCESS) {
  job_ = CreateJobObjectA(nullptr, nullptr);
  port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  association.CompletionKey = job_;
  association.CompletionPort = port_;
  if (job_ == nullptr || port_ == nullptr ||
      !SetInformationJobObject(job_, JobObjectAssociateCompletionPortInformation, &association, sizeof association))
    jobError_ = GetLastError();
}

StartedProgram::~StartedProgram() {
  if (job_ != nullptr) TerminateJobObject(job_, 1);
  if (process_ != nullptr) CloseHandle(process_);
  if (port_ != nullptr) CloseHandle(port_);
  if (job_ != nullptr) CloseHandle(job_);
}

void StartedProgram::Fail(const char* what, DWORD error) {
  failure_ = std::string(what) + " (system error " + std::to_string(error) + ")";
}

bool StartedProgram::Start(const std::string& commandLine) {
  if (jobError_ != ERROR_SUCCESS) {
    Fail("no job to hold the program", jobError_);
    return false;
  }
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  // Suspended until it is in the job, so nothing it starts can begin outside it.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &started)) {
    Fail("CreateProcess failed", GetLastError());
    return false;
  }
  if (!AssignProcessToJobObject(job_, started.hProcess)) {
    DWORD error = GetLastError();
    // Resumed unwatched, a setup would go on writing files and the registry under the
    // cases that follow.
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, TerminatedMs);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    Fail("AssignProcessToJobObject failed", error);
    return false;
  }
  process_ = started.hProcess;
  DWORD resumed = ResumeThread(started.hThread);
  DWORD error = GetLastError();
  CloseHandle(started.hThread);
  if (resumed == static_cast<DWORD>(-1)) {
    TerminateJobObject(job_, 1);
    Fail("ResumeThread failed", error);
    return false;
  }
  return true;
}

// The first program has ended and the job holds no other, asked of the process and
// the job themselves: the port's messages only say when to ask, so the answer does
// not hang on which message is read when, nor on one that never comes.
bool StartedProgram::AllEnded() const {
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) return false;
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  return QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr) != FALSE &&
         accounting.ActiveProcesses == 0;
}

bool StartedProgram::WaitUntilAllEnded(DWORD milliseconds) {
  if (process_ == nullptr) {
    if (failure_.empty()) Fail("nothing was started", ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD start = GetTickCount();
  for (;;) {
    if (AllEnded()) return true;
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) {
      Fail("still running when the time was up", WAIT_TIMEOUT);
      return false;
    }
    DWORD slice = milliseconds - elapsed < RecheckMs ? milliseconds - elapsed : RecheckMs;
    DWORD event = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    // Whatever the port says, or if it fails, the job is asked again above; a port
    // that fails at once must not turn this into a busy loop.
    if (!GetQueuedCompletionStatus(port_, &event, &key, &detail, slice) && GetLastError() != WAIT_TIMEOUT)
      Sleep(slice);
  }
}

DWORD StartedProgram::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_ != nullptr) GetExitCodeProcess(process_, &code);
  return code;
}

long RunToEnd(const std::string& commandLine, DWORD milliseconds, std::string* why) {
  StartedProgram program;
  if (!program.Start(commandLine) || !program.WaitUntilAllEnded(milliseconds)) {
    if (why != nullptr) *why = program.Failure();
    return DidNotEnd;
  }
  return static_cast<long>(program.ExitCode());
}

namespace {

struct WindowSearch {
  std::string caption;
  HWND owner;
  int id;
  HWND found;
};

BOOL CALLBACK MatchTopWindow(HWND window, LPARAM context) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
  if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  if (search->owner == nullptr && WindowText(window).compare(0, search->caption.size(), search->caption) != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

BOOL CALLBACK MatchControl(HWND window, LPARAM context) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(context);
  if (!IsWindowVisible(window) || GetDlgCtrlID(window) != search->id) return TRUE;
  search->found = window;
  return FALSE;
}

BOOL CALLBACK CollectStaticText(HWND window, LPARAM context) {
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  std::string text = WindowText(window);
  if (lstrcmpiA(className, "Static") == 0 && !text.empty()) {
    std::string* texts = reinterpret_cast<std::string*>(context);
    if (!texts->empty()) *texts += '\n';
    *texts += text;
  }
  return TRUE;
}

BOOL CALLBACK CollectTitle(HWND window, LPARAM context) {
  if (IsWindowVisible(window)) *reinterpret_cast<std::string*>(context) += "\"" + WindowText(window) + "\"\n";
  return TRUE;
}

}  // namespace

std::string TopWindowTitles() {
  std::string titles;
  EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&titles));
  return titles;
}

HWND FindTopWindow(const std::string& caption) {
  WindowSearch search = {caption, nullptr, 0, nullptr};
  EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindOwnedWindow(HWND owner) {
  WindowSearch search = {std::string(), owner, 0, nullptr};
  EnumWindows(MatchTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindControl(HWND top, int id) {
  WindowSearch search = {std::string(), nullptr, id, nullptr};
  EnumChildWindows(top, MatchControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string StaticTexts(HWND window) {
  std::string texts;
  EnumChildWindows(window, CollectStaticText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

std::string WindowText(HWND window) {
  // Sent to another process's window: the system copies the text across.
  char text[1024] = {};
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      nullptr);
  return text;
}

void PressButton(HWND dialog, int id) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace testhost
