// What the now-playing texts need of the user's ANSI code page: where each character
// of a text begins and ends, which characters are letters or digits, and the
// conversions to and from UTF-8. The code that uses it is written against this table,
// so it builds and is tested without windows.h; the plug-in hands it the system's
// (ansi_code_page_win32.cpp).
//
// A character is one byte on a single-byte code page (1250-1258, 874), one or two on
// a double-byte one (932, 936, 949, 950: a lead byte and the byte after it), and one
// to four on the UTF-8 code page (65001). Every scan and cut of a text goes by whole
// characters: a second byte may be an ASCII letter, a digit or "\", and must never be
// read as one.
#pragma once

#include <stddef.h>

struct AnsiCodePageOps {
  // How many bytes the character that begins at `text` takes; `text` is
  // zero-terminated and not empty. A lead byte without a byte that can complete it
  // (the terminator, a control, a space or a digit next; a broken UTF-8 sequence) is a
  // character of one byte, which no test takes for a letter. So the terminator, a line
  // feed and a space are always characters of their own.
  size_t (*characterLength)(const char* text);
  // Whether the character of `length` bytes at `character` is a letter or a digit of
  // any script (kana, kanji, hangul and full-width letters among them).
  bool (*isLetterOrDigit)(const char* character, size_t length);
  // The UTF-8 form of `length` bytes in the code page, into `destination` (`size`
  // bytes, no terminator), its length in `written`. False when a byte is no character
  // of the code page or the result does not fit.
  bool (*toUtf8)(const char* ansi, size_t length, char* destination, size_t size, size_t* written);
  // The code page's form of `length` bytes of UTF-8, each character it lacks as its
  // default character (never a look-alike chosen in its place). False when the bytes
  // are not UTF-8 or the result does not fit.
  bool (*fromUtf8)(const char* utf8, size_t length, char* destination, size_t size, size_t* written);
};

// The signature of `characterLength`, for code that is handed one alone.
typedef size_t (*CharacterLengthFn)(const char* text);

// The longest text, in bytes, that the system's conversions take; a longer one fails.
constexpr size_t ConvertibleTextLimit = 8192;

// The characters of UTF-8 text: a well-formed sequence of two to four bytes is one
// character, every other byte one of its own. `text` is zero-terminated and not empty.
size_t Utf8CharacterLength(const char* text);

// The most bytes a UTF-8 character takes.
constexpr size_t LongestUtf8Sequence = 4;
// How many of the `left` bytes at `text` the well-formed UTF-8 character there takes
// (1 for ASCII); 0 when they begin no such character (a stray or missing continuation,
// an overlong form, a surrogate, a point past U+10FFFF, or too few bytes left).
size_t Utf8SequenceLength(const char* text, size_t left);

// How many of the first `length` bytes of `text` (no terminator within them) make
// whole characters that end within `limit` bytes: the place to cut it so that no
// character is split.
size_t WholeCharactersLength(const char* text, size_t length, size_t limit, CharacterLengthFn characterLength);

// The system's, following the user's ANSI code page (Win32 only). Its characters are
// those of a single-byte code page until ReadSystemAnsiCodePage has run.
extern const AnsiCodePageOps SystemAnsiCodePage;

// Reads the ANSI code page's character boundaries from the system (Win32 only).
void ReadSystemAnsiCodePage();
