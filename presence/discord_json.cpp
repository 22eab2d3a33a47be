/*
 * Writes the JSON commands sent to Discord and reads its messages, without the heap. The writers
 * append fixed pieces and escaped texts to a ByteWriter and return 0 if it overflowed. The reader
 * is a recursive descent parser that checks the whole payload but keeps only a few values, chosen
 * by the Role that ChildRole gives each key. ParseValue and its helpers gather these in the
 * message and in Reading, and since members may come in any order, Settle decides what counts only
 * after the whole payload has parsed.
 */
#include "presence/discord_json.h"

#include <string.h>

#include "platform/ansi_code_page.h"
#include "platform/byte_writer.h"

namespace {

constexpr char ReplacementCharacter[] = "\xEF\xBF\xBD";
constexpr size_t LongestUtf8Character = 4;
constexpr size_t CodeDigitsLimit = 18;  // within int64_t whatever the digits

// ---------------------------------------------------------------------------------
// Writing

// A byte of the text becomes at most six (\u001F), and a byte that begins no character
// three (U+FFFD), so an escaped text never passes its limit.
constexpr size_t LongestEscapedByte = sizeof "\\u001F" - 1;
static_assert(sizeof ReplacementCharacter - 1 <= LongestEscapedByte,
              "a replaced byte grows no more than an escaped one");
static_assert(LongestEscapedByte * DiscordTextLimit <= DiscordEscapedTextLimit, "an escaped text fits its limit");

// The text as a JSON string's content, cut between two characters at DiscordTextLimit.
void PutEscapedText(ByteWriter& writer, const char* text) {
  // strnlen stops at the limit, so no more of a long text is read than could be written.
  const size_t length =
      WholeCharactersLength(text, strnlen(text, DiscordTextLimit), DiscordTextLimit, Utf8CharacterLength);
  for (size_t at = 0; at < length;) {
    const size_t characterLength = Utf8CharacterLength(text + at);
    const unsigned char first = static_cast<unsigned char>(text[at]);
    // A character of several bytes goes out as it is; JSON needs no escape for it.
    if (characterLength > 1) {
      PutBytes(writer, text + at, characterLength);
    } else if (first >= 0x80) {
      // A length of 1 on a byte from 0x80 up means that no character begins here, since a lone
      // byte is a character only below 0x80.
      PutText(writer, ReplacementCharacter);
    } else {
      PutJsonEscapedByte(writer, first);
    }
    at += characterLength;
  }
}

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

// Begins with a comma, so the object must already hold a member. The name is written without
// escaping and must need none; a null or empty text leaves the whole field out.
void PutTextField(ByteWriter& writer, const char* name, const char* text) {
  if (!HasText(text)) return;
  PutText(writer, ",\"");
  PutText(writer, name);
  PutText(writer, "\":\"");
  PutEscapedText(writer, text);
  PutByte(writer, '"');
}

// Must come last: besides the nonce, as a string, it writes the brace that closes the outermost
// object.
void PutNonce(ByteWriter& writer, uint64_t nonce) {
  PutText(writer, ",\"nonce\":\"");
  PutDecimal(writer, nonce);
  PutText(writer, "\"}");
}

// Turns an overflow into 0, so a caller cannot mistake a command cut short for a complete one.
size_t Finished(const ByteWriter& writer) { return writer.overflowed ? 0 : writer.used; }

// ---------------------------------------------------------------------------------
// Reading

// What a value stands for, by where it is found.
enum class Role : uint8_t {
  // Has no children in ChildRole, so everything nested below an ignored value is ignored as well,
  // whatever its keys.
  Ignored,
  Top,
  Evt,
  Cmd,
  TopCode,
  TopMessage,
  Data,
  DataCode,
  DataMessage,
  User,
  GlobalName,
  Username,
};

// The longest key looked for is "global_name"; a longer key matches none.
constexpr size_t KeySize = 16;

// Unescaped text going into a fixed buffer, cut before the first character that does
// not fit with the terminator.
struct TextOut {
  char* start;
  size_t size;
  size_t used;
  bool cut;
};

// Needs a size of at least 1: the terminator is written at once, and Append subtracts 1 for it.
TextOut Into(char* start, size_t size) {
  start[0] = '\0';
  return {start, size, 0, false};
}

// Adds one whole character or nothing. After the first that does not fit, later ones are refused
// even if they are shorter, so the result is always a true beginning of the text. A null `out`
// means that the caller only wants the text checked.
void Append(TextOut* out, const char* bytes, size_t length) {
  if (out == nullptr || out->cut) return;
  // Cannot wrap, because `used` never passes size - 1. A 16-byte key buffer thus holds 15 bytes of
  // text.
  if (length > out->size - 1 - out->used) {
    out->cut = true;
    return;
  }
  memcpy(out->start + out->used, bytes, length);
  out->used += length;
  out->start[out->used] = '\0';
}

struct Reading {
  // The unread part runs from `at` up to `end`. The payload need not be zero-terminated, so each
  // read is checked against `end` first.
  const char* at;
  const char* end;
  DiscordMessage* message;
  // The top's code and message stand when the top has a "code"; data's only with
  // "evt":"ERROR", which may come after "data". So data's wait here.
  bool topHasCode;
  // False when the last top-level "code" was not a usable integer; topCode may then still hold the
  // value of an earlier one.
  bool topCodeValid;
  int64_t topCode;
  bool dataCodeValid;
  int64_t dataCode;
  char dataMessage[DiscordMessageSize];
  // global_name goes into the message's userName; username waits in case it is not a
  // string, or an empty one.
  bool globalNameIsText;
  char username[DiscordUserNameSize];
};

bool AtEnd(const Reading& reading) { return reading.at == reading.end; }

void SkipWhiteSpace(Reading& reading) {
  while (!AtEnd(reading) && (*reading.at == ' ' || *reading.at == '\t' || *reading.at == '\n' || *reading.at == '\r')) {
    ++reading.at;
  }
}

// Moves on only when the character matches, so callers can try one alternative after another at
// the same place.
bool Take(Reading& reading, char expected) {
  if (AtEnd(reading) || *reading.at != expected) return false;
  ++reading.at;
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits after "\u".
bool TakeHexUnit(Reading& reading, uint32_t* unit) {
  // The position stays where it was unless all four digits are present and valid.
  if (reading.end - reading.at < 4) return false;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = HexDigitValue(reading.at[i]);
    if (digit < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "00e9" gives 0xE9.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  reading.at += 4;
  *unit = value;
  return true;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Encodes a code point as one to four UTF-8 bytes: U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, that
// is C3 A9. The bytes go to Append in one call, so a full buffer cannot cut the character in two.
void AppendCodePoint(TextOut* out, uint32_t point) {
  char bytes[LongestUtf8Character];
  size_t length = 0;
  if (point < 0x80) {
    bytes[length++] = static_cast<char>(point);
  } else if (point < 0x800) {
    bytes[length++] = static_cast<char>(0xC0 | point >> 6);
    bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    bytes[length++] = static_cast<char>(0xE0 | point >> 12);
    bytes[length++] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));
  } else {
    bytes[length++] = static_cast<char>(0xF0 | point >> 18);
    bytes[length++] = static_cast<char>(0x80 | (point >> 12 & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
    bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));
  }
  Append(out, bytes, length);
}

// After "\u" and its four digits. A high surrogate takes the low one of the "\u" that
// follows it; without one, it stands alone and becomes U+FFFD, and what follows is
// read on its own.
void AppendEscapedUnit(Reading& reading, TextOut* out, uint32_t unit) {
  if (IsHighSurrogate(unit)) {
    // Looks ahead on a copy, so that when no low surrogate follows, the real position still stands
    // right after the first escape and the next one is parsed normally.
    Reading ahead = reading;
    uint32_t low = 0;
    if (Take(ahead, '\\') && Take(ahead, 'u') && TakeHexUnit(ahead, &low) && IsLowSurrogate(low)) {
      reading.at = ahead.at;
      // Each half gives ten bits: D83D and DE00 leave 0x3D and 0x200, which join to 0xF600, and
      // adding 0x10000 gives U+1F600.
      AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10 | (low - 0xDC00)));
      return;
    }
  }
  // U+0000 too: a text read is zero-terminated, and a name or event with a zero inside
  // must not read as the part before it.
  if (IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit == 0) {
    Append(out, ReplacementCharacter, sizeof ReplacementCharacter - 1);
    return;
  }
  AppendCodePoint(out, unit);
}

// A string, from its opening quote; its content unescaped into `out` when there is one.
bool ParseString(Reading& reading, TextOut* out) {
  // The two tables run in parallel: 'n' stands at index 5 in the first, and index 5 in the second
  // is the line feed.
  static const char shortForms[] = "\"\\/bfnrt";
  static const char meanings[] = "\"\\/\b\f\n\r\t";
  if (!Take(reading, '"')) return false;
  while (!AtEnd(reading)) {
    const unsigned char c = static_cast<unsigned char>(*reading.at);
    if (c == '"') {
      ++reading.at;
      return true;
    }
    // JSON allows control characters in a string only as escapes, so a raw one fails the message.
    if (c < 0x20) return false;
    if (c != '\\') {
      const size_t length = Utf8SequenceLength(reading.at, static_cast<size_t>(reading.end - reading.at));
      // Bad UTF-8 fails the whole message here, whereas the writing side replaces it.
      if (length == 0) return false;
      Append(out, reading.at, length);
      reading.at += length;
      continue;
    }
    ++reading.at;
    if (AtEnd(reading)) return false;
    const char escape = *reading.at++;
    if (escape == 'u') {
      uint32_t unit = 0;
      // Too few or wrong digits are a syntax error; only unpaired surrogates and zero are
      // replaced.
      if (!TakeHexUnit(reading, &unit)) return false;
      AppendEscapedUnit(reading, out, unit);
      continue;
    }
    // strchr also finds the terminator, so a zero byte after the backslash would pass as a valid
    // escape without this test.
    const char* found = escape == '\0' ? nullptr : strchr(shortForms, escape);
    if (found == nullptr) return false;
    Append(out, &meanings[found - shortForms], 1);
  }
  // The payload ended before the closing quote.
  return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as JSON writes it; `integer` says whether it is one of at most
// CodeDigitsLimit digits, without fraction or exponent, and `value` is then its value.
bool ParseNumber(Reading& reading, bool* integer, int64_t* value) {
  const bool negative = Take(reading, '-');
  if (AtEnd(reading) || !IsDigit(*reading.at)) return false;
  size_t digits = 0;
  int64_t magnitude = 0;
  // A leading zero stands alone in JSON. For "012" this takes the 0, and the caller then fails on
  // the 1, where it expects a comma or a closing bracket.
  if (*reading.at == '0') {
    ++reading.at;
    digits = 1;
  } else {
    while (!AtEnd(reading) && IsDigit(*reading.at)) {
      // Digits past the limit are counted but not added, which keeps the magnitude from
      // overflowing; the count then makes `whole` false.
      if (digits < CodeDigitsLimit) magnitude = magnitude * 10 + (*reading.at - '0');
      ++digits;
      ++reading.at;
    }
  }
  bool whole = digits <= CodeDigitsLimit;
  if (Take(reading, '.')) {
    // A fraction or exponent rules out an integer whatever its value: 1.0 and 1e3 are valid
    // numbers but never codes.
    whole = false;
    if (AtEnd(reading) || !IsDigit(*reading.at)) return false;
    while (!AtEnd(reading) && IsDigit(*reading.at)) ++reading.at;
  }
  if (Take(reading, 'e') || Take(reading, 'E')) {
    whole = false;
    // Takes at most one sign; the digit required next rejects a second.
    if (!Take(reading, '+')) Take(reading, '-');
    if (AtEnd(reading) || !IsDigit(*reading.at)) return false;
    while (!AtEnd(reading) && IsDigit(*reading.at)) ++reading.at;
  }
  *integer = whole;
  *value = negative ? -magnitude : magnitude;
  return true;
}

bool ParseWord(Reading& reading, const char* word) {
  const size_t length = strlen(word);
  // The length is compared first, so memcmp stays within the payload. Letters left over, as in
  // "trueish", fail in the caller.
  if (static_cast<size_t>(reading.end - reading.at) < length || memcmp(reading.at, word, length) != 0) return false;
  reading.at += length;
  return true;
}

Role ChildRole(Role parent, const char* key, size_t length) {
  struct Child {
    Role parent;
    const char* key;
    Role role;
  };
  // The place of a key matters as much as its name: "code" has one role at the top, another in
  // "data" and none in "user".
  static const Child children[] = {
      {Role::Top, "evt", Role::Evt},          {Role::Top, "cmd", Role::Cmd},
      {Role::Top, "code", Role::TopCode},     {Role::Top, "message", Role::TopMessage},
      {Role::Top, "data", Role::Data},        {Role::Data, "code", Role::DataCode},
      {Role::Data, "message", Role::DataMessage}, {Role::Data, "user", Role::User},
      {Role::User, "global_name", Role::GlobalName}, {Role::User, "username", Role::Username},
  };
  for (const Child& child : children) {
    // Equal lengths are required, so a key that merely begins like a known one does not match.
    if (child.parent == parent && strlen(child.key) == length && memcmp(child.key, key, length) == 0) return child.role;
  }
  return Role::Ignored;
}

// A value found again forgets what its earlier self left: the last counts.
void Forget(Reading& reading, Role role) {
  DiscordMessage& message = *reading.message;
  switch (role) {
    case Role::Evt: message.evt[0] = '\0'; break;
    case Role::Cmd: message.cmd[0] = '\0'; break;
    case Role::TopCode:
      // Set even if the value proves not to be an integer: the mere presence of a top "code" makes
      // Settle ignore the one in "data".
      reading.topHasCode = true;
      reading.topCodeValid = false;
      break;
    case Role::TopMessage: message.message[0] = '\0'; break;
    case Role::Data:
      reading.dataCodeValid = false;
      reading.dataMessage[0] = '\0';
      // A second "data" replaces the first whole, so the names found inside the first go too.
      Forget(reading, Role::User);
      break;
    case Role::DataCode: reading.dataCodeValid = false; break;
    case Role::DataMessage: reading.dataMessage[0] = '\0'; break;
    case Role::User:
      Forget(reading, Role::GlobalName);
      Forget(reading, Role::Username);
      break;
    case Role::GlobalName:
      reading.globalNameIsText = false;
      message.userName[0] = '\0';
      break;
    case Role::Username: reading.username[0] = '\0'; break;
    case Role::Ignored:
    case Role::Top: break;
  }
}

// Where a string in this role is kept, if anywhere.
TextOut TextFor(Reading& reading, Role role, bool* keep) {
  DiscordMessage& message = *reading.message;
  *keep = true;
  switch (role) {
    case Role::Evt: return Into(message.evt, sizeof message.evt);
    case Role::Cmd: return Into(message.cmd, sizeof message.cmd);
    case Role::TopMessage: return Into(message.message, sizeof message.message);
    case Role::DataMessage: return Into(reading.dataMessage, sizeof reading.dataMessage);
    case Role::GlobalName:
      // Set only for a string. A null global_name leaves it false, and Settle then falls back on
      // username.
      reading.globalNameIsText = true;
      return Into(message.userName, sizeof message.userName);
    case Role::Username: return Into(reading.username, sizeof reading.username);
    // A string in any other role is still parsed for its syntax, but not stored.
    default: *keep = false; return {nullptr, 0, 0, false};
  }
}

// Integers in other roles fall through and are dropped.
void KeepCode(Reading& reading, Role role, int64_t value) {
  if (role == Role::TopCode) {
    reading.topCodeValid = true;
    reading.topCode = value;
  } else if (role == Role::DataCode) {
    reading.dataCodeValid = true;
    reading.dataCode = value;
  }
}

// Declared ahead because objects and arrays parse their members through ParseValue, which in turn
// calls them.
bool ParseValue(Reading& reading, Role role, size_t depth);

bool ParseObject(Reading& reading, Role role, size_t depth) {
  // The depth limit bounds the recursion, and with it the stack that a deeply nested payload can
  // use.
  if (depth > DiscordJsonDepthLimit || !Take(reading, '{')) return false;
  SkipWhiteSpace(reading);
  if (Take(reading, '}')) return true;
  for (;;) {
    char key[KeySize];
    TextOut keyOut = Into(key, sizeof key);
    if (!ParseString(reading, &keyOut)) return false;
    SkipWhiteSpace(reading);
    if (!Take(reading, ':')) return false;
    // A key that did not fit is ignored rather than matched by its first part.
    const Role child = keyOut.cut || role == Role::Ignored ? Role::Ignored : ChildRole(role, key, keyOut.used);
    if (!ParseValue(reading, child, depth)) return false;
    SkipWhiteSpace(reading);
    if (Take(reading, '}')) return true;
    if (!Take(reading, ',')) return false;
    // The loop now demands another key, so a comma right before the closing brace is an error.
    SkipWhiteSpace(reading);
  }
}

bool ParseArray(Reading& reading, size_t depth) {
  if (depth > DiscordJsonDepthLimit || !Take(reading, '[')) return false;
  SkipWhiteSpace(reading);
  if (Take(reading, ']')) return true;
  for (;;) {
    // Elements are checked but never kept, so a "code" in an object inside an array has no effect.
    if (!ParseValue(reading, Role::Ignored, depth)) return false;
    SkipWhiteSpace(reading);
    if (Take(reading, ']')) return true;
    // ParseValue must find a value after the comma, so "[1,]" fails.
    if (!Take(reading, ',')) return false;
  }
}

// A value inside a container at `depth`, white space before it included.
bool ParseValue(Reading& reading, Role role, size_t depth) {
  SkipWhiteSpace(reading);
  if (AtEnd(reading)) return false;
  Forget(reading, role);
  switch (*reading.at) {
    // The container's depth is one more than its parent's; the top object is parsed at depth 1.
    case '{': return ParseObject(reading, role, depth + 1);
    case '[': return ParseArray(reading, depth + 1);
    case '"': {
      bool keep = false;
      TextOut out = TextFor(reading, role, &keep);
      return ParseString(reading, keep ? &out : nullptr);
    }
    case 't': return ParseWord(reading, "true");
    case 'f': return ParseWord(reading, "false");
    case 'n': return ParseWord(reading, "null");
    default: {
      bool integer = false;
      int64_t value = 0;
      if (!ParseNumber(reading, &integer, &value)) return false;
      // Otherwise the code stays invalid, as Forget left it.
      if (integer) KeepCode(reading, role, value);
      return true;
    }
  }
}

// Run once, after a successful parse, because "evt" may come after the members whose meaning it
// decides.
void Settle(Reading& reading) {
  DiscordMessage& message = *reading.message;
  if (strcmp(message.evt, "READY") != 0) {
    // A user name counts only in a READY message; in any other it is erased.
    message.userName[0] = '\0';
  } else if (!reading.globalNameIsText || message.userName[0] == '\0') {
    static_assert(sizeof message.userName == sizeof reading.username, "the names share a bound");
    // The arrays are equal in size, so the terminator is copied too. If username was missing as
    // well, the name ends up empty.
    memcpy(message.userName, reading.username, sizeof message.userName);
  }
  if (reading.topHasCode) {
    // The top's message is already in place, so only the code needs copying here.
    message.hasCode = reading.topCodeValid;
    message.code = reading.topCode;
  } else if (strcmp(message.evt, "ERROR") == 0) {
    message.hasCode = reading.dataCodeValid;
    message.code = reading.dataCode;
    static_assert(sizeof message.message == sizeof reading.dataMessage, "the messages share a bound");
    // Replaces whatever message stood at the top, even if "data" had none and this one is empty.
    memcpy(message.message, reading.dataMessage, sizeof message.message);
  } else {
    // Without a top code or an ERROR event, a "message" at the top is not reported.
    message.message[0] = '\0';
  }
  // Clears a leftover: after "code":5,"code":"x" topCode still holds 5, though it is no longer
  // valid.
  if (!message.hasCode) message.code = 0;
}

}  // namespace

size_t WriteDiscordHandshake(char* destination, size_t size, const char* clientId) {
  if (clientId == nullptr) return 0;
  // Looks one past the limit, enough to tell an overlong id from one of exactly the limit without
  // reading the rest.
  const size_t digits = strnlen(clientId, DiscordClientIdDigitsLimit + 1);
  if (digits == 0 || digits > DiscordClientIdDigitsLimit) return 0;
  for (size_t i = 0; i < digits; ++i) {
    // Digits alone need no escaping, so the id can be written below as raw bytes.
    if (!IsDigit(clientId[i])) return 0;
  }
  ByteWriter writer = StartWriting(destination, size);
  PutText(writer, "{\"v\":1,\"client_id\":\"");
  PutBytes(writer, clientId, digits);
  PutText(writer, "\"}");
  return Finished(writer);
}

// Opens the command, its "args" and the "activity" in turn. The last two are closed together after
// the optional fields, and PutNonce closes the command itself.
size_t WriteDiscordActivity(char* destination, size_t size, const DiscordActivity& activity, uint64_t nonce) {
  ByteWriter writer = StartWriting(destination, size);
  PutText(writer, "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":");
  PutDecimal(writer, activity.pid);
  PutText(writer, ",\"activity\":{\"type\":2,\"status_display_type\":");
  PutDecimal(writer, static_cast<uint8_t>(activity.statusDisplay));
  PutTextField(writer, "details", activity.details);
  PutTextField(writer, "state", activity.state);
  // A start of 0 means none, and the whole "timestamps" object is left out.
  if (activity.startUnixSeconds != 0) {
    PutText(writer, ",\"timestamps\":{\"start\":");
    PutDecimal(writer, activity.startUnixSeconds);
    PutByte(writer, '}');
  }
  PutText(writer, "}}");
  PutNonce(writer, nonce);
  return Finished(writer);
}

// Sends the same command as WriteDiscordActivity, but with "args" holding only the pid and no
// "activity" member.
size_t WriteDiscordClearActivity(char* destination, size_t size, uint32_t pid, uint64_t nonce) {
  ByteWriter writer = StartWriting(destination, size);
  PutText(writer, "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":");
  PutDecimal(writer, pid);
  PutByte(writer, '}');
  PutNonce(writer, nonce);
  return Finished(writer);
}

bool ReadDiscordMessage(DiscordMessage& message, const char* payload, size_t length) {
  // Cleared first, so members that the payload lacks read as empty or zero.
  memset(&message, 0, sizeof message);
  Reading reading = {};
  reading.at = payload;
  reading.end = payload + length;
  reading.message = &message;
  SkipWhiteSpace(reading);
  // Called directly rather than through ParseValue, so a payload whose top is an array, string or
  // number is refused, as is an empty one.
  bool whole = ParseObject(reading, Role::Top, 1);
  SkipWhiteSpace(reading);
  // Only white space may follow the object: "{} {}" fails.
  whole = whole && AtEnd(reading);
  if (!whole) {
    // The parser writes into the message as it goes, so a failure half way must erase what was
    // already stored.
    memset(&message, 0, sizeof message);
    return false;
  }
  Settle(reading);
  return true;
}
