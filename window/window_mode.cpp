/*
 * Sorts the player's window into a mode by height and puts that mode's settings on it through the
 * window's ops table. Size messages update the mode, and show messages apply its settings again.
 * Style, opacity, topmost and hiding changes wait until the player's own extended style has been
 * read. GiveBackPlayerWindow restores that style and ends the hold on it.
 */
#include "window/window_mode.h"

namespace {

constexpr int32_t FullyOpaque = 255;

// Cast to unsigned first, so the shift brings in no sign bits: 0x00460190 gives 0x46, a height of
// 70, which keeps the mode.
uint32_t HighWord(intptr_t value) { return (static_cast<uintptr_t>(value) >> 16) & 0xFFFF; }

void Show(PlayerWindow& window, bool shown) {
  window.ops->Show(window.handle, shown);
  window.hiddenByPlugin = !shown;
}

}  // namespace

const ModeSettings& CurrentModeSettings(const PlayerWindow& window, const PluginSettings& settings) {
  return ModeSettingsOf(settings, window.mode);
}

void UpdateModeFromHeight(PlayerWindow& window, uint32_t height) {
  if (height < static_cast<uint32_t>(MiniModeHeightLimit)) window.mode = WindowMode::Mini;
  if (height > static_cast<uint32_t>(MiniModeHeightLimit)) window.mode = WindowMode::Normal;
}

void UpdateModeFromWindow(PlayerWindow& window) {
  WindowRect rect;
  if (!window.ops->GetWindowRect(window.handle, &rect)) return;
  int32_t height = rect.bottom - rect.top;
  // A negative height would become a huge unsigned number in the cast and select normal mode.
  if (height < 0) height = 0;
  UpdateModeFromHeight(window, static_cast<uint32_t>(height));
}

void SavePlayersStyle(PlayerWindow& window) {
  if (window.styleSaved || window.handle == nullptr) return;
  uint32_t style = 0;
  if (!window.ops->GetExStyle(window.handle, &style)) return;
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
  // Show below can bring OnHostShown back in before it returns; the flag stops that from applying
  // the mode again without end.
  window.applyingAppearance = true;
  Show(window, false);
  uint32_t style;
  if (!showInTask) {
    window.baseExStyle &= ~ExStyle::AppWindow;
    // The tool-window and layered bits go only into the local style, so the next mode applied
    // starts without them.
    style = window.baseExStyle | ExStyle::ToolWindow;
  } else {
    style = window.baseExStyle;
  }
  if (opacity != FullyOpaque) style |= ExStyle::Layered;
  window.ops->SetExStyle(window.handle, style);
  // Set after the style, because a window takes an opacity only once it is layered.
  window.ops->SetOpacity(window.handle, static_cast<uint8_t>(opacity & 0xFF));
  Show(window, true);
  window.applyingAppearance = false;
}

void SetAlwaysOnTop(PlayerWindow& window, bool topmost) {
  if (HoldsPlayersStyle(window)) window.ops->SetTopmost(window.handle, topmost);
}

void ApplyCurrentMode(PlayerWindow& window, const PluginSettings& settings) {
  const ModeSettings& current = CurrentModeSettings(window, settings);
  ApplyModeAppearance(window, current.ShowInTask, current.Opacity);
  SetAlwaysOnTop(window, current.AlwaysOnTop);
}

void PreviewOpacity(PlayerWindow& window, uint8_t alpha) {
  uint32_t style = 0;
  if (!HoldsPlayersStyle(window) || !window.ops->GetExStyle(window.handle, &style)) return;
  // Works from the live style and leaves baseExStyle alone, so the next ApplyModeAppearance drops
  // a layered bit added here.
  if ((style & ExStyle::Layered) == 0) window.ops->SetExStyle(window.handle, style | ExStyle::Layered);
  window.ops->SetOpacity(window.handle, alpha);
}

void OnHostSized(PlayerWindow& window, const PluginSettings& settings, uintptr_t sizeType, intptr_t lParam) {
  // Tested before the height below can change the mode, so the mode held until this message
  // decides about hiding.
  if (sizeType == SizeMinimized && CurrentModeSettings(window, settings).HideOnMin && HoldsPlayersStyle(window)) {
    Show(window, false);
  }
  UpdateModeFromHeight(window, HighWord(lParam));
}

void OnHostShown(PlayerWindow& window, const PluginSettings& settings, uintptr_t shown) {
  if (shown != 1 || window.applyingAppearance) return;
  window.hiddenByPlugin = false;
  const ModeSettings& current = CurrentModeSettings(window, settings);
  SetAlwaysOnTop(window, current.AlwaysOnTop);
  ApplyModeAppearance(window, current.ShowInTask, current.Opacity);
}

void GiveBackPlayerWindow(PlayerWindow& window) {
  if (!window.styleSaved) return;
  // The taskbar takes a changed taskbar button only from a window that is shown anew.
  const bool shown = window.ops->IsVisible(window.handle);
  if (shown) window.ops->Show(window.handle, false);
  window.ops->SetExStyle(window.handle, window.playersExStyle);
  window.ops->SetTopmost(window.handle, (window.playersExStyle & ExStyle::Topmost) != 0);
  // A window the player itself had hidden stays hidden.
  if (shown || window.hiddenByPlugin) window.ops->Show(window.handle, true);
  // A second call now does nothing, and a later change reads the style afresh.
  window.styleSaved = false;
  window.hiddenByPlugin = false;
}
