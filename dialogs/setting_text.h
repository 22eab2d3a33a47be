// The settings' texts as the Unicode dialogs edit them. A template or stop text typed
// in a dialog is stored in UTF-8, so that any character can be; one read from the file
// is UTF-8 when it reads as UTF-8 with a byte beyond ASCII, else in the ANSI code page,
// as the outputs' writing takes it.
#pragma once

#include <windows.h>
#include <stddef.h>

// `stored` as the dialog shows it, into `wide` (`size` characters, terminator
// included). False, with `wide` empty, when the system did not convert it: a dialog
// that stores what it shows must not show that.
bool StoredTextToWide(const char* stored, wchar_t* wide, int size);
// The UTF-8 bytes of `wide` (at most OutputTextSettingSize - 1 characters, as the edits
// take them) into `bytes`, cut on a character to what a read of `size` bytes gives back.
void WideToStoredText(const wchar_t* wide, char* bytes, size_t size);
