#include "window/window_mode.h"

namespace {

constexpr int32_t FullyOpaque = 255;

uint32_t HighWord(intptr_t value) { return (static_cast<uintptr_t>(value) >> 16) & 0xFFFF; }

void Show(PlayerWindow& window, bool shown) {
  WindowOps->Show(window.handle, shown);
  window.hiddenByPlugin = !shown;
}

}  // namespace

ModeSettings& CurrentModeSettings(const PlayerWindow& window) { return SettingsOf(window.mode); }

void UpdateModeFromHeight(PlayerWindow& window, uint32_t height) {
  if (height < static_cast<uint32_t>(MiniModeHeightLimit)) window.mode = WindowMode::Mini;
  if (height > static_cast<uint32_t>(MiniModeHeightLimit)) window.mode = WindowMode::Normal;
}

void UpdateModeFromWindow(PlayerWindow& window) {
  WindowRect rect;
  if (!WindowOps->GetWindowRect(window.handle, &rect)) return;
  int32_t height = rect.bottom - rect.top;
  if (height < 0) height = 0;
  UpdateModeFromHeight(window, static_cast<uint32_t>(height));
}

void SavePlayersStyle(PlayerWindow& window) {
  if (window.styleSaved || window.handle == nullptr) return;
  uint32_t style = 0;
  if (!WindowOps->GetExStyle(window.handle, &style)) return;
  window.playersExStyle = style;
  window.baseExStyle = style;
  window.styleSaved = true;
}

bool HoldsPlayersStyle(PlayerWindow& window) {
  SavePlayersStyle(window);
  return window.styleSaved;
}

void ApplyModeAppearance(PlayerWindow& window, bool showInTask, int32_t opacity) {
  if (!HoldsPlayersStyle(window)) return;
  window.applyingAppearance = true;
  Show(window, false);
  uint32_t style;
  if (!showInTask) {
    window.baseExStyle &= ~ExStyle::AppWindow;
    style = window.baseExStyle | ExStyle::ToolWindow;
  } else {
    style = window.baseExStyle;
  }
  if (opacity != FullyOpaque) style |= ExStyle::Layered;
  WindowOps->SetExStyle(window.handle, style);
  WindowOps->SetOpacity(window.handle, static_cast<uint8_t>(opacity & 0xFF));
  Show(window, true);
  window.applyingAppearance = false;
}

void SetAlwaysOnTop(PlayerWindow& window, bool topmost) {
  if (HoldsPlayersStyle(window)) WindowOps->SetTopmost(window.handle, topmost);
}

void ApplyCurrentMode(PlayerWindow& window) {
  const ModeSettings& current = CurrentModeSettings(window);
  ApplyModeAppearance(window, current.ShowInTask, current.Opacity);
  SetAlwaysOnTop(window, current.AlwaysOnTop);
}

void OnHostSized(PlayerWindow& window, uintptr_t sizeType, intptr_t lParam) {
  if (sizeType == SizeMinimized && CurrentModeSettings(window).HideOnMin && HoldsPlayersStyle(window)) {
    Show(window, false);
  }
  UpdateModeFromHeight(window, HighWord(lParam));
}

void OnHostShown(PlayerWindow& window, uintptr_t shown) {
  if (shown != 1 || window.applyingAppearance) return;
  window.hiddenByPlugin = false;
  const ModeSettings& current = CurrentModeSettings(window);
  SetAlwaysOnTop(window, current.AlwaysOnTop);
  ApplyModeAppearance(window, current.ShowInTask, current.Opacity);
}

void GiveBackPlayerWindow(PlayerWindow& window) {
  if (!window.styleSaved) return;
  // The taskbar takes a changed taskbar button only from a window that is shown anew.
  const bool shown = WindowOps->IsVisible(window.handle);
  if (shown) WindowOps->Show(window.handle, false);
  WindowOps->SetExStyle(window.handle, window.playersExStyle);
  WindowOps->SetTopmost(window.handle, (window.playersExStyle & ExStyle::Topmost) != 0);
  if (shown || window.hiddenByPlugin) WindowOps->Show(window.handle, true);
  window.styleSaved = false;
  window.hiddenByPlugin = false;
}
