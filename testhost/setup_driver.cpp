#include "testhost/setup_driver.h"

#include <vector>

namespace testhost {

StartedProgram::StartedProgram() {
  job_ = CreateJobObjectA(nullptr, nullptr);
  port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
  association.CompletionKey = job_;
  association.CompletionPort = port_;
  SetInformationJobObject(job_, JobObjectAssociateCompletionPortInformation, &association, sizeof association);
}

StartedProgram::~StartedProgram() {
  TerminateJobObject(job_, 1);
  if (process_ != nullptr) CloseHandle(process_);
  CloseHandle(port_);
  CloseHandle(job_);
}

bool StartedProgram::Start(const std::string& commandLine) {
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &started))
    return false;
  bool held = AssignProcessToJobObject(job_, started.hProcess) != FALSE;
  ResumeThread(started.hThread);
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  return held;
}

bool StartedProgram::WaitUntilAllEnded(DWORD milliseconds) {
  DWORD start = GetTickCount();
  for (;;) {
    DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return false;
    DWORD event = 0;
    ULONG_PTR key = 0;
    LPOVERLAPPED detail = nullptr;
    if (!GetQueuedCompletionStatus(port_, &event, &key, &detail, milliseconds - elapsed)) return false;
    if (key == reinterpret_cast<ULONG_PTR>(job_) && event == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) return true;
  }
}

DWORD StartedProgram::ExitCode() const {
  DWORD code = STILL_ACTIVE;
  if (process_ != nullptr) GetExitCodeProcess(process_, &code);
  return code;
}

long RunToEnd(const std::string& commandLine, DWORD milliseconds) {
  StartedProgram program;
  if (!program.Start(commandLine) || !program.WaitUntilAllEnded(milliseconds)) return DidNotEnd;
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
