// What the plug-in needs to know of the Windows release it runs in.
#pragma once

// Whether the notification area takes a lone "&" in a tooltip as a prefix mark and
// hides it, so that one "&" must be written "&&&" to be shown: so on every build
// before Windows 11 (22000).
bool TrayTipTakesAmpersandAsPrefix();
