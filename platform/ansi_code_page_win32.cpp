#include <windows.h>

#include "platform/ansi_code_page.h"
#include "platform/text_class.h"

namespace {

// The text on its way through UTF-16; nothing in it outlives a call.
WCHAR WideText[ConvertibleTextLimit];

// The UTF-16 form of the bytes in `codePage`; 0 when a sequence is no character there.
int ToWide(UINT codePage, const char* text, size_t length) {
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), WideText,
                             static_cast<int>(ConvertibleTextLimit));
}

// Given no room, WideCharToMultiByte would only count: an empty destination fails here.
bool FromWide(UINT codePage, DWORD flags, int wide, char* destination, size_t size, size_t* written) {
  if (size == 0) return false;
  const int converted =
      WideCharToMultiByte(codePage, flags, WideText, wide, destination, static_cast<int>(size), nullptr, nullptr);
  if (converted <= 0) return false;
  *written = static_cast<size_t>(converted);
  return true;
}

bool AnsiToUtf8(const char* ansi, size_t length, char* destination, size_t size, size_t* written) {
  *written = 0;
  if (length == 0) return true;
  if (length > ConvertibleTextLimit) return false;
  const int wide = ToWide(CP_ACP, ansi, length);
  return wide > 0 && FromWide(CP_UTF8, 0, wide, destination, size, written);
}

bool Utf8ToAnsi(const char* utf8, size_t length, char* destination, size_t size, size_t* written) {
  *written = 0;
  if (length == 0) return true;
  if (length > ConvertibleTextLimit) return false;
  const int wide = ToWide(CP_UTF8, utf8, length);
  return wide > 0 && FromWide(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, destination, size, written);
}

}  // namespace

const AnsiCodePageOps SystemAnsiCodePage = {IsLetterOrDigitInAnsiCodePage, AnsiToUtf8, Utf8ToAnsi};
