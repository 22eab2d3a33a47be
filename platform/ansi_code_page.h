// What the now-playing texts need of the user's ANSI code page: which bytes are
// letters or digits, and the conversions to and from UTF-8. The code that uses it is
// written against this table, so it builds and is tested without windows.h; the
// plug-in hands it the system's (ansi_code_page_win32.cpp).
#pragma once

#include <stddef.h>

struct AnsiCodePageOps {
  bool (*isLetterOrDigit)(unsigned char c);
  // The UTF-8 form of `length` bytes in the code page, into `destination` (`size`
  // bytes, no terminator), its length in `written`. False when a byte is no character
  // of the code page or the result does not fit.
  bool (*toUtf8)(const char* ansi, size_t length, char* destination, size_t size, size_t* written);
  // The code page's form of `length` bytes of UTF-8, each character it lacks as its
  // default character (never a look-alike chosen in its place). False when the bytes
  // are not UTF-8 or the result does not fit.
  bool (*fromUtf8)(const char* utf8, size_t length, char* destination, size_t size, size_t* written);
};

// The longest text, in bytes, that the system's conversions take; a longer one fails.
constexpr size_t ConvertibleTextLimit = 8192;

// The system's, following the user's ANSI code page (Win32 only).
extern const AnsiCodePageOps SystemAnsiCodePage;
