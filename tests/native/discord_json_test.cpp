// The JSON said to Discord and read from it: the handshake and the ids refused, the
// activity with each text left out when empty, the texts escaped (quotes, backslashes,
// control characters, characters beyond ASCII, bytes that are no UTF-8) and cut, the
// longest activity against its buffer, the clear; what is read of a READY (global_name
// or username, escapes, surrogate pairs), of a close frame and of an ERROR, and the
// payloads refused as broken (cut short, followed by more, nested too deep).
#include "presence/discord_json.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// U+FFFD in UTF-8, three bytes. The cases expect one of these for each refused byte, not one for
// each broken sequence.
constexpr char Replacement[] = "\xEF\xBF\xBD";

// Returns just the bytes the writer says it wrote. A refusal is a length of 0 and so reads as an
// empty string, which is how the cases spell it.
std::string Handshake(const char* clientId, size_t size = 128) {
  // One byte more than the size the writer is told, so that data() points at real storage even for
  // a size of 0.
  std::vector<char> destination(size + 1, '#');
  return std::string(destination.data(), WriteDiscordHandshake(destination.data(), size, clientId));
}

// Works as Handshake does. The default size leaves room to spare over the longest activity, 6339
// bytes, so an empty result here is not for want of space.
std::string Activity(const DiscordActivity& activity, uint64_t nonce, size_t size = 8192) {
  std::vector<char> destination(size + 1, '#');
  return std::string(destination.data(), WriteDiscordActivity(destination.data(), size, activity, nonce));
}

// The details as the activity carries them, between the fixed parts written out below.
const std::string DetailsBefore =
    R"({"cmd":"SET_ACTIVITY","args":{"pid":1,"activity":{"type":2,"status_display_type":2,"details":")";
// Closes the details string, then the activity and the args. The nonce here and the pid in the
// part before must stay equal to the 1 and 1 that WithDetails passes.
const std::string DetailsAfter = R"("}},"nonce":"1"})";

// The empty state and the zero start keep every other optional part out, so the result differs
// from case to case in the details alone. The text goes in as a C string: a zero byte inside it
// would end it early.
std::string WithDetails(const std::string& text) {
  return Activity({1, DiscordStatusDisplay::Details, text.c_str(), "", 0}, 1);
}

// Counts pieces, not bytes: 171 pieces of three bytes make 513.
std::string Repeat(const std::string& piece, size_t count) {
  std::string repeated;
  for (size_t i = 0; i < count; ++i) repeated += piece;
  return repeated;
}

// Shared by every read in these tests and filled anew by each. Read copies the fields out into its
// own string, so a result outlives the next read, while a test may still look at the fields of the
// last one directly.
DiscordMessage Message;

// "broken", or what was read: "evt=… cmd=… user=… code=…|none message=…".
std::string Read(const std::string& payload) {
  // A refused payload must also leave the fields empty, so each broken case checks that as well as
  // the return value.
  if (!ReadDiscordMessage(Message, payload.data(), payload.size())) {
    EXPECT_STREQ(Message.evt, "");
    EXPECT_STREQ(Message.userName, "");
    EXPECT_FALSE(Message.hasCode);
    return "broken";
  }
  // The flag tells a code of 0 from no code at all: "code=0" against "code=none". The texts are
  // taken as C strings, so a zero byte within one would hide whatever came after it.
  return std::string("evt=") + Message.evt + " cmd=" + Message.cmd + " user=" + Message.userName +
         " code=" + (Message.hasCode ? std::to_string(Message.code) : "none") + " message=" + Message.message;
}

// As Discord sends it, trimmed of most of its configuration.
const std::string Ready =
    R"({"cmd":"DISPATCH","data":{"v":1,"config":{"cdn_host":"cdn.discordapp.com","api_endpoint":"//discord.com/api",)"
    R"("environment":"production"},"user":{"id":"1045800378228281345","username":"pemblark_fan","discriminator":"0",)"
    R"("global_name":"Pemblark Fan","avatar":"a1b2c3","avatar_decoration_data":null,"bot":false,"flags":32,)"
    R"("premium_type":0}},"evt":"READY","nonce":null})";

// The user is pasted in as raw JSON, so escapes in it reach the reader undecoded. The evt comes
// after the data, as in Discord's own message: the reader has met the user before it can know that
// this is a READY.
std::string ReadyWithUser(const std::string& user) {
  return R"({"cmd":"DISPATCH","data":{"v":1,"user":)" + user + R"(},"evt":"READY","nonce":null})";
}

}  // namespace

TEST(DiscordJson, WritesTheHandshakeForAnIdOfDigitsAlone) {
  struct Case {
    const char* clientId;
    const char* expected;
  };
  // Twenty digits pass, here the largest 64-bit number, and twenty-one do not. A sign, a space or
  // a letter refuses the id, and so does a quote, which written as it stands would end the JSON
  // string early.
  const Case cases[] = {
      {"123", R"({"v":1,"client_id":"123"})"},
      {"1045800378228281345", R"({"v":1,"client_id":"1045800378228281345"})"},
      {"18446744073709551615", R"({"v":1,"client_id":"18446744073709551615"})"},
      {"123456789012345678901", ""},
      {"", ""},
      {"12a", ""},
      {"-1", ""},
      {" 1", ""},
      {"1\"}", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Handshake(c.clientId), c.expected) << c.clientId;
  // The text is exactly 25 bytes, so a buffer of that size must do, with no room asked for a
  // terminator. At 24 the result is nothing at all, not a shortened text.
  EXPECT_EQ(Handshake("123", 25), R"({"v":1,"client_id":"123"})");
  EXPECT_EQ(Handshake("123", 24), "");
}

TEST(DiscordJson, WritesTheActivityLeavingOutEmptyTextsAndNoStart) {
  struct Case {
    DiscordActivity activity;
    uint64_t nonce;
    const char* expected;
  };
  // Each optional part must take its comma with it: with details, state and start all absent, the
  // activity ends straight after status_display_type. A null text counts as an empty one, and a
  // start of 0 leaves out the whole timestamps object.
  const Case cases[] = {
      {{4242, DiscordStatusDisplay::Details, "Song", "Artist", 1700000000}, 7,
       R"({"cmd":"SET_ACTIVITY","args":{"pid":4242,"activity":{"type":2,"status_display_type":2,"details":"Song",)"
       R"("state":"Artist","timestamps":{"start":1700000000}}},"nonce":"7"})"},
      {{4242, DiscordStatusDisplay::State, "", "Artist", 1700000000}, 8,
       R"({"cmd":"SET_ACTIVITY","args":{"pid":4242,"activity":{"type":2,"status_display_type":1,)"
       R"("state":"Artist","timestamps":{"start":1700000000}}},"nonce":"8"})"},
      {{4242, DiscordStatusDisplay::ApplicationName, "Song", "", 1700000000}, 9,
       R"({"cmd":"SET_ACTIVITY","args":{"pid":4242,"activity":{"type":2,"status_display_type":0,"details":"Song",)"
       R"("timestamps":{"start":1700000000}}},"nonce":"9"})"},
      {{4242, DiscordStatusDisplay::Details, "", "", 0}, 10,
       R"({"cmd":"SET_ACTIVITY","args":{"pid":4242,"activity":{"type":2,"status_display_type":2}},"nonce":"10"})"},
      {{1, DiscordStatusDisplay::Details, nullptr, nullptr, 0}, 0,
       R"({"cmd":"SET_ACTIVITY","args":{"pid":1,"activity":{"type":2,"status_display_type":2}},"nonce":"0"})"},
      {{4242, DiscordStatusDisplay::Details, "Song", "Artist", 0}, 11,
       R"({"cmd":"SET_ACTIVITY","args":{"pid":4242,"activity":{"type":2,"status_display_type":2,"details":"Song",)"
       R"("state":"Artist"}},"nonce":"11"})"},
  };
  // The nonce labels a failure, so each case needs its own.
  for (const Case& c : cases) EXPECT_EQ(Activity(c.activity, c.nonce), c.expected) << c.nonce;
}

TEST(DiscordJson, EscapesTheTextsAndReplacesBytesThatAreNoUtf8) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // A std::string, because the cases join it to literals with +, which two character arrays do not
  // allow.
  const std::string R = Replacement;
  // The valid edges are U+0080, the lowest character of two bytes, U+10FFFF, the highest there is,
  // and U+FFFD itself, which passes like any other. After a refused byte the reading goes on at
  // the very next one: in E6 97 x both bytes are replaced and the x is kept, and a good character
  // after FF comes through whole.
  const Case cases[] = {
      {"say \"hi\"", R"(say \"hi\")"},
      {"C:\\dir\\", R"(C:\\dir\\)"},
      {"a\nb\rc\td\be\ff", R"(a\nb\rc\td\be\ff)"},
      {"\x01\x1F x\x10", R"(\u0001\u001F x\u0010)"},
      {"del\x7F and / stay", "del\x7F and / stay"},
      {"Caf\xC3\xA9 \xE5\xA4\x9C\xE3\x81\xAB \xF0\x9F\x8E\xB5",
       "Caf\xC3\xA9 \xE5\xA4\x9C\xE3\x81\xAB \xF0\x9F\x8E\xB5"},
      {"edges \xC2\x80 \xF4\x8F\xBF\xBF \xEF\xBF\xBD", "edges \xC2\x80 \xF4\x8F\xBF\xBF \xEF\xBF\xBD"},
      {"a\x80z", "a" + R + "z"},
      {"end \xC3", "end " + R},
      {"overlong \xC0\x80", "overlong " + R + R},
      {"surrogate \xED\xA0\x80", "surrogate " + R + R + R},
      {"past the last \xF4\x90\x80\x80", "past the last " + R + R + R + R},
      {"no lead \xF5\x80", "no lead " + R + R},
      {"short \xE6\x97x", "short " + R + R + "x"},
      {"\xE6\x97\xA5\xFF\xE6\x97\xA5", "\xE6\x97\xA5" + R + "\xE6\x97\xA5"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithDetails(c.text), DetailsBefore + c.escaped + DetailsAfter) << c.text;
}

TEST(DiscordJson, CutsATextPastItsLimitBetweenCharacters) {
  struct Case {
    std::string text;
    std::string kept;
  };
  // The limit is 512 bytes of the text, and a character that would end past it goes whole. 510 + 2
  // is 512 and stays; 511 + 2 and 509 + 4 are both 513, so the last character is dropped and 511
  // or 509 bytes remain. Of 171 characters of three bytes, 170 remain, 510 bytes.
  const std::string a512(512, 'a');
  const Case cases[] = {
      {a512, a512},
      {a512 + "b", a512},
      {std::string(510, 'a') + "\xC3\xA9", std::string(510, 'a') + "\xC3\xA9"},
      {std::string(511, 'a') + "\xC3\xA9", std::string(511, 'a')},
      {std::string(509, 'a') + "\xF0\x9F\x8E\xB5", std::string(509, 'a')},
      {Repeat("\xE3\x81\x82", 171), Repeat("\xE3\x81\x82", 170)},
  };
  // The size labels a failure, since the texts are hundreds of bytes long.
  for (const Case& c : cases) EXPECT_EQ(WithDetails(c.text), DetailsBefore + c.kept + DetailsAfter) << c.text.size();
}

TEST(DiscordJson, TheLongestActivityFitsItsBufferExactly) {
  // Every byte of both texts escaped to six, every number at its largest: 195 bytes of
  // the rest and 2 x 3072.
  const std::string controls(512, '\x01');
  // 255 is none of the display values the other cases write, 0 to 2; it stands here for its three
  // digits. The 512 bytes of each text are at the limit before escaping, so nothing is cut and
  // each grows to 3072.
  const DiscordActivity longest = {4294967295u, static_cast<DiscordStatusDisplay>(255), controls.c_str(),
                                   controls.c_str(), UINT64_MAX};
  // Given the real limit as its size: were the constant below 6339, the writer would return
  // nothing and the size check would fail.
  const std::string written = Activity(longest, UINT64_MAX, DiscordActivityLimit);
  EXPECT_EQ(written.size(), 6339u);
  // The first 36 bytes run up to the pid's colon, and the other four are the pid's first digits.
  EXPECT_EQ(written.substr(0, 40), R"({"cmd":"SET_ACTIVITY","args":{"pid":4294)");
  // One byte short gives an empty result, as with the handshake.
  EXPECT_EQ(Activity(longest, UINT64_MAX, 6338), "");
}

TEST(DiscordJson, WritesTheClear) {
  char destination[DiscordClearLimit];
  const size_t length = WriteDiscordClearActivity(destination, sizeof destination, 4242, 12);
  EXPECT_EQ(std::string(destination, length), R"({"cmd":"SET_ACTIVITY","args":{"pid":4242},"nonce":"12"})");
  // The widest pid has ten digits and the widest nonce twenty, which makes 79 bytes.
  const std::string longest = R"({"cmd":"SET_ACTIVITY","args":{"pid":4294967295},"nonce":"18446744073709551615"})";
  // The size passed is the text's own, not the array's, so DiscordClearLimit must be at least 79
  // for the write to stay inside the array.
  EXPECT_EQ(WriteDiscordClearActivity(destination, longest.size(), 4294967295u, UINT64_MAX), longest.size());
  EXPECT_EQ(std::string(destination, longest.size()), longest);
  EXPECT_EQ(WriteDiscordClearActivity(destination, longest.size() - 1, 4294967295u, UINT64_MAX), 0u);
}

TEST(DiscordJson, ReadsTheNameToShowFromReady) {
  struct Case {
    const char* name;
    std::string payload;
    // Where an A follows an escaped byte, the literal is split in two: A is a hexadecimal digit,
    // and the compiler would read it as part of the \xBD before it.
    const char* expected;
  };
  // A global_name that is a string and not empty wins over username in either order; otherwise
  // username is shown, and neither outside a READY. The pair D83C DFB5 makes 0x10000 + 0x3C *
  // 0x400 + 0x3B5, U+1F3B5. A surrogate without its partner becomes U+FFFD and what follows it is
  // still read, as the A is. An escaped zero becomes U+FFFD too, so "READY" with one after it is
  // another event and shows no user. A repeated data replaces the first whole: its global_name is
  // forgotten.
  const Case cases[] = {
      {"as Discord sends it", Ready, "evt=READY cmd=DISPATCH user=Pemblark Fan code=none message="},
      {"global_name null", ReadyWithUser(R"({"username":"pemblark_fan","global_name":null})"),
       "evt=READY cmd=DISPATCH user=pemblark_fan code=none message="},
      {"global_name before username", ReadyWithUser(R"({"global_name":"Fan","username":"pemblark_fan"})"),
       "evt=READY cmd=DISPATCH user=Fan code=none message="},
      {"no global_name", ReadyWithUser(R"({"id":"1","username":"pemblark_fan"})"),
       "evt=READY cmd=DISPATCH user=pemblark_fan code=none message="},
      {"global_name not a string", ReadyWithUser(R"({"global_name":7,"username":"pemblark_fan"})"),
       "evt=READY cmd=DISPATCH user=pemblark_fan code=none message="},
      {"global_name empty", ReadyWithUser(R"({"global_name":"","username":"pemblark_fan"})"),
       "evt=READY cmd=DISPATCH user=pemblark_fan code=none message="},
      {"no user", R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY"})",
       "evt=READY cmd=DISPATCH user= code=none message="},
      {"escapes", ReadyWithUser(R"({"global_name":"\"DJ\" \\ \/ \u0041\u00e9\u65E5 \t."})"),
       "evt=READY cmd=DISPATCH user=\"DJ\" \\ / A\xC3\xA9\xE6\x97\xA5 \t. code=none message="},
      {"a surrogate pair", ReadyWithUser(R"({"global_name":"\ud83c\udfb5 on"})"),
       "evt=READY cmd=DISPATCH user=\xF0\x9F\x8E\xB5 on code=none message="},
      {"surrogates without partners, and a zero",
       ReadyWithUser(R"({"global_name":"\ud83c-\udfb5-\ud83c\u0041-\udfb5\ud83c-\u0000"})"),
       "evt=READY cmd=DISPATCH user=\xEF\xBF\xBD-\xEF\xBF\xBD-\xEF\xBF\xBD" "A-\xEF\xBF\xBD\xEF\xBF\xBD-\xEF\xBF\xBD "
       "code=none message="},
      {"UTF-8 as it is", ReadyWithUser("{\"global_name\":\"\xE5\xA4\x9C\xE3\x81\xAB \xF0\x9F\x8E\xB5\"}"),
       "evt=READY cmd=DISPATCH user=\xE5\xA4\x9C\xE3\x81\xAB \xF0\x9F\x8E\xB5 code=none message="},
      {"a user outside READY", R"({"cmd":"DISPATCH","data":{"user":{"username":"x"}},"evt":"ACTIVITY_JOIN"})",
       "evt=ACTIVITY_JOIN cmd=DISPATCH user= code=none message="},
      {"evt after data, white space everywhere",
       " \r\n\t{ \"data\" : { \"user\" : { \"username\" : \"late\" } } , \"evt\" : \"READY\" } \n",
       "evt=READY cmd= user=late code=none message="},
      {"a key given twice counts as its last",
       R"({"evt":"ERROR","data":{"user":{"global_name":"first"}},"data":{"user":{"username":"second"}},"evt":"READY"})",
       "evt=READY cmd= user=second code=none message="},
      {"a key spelt with escapes", R"({"\u0065vt":"READY","data":{"user":{"user\u006Eame":"x"}}})",
       "evt=READY cmd= user=x code=none message="},
      {"a key with a zero after it", R"({"evt\u0000":"READY","evt":"X"})", "evt=X cmd= user= code=none message="},
      {"an event with a zero after it", R"({"evt":"READY\u0000","data":{"user":{"username":"x"}}})",
       "evt=READY\xEF\xBF\xBD cmd= user= code=none message="},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.payload), c.expected) << c.name;
}

TEST(DiscordJson, CutsANameBetweenCharacters) {
  // 43 characters of three bytes: 42 fit in 128 bytes.
  EXPECT_EQ(Read(ReadyWithUser("{\"username\":\"" + Repeat("\xE3\x81\x82", 43) + "\"}")),
            "evt=READY cmd=DISPATCH user=" + Repeat("\xE3\x81\x82", 42) + " code=none message=");
  // The same name spelt in escapes, six bytes each in the payload. The limit counts the decoded
  // bytes, so 42 characters, 126 bytes, are kept again; the 43rd would end at 129.
  EXPECT_EQ(Read(ReadyWithUser("{\"username\":\"" + Repeat("\\u3042", 43) + "\"}")),
            "evt=READY cmd=DISPATCH user=" + Repeat("\xE3\x81\x82", 42) + " code=none message=");
  // One-byte characters fill all 128 bytes, so the field needs one more for its terminator.
  EXPECT_EQ(Read(ReadyWithUser("{\"username\":\"" + std::string(200, 'n') + "\"}")),
            "evt=READY cmd=DISPATCH user=" + std::string(128, 'n') + " code=none message=");
}

TEST(DiscordJson, ReadsTheCodeAndMessageOfACloseOrAnError) {
  struct Case {
    const char* name;
    std::string payload;
    const char* expected;
  };
  // The top level's code and message come before data's, and data's count only in an ERROR. A
  // message is read only beside a code key: alone, "hello" is ignored, yet next to a code that is
  // a string, a fraction or too long, the message is kept and only the code is missing. A code
  // must be written as a plain integer, so 4000.0 and 4E3 give none, and eighteen digits are the
  // most taken.
  const Case cases[] = {
      {"close for a bad id", R"({"code":4000,"message":"Invalid Client ID"})",
       "evt= cmd= user= code=4000 message=Invalid Client ID"},
      {"an error answering a command",
       R"({"cmd":"SET_ACTIVITY","data":{"code":4000,"message":"child \"activity\" fails because [child \"state\" )"
       R"(fails because [\"state\" length must be at least 2 characters long]]"},"evt":"ERROR","nonce":"3"})",
       "evt=ERROR cmd=SET_ACTIVITY user= code=4000 message=child \"activity\" fails because [child \"state\" fails "
       "because [\"state\" length must be at least 2 characters long]]"},
      {"evt after the error's data", R"({"data":{"message":"Unknown","code":1000},"evt":"ERROR"})",
       "evt=ERROR cmd= user= code=1000 message=Unknown"},
      {"an answer that succeeded", R"({"cmd":"SET_ACTIVITY","data":{"name":"iTunes","type":2},"evt":null,"nonce":"4"})",
       "evt= cmd=SET_ACTIVITY user= code=none message="},
      {"data's code outside an error", R"({"cmd":"X","data":{"code":5,"message":"m"},"evt":"READY"})",
       "evt=READY cmd=X user= code=none message="},
      {"a message without a code", R"({"message":"hello"})", "evt= cmd= user= code=none message="},
      {"the top's code before data's",
       R"({"code":1001,"message":"top","data":{"code":2,"message":"data"},"evt":"ERROR"})",
       "evt=ERROR cmd= user= code=1001 message=top"},
      {"a negative code", R"({"code":-1,"message":"m"})", "evt= cmd= user= code=-1 message=m"},
      {"eighteen digits", R"({"code":123456789012345678})", "evt= cmd= user= code=123456789012345678 message="},
      {"nineteen digits", R"({"code":1234567890123456789,"message":"m"})", "evt= cmd= user= code=none message=m"},
      {"a fraction", R"({"code":4000.0,"message":"m"})", "evt= cmd= user= code=none message=m"},
      {"an exponent", R"({"code":4E3,"message":"m"})", "evt= cmd= user= code=none message=m"},
      {"a string", R"({"code":"4000","message":"m"})", "evt= cmd= user= code=none message=m"},
      {"zero", R"({"code":0,"message":"m"})", "evt= cmd= user= code=0 message=m"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.payload), c.expected) << c.name;
}

TEST(DiscordJson, RefusesWhatIsNotOneWholeObject) {
  const std::string close = R"({"code":4000,"message":"Invalid Client ID"})";
  // Bytes that are no UTF-8 refuse a payload here, where the writer replaces them in its own
  // texts. A byte order mark before the object is refused, and so is a form feed after it, which
  // is not among JSON's four white space characters. The two payloads holding a zero byte are
  // built with their lengths, 8 and 9, because a string made from the literal alone would stop at
  // the zero.
  const std::vector<std::string> broken = {
      "",
      " \n",
      "[]",
      "\"READY\"",
      "4000",
      "null",
      "{",
      close.substr(0, close.size() - 1),
      close.substr(0, 20),
      close + "x",
      close + "{}",
      close + ",",
      "\xEF\xBB\xBF" + close,
      R"({"a":1,})",
      R"({,})",
      R"({"a" 1})",
      R"({"a":1 "b":2})",
      R"({'a':1})",
      R"({a:1})",
      R"({"a":[1,2,]})",
      R"({"a":[1 2]})",
      R"({"a":01})",
      R"({"a":1.})",
      R"({"a":.5})",
      R"({"a":-})",
      R"({"a":+1})",
      R"({"a":1e})",
      R"({"a":NaN})",
      R"({"a":tru})",
      R"({"a":nul})",
      R"({"a":True})",
      R"({"a":"\q"})",
      R"({"a":"\u12"})",
      R"({"a":"\u12G4"})",
      R"({"a":"\)",
      "{\"a\":\"tab\there\"}",
      "{\"a\":\"line\nbreak\"}",
      "{\"a\":\"\xC3\"}",
      "{\"a\":\"\xC0\xAF\"}",
      "{\"a\":\"\xED\xA0\x80\"}",
      "{\"a\":\"\xFF\"}",
      "{\"a\":1}\xFF",
      std::string("{\"a\":1}\0", 8),
      std::string("{\"a\":\"\0\"}", 9),
      "{\"a\":1}\f",
  };
  for (const std::string& payload : broken) EXPECT_EQ(Read(payload), "broken") << payload;
  // The other side of the line: an empty object is whole, and keys the reader has no use for are
  // accepted whatever valid value they hold, including -0, an exponent with a sign and empty
  // containers.
  EXPECT_EQ(Read(R"({})"), "evt= cmd= user= code=none message=");
  EXPECT_EQ(Read(R"({"a":[1,-0.5e+7,true,false,null,{},[],"\b"],"b":{"c":-0}})"), "evt= cmd= user= code=none message=");
}

TEST(DiscordJson, TakesThirtyTwoLevelsAndRefusesThirtyThree) {
  // The object and 31 arrays inside it, or 32.
  EXPECT_EQ(Read("{\"a\":" + std::string(31, '[') + std::string(31, ']') + "}"), "evt= cmd= user= code=none message=");
  // The outer object counts as a level, so 32 arrays inside it make 33.
  EXPECT_EQ(Read("{\"a\":" + std::string(32, '[') + std::string(32, ']') + "}"), "broken");
  // Objects count like arrays, and the number in the innermost one adds no level: 32 pass and 33
  // do not.
  EXPECT_EQ(Read(Repeat("{\"a\":", 32) + "1" + std::string(32, '}')), "evt= cmd= user= code=none message=");
  EXPECT_EQ(Read(Repeat("{\"a\":", 33) + "1" + std::string(33, '}')), "broken");
  // Far deeper than the stack would carry, had the depth no bound.
  EXPECT_EQ(Read("{\"a\":" + std::string(100000, '[')), "broken");
}

TEST(DiscordJson, ABrokenPayloadLeavesNothingOfTheLastOne) {
  EXPECT_EQ(Read(Ready), "evt=READY cmd=DISPATCH user=Pemblark Fan code=none message=");
  // Only the last brace is missing, so the evt, cmd and user have all gone by before the payload
  // proves broken. None of them may remain, neither from this payload nor from the good one before
  // it.
  EXPECT_EQ(Read(Ready.substr(0, Ready.size() - 1)), "broken");
  // Read checks evt, userName and hasCode itself; cmd, which held DISPATCH after the good payload,
  // is checked here.
  EXPECT_STREQ(Message.cmd, "");
  EXPECT_STREQ(Message.message, "");
}
