#include <windows.h>

#include "platform/ansi_code_page.h"

namespace {

enum class CharacterWidths {
  OneByte,    // every byte a character
  DoubleByte, // a lead byte and the byte after it, or one byte
  Utf8,       // the system's code page is UTF-8
};

// Where the code page's characters begin and end, as the system told it at the start.
struct SystemCharactersRecord {
  CharacterWidths widths;
  bool leadByte[256];
};

SystemCharactersRecord SystemCharacters;

// The text on its way through UTF-16; nothing in it outlives a call.
WCHAR WideText[ConvertibleTextLimit];

// A character in UTF-16 takes at most a surrogate pair.
constexpr int WideCharacterLimit = 2;
// No double-byte ANSI code page has a second byte below this: the controls, the space,
// the digits and most ASCII punctuation are always characters of their own, and a lead
// byte before one of them stands alone.
constexpr unsigned char LowestSecondByte = 0x40;

size_t SystemCharacterLength(const char* text) {
  switch (SystemCharacters.widths) {
    case CharacterWidths::OneByte:
      return 1;
    case CharacterWidths::DoubleByte:
      return SystemCharacters.leadByte[static_cast<unsigned char>(text[0])] &&
                     static_cast<unsigned char>(text[1]) >= LowestSecondByte
                 ? 2
                 : 1;
    case CharacterWidths::Utf8:
      return Utf8CharacterLength(text);
  }
  return 1;
}

// A byte of its own goes through the system's test as it always has; a longer
// character through its UTF-16 form, which for a surrogate pair (beyond the Basic
// Multilingual Plane) no test takes for a letter.
bool IsSystemLetterOrDigit(const char* character, size_t length) {
  if (length == 1) return IsCharAlphaNumericA(character[0]) != FALSE;
  WCHAR wide[WideCharacterLimit];
  const int converted = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, character, static_cast<int>(length), wide,
                                            WideCharacterLimit);
  return converted == 1 && IsCharAlphaNumericW(wide[0]) != FALSE;
}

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

const AnsiCodePageOps SystemAnsiCodePage = {SystemCharacterLength, IsSystemLetterOrDigit, AnsiToUtf8, Utf8ToAnsi};

void ReadSystemAnsiCodePage() {
  SystemCharacters = SystemCharactersRecord{};
  if (GetACP() == CP_UTF8) {
    SystemCharacters.widths = CharacterWidths::Utf8;
    return;
  }
  CPINFO info;
  if (GetCPInfo(CP_ACP, &info) == FALSE || info.MaxCharSize < 2) return;
  SystemCharacters.widths = CharacterWidths::DoubleByte;
  // Pairs of first and last lead byte, ended by a pair of zeros.
  for (int range = 0; range + 1 < MAX_LEADBYTES && info.LeadByte[range] != 0; range += 2) {
    for (int byte = info.LeadByte[range]; byte <= info.LeadByte[range + 1]; ++byte) SystemCharacters.leadByte[byte] = true;
  }
}
