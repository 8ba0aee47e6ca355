// The query's messages against bytes written by hand from the wire rules
// (tag = field number << 3 | wire type; varints low group first), so that
// a mistake the generated code and our reading of it share still shows.
#include <gtest/gtest.h>

#include "KQCloudCodec.h"
#include "KQCloudText.h"
#include "RkTestServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const char *text) { return rktest::FromHex(text); }

// Bytes as spaced hex pairs, "0a 06", so that a failed comparison prints something readable. The
// loop variable is unsigned because a negative char, such as 0xe4 where char is signed, would
// index before the start of the digits.
std::string hexOf(const std::string &s) {
  static const char *digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// 你好 ni'hao nihao, caret 5: sentence (1), pinyin (3), comp (4), caretpos (7).
const char *kItemNihao = "0a 06 e4bda0e5a5bd  1a 06 6e692768616f  22 05 6e6968616f  38 05";
// 世界 shi'jie shijie, caret 6.
const char *kItemShijie = "0a 06 e4b896e7958c  1a 07 736869276a6965  22 06 7368696a6965  38 06";

// Leaves a space after each part, the last one too, so byte pairs of neighbouring parts stay
// apart.
std::string join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string &p : parts) out += p + " ";
  return out;
}

TEST(KQCloudCodec, AQueryCarriesExactlyItsTwelveFields) {
  KQCloudRequestData q;
  q.pInputString = "nihao";
  q.pLocalString = "never sent";
  q.pLastCommit = "never sent";
  q.nSN = 7;
  q.nFuzzy = 0x15;
  q.nTradition = 0;
  q.nCorrect = 1;
  q.nCaretPos = 300;
  q.nPinyinSchemeId = 4;
  // Tags worked out: product is field 4 with a length, 4 << 3 | 2 = 0x22. Field 18 as a varint is
  // 144, which needs two bytes: 144 = 128 + 16 gives 90 01. The caret 300 = 2 * 128 + 44 gives ac
  // 02. The local string and last commit set above have no bytes here.
  const std::string want = join({
      "0a 05 6e6968616f",                // input "nihao"
      "10 07",                           // sn 7
      "18 00",                           // version 0
      "22 0a 6d6f7276656c5f6d6163",      // product "morvel_mac"
      "2a 02 7531",                      // uid "u1"
      "30 01",                           // app_type 1
      "38 15",                           // fuzzy_flag
      "40 00",                           // trad_flag false
      "48 01",                           // correct_flag true
      "50 01",                           // request_num 1
      "68 04",                           // pinyin_scheme (13)
      "90 01 ac 02",                     // optional_caretpos (18) 300
  });
  const Bytes want1 = hex(want.c_str());
  EXPECT_EQ(hexOf(KQCloudCodec::encodeRequest(q, "u1")), hexOf(std::string(want1.begin(), want1.end())));

  // No serial on the machine: uid is sent, empty. A traditional flag other
  // than 0 and any correction value are sent as true.
  KQCloudRequestData r;
  r.pInputString = "";
  r.nTradition = 9;
  r.nCorrect = 2;
  // Zero and empty values are still written: 0a 00 is an empty input and 10 00 a serial of 0. The
  // answer is again twelve fields, with 40 01 and 48 01 for the flags 9 and 2.
  const Bytes want2 = hex("0a 00 10 00 18 00 22 0a 6d6f7276656c5f6d6163 2a 00 30 01 38 00 40 01 48 01 50 01 68 00 90 01 00");
  EXPECT_EQ(hexOf(KQCloudCodec::encodeRequest(r, "")), hexOf(std::string(want2.begin(), want2.end())));
}

TEST(KQCloudCodec, AnswersAsTheyAreRead) {
  // The byte after 1a is the candidate's length and must match its parts: kItemNihao has 8 + 8 + 7
  // + 2 = 25 bytes (19), kItemShijie 8 + 9 + 8 + 2 = 27 (1b). With the unknown 7a and 5d fields, 3
  // and 5 bytes long, the first grows to 33 (21).
  const struct {
    const char *name;
    std::string bytes;
    uint32_t error, sn;
    // No value means that no candidate was taken; an empty string means that a candidate was taken
    // but lacked that field.
    std::optional<std::string> result, pinyin, comp;
    uint32_t caret;
  } cases[] = {
      {"kOK and no candidate: no texts", "08 00 10 07", 0, 7, std::nullopt, std::nullopt, std::nullopt, 0},
      {"one candidate", join({"08 00 10 07 1a 19", kItemNihao}), 0, 7, "你好", "ni'hao", "nihao", 5},
      {"two candidates: the last one wins",
       join({"08 00 10 07 1a 19", kItemNihao, "1a 1b", kItemShijie}), 0, 7, "世界", "shi'jie", "shijie", 6},
      {"a candidate with only its sentence: empty texts", "08 00 10 02 1a 08 0a 06 e4bda0e5a5bd", 0, 2, "你好", "", "",
       0},
      {"unknown fields at both levels are passed over",
       join({"08 00 48 2a 10 07 1a 21", kItemNihao, "7a 01 78 5d 01020304"}), 0, 7, "你好", "ni'hao", "nihao", 5},
      {"fields out of order", "38 05 10 07 1a 0c 38 05 22 05 6e6968616f 0a 01 78 08 00", 0, 7, "x", "", "nihao", 5},
      {"not kOK: the code and no texts", join({"08 01 10 09 1a 19", kItemNihao}), 1, 9, std::nullopt, std::nullopt,
       std::nullopt, 0},
      {"no serial echoed reads 0", "08 08", 8, 0, std::nullopt, std::nullopt, std::nullopt, 0},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    const Bytes b = hex(t.bytes.c_str());
    KQCloudResponseData r;
    // A serial the payload doesn't hold must come out as 0, so the field starts with another value
    // to show that a successful read overwrites it.
    r.nSN = 77;
    ASSERT_TRUE(KQCloudCodec::decodeResponse(b.data(), b.size(), 1 << 20, &r));
    EXPECT_EQ(r.nError, t.error);
    EXPECT_EQ(r.nSN, t.sn);
    EXPECT_EQ(r.pResultString, t.result);
    EXPECT_EQ(r.pPinyinString, t.pinyin);
    EXPECT_EQ(r.pCompString, t.comp);
    EXPECT_EQ(r.nCaretPos, t.caret);
  }
}

TEST(KQCloudCodec, MalformedPayloadsAreRefusedAndLeaveTheAnswerFailed) {
  // Where a case holds 08 00, the error code is there and is kOK, so the refusal comes from the
  // defect in its name. 23 and 24 open and close a group of field 4, 0e is field 1 with wire type
  // 6, and 49 announces eight bytes where two follow. The last case is 31 bytes against a limit of
  // 20; the test above accepts the same bytes under a larger limit.
  const struct {
    const char *name;
    std::string bytes;
    size_t limit;
  } cases[] = {
      {"empty: no error code", "", 1024},
      {"truncated varint", "08 80", 1024},
      {"a varint of eleven bytes", "10 ffffffffffffffffffff01 08 00", 1024},
      {"a length past the end", "08 00 1a 05 0a 01 78", 1024},
      {"a length past the end inside a candidate", "08 00 1a 03 0a 05 78", 1024},
      {"a group at the top", "08 00 23 08 01 24", 1024},
      {"a group inside a candidate", "08 00 1a 07 0a 01 78 4b 08 01 4c", 1024},
      {"an end of group alone", "08 00 24", 1024},
      {"an undefined wire type", "08 00 0e", 1024},
      {"field number 0", "08 00 00 00", 1024},
      {"a fixed64 cut short", "08 00 49 0102", 1024},
      {"ec missing", "10 07", 1024},
      {"ec not a known code", "08 63 10 07", 1024},
      {"a candidate without sentence", "08 00 1a 07 1a 05 6e6968616f", 1024},
      {"invalid UTF-8 in the sentence", "08 00 1a 03 0a 01 ff", 1024},
      {"an overlong form in the pinyin", "08 00 1a 07 0a 01 78 1a 02 c0af", 1024},
      {"a surrogate in the composition", "08 00 1a 08 0a 01 78 22 03 eda080", 1024},
      {"over the limit", join({"08 00 10 07 1a 19", kItemNihao}), 20},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    const Bytes b = hex(t.bytes.c_str());
    KQCloudResponseData r;
    r.nSN = 77;
    EXPECT_FALSE(KQCloudCodec::decodeResponse(b.data(), b.size(), t.limit, &r));
    // 1 is the error a new answer starts with and 77 the serial set above. Even a payload with a
    // readable serial, such as 08 63 10 07, must not leave its 7 behind.
    EXPECT_EQ(r.nError, 1u);
    EXPECT_EQ(r.nSN, 77u);
    EXPECT_FALSE(r.pResultString || r.pPinyinString || r.pCompString);
  }
  KQCloudResponseData r;
  // A null pointer with a length is refused, not read.
  EXPECT_FALSE(KQCloudCodec::decodeResponse(nullptr, 4, 1024, &r));
  EXPECT_FALSE(KQCloudCodec::decodeResponse(nullptr, 0, 1024, &r));  // no error code
}

TEST(KQCloudText, StrictUtf8AndBothDirections) {
  // The refused forms, decoded loosely: c0 af and e0 80 af both give U+002F, which has a one-byte
  // form; f4 90 80 80 gives U+110000, one past the last code point; ed a0 80 gives U+D800, half of
  // a surrogate pair.
  const struct {
    const char *name;
    std::string text;
    bool valid;
  } cases[] = {
      {"ASCII", "nihao", true},
      {"three-byte", "\xe4\xbd\xa0", true},
      {"four-byte", "\xf0\x9f\x98\x80", true},
      {"largest", "\xf4\x8f\xbf\xbf", true},
      {"past U+10FFFF", "\xf4\x90\x80\x80", false},
      {"overlong slash", "\xc0\xaf", false},
      {"overlong three-byte", "\xe0\x80\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"lone continuation", "\x80", false},
      {"cut short", "\xe4\xbd", false},
      {"bad continuation", "\xe4\x28\xa0", false},
      {"0xff", "\xff", false},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(KQCloudText::isUtf8(t.text), t.valid);
    if (t.valid) {
      // The four-byte case also takes the way through a surrogate pair, U+1F600 being D83D DE00 in
      // UTF-16.
      EXPECT_EQ(KQCloudText::utf8Of(KQCloudText::utf16Of(t.text)), t.text);
    }
  }
  // Conversion doesn't fail on bad input: the bad byte or lone surrogate becomes U+FFFD and the
  // text around it stays. The literal is split because "\xffb" would be read as one longer hex
  // escape.
  EXPECT_EQ(KQCloudText::utf16Of("a\xff" "b"), u"a\uFFFDb");
  EXPECT_EQ(KQCloudText::utf8Of(u"\xD800x"), "\xef\xbf\xbdx");
  EXPECT_EQ(KQCloudText::utf8Of(u"我爱北京"), "我爱北京");
}

}  // namespace
