#include "platform/random_key.h"

#include <windows.h>
#include <bcrypt.h>

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr unsigned NibbleBits = 4;
constexpr unsigned char LowNibble = 0x0F;

}  // namespace

bool MakeRandomKey(char (&key)[RandomKeyTextSize]) {
  unsigned char bytes[RandomKeyBytes];
  key[0] = '\0';
  // The system's preferred generator needs no algorithm handle, so nothing is kept open.
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
  for (size_t i = 0; i < RandomKeyBytes; ++i) {
    key[2 * i] = HexDigits[bytes[i] >> NibbleBits];
    key[2 * i + 1] = HexDigits[bytes[i] & LowNibble];
  }
  key[RandomKeyDigits] = '\0';
  return true;
}
