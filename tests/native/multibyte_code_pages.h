// The code pages whose characters take more than one byte, for the native tests and
// the fuzz targets, standing in for what the system gives on a Japanese, Chinese or
// Korean Windows (932, 936, 949, 950) and on one whose ANSI code page is UTF-8 (65001).
//
// The boundaries follow the system's rule: on a double-byte code page a lead byte
// (from the ranges GetCPInfo reports, copied here by hand) and a byte of at least
// 0x40 after it make one character, anything else is a byte alone; on 65001 a
// well-formed sequence is one character, anything else a byte alone. The conversions
// go through glibc's iconv and the letter test through glibc's character classes of
// the code point, so neither shares a line with the plug-in's code.
#pragma once

#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <stddef.h>
#include <stdint.h>
#include <wctype.h>

#include "platform/ansi_code_page.h"
#include "tests/native/windows1252.h"

struct LeadByteRange {
  unsigned char first;
  unsigned char last;
};

struct DoubleByteTable {
  const char* iconvName;
  LeadByteRange leadBytes[2];  // an unused range is {0, 0}
};

inline constexpr DoubleByteTable Japanese932 = {"CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}};
inline constexpr DoubleByteTable SimplifiedChinese936 = {"CP936", {{0x81, 0xFE}, {0, 0}}};
inline constexpr DoubleByteTable Korean949 = {"CP949", {{0x81, 0xFE}, {0, 0}}};
inline constexpr DoubleByteTable TraditionalChinese950 = {"CP950", {{0x81, 0xFE}, {0, 0}}};

// No double-byte code page has a second byte below this.
constexpr unsigned char LowestTrailByte = 0x40;
// What the system writes for a character the code page lacks.
constexpr char MultibyteDefaultCharacter = '?';
// A character beyond the Basic Multilingual Plane is a surrogate pair in UTF-16, which
// the system's letter test never takes for a letter.
constexpr uint32_t LastBasicPlanePoint = 0xFFFF;
// The longest character of any of these code pages, in UTF-8.
constexpr size_t LongestUtf8Character = 4;

inline bool IsLeadByte(const DoubleByteTable& table, unsigned char byte) {
  for (const LeadByteRange& range : table.leadBytes) {
    if (range.first != 0 && byte >= range.first && byte <= range.last) return true;
  }
  return false;
}

// Converts all `length` bytes, or fails: a sequence that is invalid or cut short, or
// no room for the result.
inline bool ConvertWhole(iconv_t converter, const char* from, size_t length, char* to, size_t size, size_t* written) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(from);
  size_t inLeft = length;
  char* out = to;
  size_t outLeft = size;
  if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return false;
  *written = size - outLeft;
  return true;
}

inline locale_t CharacterClasses() {
  static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return classes;
}

// The letter test of one character given in UTF-8, as the system's letter test
// through UTF-16 answers it.
inline bool IsUtf8LetterOrDigit(const char* utf8, size_t length) {
  uint32_t point = 0;
  size_t decoded = 0;
  if (!DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8), length, &point, &decoded) || decoded != length) {
    return false;
  }
  return point <= LastBasicPlanePoint && iswalnum_l(static_cast<wint_t>(point), CharacterClasses()) != 0;
}

template <const DoubleByteTable& Table>
size_t DoubleByteCharacterLength(const char* text) {
  return IsLeadByte(Table, static_cast<unsigned char>(text[0])) &&
                 static_cast<unsigned char>(text[1]) >= LowestTrailByte
             ? 2
             : 1;
}

template <const DoubleByteTable& Table>
bool DoubleByteToUtf8(const char* ansi, size_t length, char* destination, size_t size, size_t* written) {
  static const iconv_t converter = iconv_open("UTF-8", Table.iconvName);
  *written = 0;
  if (length == 0) return true;
  if (length > ConvertibleTextLimit) return false;
  return ConvertWhole(converter, ansi, length, destination, size, written);
}

template <const DoubleByteTable& Table>
bool IsDoubleByteLetterOrDigit(const char* character, size_t length) {
  char utf8[LongestUtf8Character];
  size_t converted = 0;
  return DoubleByteToUtf8<Table>(character, length, utf8, sizeof utf8, &converted) &&
         IsUtf8LetterOrDigit(utf8, converted);
}

// Character by character, so that one the code page lacks becomes its default
// character and the rest is converted all the same.
template <const DoubleByteTable& Table>
bool Utf8ToDoubleByte(const char* utf8, size_t length, char* destination, size_t size, size_t* written) {
  static const iconv_t converter = iconv_open(Table.iconvName, "UTF-8");
  *written = 0;
  if (length == 0) return true;
  if (length > ConvertibleTextLimit) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
  size_t used = 0;
  for (size_t at = 0; at < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    if (!DecodeUtf8(bytes + at, length - at, &point, &sequence)) return false;
    size_t converted = 0;
    if (!ConvertWhole(converter, utf8 + at, sequence, destination + used, size - used, &converted)) {
      if (errno != EILSEQ || used == size) return false;
      destination[used] = MultibyteDefaultCharacter;
      converted = 1;
    }
    used += converted;
    at += sequence;
  }
  *written = used;
  return true;
}

template <const DoubleByteTable& Table>
constexpr AnsiCodePageOps DoubleByteCodePage() {
  return {DoubleByteCharacterLength<Table>, IsDoubleByteLetterOrDigit<Table>, DoubleByteToUtf8<Table>,
          Utf8ToDoubleByte<Table>};
}

inline constexpr AnsiCodePageOps CodePage932 = DoubleByteCodePage<Japanese932>();
inline constexpr AnsiCodePageOps CodePage936 = DoubleByteCodePage<SimplifiedChinese936>();
inline constexpr AnsiCodePageOps CodePage949 = DoubleByteCodePage<Korean949>();
inline constexpr AnsiCodePageOps CodePage950 = DoubleByteCodePage<TraditionalChinese950>();

// 65001: the text is UTF-8 already; a byte that begins no well-formed sequence stands
// alone (the terminator ends any sequence).
inline size_t Utf8CodePageCharacterLength(const char* text) {
  uint32_t point = 0;
  size_t length = 0;
  return DecodeUtf8(reinterpret_cast<const unsigned char*>(text), LongestUtf8Character, &point, &length) ? length : 1;
}

inline bool IsUtf8CodePageLetterOrDigit(const char* character, size_t length) {
  return IsUtf8LetterOrDigit(character, length);
}

// Both ways a copy, of well-formed UTF-8 only.
inline bool CopyWholeUtf8(const char* utf8, size_t length, char* destination, size_t size, size_t* written) {
  *written = 0;
  if (length > ConvertibleTextLimit || length > size) return false;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
  for (size_t at = 0; at < length;) {
    uint32_t point = 0;
    size_t sequence = 0;
    if (!DecodeUtf8(bytes + at, length - at, &point, &sequence)) return false;
    at += sequence;
  }
  for (size_t i = 0; i < length; ++i) destination[i] = utf8[i];
  *written = length;
  return true;
}

inline constexpr AnsiCodePageOps CodePage65001 = {Utf8CodePageCharacterLength, IsUtf8CodePageLetterOrDigit,
                                                  CopyWholeUtf8, CopyWholeUtf8};
