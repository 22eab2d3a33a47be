#include "testhost/recorders.h"

#include <shellapi.h>
#include <string.h>

#include "testhost/import_patch.h"

namespace testhost {
namespace {

constexpr size_t FirstVersionTipSize = 64;

std::vector<MessageBoxCall> messageBoxes;
std::vector<TrayCall> trayCalls;
std::vector<ShellExecuteCall> shellExecutes;
bool popupMenusFail = false;

std::string TextOrNull(const char* text) { return text != nullptr ? text : "<null>"; }

int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  messageBoxes.push_back(MessageBoxCall{owner, TextOrNull(text), TextOrNull(caption), type});
  return IDOK;
}

BOOL WINAPI RecordNotifyIcon(DWORD message, PNOTIFYICONDATAA data) {
  TrayCall call{message, data->cbSize, data->hWnd, data->uID, data->uFlags,
                std::string(data->szTip, strnlen(data->szTip, FirstVersionTipSize))};
  trayCalls.push_back(call);
  return TRUE;
}

HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT show) {
  shellExecutes.push_back(ShellExecuteCall{owner, TextOrNull(operation), TextOrNull(file), show});
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));  // above 32: success
}

HMENU WINAPI CreatePopupMenuOrFail() { return popupMenusFail ? nullptr : CreatePopupMenu(); }

template <typename Function>
void* Address(Function function) {
  return reinterpret_cast<void*>(function);
}

}  // namespace

void InstallRecorders(HMODULE module) {
  ReplaceImport(module, "user32.dll", "MessageBoxA", Address(RecordMessageBox));
  ReplaceImport(module, "user32.dll", "CreatePopupMenu", Address(CreatePopupMenuOrFail));
  ReplaceImport(module, "shell32.dll", "Shell_NotifyIconA", Address(RecordNotifyIcon));
  ReplaceImport(module, "shell32.dll", "ShellExecuteA", Address(RecordShellExecute));
}

const std::vector<MessageBoxCall>& MessageBoxCalls() { return messageBoxes; }
const std::vector<TrayCall>& TrayCalls() { return trayCalls; }
const std::vector<ShellExecuteCall>& ShellExecuteCalls() { return shellExecutes; }

void ClearRecordedCalls() {
  messageBoxes.clear();
  trayCalls.clear();
  shellExecutes.clear();
}

void FailCreatePopupMenu(bool fail) { popupMenusFail = fail; }

}  // namespace testhost
