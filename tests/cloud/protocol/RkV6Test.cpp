// Envelope version 6 and the key manager: the request's fields byte for
// byte, the sealed temporary key opened by the service's side, answers with
// and without a session key, session-key lifetimes on a fake clock, and
// every kind of malformed answer refused with its code.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "RkTestEnv.h"
#include "rkv6.h"

using namespace rktest;

namespace {

const char *kDigits = "123456789";
// zlib's output for "123456789", framed with its length.
const char *kDigitsFrame = "00000009 789c33343236313533b7b00400091e01de";

class RkV6Test : public RkProtoTest {
 protected:
  // First contact up to the point where the service answers.
  struct Contact {
    rkp_v6 *handle = nullptr;
    V6Request request{};
  };
  Contact Start(const std::string &text = "query") {
    Contact c;
    c.handle = NewV6();
    c.request = OpenV6(BuildV6(c.handle, FromText(text)));
    return c;
  }

  // A good answer carrying a session key, and the payload it delivers.
  static Answer SessionAnswer() {
    Answer a;
    a.keyPart = FromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    a.payload = FromText("payload bytes");
    a.keyId = 0x0102;
    a.lifetime = 30;
    return a;
  }
};

TEST_F(RkV6Test, RequestFieldsByteForByte) {
  rkp_v6 *h = NewV6();
  Bytes req = BuildV6(h, FromText(kDigits));
  V6_Destroy(h);
  // 14-byte header: length, version, NaCl | AES << 4, compressed | AES << 4,
  // entry 1, key block 64/8, CRC-32 of the message, four zero bytes.
  ASSERT_EQ(req.size(), 14u + 64u + 32u);
  EXPECT_EQ(Bytes(req.begin(), req.begin() + 14), FromHex("0e 06 34 31 01 08 cbf43926 00000000"));

  V6Request r = OpenV6(req);
  // The body is the framed zlib data under the temporary key, padded with
  // eleven 11s.
  Bytes padded = FromHex(kDigitsFrame);
  padded.insert(padded.end(), 11, 0x0b);
  EXPECT_EQ(EcbDecryptRaw(r.tempKey, Bytes(req.begin() + 78, req.end())), padded);
  EXPECT_EQ(r.message, FromText(kDigits));
}

TEST_F(RkV6Test, EmptyMessageStillFramesAndSeals) {
  rkp_v6 *h = NewV6();
  int32_t n = 0;
  const uint8_t none = 0;
  uint8_t *p = V6_BuildRequest(h, &none, 0, &n);
  ASSERT_NE(p, nullptr);
  Bytes req = Take(p, n);
  V6_Destroy(h);
  EXPECT_EQ(Bytes(req.begin() + 6, req.begin() + 10), FromHex("00000000"));
  V6Request r = OpenV6(req);
  EXPECT_EQ(r.frame, FromHex("00000000 789c030000000001"));
  EXPECT_TRUE(r.message.empty());
}

TEST_F(RkV6Test, EntryIndexCountsFromOneAndNamesTheSealingKey) {
  std::vector<ServerKeys> entries = {MakeServerKeys("000000000000000000000000"),
                                     MakeServerKeys("111111111111111111111111")};
  for (int round = 0; round < 8; round++) {
    rkp_v6 *h = V6_Create();
    for (size_t i = 0; i < entries.size(); i++) V6_AddPublicKey(h, (int)i, entries[i].pk, entries[i].nonce);
    Bytes req = BuildV6(h, FromText("x"));
    V6_Destroy(h);
    ASSERT_TRUE(req[4] == 1 || req[4] == 2);
    V6Request r{};
    std::string why;
    EXPECT_TRUE(OpenV6Request(entries, req, &r, &why)) << why;
    // The other entry cannot open it.
    std::vector<ServerKeys> swapped = {entries[1], entries[0]};
    EXPECT_FALSE(OpenV6Request(swapped, req, &r, &why));
  }
}

TEST_F(RkV6Test, EveryHandleGetsItsOwnTemporaryKey) {
  Contact a = Start(), b = Start();
  EXPECT_NE(a.request.tempKey, b.request.tempKey);
  // And a second request from one handle reuses its key with a new sealing.
  V6Request again = OpenV6(BuildV6(a.handle, FromText("query")));
  EXPECT_EQ(again.tempKey, a.request.tempKey);
  EXPECT_NE(memcmp(again.clientPk, a.request.clientPk, 32), 0);
  V6_Destroy(a.handle);
  V6_Destroy(b.handle);
}

TEST_F(RkV6Test, NoKeyEntryBuildsNothing) {
  rkp_v6 *h = V6_Create();
  int32_t n = 0;
  const uint8_t msg[] = {1, 2, 3};
  EXPECT_EQ(V6_BuildRequest(h, msg, 3, &n), nullptr);
  EXPECT_EQ(n, RKP_ERR_ENCODE);
  V6_Destroy(h);
}

TEST_F(RkV6Test, HandleMadeWhileASessionKeyIsLiveCannotBuild) {
  InstallSession(7, kFipsKey, 10);
  skyprobe::V6 inner;
  skyprobe::sbuffer_t header;
  EXPECT_EQ(inner.buildRequestHeader(header, 0, 1), -100);
  EXPECT_TRUE(header.empty());

  rkp_v6 *h = NewV6();
  int32_t n = 0;
  const uint8_t msg[] = {1};
  EXPECT_EQ(V6_BuildRequest(h, msg, 1, &n), nullptr);
  EXPECT_EQ(n, RKP_ERR_ENCODE);
  V6_Destroy(h);
}

TEST_F(RkV6Test, AnswerFieldsByteForByte) {
  Contact c = Start();
  // Header written out: 16, 6, 0, not compressed, CRC-32 of the plain data,
  // three unread bytes, N = 16, key id 1234, lifetime 60 minutes. Plain
  // data: the session key 00..0f, then "ok"; padded with fourteen 14s.
  Bytes answer = FromHex("10 06 00 00 c482829e 000000 10 1234 003c");
  Bytes plain = FromHex("000102030405060708090a0b0c0d0e0f 6f6b 0e0e0e0e0e0e0e0e0e0e0e0e0e0e");
  Bytes body = EcbEncryptRaw(c.request.tempKey, plain);
  answer.insert(answer.end(), body.begin(), body.end());

  int32_t n = 0;
  Bytes payload = ParseV6(c.handle, answer, &n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(payload, FromHex("6f6b00"));  // "ok" and the added NUL

  skyprobe::_SYMM_KEY key{};
  uint32_t temp = 1;
  gV6KeyManager.GetKey(0, &key, &temp);
  EXPECT_EQ(temp, 0u);
  EXPECT_EQ(key.key_id, 0x1234);
  EXPECT_EQ(key.algo, 3);
  EXPECT_EQ(key.lifetime, 60u);
  EXPECT_EQ(Bytes(key.key, key.key + 16), Bytes(kFipsKey.begin(), kFipsKey.end()));
  V6_Destroy(c.handle);
}

TEST_F(RkV6Test, KeyPartAndPayload) {
  struct Case {
    const char *name;
    Bytes keyPart;
    bool compress;
    bool delivers;
  } cases[] = {
      {"session key, compressed", FromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"), true, true},
      {"session key, plain", FromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"), false, true},
      {"no key part", {}, true, false},
      {"eight-byte key part is no key", FromHex("0001020304050607"), true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gV6KeyManager.ResetKey(0);
    Contact ct = Start();
    Answer a = SessionAnswer();
    a.keyPart = c.keyPart;
    a.compress = c.compress;
    int32_t n = 0;
    Bytes payload = ParseV6(ct.handle, BuildV6Answer(ct.request.tempKey, a), &n);
    EXPECT_EQ(payload, WithNul(a.payload));
    EXPECT_EQ(n, (int32_t)a.payload.size() + 1);
    EXPECT_EQ(V11BuildCode(), c.delivers ? 0 : RKP_ERR_NO_SESSION_KEY);
    V6_Destroy(ct.handle);
  }
}

TEST_F(RkV6Test, KeyPartMayFillThePlainData) {
  Contact c = Start();
  Answer a = SessionAnswer();
  a.payload.clear();
  int32_t n = 0;
  Bytes payload = ParseV6(c.handle, BuildV6Answer(c.request.tempKey, a), &n);
  EXPECT_EQ(payload, FromHex("00"));
  EXPECT_EQ(V11BuildCode(), 0);
  V6_Destroy(c.handle);
}

TEST_F(RkV6Test, SessionKeyLifetimeOnTheClock) {
  struct Case {
    const char *name;
    uint16_t sent;    // minutes, from the peer
    uint32_t cap;     // minutes
    int64_t liveFor;  // seconds after storing during which the key is live
  } cases[] = {
      {"lifetime 0 lives within its second", 0, 1440, 0},
      {"one minute", 1, 1440, 60},
      {"at the cap", 1440, 1440, 1440 * 60},
      {"above the cap is cut", 0xFFFF, 1440, 1440 * 60},
      {"a smaller cap", 600, 5, 5 * 60},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s_now = kStart;
    gV6KeyManager.ResetKey(0);
    rkp_limits l = saved_;
    l.nSessionKeyMaxMinutes = c.cap;
    ASSERT_EQ(rkp_set_limits(&l), RKP_OK);
    Contact ct = Start();
    Answer a = SessionAnswer();
    a.lifetime = c.sent;
    int32_t n = 0;
    ParseV6(ct.handle, BuildV6Answer(ct.request.tempKey, a), &n);
    ASSERT_GT(n, 0);
    V6_Destroy(ct.handle);
    s_now = kStart + c.liveFor;
    EXPECT_EQ(V11BuildCode(), 0);
    s_now = kStart + c.liveFor + 1;
    EXPECT_EQ(V11BuildCode(), RKP_ERR_NO_SESSION_KEY);
    // Once expired the slot holds a temporary key again.
    EXPECT_TRUE(gV6KeyManager.IsExpired(0));
  }
}

TEST_F(RkV6Test, MalformedAnswersAreRefused) {
  using Build = std::function<Bytes(const Key16 &)>;
  // A good answer with one edit made before it is built...
  auto with = [](std::function<void(Answer &)> edit) -> Build {
    return [edit](const Key16 &k) {
      Answer a = SessionAnswer();
      edit(a);
      return BuildV6Answer(k, a);
    };
  };
  // ...or with its bytes changed afterwards.
  auto after = [](std::function<void(Bytes &)> edit, bool plain = false) -> Build {
    return [edit, plain](const Key16 &k) {
      Answer a = SessionAnswer();
      a.compress = !plain;
      Bytes b = BuildV6Answer(k, a);
      edit(b);
      return b;
    };
  };
  // 16 key bytes, then a padding block whose every byte is `fill`.
  auto padding = [](uint8_t fill) {
    Bytes b = FromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    b.insert(b.end(), 16, fill);
    return b;
  };
  struct Case {
    const char *name;
    Build build;
    bool overLimit;  // the response limit is set one byte below the answer
  } cases[] = {
      {"no bytes", after([](Bytes &b) { b.clear(); }), false},
      {"15 bytes", after([](Bytes &b) { b.resize(15); }), false},
      {"header only", after([](Bytes &b) { b.resize(16); }), false},
      {"header length 14", after([](Bytes &b) { b[0] = 14; }), false},
      {"version 11", after([](Bytes &b) { b[1] = 11; }), false},
      {"byte 2 not 0", after([](Bytes &b) { b[2] = 1; }), false},
      {"wrong checksum", with([](Answer &a) { a.crc = 0x12345678; }), false},
      {"body cut by a byte", after([](Bytes &b) { b.pop_back(); }), false},
      {"body cut by a block", after([](Bytes &b) { b.resize(b.size() - 16); }), false},
      {"padding byte 0", with([&](Answer &a) { a.padded = padding(0); }), false},
      {"padding byte 17", with([&](Answer &a) { a.padded = padding(17); }), false},
      {"announces more than 256 MiB", with([](Answer &a) { a.announced = 0x10000001; }), false},
      {"announces one byte more than it holds", with([](Answer &a) { a.announced = 16 + 13 + 1; }), false},
      {"announces one byte less than it holds", with([](Answer &a) { a.announced = 16 + 13 - 1; }), false},
      {"key part reaches into the added NUL", with([](Answer &a) { a.n = 16 + 13 + 1; }), false},
      {"key part of 255 bytes", with([](Answer &a) { a.n = 255; }), false},
      {"empty plain data", with([](Answer &a) {
         a.keyPart.clear();
         a.payload.clear();
         a.compress = false;
       }),
       false},
      {"empty compressed data", with([](Answer &a) {
         a.keyPart.clear();
         a.payload.clear();
       }),
       false},
      {"not zlib data", with([](Answer &a) { a.padded = Pkcs7(FromHex("0000001d 789c0102030405")); }), false},
      {"plain body flagged compressed", after([](Bytes &b) { b[3] = 1; }, true), false},
      {"enciphered with another key",
       [](const Key16 &k) {
         Key16 other = k;
         other[0] ^= 0x80;
         return BuildV6Answer(other, SessionAnswer());
       },
       false},
      {"longer than the response limit", with([](Answer &) {}), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    gV6KeyManager.ResetKey(0);
    Contact ct = Start();
    Bytes answer = c.build(ct.request.tempKey);
    rkp_limits l = saved_;
    if (c.overLimit) l.nMaxResponseBytes = (uint32_t)answer.size() - 1;
    ASSERT_EQ(rkp_set_limits(&l), RKP_OK);
    int32_t n = 0;
    Bytes payload = ParseV6(ct.handle, answer, &n);
    EXPECT_EQ(n, RKP_ERR_DECODE);
    EXPECT_TRUE(payload.empty());
    // A refused answer leaves no session key behind.
    EXPECT_EQ(V11BuildCode(), RKP_ERR_NO_SESSION_KEY);
    V6_Destroy(ct.handle);
  }
}

TEST_F(RkV6Test, SecondAnswerOnTheSameHandleIsRefused) {
  Contact c = Start();
  Bytes answer = BuildV6Answer(c.request.tempKey, SessionAnswer());
  int32_t n = 0;
  ParseV6(c.handle, answer, &n);
  ASSERT_GT(n, 0);
  // The handle's temporary key is gone; the answer is refused, not fatal.
  ParseV6(c.handle, answer, &n);
  EXPECT_EQ(n, RKP_ERR_DECODE);
  EXPECT_EQ(V11BuildCode(), 0);  // the key from the first answer stays
  V6_Destroy(c.handle);
}

TEST_F(RkV6Test, AnswerWithoutKeyLeavesTheHandleUsable) {
  Contact c = Start();
  Answer a = SessionAnswer();
  a.keyPart.clear();
  int32_t n = 0;
  ParseV6(c.handle, BuildV6Answer(c.request.tempKey, a), &n);
  ASSERT_GT(n, 0);
  ParseV6(c.handle, BuildV6Answer(c.request.tempKey, a), &n);
  EXPECT_EQ(n, (int32_t)a.payload.size() + 1);
  V6_Destroy(c.handle);
}

TEST_F(RkV6Test, NullArguments) {
  rkp_v6 *h = NewV6();
  const uint8_t msg[] = {1, 2};
  EXPECT_EQ(V6_AddPublicKey(nullptr, 0, server_.pk, server_.nonce), RKP_ERR_ARGUMENT);
  EXPECT_EQ(V6_AddPublicKey(h, 0, nullptr, server_.nonce), RKP_ERR_ARGUMENT);
  EXPECT_EQ(V6_AddPublicKey(h, 0, server_.pk, nullptr), RKP_ERR_ARGUMENT);
  struct Case {
    const char *name;
    rkp_v6 *handle;
    const uint8_t *bytes;
  } cases[] = {{"no handle", nullptr, msg}, {"no bytes", h, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t n = 12345;
    EXPECT_EQ(V6_BuildRequest(c.handle, c.bytes, 2, &n), nullptr);
    EXPECT_EQ(n, RKP_ERR_ARGUMENT);
    n = 12345;
    EXPECT_EQ(V6_ParseResponse(c.handle, c.bytes, 2, &n), nullptr);
    EXPECT_EQ(n, RKP_ERR_ARGUMENT);
  }
  EXPECT_EQ(V6_BuildRequest(h, msg, 2, nullptr), nullptr);
  EXPECT_EQ(V6_ParseResponse(h, msg, 2, nullptr), nullptr);
  V6_Destroy(h);
  V6_Destroy(nullptr);
}

TEST_F(RkV6Test, TooManyKeyEntriesAreRefused) {
  rkp_v6 *h = V6_Create();
  for (int i = 0; i < 255; i++) ASSERT_EQ(V6_AddPublicKey(h, i, server_.pk, server_.nonce), RKP_OK);
  EXPECT_EQ(V6_AddPublicKey(h, 255, server_.pk, server_.nonce), RKP_ERR_ARGUMENT);
  V6_Destroy(h);
}

TEST_F(RkV6Test, KeyManagerSlots) {
  skyprobe::_SYMM_KEY key{};
  uint32_t temp = 0;
  EXPECT_EQ(gV6KeyManager.GetKey(3, &key, &temp), 0);
  EXPECT_TRUE(gV6KeyManager.IsExpired(3));
  EXPECT_EQ(gV6KeyManager.SetKey(3, key, 0), 0);
  // A temporary key is renewed on every GetKey.
  skyprobe::_SYMM_KEY a{}, b{};
  gV6KeyManager.GetKey(1, &a, &temp);
  EXPECT_EQ(temp, 1u);
  EXPECT_EQ(a.key_id, 1);
  EXPECT_EQ(a.algo, 3);
  EXPECT_EQ(a.lifetime, 0u);
  gV6KeyManager.GetKey(1, &b, nullptr);
  EXPECT_NE(memcmp(a.key, b.key, 16), 0);
}

TEST_F(RkV6Test, ConcurrentHandlesSeeWholeKeys) {
  // Threads build and open first contacts while another stores and drops
  // session keys; every request must open with the key it sealed.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20; i++) {
        rkp_v6 *h = V6_Create();
        V6_AddPublicKey(h, 0, server_.pk, server_.nonce);
        int32_t n = 0;
        const uint8_t msg[] = {'q'};
        uint8_t *p = V6_BuildRequest(h, msg, 1, &n);
        if (p) {
          V6Request r{};
          std::string why;
          if (!OpenV6Request({server_}, Take(p, n), &r, &why)) failures++;
        }
        V6_Destroy(h);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 40; i++) {
      InstallSession((uint16_t)i, kFipsKey, 1);
      gV6KeyManager.ResetKey(0);
    }
  });
  for (auto &t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
