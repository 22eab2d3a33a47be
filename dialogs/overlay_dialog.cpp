// The browser overlay dialog, opened from Options, in Unicode: whether the overlay is
// served and on which port, its address to select, copy, open or save a page for, and
// what the server is doing now, with the address that pages from elsewhere read with the
// overlay's key, and a new key. OK stores Serve and Port and brings the server in line at
// once; Cancel stores nothing more and leaves the server alone. A page saved or a new
// key is done at once, as a file written is.
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <string.h>

#include <type_traits>

#include "dialogs/dialogs.h"
#include "overlay/overlay_page.h"
#include "platform/new_file.h"
#include "platform/random_key.h"
#include "platform/this_module.h"
#include "resources/resource.h"
#include "settings/settings_file.h"

namespace {

INT_PTR CALLBACK OverlayDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&OverlayDialogProc), DLGPROC>::value, "dialog procedure");

constexpr int PortDigits = 5;
constexpr int PortTextSize = PortDigits + 2;  // one more digit than fits, so a longer text reads as too large
constexpr int AddressTextSize = 32;
constexpr int WidgetAddressTextSize = 72;
constexpr int StatusTextSize = 96;
constexpr wchar_t PortFormat[] = L"%u";
constexpr wchar_t AddressFormat[] = L"http://127.0.0.1:%u/";
constexpr wchar_t WidgetAddressFormat[] = L"http://127.0.0.1:%u/now.json?key=%hs";
constexpr wchar_t ServingFormat[] = L"Serving at http://127.0.0.1:%u/";
constexpr wchar_t PortInUseFormat[] = L"Port %u is in use by another program: choose another port";
constexpr wchar_t OffText[] = L"Off: nothing is served";
constexpr wchar_t NetworkRefusedText[] = L"The system refused the network: nothing is served";
constexpr wchar_t PortRefusedText[] = L"The port must be a number from 1024 to 65535";
constexpr wchar_t NoBrowserText[] = L"No program opened the address: copy it into a browser";
constexpr wchar_t PageSavedText[] = L"Page saved: add it to OBS as a local file";
constexpr wchar_t PageNotSavedText[] = L"The page could not be written there";
constexpr wchar_t NewKeyText[] = L"New key: pages and widgets with the old key no longer read";
// The system gave no random bytes, or could not read the settings that may hold a key.
constexpr wchar_t NoKeyText[] = L"No key could be made now: no other page can read";
constexpr wchar_t PageFilter[] = L"Web pages (*.html)\0*.html\0";
constexpr wchar_t PageExtension[] = L"html";
constexpr wchar_t PageDefaultName[] = L"pemblark-overlay.html";
// ShellExecute's results up to this one are errors.
constexpr INT_PTR ShellExecuteLastError = 32;
// What a dialog that could not show the settings ends with: nothing was stored.
constexpr INT_PTR EndedUnshown = 0;
const int AddressUsers[] = {IDC_OVERLAY_COPY, IDC_OVERLAY_OPEN, IDC_OVERLAY_SAVE_PAGE};

// The one dialog open at a time.
struct OverlaySession {
  HWND owner;
  OverlaySettings shown;  // as loaded when the dialog opened
  OverlayServerControl server;
  char key[RandomKeyTextSize];  // the overlay's key as last made or loaded; empty while there is none
};

OverlaySession Session;
OverlayPageBuilder SavedPage;
wchar_t PagePath[MAX_PATH];

bool IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }

HWND Control(HWND dialog, int control) { return GetDlgItem(dialog, control); }

// The port as typed: digits alone, from LowestOverlayPort to HighestOverlayPort.
bool ReadTypedPort(HWND dialog, uint16_t& port) {
  wchar_t text[PortTextSize];
  if (GetDlgItemTextW(dialog, IDC_OVERLAY_PORT, text, PortTextSize) == 0) return false;
  int32_t value = 0;
  for (const wchar_t* digit = text; *digit != L'\0'; ++digit) {
    if (*digit < L'0' || *digit > L'9') return false;
    value = value * 10 + (*digit - L'0');
    if (value > HighestOverlayPort) return false;
  }
  if (value < LowestOverlayPort) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

void ShowStatus(HWND dialog, const wchar_t* text) { SetDlgItemTextW(dialog, IDC_OVERLAY_STATUS, text); }

// What the server says it is doing, about the port it says.
void ShowServerStatus(HWND dialog, const OverlayServerReport& report) {
  wchar_t text[StatusTextSize];
  const unsigned port = report.port;
  switch (report.status) {
    case OverlayServerStatus::Serving:
      wsprintfW(text, ServingFormat, port);
      break;
    case OverlayServerStatus::PortInUse:
      wsprintfW(text, PortInUseFormat, port);
      break;
    case OverlayServerStatus::NetworkRefused:
      ShowStatus(dialog, NetworkRefusedText);
      return;
    case OverlayServerStatus::Off:
    default:
      ShowStatus(dialog, OffText);
      return;
  }
  ShowStatus(dialog, text);
}

// Without a key there is no address that another page can read.
void ShowWidgetAddress(HWND dialog, bool valid, uint16_t port) {
  wchar_t address[WidgetAddressTextSize] = L"";
  static_assert(sizeof WidgetAddressFormat / sizeof(wchar_t) + RandomKeyDigits <= WidgetAddressTextSize,
                "the address with the highest port and a key fits");
  if (valid && Session.key[0] != '\0') {
    wsprintfW(address, WidgetAddressFormat, static_cast<unsigned>(port), Session.key);
  }
  SetDlgItemTextW(dialog, IDC_OVERLAY_WIDGET_ADDRESS, address);
}

// The addresses follow the port as typed; without a port there is no address to use.
void OnPortChanged(HWND dialog) {
  uint16_t port = 0;
  const bool valid = ReadTypedPort(dialog, port);
  wchar_t address[AddressTextSize] = L"";
  if (valid) wsprintfW(address, AddressFormat, static_cast<unsigned>(port));
  SetDlgItemTextW(dialog, IDC_OVERLAY_ADDRESS, address);
  ShowWidgetAddress(dialog, valid, port);
  for (int control : AddressUsers) EnableWindow(Control(dialog, control), valid);
  ShowServerStatus(dialog, Session.server.report(Session.server.context));
}

// The key now in force, in the dialog and in the server.
void TakeKey(HWND dialog, const char* key) {
  memcpy(Session.key, key, sizeof Session.key);
  Session.server.useKey(Session.server.context, Session.key);
  uint16_t port = 0;
  const bool valid = ReadTypedPort(dialog, port);
  ShowWidgetAddress(dialog, valid, port);
}

// False, saying so, when there is no key and none can be made now.
bool EnsureKey(HWND dialog) {
  const char* key = EnsureOverlayKey();
  if (key[0] == '\0') {
    ShowStatus(dialog, NoKeyText);
    return false;
  }
  TakeKey(dialog, key);
  return true;
}

void OnNewKey(HWND dialog) {
  const char* key = RenewOverlayKey();
  if (key == nullptr) {
    ShowStatus(dialog, NoKeyText);
    return;
  }
  TakeKey(dialog, key);
  ShowStatus(dialog, NewKeyText);
}

// Focus through the dialog manager, which selects the port's text for typing over.
void FocusPort(HWND dialog) {
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(dialog, IDC_OVERLAY_PORT)), TRUE);
}

void RefusePort(HWND dialog) {
  ShowStatus(dialog, PortRefusedText);
  FocusPort(dialog);
}

// OK stores what the controls show, so a setting the system failed to show would be
// stored as a value the user never chose: such a dialog ends at once.
INT_PTR OnInitDialog(HWND dialog) {
  CenterOverOwner(dialog, Session.owner);
  wchar_t port[PortTextSize];
  wsprintfW(port, PortFormat, static_cast<unsigned>(Session.shown.Port));
  SendDlgItemMessageW(dialog, IDC_OVERLAY_PORT, EM_LIMITTEXT, PortDigits, 0);
  // The port's text shows its address and the server's state as it changes.
  if (!CheckDlgButton(dialog, IDC_OVERLAY_SERVE, Session.shown.Serve ? BST_CHECKED : BST_UNCHECKED) ||
      !SetDlgItemTextW(dialog, IDC_OVERLAY_PORT, port)) {
    EndDialog(dialog, EndedUnshown);
  }
  return TRUE;
}

// The edit control copies its selection as Unicode text, and the selection shows the
// user what was copied.
void OnCopy(HWND dialog) {
  HWND address = Control(dialog, IDC_OVERLAY_ADDRESS);
  SendMessageW(address, EM_SETSEL, 0, -1);
  SendMessageW(address, WM_COPY, 0, 0);
}

void OnOpen(HWND dialog) {
  wchar_t address[AddressTextSize];
  if (GetDlgItemTextW(dialog, IDC_OVERLAY_ADDRESS, address, AddressTextSize) == 0) return;
  const HINSTANCE opened = ShellExecuteW(dialog, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(opened) <= ShellExecuteLastError) ShowStatus(dialog, NoBrowserText);
}

// The page with the typed port's address in it, for OBS's local file: it finds the
// server whenever that starts.
void OnSavePage(HWND dialog) {
  uint16_t port = 0;
  if (!ReadTypedPort(dialog, port)) {
    RefusePort(dialog);
    return;
  }
  static_assert(sizeof PageDefaultName <= sizeof PagePath, "the default name fits");
  memcpy(PagePath, PageDefaultName, sizeof PageDefaultName);
  OPENFILENAMEW request = {};
  request.lStructSize = sizeof request;
  request.hwndOwner = dialog;
  request.lpstrFilter = PageFilter;
  request.lpstrFile = PagePath;
  request.nMaxFile = MAX_PATH;
  // The player's relative paths depend on its current folder, which browsing would change.
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  request.lpstrDefExt = PageExtension;
  // A file's origin is no server's: the saved page reads with the key.
  if (!GetSaveFileNameW(&request) || !EnsureKey(dialog)) return;
  const OverlayBytes page = BuildOverlayPage(SavedPage, port, Session.key, AllOverlayFields);
  ShowStatus(dialog, WriteFileAnew(PagePath, page.bytes, page.length) ? PageSavedText : PageNotSavedText);
}

// A server that could not start keeps the dialog open on why, so that another port
// can be chosen; the keys hold what the user asked for either way.
void OnOk(HWND dialog) {
  OverlaySettings chosen = Session.shown;
  chosen.Serve = IsChecked(dialog, IDC_OVERLAY_SERVE);
  if (!ReadTypedPort(dialog, chosen.Port)) {
    RefusePort(dialog);
    return;
  }
  StoreOverlaySettings(chosen);
  // Without a key the server still serves its own page, and the next start tries again.
  if (chosen.Serve) EnsureKey(dialog);
  memcpy(chosen.Key, Session.key, sizeof chosen.Key);
  const OverlayServerReport report = Session.server.apply(Session.server.context, chosen);
  if (chosen.Serve && report.status != OverlayServerStatus::Serving) {
    ShowServerStatus(dialog, report);
    FocusPort(dialog);
    return;
  }
  EndDialog(dialog, IDOK);
}

void OnCancel(HWND dialog) { EndDialog(dialog, IDCANCEL); }

INT_PTR OnCommand(HWND dialog, WORD id, WORD notice) {
  switch (id) {
    case IDOK:
      OnOk(dialog);
      break;
    case IDCANCEL:
      OnCancel(dialog);
      break;
    case IDC_OVERLAY_PORT:
      if (notice == EN_CHANGE) OnPortChanged(dialog);
      break;
    case IDC_OVERLAY_COPY:
      OnCopy(dialog);
      break;
    case IDC_OVERLAY_OPEN:
      OnOpen(dialog);
      break;
    case IDC_OVERLAY_SAVE_PAGE:
      OnSavePage(dialog);
      break;
    case IDC_OVERLAY_NEW_KEY:
      OnNewKey(dialog);
      break;
    default:
      break;
  }
  return TRUE;
}

INT_PTR CALLBACK OverlayDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case WM_COMMAND:
      return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_CLOSE:
      OnCancel(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool OpenOverlayDialog(HWND owner, const OverlaySettings& overlay, const OverlayServerControl& server) {
  Session = OverlaySession{owner, overlay, server, {}};
  memcpy(Session.key, overlay.Key, sizeof Session.key);
  const INT_PTR ended = DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(IDD_OVERLAY), owner, OverlayDialogProc, 0);
  return ended == IDOK;
}
