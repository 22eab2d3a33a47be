// The platform's letter-or-digit test, which follows the user's ANSI code page.
#pragma once

bool IsLetterOrDigitInAnsiCodePage(unsigned char c);
