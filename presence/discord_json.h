// The JSON that goes to Discord's local RPC pipe, and what is read from the JSON that
// comes back. Builds without windows.h and takes no memory but the caller's records
// and a bounded stack.
//
// Written (each into the caller's buffer, as one line of JSON, no frame header):
//   handshake  {"v":1,"client_id":"<id>"}
//   activity   {"cmd":"SET_ACTIVITY","args":{"pid":<pid>,"activity":{"type":2,
//               "status_display_type":<n>,"details":"…","state":"…",
//               "timestamps":{"start":<unix seconds>}}},"nonce":"<nonce>"}
//   clear      {"cmd":"SET_ACTIVITY","args":{"pid":<pid>},"nonce":"<nonce>"}
// Type 2 is "Listening". An empty details or state, and a start of 0, leave their key
// out, since Discord refuses an empty text. The texts are UTF-8 already cut to
// Discord's 128 characters and padded past one (a one-character text is refused with
// an error); here they are escaped: `"` and `\`, the control characters as \b \f \n \r
// \t or \u00XX, everything else as it is, DEL and every character beyond ASCII
// included. A byte that begins no well-formed UTF-8 sequence becomes U+FFFD, since
// Discord refuses a payload that is not UTF-8, and the rest of the text is kept. A text
// longer than DiscordTextLimit bytes is cut there, between two characters.
//
// Read: a payload is taken only when it is one JSON object, exactly as RFC 8259 writes
// it (strings in well-formed UTF-8 without raw control characters, no trailing commas,
// nothing but white space after it), nested at most DiscordJsonDepthLimit deep;
// anything else is broken and the caller drops the frame. From a whole payload:
// - "evt" and "cmd" at the top, when they are strings (Discord sends "evt":null in
//   answers to commands; that reads as "");
// - with "evt":"READY", the name to show for data.user: "global_name" when it is a
//   string and not empty (it is null for a user who chose no display name), else
//   "username";
// - "code" and "message": from the top when the top has a "code" key (the close
//   frame's {"code":4000,"message":"Invalid Client ID"}), else, with "evt":"ERROR",
//   from "data". The code counts when it is an integer written without fraction or
//   exponent, of at most 18 digits, and the message when it is a string.
// The texts are unescaped into UTF-8
// (\uXXXX and its surrogate pairs among the escapes; a surrogate without its partner,
// and U+0000, which would end the text early, become U+FFFD) and cut between two
// characters to their buffers. A key given twice
// counts as its last.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "settings/settings_model.h"  // DiscordStatusDisplay: Discord's own numbers

// A client id is an application's snowflake: the digits of a 64-bit number.
constexpr size_t DiscordClientIdDigitsLimit = 20;

// A text of at most 128 characters takes at most four bytes each in UTF-8; escaped,
// each of its bytes takes at most six (\u001F).
constexpr size_t DiscordTextLimit = 128 * 4;
constexpr size_t DiscordEscapedTextLimit = 6 * DiscordTextLimit;

// The fixed parts of each payload at their longest, numbers at their largest.
constexpr char LongestDiscordHandshake[] = "{\"v\":1,\"client_id\":\"18446744073709551615\"}";
constexpr char LongestDiscordActivityFrame[] =
    "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":4294967295,\"activity\":{\"type\":2,"
    "\"status_display_type\":255,\"details\":\"\",\"state\":\"\","
    "\"timestamps\":{\"start\":18446744073709551615}}},\"nonce\":\"18446744073709551615\"}";
constexpr char LongestDiscordClear[] =
    "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":4294967295},\"nonce\":\"18446744073709551615\"}";

constexpr size_t DiscordHandshakeLimit = sizeof LongestDiscordHandshake - 1;
constexpr size_t DiscordActivityLimit = sizeof LongestDiscordActivityFrame - 1 + 2 * DiscordEscapedTextLimit;
constexpr size_t DiscordClearLimit = sizeof LongestDiscordClear - 1;

struct DiscordActivity {
  uint32_t pid;  // the player's process
  DiscordStatusDisplay statusDisplay;
  const char* details;  // UTF-8, zero-terminated; "" (or null) leaves it out
  const char* state;
  uint64_t startUnixSeconds;  // when the track started playing; 0 leaves "timestamps" out
};

// Each returns the payload's length, or 0 having written nothing useful when it does
// not fit in `size` bytes; a buffer of the matching limit always fits. `nonce` tells
// Discord's answers apart: a number not used before on the connection, written in
// decimal as the nonce's text.

// 0 also when the id is empty, longer than DiscordClientIdDigitsLimit, or holds
// anything but the digits 0 to 9.
size_t WriteDiscordHandshake(char* destination, size_t size, const char* clientId);
size_t WriteDiscordActivity(char* destination, size_t size, const DiscordActivity& activity, uint64_t nonce);
size_t WriteDiscordClearActivity(char* destination, size_t size, uint32_t pid, uint64_t nonce);

constexpr size_t DiscordJsonDepthLimit = 32;  // objects and arrays, the outermost one counted

// The sizes of the texts read, each with its terminator. Names of events and commands
// are short words; a user's name is at most 32 characters.
constexpr size_t DiscordWordSize = 64;
constexpr size_t DiscordUserNameSize = 32 * 4 + 1;
constexpr size_t DiscordMessageSize = 256;

struct DiscordMessage {
  char evt[DiscordWordSize];  // "" when absent or not a string
  char cmd[DiscordWordSize];
  char userName[DiscordUserNameSize];  // "" but for READY with a user's name
  bool hasCode;
  int64_t code;
  char message[DiscordMessageSize];  // with the code; "" when it has none
};

// Reads the `length` bytes of a payload into `message`. False, with every field empty,
// when it is not one whole JSON object as described at the top.
bool ReadDiscordMessage(DiscordMessage& message, const char* payload, size_t length);
