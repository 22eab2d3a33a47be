#include "window/window_mode.h"

WindowHandle HostMainWindow;
int IsMiniMode;
uint32_t SavedExStyle;

namespace {

constexpr int32_t FullyOpaque = 255;

// Set while ApplyModeAppearance hides and shows the window, whose own show
// notification must not apply the mode again.
bool ApplyingAppearance;

uint32_t HighWord(intptr_t value) { return (static_cast<uintptr_t>(value) >> 16) & 0xFFFF; }

}  // namespace

ModeSettings& CurrentModeSettings() { return IsMiniMode == 1 ? MiniSettings : NormalSettings; }

void UpdateModeFromHeight(uint32_t height) {
  if (height < static_cast<uint32_t>(MiniModeHeightLimit)) IsMiniMode = 1;
  if (height > static_cast<uint32_t>(MiniModeHeightLimit)) IsMiniMode = 0;
}

void UpdateModeFromWindow() {
  WindowRect rect;
  if (!WindowOps->GetWindowRect(HostMainWindow, &rect)) return;
  int32_t height = rect.bottom - rect.top;
  if (height < 0) height = 0;
  UpdateModeFromHeight(static_cast<uint32_t>(height));
}

void ApplyModeAppearance(int showInTask, int32_t opacity) {
  ApplyingAppearance = true;
  WindowOps->Show(HostMainWindow, false);
  uint32_t style;
  if (showInTask == 0) {
    SavedExStyle &= ~ExStyle::AppWindow;
    style = SavedExStyle | ExStyle::ToolWindow;
  } else {
    style = SavedExStyle;
  }
  if (opacity != FullyOpaque) style |= ExStyle::Layered;
  WindowOps->SetExStyle(HostMainWindow, style);
  WindowOps->SetOpacity(HostMainWindow, static_cast<uint8_t>(opacity & 0xFF));
  WindowOps->Show(HostMainWindow, true);
  ApplyingAppearance = false;
}

void SetAlwaysOnTop(WindowHandle window, int flag) { WindowOps->SetTopmost(window, flag == 1); }

void ApplyCurrentMode() {
  const ModeSettings& current = CurrentModeSettings();
  ApplyModeAppearance(current.ShowInTask, current.Opacity);
  SetAlwaysOnTop(HostMainWindow, current.AlwaysOnTop);
}

void OnHostSized(uintptr_t sizeType, intptr_t lParam) {
  if (sizeType == SizeMinimized && CurrentModeSettings().HideOnMin == 1) WindowOps->Show(HostMainWindow, false);
  UpdateModeFromHeight(HighWord(lParam));
}

void OnHostShown(uintptr_t shown) {
  if (shown != 1 || ApplyingAppearance) return;
  const ModeSettings& current = CurrentModeSettings();
  SetAlwaysOnTop(HostMainWindow, current.AlwaysOnTop);
  ApplyModeAppearance(current.ShowInTask, current.Opacity);
}
