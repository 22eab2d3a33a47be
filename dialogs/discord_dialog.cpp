// The Discord dialog, opened from Options, in Unicode so that any character can be
// typed and every title shown: whether the track is shown in Discord, the user's own
// application's id (and the way to Discord's developer portal to make one), the
// templates of the two lines with a live preview from the track being played, what the
// member list shows after "Listening to", and what presence is doing now, looked at
// again while the dialog is open. OK stores what changed and brings presence in line at
// once; Cancel stores nothing and leaves presence alone.
#include <windows.h>
#include <shellapi.h>
#include <string.h>
#include <wchar.h>

#include <type_traits>

#include "dialogs/dialogs.h"
#include "dialogs/setting_text.h"
#include "nowplaying/now_playing.h"
#include "platform/ansi_code_page.h"
#include "platform/bounded_text.h"
#include "platform/this_module.h"
#include "presence/discord_lines.h"
#include "resources/resource.h"
#include "settings/settings_file.h"

namespace {

INT_PTR CALLBACK DiscordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&DiscordDialogProc), DLGPROC>::value, "dialog procedure");

// What presence does changes on its own (Discord starts, answers or refuses): the
// status is looked at twice a second while the dialog is open.
constexpr UINT_PTR StatusTimer = 1;
constexpr UINT StatusTimerPeriodMs = 500;

constexpr wchar_t DeveloperPortal[] = L"https://discord.com/developers/applications";
constexpr wchar_t OffText[] = L"Off";
constexpr wchar_t NoApplicationIdText[] = L"Off: the application id is not one";
constexpr wchar_t WaitingText[] = L"Waiting for Discord";
constexpr wchar_t ShowingFormat[] = L"Showing in Discord as %s";
constexpr wchar_t RefusedFormat[] = L"Discord refused the application id: %s";
constexpr wchar_t NoIdText[] = L"Paste your application's id: without one, nothing is shown";
constexpr wchar_t NotAnIdText[] = L"An application id is 17 to 20 digits: nothing is shown";
constexpr wchar_t NoBrowserText[] = L"No program opened the portal: go to discord.com/developers";
constexpr wchar_t ApplicationNameText[] = L"Listening to (your application's name)";
constexpr wchar_t ListeningFormat[] = L"Listening to %s";
constexpr wchar_t LeftOutText[] = L"(nothing: the line is left out)";

// What the edits give back: what a read of the settings file gives back.
constexpr int IdCharacters = DiscordApplicationIdSize - 1;
constexpr int TemplateCharacters = OutputTextSettingSize - 1;
// "Listening to " or a status before a text of Discord's or a line.
constexpr int ShownTextSize = 48 + DiscordLineSize;
// ShellExecute's results up to this one are errors.
constexpr INT_PTR ShellExecuteLastError = 32;
// What a dialog that could not show the settings ends with: nothing was stored.
constexpr INT_PTR EndedUnshown = 0;

// The member list's choices, in the radio buttons' order.
struct DisplayChoice {
  DiscordStatusDisplay display;
  int control;
};

const DisplayChoice DisplayChoices[] = {
    {DiscordStatusDisplay::ApplicationName, IDC_DISCORD_SHOW_NAME},
    {DiscordStatusDisplay::State, IDC_DISCORD_SHOW_STATE},
    {DiscordStatusDisplay::Details, IDC_DISCORD_SHOW_DETAILS},
};

// The one dialog open at a time.
struct DiscordSession {
  HWND owner;
  DiscordSettings shown;  // as loaded when the dialog opened
  DiscordPresenceControl presence;
  // The texts as the dialog first showed them: left so, they keep the bytes they were
  // read with, and are not written.
  wchar_t shownId[DiscordApplicationIdSize];
  wchar_t shownDetails[OutputTextSettingSize];
  wchar_t shownState[OutputTextSettingSize];
};

DiscordSession Session;
DiscordLines PreviewLines;

bool IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// An edit's text, as typed; empty when there is none.
void ReadEdit(HWND dialog, int control, wchar_t* text, int size) {
  if (GetDlgItemTextW(dialog, control, text, size) == 0) text[0] = L'\0';
}

// The id as typed, without the spaces a paste may bring around it.
void ReadTypedId(HWND dialog, wchar_t (&id)[DiscordApplicationIdSize]) {
  wchar_t typed[DiscordApplicationIdSize];
  ReadEdit(dialog, IDC_DISCORD_APPLICATION_ID, typed, DiscordApplicationIdSize);
  const wchar_t* start = typed;
  while (IsSpace(*start)) ++start;
  size_t length = wcslen(start);
  while (length > 0 && IsSpace(start[length - 1])) --length;
  wmemcpy(id, start, length);
  id[length] = L'\0';
}

// A text as it would be stored: the bytes it was read with while it is as shown.
void TakeText(const wchar_t* typed, const wchar_t* shown, const char* loaded, char* stored, size_t size) {
  if (wcscmp(typed, shown) == 0) {
    CopyTextBounded(stored, size, loaded);
    return;
  }
  WideToStoredText(typed, stored, size);
}

// A template as it would be stored; an empty one stands for the default, as a load reads it.
void TakeTemplate(HWND dialog, int control, const wchar_t* shown, const char* loaded, const char* fallback,
                  char (&stored)[OutputTextSettingSize]) {
  wchar_t typed[OutputTextSettingSize];
  ReadEdit(dialog, control, typed, OutputTextSettingSize);
  TakeText(typed, shown, loaded, stored, sizeof stored);
  if (stored[0] == '\0') CopyTextBounded(stored, sizeof stored, fallback);
}

DiscordStatusDisplay ChosenDisplay(HWND dialog) {
  for (const DisplayChoice& choice : DisplayChoices) {
    if (IsChecked(dialog, choice.control)) return choice.display;
  }
  return DiscordStatusDisplay::ApplicationName;
}

// The settings the controls show, as a load would read them once stored.
void ReadChosen(HWND dialog, DiscordSettings& chosen) {
  chosen.Enabled = IsChecked(dialog, IDC_DISCORD_ENABLED);
  wchar_t id[DiscordApplicationIdSize];
  ReadTypedId(dialog, id);
  TakeText(id, Session.shownId, Session.shown.ApplicationId, chosen.ApplicationId, sizeof chosen.ApplicationId);
  TakeTemplate(dialog, IDC_DISCORD_DETAILS, Session.shownDetails, Session.shown.Details, DefaultDiscordDetails,
               chosen.Details);
  TakeTemplate(dialog, IDC_DISCORD_STATE, Session.shownState, Session.shown.State, DefaultDiscordState, chosen.State);
  chosen.StatusDisplay = ChosenDisplay(dialog);
}

void ShowText(HWND dialog, int control, const wchar_t* text) { SetDlgItemTextW(dialog, control, text); }

// UTF-8 from a line or from Discord, as the dialog shows it; empty when it does not convert.
void Utf8ToWide(const char* utf8, wchar_t* wide, int size) {
  if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, size) <= 0) wide[0] = L'\0';
}

// A format's one text put in: a line, a user's name, a message of Discord's.
void ShowFormatted(HWND dialog, int control, const wchar_t* format, const char* utf8) {
  wchar_t text[DiscordLineSize];
  Utf8ToWide(utf8, text, DiscordLineSize);
  wchar_t shown[ShownTextSize];
  wsprintfW(shown, format, text);
  ShowText(dialog, control, shown);
}

void ShowLine(HWND dialog, int control, const char* line) {
  if (line[0] == '\0') {
    ShowText(dialog, control, LeftOutText);
    return;
  }
  wchar_t text[DiscordLineSize];
  Utf8ToWide(line, text, DiscordLineSize);
  ShowText(dialog, control, text);
}

// Discord shows the application's name where the line chosen is left out.
void ShowMemberList(HWND dialog, DiscordStatusDisplay display, const DiscordLines& lines) {
  const char* line = display == DiscordStatusDisplay::State     ? lines.state
                     : display == DiscordStatusDisplay::Details ? lines.details
                                                                : "";
  if (line[0] == '\0') {
    ShowText(dialog, IDC_DISCORD_PREVIEW_MEMBER, ApplicationNameText);
    return;
  }
  ShowFormatted(dialog, IDC_DISCORD_PREVIEW_MEMBER, ListeningFormat, line);
}

// The lines exactly as a play of the track being played (or of a sample track) would
// send them with the settings as typed.
void ShowPreview(HWND dialog) {
  DiscordSettings chosen = {};
  ReadChosen(dialog, chosen);
  const CleanedTrackTexts texts = PreviewTrackTexts();
  BuildDiscordLines(chosen, {texts.title, texts.artist, texts.album}, SystemAnsiCodePage, PreviewLines);
  ShowLine(dialog, IDC_DISCORD_PREVIEW_DETAILS, PreviewLines.details);
  ShowLine(dialog, IDC_DISCORD_PREVIEW_STATE, PreviewLines.state);
  ShowMemberList(dialog, chosen.StatusDisplay, PreviewLines);
}

// Why the id typed would show nothing, while the track is to be shown.
void ShowIdNote(HWND dialog) {
  wchar_t id[DiscordApplicationIdSize];
  ReadTypedId(dialog, id);
  char digits[DiscordApplicationIdSize];
  WideToStoredText(id, digits, sizeof digits);
  const wchar_t* note = !IsChecked(dialog, IDC_DISCORD_ENABLED) ? L""
                        : id[0] == L'\0'                         ? NoIdText
                        : !IsDiscordApplicationId(digits)        ? NotAnIdText
                                                                 : L"";
  ShowText(dialog, IDC_DISCORD_ID_NOTE, note);
}

void ShowPresenceStatus(HWND dialog, const DiscordPresenceReport& report) {
  switch (report.status) {
    case DiscordPresenceStatus::NoApplicationId:
      ShowText(dialog, IDC_DISCORD_STATUS, NoApplicationIdText);
      return;
    case DiscordPresenceStatus::Waiting:
      ShowText(dialog, IDC_DISCORD_STATUS, WaitingText);
      return;
    case DiscordPresenceStatus::Showing:
      ShowFormatted(dialog, IDC_DISCORD_STATUS, ShowingFormat, report.text);
      return;
    case DiscordPresenceStatus::Refused:
      ShowFormatted(dialog, IDC_DISCORD_STATUS, RefusedFormat, report.text);
      return;
    case DiscordPresenceStatus::Off:
    default:
      ShowText(dialog, IDC_DISCORD_STATUS, OffText);
      return;
  }
}

void OnStatusTimer(HWND dialog) { ShowPresenceStatus(dialog, Session.presence.report(Session.presence.context)); }

void FocusId(HWND dialog) {
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_DISCORD_APPLICATION_ID)), TRUE);
}

bool ShowDisplay(HWND dialog, DiscordStatusDisplay display) {
  for (const DisplayChoice& choice : DisplayChoices) {
    if (choice.display == display) {
      return CheckRadioButton(dialog, IDC_DISCORD_SHOW_NAME, IDC_DISCORD_SHOW_DETAILS, choice.control) != FALSE;
    }
  }
  return false;
}

// Puts the settings into the controls; false when one could not be shown.
bool ShowSettings(HWND dialog) {
  return StoredTextToWide(Session.shown.ApplicationId, Session.shownId, DiscordApplicationIdSize) &&
         StoredTextToWide(Session.shown.Details, Session.shownDetails, OutputTextSettingSize) &&
         StoredTextToWide(Session.shown.State, Session.shownState, OutputTextSettingSize) &&
         CheckDlgButton(dialog, IDC_DISCORD_ENABLED, Session.shown.Enabled ? BST_CHECKED : BST_UNCHECKED) &&
         ShowDisplay(dialog, Session.shown.StatusDisplay) &&
         SetDlgItemTextW(dialog, IDC_DISCORD_APPLICATION_ID, Session.shownId) &&
         SetDlgItemTextW(dialog, IDC_DISCORD_DETAILS, Session.shownDetails) &&
         SetDlgItemTextW(dialog, IDC_DISCORD_STATE, Session.shownState);
}

// OK stores what the controls show, so a setting the system failed to show would be
// stored as a value the user never chose: such a dialog ends at once.
INT_PTR OnInitDialog(HWND dialog) {
  CenterOverOwner(dialog, Session.owner);
  SendDlgItemMessageW(dialog, IDC_DISCORD_APPLICATION_ID, EM_LIMITTEXT, IdCharacters, 0);
  SendDlgItemMessageW(dialog, IDC_DISCORD_DETAILS, EM_LIMITTEXT, TemplateCharacters, 0);
  SendDlgItemMessageW(dialog, IDC_DISCORD_STATE, EM_LIMITTEXT, TemplateCharacters, 0);
  if (!ShowSettings(dialog)) {
    EndDialog(dialog, EndedUnshown);
    return TRUE;
  }
  ShowIdNote(dialog);
  ShowPreview(dialog);
  OnStatusTimer(dialog);
  SetTimer(dialog, StatusTimer, StatusTimerPeriodMs, nullptr);
  return TRUE;
}

void OnPortal(HWND dialog) {
  const HINSTANCE opened = ShellExecuteW(dialog, L"open", DeveloperPortal, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(opened) <= ShellExecuteLastError) ShowText(dialog, IDC_DISCORD_ID_NOTE, NoBrowserText);
}

void EndWith(HWND dialog, INT_PTR result) {
  KillTimer(dialog, StatusTimer);
  EndDialog(dialog, result);
}

// The track asked to be shown without an id that is one would show nothing: the
// dialog stays open on why, with the id ready to be pasted.
void OnOk(HWND dialog) {
  DiscordSettings chosen = {};
  ReadChosen(dialog, chosen);
  if (chosen.Enabled && !IsDiscordApplicationId(chosen.ApplicationId)) {
    ShowIdNote(dialog);
    FocusId(dialog);
    return;
  }
  StoreDiscordSettings(chosen);
  Session.presence.apply(Session.presence.context, chosen);
  EndWith(dialog, IDOK);
}

void OnCancel(HWND dialog) { EndWith(dialog, IDCANCEL); }

INT_PTR OnCommand(HWND dialog, WORD id, WORD notice) {
  switch (id) {
    case IDOK:
      OnOk(dialog);
      break;
    case IDCANCEL:
      OnCancel(dialog);
      break;
    case IDC_DISCORD_PORTAL:
      OnPortal(dialog);
      break;
    case IDC_DISCORD_ENABLED:
      if (notice == BN_CLICKED) ShowIdNote(dialog);
      break;
    case IDC_DISCORD_APPLICATION_ID:
      if (notice == EN_CHANGE) ShowIdNote(dialog);
      break;
    case IDC_DISCORD_DETAILS:
    case IDC_DISCORD_STATE:
      if (notice == EN_CHANGE) ShowPreview(dialog);
      break;
    case IDC_DISCORD_SHOW_NAME:
    case IDC_DISCORD_SHOW_STATE:
    case IDC_DISCORD_SHOW_DETAILS:
      if (notice == BN_CLICKED) ShowPreview(dialog);
      break;
    default:
      break;
  }
  return TRUE;
}

INT_PTR CALLBACK DiscordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case WM_COMMAND:
      return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    case WM_TIMER:
      if (wParam == StatusTimer) OnStatusTimer(dialog);
      return TRUE;
    case WM_CLOSE:
      OnCancel(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool OpenDiscordDialog(HWND owner, const DiscordSettings& discord, const DiscordPresenceControl& presence) {
  Session = DiscordSession{owner, discord, presence, {}, {}, {}};
  const INT_PTR ended = DialogBoxParamW(ThisModule(), MAKEINTRESOURCEW(IDD_DISCORD), owner, DiscordDialogProc, 0);
  return ended == IDOK;
}
