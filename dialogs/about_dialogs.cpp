// About box (resource 104): the banner, the maker's lines, and two links: 1020 the
// donate button, 1022 the maker's logo. White, with black text.
// Donation request (resource 118): the text 1019 and the donate link 1020; offered
// at attach until it has been closed once (Misc/Paypal = 5).
#include "dialogs/dialogs.h"

#include <shellapi.h>

#include <type_traits>

#include "platform/this_module.h"
#include "resources/identity.h"
#include "resources/resource.h"
#include "settings/settings_file.h"

namespace {

constexpr char DonationUrl[] = "https://" PEMBLARK_PAYMENT_SITE_HOST "/xclick/business=" PEMBLARK_PAYMENT_ACCOUNT_NAME
                               "%40" PEMBLARK_PAYMENT_ACCOUNT_DOMAIN
                               "&item_name=iTunes+Pemblark&no_note=1&tax=0&currency_code=USD";
constexpr char MakerWebPageUrl[] = PEMBLARK_MAKER_WEB_PAGE;
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);
constexpr int PromptDueFirst = 0;
constexpr int PromptDueLast = 4;
constexpr char PromptAnswered[] = "5";

constexpr char DonationText[] =
    "Dear iTunes Pemblark User,\nThis window will only appear once so please read it through. I would like to take "
    "this time to ask that you please donate using the Paypal button displayed below. Any amount can be donated and "
    "will be highly appreciated on my part. I will never charge for one of my iTunes plugins or mods. I do ask that "
    "users donate to help out with webserver costs. If you wish to donate at a later time, you may donate by "
    "choosing the Donate menu item in the iTunes Pemblark options menu.\n\nThank you,\nTamsel";

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DonationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&AboutDialogProc), DLGPROC>::value, "dialog procedure");
static_assert(std::is_same<decltype(&DonationDialogProc), DLGPROC>::value, "dialog procedure");

HBRUSH AboutBackground;
// Whether the hand is the cursor now: it is set once as the pointer enters a link,
// and the arrow once as it leaves.
bool LinkCursorShown = true;

const int AboutLinks[] = {IDC_DONATE_LINK, IDC_ABOUT_MAKER_LINK};
const int DonationLinks[] = {IDC_DONATE_LINK};

void OpenWebPage(HWND owner, const char* address) {
  ShellExecuteA(owner, nullptr, address, nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void ShowLinkCursor(HWND control) {
  if (LinkCursorShown) return;
  LinkCursorShown = true;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(control, GWLP_HINSTANCE));
  SetCursor(LoadCursorA(module, MAKEINTRESOURCEA(IDC_LINK_HAND)));
}

// The hand over a link, the arrow once the pointer has left it. The message is
// reported handled to the link itself too, through the dialog's message result, so
// the link's own class cursor does not replace the hand.
template <size_t LinkCount>
INT_PTR OnSetCursor(HWND dialog, HWND underPointer, const int (&links)[LinkCount]) {
  bool overLink = false;
  for (int link : links) overLink = overLink || underPointer == GetDlgItem(dialog, link);
  if (overLink) {
    ShowLinkCursor(underPointer);
  } else if (LinkCursorShown) {
    LinkCursorShown = false;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  }
  SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
  return TRUE;
}

INT_PTR OnAboutInit(HWND dialog) {
  LinkCursorShown = true;
  CenterOverOwner(dialog, GetWindow(dialog, GW_OWNER));
  AboutBackground = CreateSolidBrush(White);
  return TRUE;
}

INT_PTR OnAboutStaticColour(HDC context) {
  SetTextColor(context, Black);
  SetBkMode(context, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(AboutBackground);
}

INT_PTR OnAboutCommand(HWND dialog, WORD id) {
  if (id == IDC_DONATE_LINK) {
    OpenWebPage(dialog, DonationUrl);
    EndDialog(dialog, id);
  } else if (id == IDC_ABOUT_MAKER_LINK) {
    OpenWebPage(dialog, MakerWebPageUrl);
    EndDialog(dialog, id);
  }
  return TRUE;  // Esc and Enter do nothing
}

void OnAboutDestroy() {
  if (AboutBackground != nullptr) DeleteObject(AboutBackground);
  AboutBackground = nullptr;
}

INT_PTR OnDonationInit(HWND dialog) {
  LinkCursorShown = true;
  SetDlgItemTextA(dialog, IDC_DONATION_TEXT, DonationText);
  CenterOverOwner(dialog, GetWindow(dialog, GW_OWNER));
  return TRUE;
}

INT_PTR OnDonationCommand(HWND dialog, WORD id) {
  if (id == IDC_DONATE_LINK) {
    OpenWebPage(dialog, DonationUrl);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
  }
  return TRUE;  // Esc and Enter do nothing
}

// However the request is left, it is not offered again.
INT_PTR OnDonationClose(HWND dialog) {
  WriteSetting(SettingsSection::Misc, SettingsKey::Paypal, PromptAnswered);
  EndDialog(dialog, 0);
  return TRUE;
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      return OnAboutInit(dialog);
    case WM_CTLCOLORSTATIC:
      return OnAboutStaticColour(reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(AboutBackground);
    case WM_COMMAND:
      return OnAboutCommand(dialog, LOWORD(wParam));
    case WM_SETCURSOR:
      return OnSetCursor(dialog, reinterpret_cast<HWND>(wParam), AboutLinks);
    case WM_CLOSE:
      EndDialog(dialog, 0);
      return TRUE;
    case WM_DESTROY:
      OnAboutDestroy();
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK DonationDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      return OnDonationInit(dialog);
    case WM_COMMAND:
      return OnDonationCommand(dialog, LOWORD(wParam));
    case WM_SETCURSOR:
      return OnSetCursor(dialog, reinterpret_cast<HWND>(wParam), DonationLinks);
    case WM_CLOSE:
      return OnDonationClose(dialog);
    default:
      return FALSE;
  }
}

}  // namespace

void OpenAboutDialog(HWND owner) {
  DialogBoxParamA(ThisModule(), MAKEINTRESOURCEA(IDD_ABOUT), owner, AboutDialogProc, 0);
}

void OpenDonationPage(HWND owner) { OpenWebPage(owner, DonationUrl); }

void MaybeShowDonationPrompt(HWND owner) {
  int32_t state = ReadPromptState();
  if (state < PromptDueFirst || state > PromptDueLast) return;
  DialogBoxParamA(ThisModule(), MAKEINTRESOURCEA(IDD_DONATION), owner, DonationDialogProc, 0);
}
