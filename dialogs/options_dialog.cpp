// The Options dialog: each mode's options (ModeOptions' controls; only the current
// mode's opacity slider is enabled), output 1's file, the ways to the Outputs, browser
// overlay and Discord dialogs, and Save, Cancel and Defaults.
#include "dialogs/dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <stddef.h>

#include <type_traits>

#include "platform/this_module.h"
#include "resources/resource.h"
#include "settings/settings_file.h"

namespace {

constexpr int OpacityMaximum = 255;
constexpr int OpacityPageSize = 4;
constexpr char OutputFileFilter[] = "Text Files (*.txt)\0*.txt\0";
constexpr char OutputFileDefaultExtension[] = "nfo";

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
static_assert(std::is_same<decltype(&OptionsDialogProc), DLGPROC>::value, "dialog procedure");
// The save-file record as the first version of the dialog knew it.
constexpr DWORD FirstSaveFileRecordSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
#if !defined(_WIN64)
static_assert(FirstSaveFileRecordSize == 76, "the first save-file record is 76 bytes");
#endif

const WindowMode BothModes[] = {WindowMode::Mini, WindowMode::Normal};
// What a dialog that could not show the settings ends with: the same as a dialog that
// could not be made, so nothing is applied after it.
constexpr INT_PTR EndedUnshown = 0;

// The one dialog open at a time: what it was opened with, and its sliders.
struct OptionsSession {
  HWND player;
  WindowMode mode;
  const PluginSettings* settings;
  OpacityPreview preview;
  OverlayServerControl overlay;
  DiscordPresenceControl discord;
  HWND sliders[WindowModeCount];
};

OptionsSession Session;

bool Check(HWND dialog, int control, bool on) {
  return CheckDlgButton(dialog, control, on ? BST_CHECKED : BST_UNCHECKED) != FALSE;
}

bool IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }

void EnablePathControls(HWND dialog, BOOL enabled) {
  EnableWindow(GetDlgItem(dialog, IDC_OUTPUT_PATH), enabled);
  EnableWindow(GetDlgItem(dialog, IDC_BROWSE), enabled);
}

HWND CurrentModeSlider() { return Session.sliders[IndexOf(Session.mode)]; }

void ShowOpacity(int32_t opacity) {
  Session.preview.show(Session.preview.context, static_cast<uint8_t>(opacity & 0xFF));
}

int32_t SliderPosition(HWND slider) { return static_cast<int32_t>(SendMessageA(slider, TBM_GETPOS, 0, 0)); }

void ConfigureOpacitySlider(HWND slider) {
  SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, OpacityMaximum));
  SendMessageA(slider, TBM_SETPAGESIZE, 0, OpacityPageSize);
  SendMessageA(slider, TBM_SETSEL, FALSE, MAKELPARAM(0, OpacityMaximum));
}

void SetSliderPosition(HWND slider, LPARAM position) { SendMessageA(slider, TBM_SETPOS, TRUE, position); }

HWND SliderOf(WindowMode mode) { return Session.sliders[IndexOf(mode)]; }

// Puts a mode's options into their controls; false when a check box could not be set.
bool ShowModeOptions(HWND dialog, WindowMode mode, const ModeSettings& values) {
  for (const ModeOption& option : ModeOptions) {
    if (option.kind == ModeOptionKind::Opacity) {
      SetSliderPosition(SliderOf(mode), values.*option.value);
    } else if (!Check(dialog, option.control[IndexOf(mode)], values.*option.flag)) {
      return false;
    }
  }
  return true;
}

void SaveModeOptions(HWND dialog, WindowMode mode) {
  for (const ModeOption& option : ModeOptions) {
    const int32_t value = option.kind == ModeOptionKind::Opacity
                              ? SliderPosition(SliderOf(mode))
                              : IsChecked(dialog, option.control[IndexOf(mode)]);
    WriteModeOption(mode, option, value);
  }
}

// Output 1 as loaded; after the Outputs dialog too, so that Save stores no stale value.
bool ShowOutputOne(HWND dialog) {
  const OutputSettingsRecord& output = Session.settings->outputs[0];
  if (!Check(dialog, IDC_WRITE_ENABLE, output.WriteEnabled)) return false;
  EnablePathControls(dialog, output.WriteEnabled);
  SetDlgItemTextA(dialog, IDC_OUTPUT_PATH, output.OutputPath);
  return true;
}

// Save stores what the controls show, so every setting must be shown: a control the
// system failed to set would store a value the user never chose.
bool ShowSettings(HWND dialog) {
  for (const ModeOption& option : ModeOptions) {
    if (option.kind != ModeOptionKind::Opacity) continue;
    for (WindowMode mode : BothModes) Session.sliders[IndexOf(mode)] = GetDlgItem(dialog, option.control[IndexOf(mode)]);
  }
  for (HWND slider : Session.sliders) {
    if (slider == nullptr) return false;
    ConfigureOpacitySlider(slider);
  }
  for (WindowMode mode : BothModes) {
    if (!ShowModeOptions(dialog, mode, ModeSettingsOf(*Session.settings, mode))) return false;
  }
  return ShowOutputOne(dialog);
}

INT_PTR OnInitDialog(HWND dialog) {
  CenterOverOwner(dialog, Session.player);
  if (!ShowSettings(dialog)) {
    EndDialog(dialog, EndedUnshown);
    return TRUE;
  }
  EnableWindow(CurrentModeSlider(), TRUE);
  // A window that is to show the preview must be layered, with its opacity set.
  ShowOpacity(ModeSettingsOf(*Session.settings, Session.mode).Opacity);
  return TRUE;
}

void OnSave(HWND dialog) {
  WriteFlag(SettingsSection::Misc, SettingsKey::WriteToFile, IsChecked(dialog, IDC_WRITE_ENABLE));
  for (WindowMode mode : BothModes) SaveModeOptions(dialog, mode);
  EndDialog(dialog, IDC_SAVE);
}

void OnCancel(HWND dialog) { EndDialog(dialog, IDC_CANCEL); }

void OnBrowse(HWND dialog) {
  char path[MAX_PATH];
  ChooseOutputFile(dialog, path);
  if (path[0] == '\0') return;
  SetDlgItemTextA(dialog, IDC_OUTPUT_PATH, path);
  WriteSetting(SettingsSection::Misc, SettingsKey::FilePath, path);
}

void OnOutputs(HWND dialog) {
  if (OpenOutputsDialog(dialog, *Session.settings) && !ShowOutputOne(dialog)) OnCancel(dialog);
}

// Stores its own settings and applies them; nothing in Options shows them.
void OnOverlay(HWND dialog) { OpenOverlayDialog(dialog, Session.settings->overlay, Session.overlay); }

// The same.
void OnDiscord(HWND dialog) { OpenDiscordDialog(dialog, Session.settings->discord, Session.discord); }

void OnDefaults(HWND dialog) {
  Check(dialog, IDC_WRITE_ENABLE, DefaultWriteToFile());
  const ModeSettings defaults = DefaultModeSettings();
  for (WindowMode mode : BothModes) ShowModeOptions(dialog, mode, defaults);
  SendMessageA(dialog, WM_HSCROLL, 0, reinterpret_cast<LPARAM>(CurrentModeSlider()));
}

INT_PTR OnCommand(HWND dialog, WORD id) {
  switch (id) {
    case IDC_SAVE:
      OnSave(dialog);
      break;
    case IDC_CANCEL:
      OnCancel(dialog);
      break;
    case IDC_BROWSE:
      OnBrowse(dialog);
      break;
    case IDC_WRITE_ENABLE:
      EnablePathControls(dialog, IsChecked(dialog, IDC_WRITE_ENABLE));
      break;
    case IDC_DEFAULTS:
      OnDefaults(dialog);
      break;
    case IDC_OPEN_OUTPUTS:
      OnOutputs(dialog);
      break;
    case IDC_OPEN_OVERLAY:
      OnOverlay(dialog);
      break;
    case IDC_OPEN_DISCORD:
      OnDiscord(dialog);
      break;
    default:  // Esc and Enter among them: the dialog closes only through its buttons
      break;
  }
  return TRUE;
}

INT_PTR OnHorizontalScroll(LPARAM slider) {
  HWND scrolled = reinterpret_cast<HWND>(slider);
  for (HWND own : Session.sliders) {
    if (scrolled == own) ShowOpacity(SliderPosition(own));
  }
  return TRUE;
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog);
    case WM_COMMAND:
      return OnCommand(dialog, LOWORD(wParam));
    case WM_HSCROLL:
      return OnHorizontalScroll(lParam);
    case WM_CLOSE:
      OnCancel(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void ChooseOutputFile(HWND owner, char* path) {
  path[0] = '\0';
  OPENFILENAMEA request;
  ZeroMemory(&request, sizeof request);
  request.lStructSize = FirstSaveFileRecordSize;
  request.hwndOwner = owner;
  request.lpstrFilter = OutputFileFilter;
  request.lpstrFile = path;
  request.nMaxFile = MAX_PATH;
  // The player's relative paths depend on its current folder, which browsing would change.
  request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  request.lpstrDefExt = OutputFileDefaultExtension;
  if (!GetSaveFileNameA(&request)) path[0] = '\0';
}

OptionsOutcome OpenOptionsDialog(HWND player, WindowMode currentMode, const PluginSettings& settings,
                                 const OpacityPreview& preview, const OverlayServerControl& overlay,
                                 const DiscordPresenceControl& discord) {
  // The sliders are trackbars, a class the player may not have registered.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  Session = OptionsSession{player, currentMode, &settings, preview, overlay, discord, {}};
  const INT_PTR ended = DialogBoxParamA(ThisModule(), MAKEINTRESOURCEA(IDD_OPTIONS), player, OptionsDialogProc, 0);
  switch (ended) {
    case IDC_SAVE:
      return OptionsOutcome::Saved;
    case IDC_CANCEL:
      return OptionsOutcome::Cancelled;
    default:  // the dialog could not be made
      return OptionsOutcome::NotShown;
  }
}
