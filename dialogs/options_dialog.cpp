// Options dialog (resource 108):
//   1006, 1007, 1011  mini mode: always on top, hide when minimised, taskbar button
//   1013, 1014, 1015  the same for normal mode
//   1008, 1012        opacity sliders, mini and normal; only the current mode's is enabled
//   1018 Enable, 1016 path (read-only), 1017 "..."   the now-playing file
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
#include "window/attach.h"
#include "window/window_mode.h"

namespace {

constexpr int OpacityMaximum = 255;
constexpr int OpacityPageSize = 4;
constexpr char OutputFileFilter[] = "Text Files (*.txt)\0*.txt\0";
constexpr char OutputFileDefaultExtension[] = "nfo";

static_assert(std::is_same<decltype(&OptionsDialogProc), DLGPROC>::value, "dialog procedure");
// The save-file record as the first version of the dialog knew it.
constexpr DWORD FirstSaveFileRecordSize = offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(LPCSTR);
#if !defined(_WIN64)
static_assert(FirstSaveFileRecordSize == 76, "the first save-file record is 76 bytes");
#endif

HWND MiniOpacitySlider;
HWND NormalOpacitySlider;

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

void Check(HWND dialog, int control, int on) { CheckDlgButton(dialog, control, on != 0 ? BST_CHECKED : BST_UNCHECKED); }

int IsChecked(HWND dialog, int control) { return IsDlgButtonChecked(dialog, control) == BST_CHECKED ? 1 : 0; }

void EnablePathControls(HWND dialog, BOOL enabled) {
  EnableWindow(GetDlgItem(dialog, IDC_OUTPUT_PATH), enabled);
  EnableWindow(GetDlgItem(dialog, IDC_BROWSE), enabled);
}

HWND CurrentModeSlider() { return IsMiniMode == 1 ? MiniOpacitySlider : NormalOpacitySlider; }

void PreviewOpacity(HWND slider) {
  LRESULT position = SendMessageA(slider, TBM_GETPOS, 0, 0);
  WindowOps->SetOpacity(HostMainWindow, static_cast<uint8_t>(position & 0xFF));
}

void WriteSliderPosition(HWND slider, const char* section) {
  char value[SettingNumberTextSize];
  FormatSettingNumber(static_cast<int32_t>(SendMessageA(slider, TBM_GETPOS, 0, 0)), value);
  WriteSetting(section, SettingsKey::Opacity, value);
}

void ShowModeSettings(HWND dialog, const ModeSettings& settings, int onTop, int hideOnMin, int showInTask) {
  Check(dialog, onTop, settings.AlwaysOnTop);
  Check(dialog, hideOnMin, settings.HideOnMin);
  Check(dialog, showInTask, settings.ShowInTask);
}

// The preview needs the layered bit; a window that has it must also have its
// opacity set, or it is not drawn at all while the dialog is open.
void PrepareOpacityPreview() {
  const ModeSettings& current = CurrentModeSettings();
  if (current.Opacity != OpacityMaximum) return;
  WindowOps->SetExStyle(HostMainWindow, WindowOps->GetExStyle(HostMainWindow) | ExStyle::Layered);
  WindowOps->SetOpacity(HostMainWindow, static_cast<uint8_t>(current.Opacity & 0xFF));
}

INT_PTR OnInitDialog(HWND dialog) {
  CenterOverHost(dialog);
  MiniOpacitySlider = GetDlgItem(dialog, IDC_MINI_OPACITY);
  NormalOpacitySlider = GetDlgItem(dialog, IDC_NORMAL_OPACITY);
  ConfigureOpacitySlider(MiniOpacitySlider);
  SetSliderPosition(MiniOpacitySlider, MiniSettings.Opacity);
  ConfigureOpacitySlider(NormalOpacitySlider);
  SetSliderPosition(NormalOpacitySlider, NormalSettings.Opacity);
  ShowModeSettings(dialog, MiniSettings, IDC_MINI_ON_TOP, IDC_MINI_HIDE_ON_MIN, IDC_MINI_SHOW_IN_TASK);
  ShowModeSettings(dialog, NormalSettings, IDC_NORMAL_ON_TOP, IDC_NORMAL_HIDE_ON_MIN, IDC_NORMAL_SHOW_IN_TASK);
  if (OutputSettings.WriteEnabled == 1) {
    EnablePathControls(dialog, TRUE);
    Check(dialog, IDC_WRITE_ENABLE, 1);
  }
  SetDlgItemTextA(dialog, IDC_OUTPUT_PATH, OutputSettings.OutputPath);
  EnableWindow(CurrentModeSlider(), TRUE);
  PrepareOpacityPreview();
  return TRUE;
}

void OnSave(HWND dialog) {
  for (const CheckBoxSetting& box : CheckBoxSettings) WriteFlag(box.section, box.key, IsChecked(dialog, box.control));
  WriteSliderPosition(MiniOpacitySlider, SettingsSection::MiniMode);
  WriteSliderPosition(NormalOpacitySlider, SettingsSection::NormalMode);
  ReloadSettings();
  ApplyCurrentMode();
  EndDialog(dialog, IDC_SAVE);
}

void OnCancel(HWND dialog) {
  ApplyCurrentMode();
  EndDialog(dialog, IDC_CANCEL);
}

void OnBrowse(HWND dialog) {
  char path[MAX_PATH];
  ChooseOutputFile(dialog, path);
  if (path[0] == '\0') return;
  SetDlgItemTextA(dialog, IDC_OUTPUT_PATH, path);
  WriteSetting(SettingsSection::Misc, SettingsKey::FilePath, path);
}

void OnDefaults(HWND dialog) {
  const int checks[][2] = {{IDC_WRITE_ENABLE, 0},      {IDC_MINI_ON_TOP, 0},   {IDC_MINI_HIDE_ON_MIN, 0},
                           {IDC_MINI_SHOW_IN_TASK, 1}, {IDC_NORMAL_ON_TOP, 0}, {IDC_NORMAL_HIDE_ON_MIN, 0},
                           {IDC_NORMAL_SHOW_IN_TASK, 1}};
  for (const auto& check : checks) Check(dialog, check[0], check[1]);
  SetSliderPosition(MiniOpacitySlider, OpacityMaximum);
  SetSliderPosition(NormalOpacitySlider, OpacityMaximum);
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
    default:  // Esc and Enter among them: the dialog closes only through its buttons
      break;
  }
  return TRUE;
}

INT_PTR OnHorizontalScroll(LPARAM slider) {
  HWND scrolled = reinterpret_cast<HWND>(slider);
  if (scrolled == MiniOpacitySlider) PreviewOpacity(MiniOpacitySlider);
  if (scrolled == NormalOpacitySlider) PreviewOpacity(NormalOpacitySlider);
  return TRUE;
}

}  // namespace

void ConfigureOpacitySlider(HWND slider) {
  SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, OpacityMaximum));
  SendMessageA(slider, TBM_SETPAGESIZE, 0, OpacityPageSize);
  SendMessageA(slider, TBM_SETSEL, FALSE, MAKELPARAM(0, OpacityMaximum));
}

void SetSliderPosition(HWND slider, LPARAM position) { SendMessageA(slider, TBM_SETPOS, TRUE, position); }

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

void OpenOptionsDialog() {
  // The sliders are trackbars, a class the player may not have registered.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  DialogBoxParamA(ThisModule(), MAKEINTRESOURCEA(IDD_OPTIONS), HostMainWindow, OptionsDialogProc, 0);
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
