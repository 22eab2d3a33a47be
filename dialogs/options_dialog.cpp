// Options dialog (resource 108):
//   1006, 1007, 1011  mini mode: always on top, hide when minimised, taskbar button
//   1013, 1014, 1015  the same for normal mode
//   1008, 1012        opacity sliders, mini and normal; only the current mode's is enabled
//   1018 Enable, 1016 path (read-only), 1017 "..."   the now-playing file (output 1)
//   1021 "Outputs and Templates..."   every output, in the Outputs dialog
//   1009 Save, 1010 Cancel, 1019 Defaults
#include "dialogs/dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <stddef.h>

#include <type_traits>

#include "platform/bounded_text.h"
#include "platform/host_window_ops.h"
#include "platform/this_module.h"
#include "resources/resource.h"
#include "settings/setting_number.h"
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

// The controls of one mode's options.
struct ModeControls {
  int alwaysOnTop;
  int hideOnMin;
  int showInTask;
  int opacity;
};

const ModeControls ControlsOf[WindowModeCount] = {
    {IDC_MINI_ON_TOP, IDC_MINI_HIDE_ON_MIN, IDC_MINI_SHOW_IN_TASK, IDC_MINI_OPACITY},
    {IDC_NORMAL_ON_TOP, IDC_NORMAL_HIDE_ON_MIN, IDC_NORMAL_SHOW_IN_TASK, IDC_NORMAL_OPACITY},
};

// The one dialog open at a time, and the window its opacity preview shows on.
struct OptionsSession {
  HWND player;
  WindowMode mode;
  HWND sliders[WindowModeCount];
};

OptionsSession Session;

// Which check box stores which option, in the order Save writes them.
struct CheckBoxSetting {
  int control;
  const char* section;
  const char* key;
};

const CheckBoxSetting CheckBoxSettings[] = {
    {IDC_WRITE_ENABLE, SettingsSection::Misc, SettingsKey::WriteToFile},
    {IDC_MINI_ON_TOP, SettingsSection::MiniMode, SettingsKey::AlwaysOnTop},
    {IDC_MINI_HIDE_ON_MIN, SettingsSection::MiniMode, SettingsKey::HideOnMin},
    {IDC_MINI_SHOW_IN_TASK, SettingsSection::MiniMode, SettingsKey::ShowInTask},
    {IDC_NORMAL_ON_TOP, SettingsSection::NormalMode, SettingsKey::AlwaysOnTop},
    {IDC_NORMAL_HIDE_ON_MIN, SettingsSection::NormalMode, SettingsKey::HideOnMin},
    {IDC_NORMAL_SHOW_IN_TASK, SettingsSection::NormalMode, SettingsKey::ShowInTask},
};

bool Check(HWND dialog, int control, bool on) {
  return CheckDlgButton(dialog, control, on ? BST_CHECKED : BST_UNCHECKED) != FALSE;
}

bool IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED; }

void EnablePathControls(HWND dialog, BOOL enabled) {
  EnableWindow(GetDlgItem(dialog, IDC_OUTPUT_PATH), enabled);
  EnableWindow(GetDlgItem(dialog, IDC_BROWSE), enabled);
}

HWND CurrentModeSlider() { return Session.sliders[IndexOf(Session.mode)]; }

void PreviewOpacity(HWND slider) {
  LRESULT position = SendMessageA(slider, TBM_GETPOS, 0, 0);
  WindowOps->SetOpacity(Session.player, static_cast<uint8_t>(position & 0xFF));
}

void ConfigureOpacitySlider(HWND slider) {
  SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, OpacityMaximum));
  SendMessageA(slider, TBM_SETPAGESIZE, 0, OpacityPageSize);
  SendMessageA(slider, TBM_SETSEL, FALSE, MAKELPARAM(0, OpacityMaximum));
}

void SetSliderPosition(HWND slider, LPARAM position) { SendMessageA(slider, TBM_SETPOS, TRUE, position); }

void WriteSliderPosition(HWND slider, const char* section) {
  char value[SettingNumberTextSize];
  FormatSettingNumber(static_cast<int32_t>(SendMessageA(slider, TBM_GETPOS, 0, 0)), value);
  WriteSetting(section, SettingsKey::Opacity, value);
}

bool ShowModeSettings(HWND dialog, WindowMode mode) {
  const ModeSettings& settings = SettingsOf(mode);
  const ModeControls& controls = ControlsOf[IndexOf(mode)];
  return Check(dialog, controls.alwaysOnTop, settings.AlwaysOnTop) &&
         Check(dialog, controls.hideOnMin, settings.HideOnMin) && Check(dialog, controls.showInTask, settings.ShowInTask);
}

// The preview needs the layered bit; a window that has it must also have its
// opacity set, or it is not drawn at all while the dialog is open.
void PrepareOpacityPreview() {
  const ModeSettings& current = SettingsOf(Session.mode);
  uint32_t style = 0;
  if (current.Opacity != OpacityMaximum || !WindowOps->GetExStyle(Session.player, &style)) return;
  WindowOps->SetExStyle(Session.player, style | ExStyle::Layered);
  WindowOps->SetOpacity(Session.player, static_cast<uint8_t>(current.Opacity & 0xFF));
}

// Output 1 as loaded; after the Outputs dialog too, so that Save stores no stale value.
bool ShowOutputOne(HWND dialog) {
  const OutputSettingsRecord& output = Settings.outputs[0];
  if (!Check(dialog, IDC_WRITE_ENABLE, output.WriteEnabled)) return false;
  EnablePathControls(dialog, output.WriteEnabled);
  SetDlgItemTextA(dialog, IDC_OUTPUT_PATH, output.OutputPath);
  return true;
}

// Save stores what the controls show, so every setting must be shown: a control the
// system failed to set would store a value the user never chose.
bool ShowSettings(HWND dialog) {
  for (WindowMode mode : BothModes) Session.sliders[IndexOf(mode)] = GetDlgItem(dialog, ControlsOf[IndexOf(mode)].opacity);
  for (HWND slider : Session.sliders) {
    if (slider == nullptr) return false;
  }
  for (WindowMode mode : BothModes) {
    ConfigureOpacitySlider(Session.sliders[IndexOf(mode)]);
    SetSliderPosition(Session.sliders[IndexOf(mode)], SettingsOf(mode).Opacity);
  }
  for (WindowMode mode : BothModes) {
    if (!ShowModeSettings(dialog, mode)) return false;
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
  PrepareOpacityPreview();
  return TRUE;
}

void OnSave(HWND dialog) {
  for (const CheckBoxSetting& box : CheckBoxSettings) WriteFlag(box.section, box.key, IsChecked(dialog, box.control));
  for (WindowMode mode : BothModes) WriteSliderPosition(Session.sliders[IndexOf(mode)], SectionOf(mode));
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
  if (OpenOutputsDialog(dialog) && !ShowOutputOne(dialog)) OnCancel(dialog);
}

void OnDefaults(HWND dialog) {
  Check(dialog, IDC_WRITE_ENABLE, false);
  for (const ModeControls& controls : ControlsOf) {
    Check(dialog, controls.alwaysOnTop, false);
    Check(dialog, controls.hideOnMin, false);
    Check(dialog, controls.showInTask, true);
  }
  for (HWND slider : Session.sliders) SetSliderPosition(slider, OpacityMaximum);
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
    default:  // Esc and Enter among them: the dialog closes only through its buttons
      break;
  }
  return TRUE;
}

INT_PTR OnHorizontalScroll(LPARAM slider) {
  HWND scrolled = reinterpret_cast<HWND>(slider);
  for (HWND own : Session.sliders) {
    if (scrolled == own) PreviewOpacity(own);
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

OptionsOutcome OpenOptionsDialog(HWND player, WindowMode currentMode) {
  // The sliders are trackbars, a class the player may not have registered.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  Session = OptionsSession{player, currentMode, {}};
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
