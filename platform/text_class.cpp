/*
 * Asks Windows whether a single byte is a letter or digit.
 */
#include "platform/text_class.h"

#include <windows.h>

bool IsLetterOrDigitInAnsiCodePage(unsigned char c) { return IsCharAlphaNumericA(static_cast<CHAR>(c)) != FALSE; }
