/*
 * Converts setting text between stored bytes and UTF-16; writing goes through one shared buffer,
 * so WideToStoredText calls must not overlap.
 */
#include "dialogs/setting_text.h"

#include <string.h>

#include "nowplaying/output_bytes.h"
#include "settings/settings_model.h"

namespace {

// A character typed takes at most three bytes in UTF-8 (four for a surrogate pair's two).
constexpr int Utf8BytesPerCharacter = 3;

char Utf8Text[Utf8BytesPerCharacter * OutputTextSettingSize + 1];

}  // namespace

bool StoredTextToWide(const char* stored, wchar_t* wide, int size) {
  wide[0] = L'\0';
  if (stored[0] == '\0') return true;
  const UINT codePage = IsUtf8SettingText(stored) ? CP_UTF8 : CP_ACP;
  if (MultiByteToWideChar(codePage, 0, stored, -1, wide, size) > 0) return true;
  // Running out of room can leave partial text behind, so it is emptied again.
  wide[0] = L'\0';
  return false;
}

void WideToStoredText(const wchar_t* wide, char* bytes, size_t size) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, Utf8Text, sizeof Utf8Text, nullptr, nullptr);
  size_t used = length > 0 ? static_cast<size_t>(length) - 1 : 0;
  // One byte stays free for the terminator: two é take four bytes, so size 4 keeps only the first.
  used = Utf8CutLength(Utf8Text, used, size - 1);
  memcpy(bytes, Utf8Text, used);
  bytes[used] = '\0';
}
