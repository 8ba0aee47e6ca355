// Envelope version 11 and the entry layer: the request byte for byte under a
// known session key, round trips through the service's side, the answer's
// status, malformed answers, expiry, and the whole client sequence: first
// contact, session queries, and first contact again once the service has
// lost the session key.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "RkTestEnv.h"

using namespace rktest;

namespace {

const char *kDigits = "123456789";

class RkV11Test : public RkProtoTest {
 protected:
  static constexpr uint16_t kKeyId = 0xBEEF;

  // Unlike BuildV6 this does not expect success: a failed build gives empty bytes, with the reason
  // in *pCode when the caller asks for it.
  Bytes BuildV11(rkp_v11 *h, const Bytes &msg, int32_t *pCode = nullptr) {
    int32_t n = 0;
    // An empty vector may return a null data(), so a real byte is pointed at to keep an empty
    // message from looking like a missing argument.
    static const uint8_t none = 0;
    uint8_t *p = V11_BuildRequest(h, msg.empty() ? &none : msg.data(), (uint32_t)msg.size(), &n);
    if (pCode) *pCode = p ? 0 : n;
    return Take(p, n);
  }

  // One session query against the service's side; the answer comes from
  // `answer` given the opened request.
  Bytes Query(const Key16 &key, const Bytes &msg, const std::function<Bytes(const V11Request &)> &answer,
              int32_t *pCode) {
    rkp_v11 *h = V11_Create();
    int32_t code = 0;
    Bytes req = BuildV11(h, msg, &code);
    Bytes payload;
    // When the build fails the service is never asked, and the caller gets the build's code with
    // an empty payload.
    if (code == 0) {
      V11Request r{};
      std::string why;
      EXPECT_TRUE(OpenV11Request(key, req, &r, &why)) << why;
      // ParseV11 overwrites code with the payload length or a negative code. Lengths are folded to
      // 0 below, so an answer of "ok" plus its NUL gives 3 here and 0 to the caller.
      payload = ParseV11(h, answer(r), &code);
    }
    V11_Destroy(h);
    *pCode = code < 0 ? code : 0;
    return payload;
  }

  // Answers with the request's own message, as an echo service would.
  static std::function<Bytes(const V11Request &)> Echo(const Key16 &key, uint8_t status = 0) {
    // Key and status are captured by value because the returned function outlives this call's
    // arguments.
    return [key, status](const V11Request &r) {
      Answer a;
      a.payload = r.message;
      a.status = status;
      return BuildV11Answer(key, a);
    };
  }
};

TEST_F(RkV11Test, NoSessionKeyNoRequest) {
  rkp_v11 *h = V11_Create();
  ASSERT_NE(h, nullptr);
  const uint8_t msg[] = {1};
  int32_t n = 0;
  // SetUp has emptied slot 0, so creating the handle works and the missing key only shows when a
  // request is built.
  EXPECT_EQ(V11_BuildRequest(h, msg, 1, &n), nullptr);
  EXPECT_EQ(n, RKP_ERR_NO_SESSION_KEY);
  V11_Destroy(h);
}

TEST_F(RkV11Test, RequestIsGoldenUnderAKnownKey) {
  InstallSession(kKeyId, kFipsKey, 60);
  rkp_v11 *h = V11_Create();
  // The frame is a 4-byte length and 17 bytes of zlib data, 21 in all. Eleven padding bytes bring
  // it to 32, so the request is 12 + 32 = 44 bytes.
  Bytes req = BuildV11(h, FromText(kDigits));
  V11_Destroy(h);
  // 12-byte header: length, version, compressed with status 0, AES, key id,
  // CRC-32 of the message, two zero bytes. Then the framed zlib data for
  // "123456789" with eleven 11s, enciphered by a separate AES
  // implementation under the key 00..0f.
  EXPECT_EQ(req, FromHex("0c 0b 01 03 beef cbf43926 0000"
                         "49eace846721951c2272dbab3e125c44 2e8cb8b2e6574cdd6b54ff432908b6ab"));
}

TEST_F(RkV11Test, AnswerIsGoldenUnderAKnownKey) {
  InstallSession(kKeyId, kFipsKey, 60);
  rkp_v11 *h = V11_Create();
  // The request goes nowhere. It is built because an answer is opened with the key its handle made
  // a request under.
  Bytes req = BuildV11(h, FromText("ok"));
  ASSERT_FALSE(req.empty());
  // 12, 11, status 0 and not compressed, three unread bytes, CRC-32 of "ok",
  // two unread bytes; "ok" with fourteen 14s under the key 00..0f.
  Bytes answer = FromHex("0c 0b 00 000000 79dcdd47 0000 2120723ced18483d8bd91ccbf6c5b5f3");
  int32_t n = 0;
  EXPECT_EQ(ParseV11(h, answer, &n), FromHex("6f6b00"));
  EXPECT_EQ(n, 3);
  // The unread bytes really are unread.
  answer[3] = 0xAA;
  // Bytes 3 to 5 and 10 to 11 are the unread ones, on either side of the checksum in bytes 6 to 9;
  // one of each group is changed.
  answer[10] = 0x55;
  // Parsing a second answer also shows that the handle keeps its key after a success, unlike a
  // version 6 handle that has received a session key.
  EXPECT_EQ(ParseV11(h, answer, &n), FromHex("6f6b00"));
  V11_Destroy(h);
}

TEST_F(RkV11Test, RoundTrips) {
  Bytes kilobyte(1024);
  // The shifted term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
  // is 32.
  for (size_t i = 0; i < kilobyte.size(); i++) kilobyte[i] = (uint8_t)(i * 131 + (i >> 3));
  struct Case {
    const char *name;
    Bytes message;
    bool compress;
  } cases[] = {
      {"empty message, compressed answer", {}, true},
      {"one byte, plain answer", FromText("x"), false},
      {"sixteen bytes", FromText("0123456789abcdef"), true},
      {"a kilobyte, compressed", kilobyte, true},
      {"a kilobyte, plain", kilobyte, false},
  };
  InstallSession(kKeyId, kFipsKey, 60);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t code = 0;
    // Starts at 0, which is not kKeyId, so the check after the query also fails if the service's
    // side never ran.
    uint16_t seenId = 0;
    Bytes payload = Query(
        kFipsKey, c.message,
        [&](const V11Request &r) {
          seenId = r.keyId;
          EXPECT_EQ(r.message, c.message);
          Answer a;
          // An answer with no payload is refused by the parser, so the empty message cannot simply
          // be echoed.
          a.payload = c.message.empty() ? FromText("answer") : c.message;
          a.compress = c.compress;
          return BuildV11Answer(kFipsKey, a);
        },
        &code);
    EXPECT_EQ(seenId, kKeyId);
    EXPECT_EQ(payload, WithNul(c.message.empty() ? FromText("answer") : c.message));
    EXPECT_EQ(code, 0);
  }
}

TEST_F(RkV11Test, StatusOfTheAnswer) {
  // Each nonzero status here refuses the answer, but only status 3 may also drop the stored key.
  struct Case {
    const char *name;
    uint8_t status;
    int32_t code;
    bool keyKept;
  } cases[] = {
      {"accepted", 0, 0, true},
      {"status 1 refuses", 1, RKP_ERR_DECODE, true},
      {"status 3: the service lost the key", 3, RKP_ERR_SESSION_LOST, false},
      {"status 5 refuses", 5, RKP_ERR_DECODE, true},
      {"status 15 refuses", 15, RKP_ERR_DECODE, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Stored anew for each case, because the status 3 case removes it.
    InstallSession(kKeyId, kFipsKey, 60);
    int32_t code = 0;
    Bytes payload = Query(kFipsKey, FromText("q"), Echo(kFipsKey, c.status), &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(payload.empty(), c.code != 0);
    // Building a fresh request is the probe for slot 0: it succeeds only while a live session key
    // is there.
    EXPECT_EQ(V11BuildCode(), c.keyKept ? 0 : RKP_ERR_NO_SESSION_KEY);
  }
}

TEST_F(RkV11Test, LostKeyAnswerSparesANewerKey) {
  // A query under key A is in flight while first contact on another thread
  // stores key B; the service's "lost" for A must not throw B away.
  InstallSession(1, kFipsKey, 60);
  rkp_v11 *h = V11_Create();
  // Ties the handle to key 1 before key 2 replaces it in the slot. The answer below is enciphered
  // under key 1 to match.
  Bytes req = BuildV11(h, FromText("q"));
  Key16 newer = kFipsKey;
  newer[15] ^= 0xFF;
  InstallSession(2, newer, 60);
  Answer lost;
  lost.status = 3;
  lost.payload = FromText("x");
  int32_t n = 0;
  ParseV11(h, BuildV11Answer(kFipsKey, lost), &n);
  EXPECT_EQ(n, RKP_ERR_SESSION_LOST);
  V11_Destroy(h);
  skyprobe::_SYMM_KEY key{};
  // Preset to 1 so that the 0 expected below must have been written by GetKey, which marks a real
  // session key and not a temporary one.
  uint32_t temp = 1;
  gV6KeyManager.GetKey(0, &key, &temp);
  EXPECT_EQ(temp, 0u);
  EXPECT_EQ(key.key_id, 2);
}

TEST_F(RkV11Test, MalformedAnswersAreRefused) {
  using Build = std::function<Bytes()>;
  // Edits the answer's fields before it is built, so the change is carried through enciphering.
  // Use it for faults inside the body, and `after` for faults in the finished bytes.
  auto with = [](std::function<void(Answer &)> edit) -> Build {
    return [edit] {
      Answer a;
      // This text is 16 bytes long, which is why announcing 17 is exactly one too many.
      a.payload = FromText("a cloud sentence");
      edit(a);
      return BuildV11Answer(kFipsKey, a);
    };
  };
  auto after = [&](std::function<void(Bytes &)> edit) -> Build {
    // Both functions are copied into the result, since it runs later, when the case table is
    // walked.
    return [edit, with] {
      Bytes b = with([](Answer &) {})();
      edit(b);
      return b;
    };
  };
  struct Case {
    const char *name;
    Build build;
    bool overLimit;
  } cases[] = {
      {"no bytes", after([](Bytes &b) { b.clear(); }), false},
      {"11 bytes", after([](Bytes &b) { b.resize(11); }), false},
      {"header only", after([](Bytes &b) { b.resize(12); }), false},
      {"header length 16", after([](Bytes &b) { b[0] = 16; }), false},
      {"version 6", after([](Bytes &b) { b[1] = 6; }), false},
      {"wrong checksum", with([](Answer &a) { a.crc = 0xCBF43926; }), false},
      {"body cut by a byte", after([](Bytes &b) { b.pop_back(); }), false},
      {"body cut by a block", after([](Bytes &b) { b.resize(b.size() - 16); }), false},
      {"padding byte 0", with([](Answer &a) { a.padded = Bytes(32, 0); }), false},
      {"padding byte 17", with([](Answer &a) { a.padded = Bytes(32, 17); }), false},
      {"announces more than 256 MiB", with([](Answer &a) { a.announced = 0x10000001; }), false},
      {"announces more than the inflate limit", with([](Answer &a) { a.announced = 0x04000001; }), false},
      {"announces one byte more than it holds", with([](Answer &a) { a.announced = 17; }), false},
      {"empty plain data", with([](Answer &a) {
         a.payload.clear();
         a.compress = false;
       }),
       false},
      {"empty compressed data", with([](Answer &a) { a.payload.clear(); }), false},
      {"plain body flagged compressed",
       [] {
         Answer a;
         a.payload = FromText("a cloud sentence");
         a.compress = false;
         Bytes b = BuildV11Answer(kFipsKey, a);
         // Only the flag is changed; the body stays plain. Read as a frame, its first four bytes
         // "a cl" announce 0x6120636c bytes, far above the protocol bound of 0x10000000.
         b[2] = 1;
         return b;
       },
       false},
      {"longer than the response limit", with([](Answer &) {}), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    InstallSession(kKeyId, kFipsKey, 60);
    rkp_v11 *h = V11_Create();
    ASSERT_FALSE(BuildV11(h, FromText("q")).empty());
    // The answer has to exist before the limits are set, because the over-limit case takes its
    // limit from the answer's size, less one.
    Bytes answer = c.build();
    rkp_limits l = saved_;
    if (c.overLimit) l.nMaxResponseBytes = (uint32_t)answer.size() - 1;
    // Set in each round from saved_, so a lowered limit does not reach another case.
    ASSERT_EQ(rkp_set_limits(&l), RKP_OK);
    int32_t n = 0;
    Bytes payload = ParseV11(h, answer, &n);
    EXPECT_EQ(n, RKP_ERR_DECODE);
    EXPECT_TRUE(payload.empty());
    V11_Destroy(h);
    EXPECT_EQ(V11BuildCode(), 0);  // a refused answer leaves the key alone
  }
}

TEST_F(RkV11Test, HandleWithoutRequestOpensNothing) {
  rkp_v11 *h = V11_Create();
  Answer a;
  a.payload = FromText("x");
  Bytes zeroKeyed = BuildV11Answer(Key16{}, a);
  int32_t n = 0;
  EXPECT_TRUE(ParseV11(h, zeroKeyed, &n).empty());
  EXPECT_EQ(n, RKP_ERR_DECODE);
  V11_Destroy(h);
}

TEST_F(RkV11Test, SessionKeyExpires) {
  InstallSession(kKeyId, kFipsKey, 2);
  // Two minutes are 120 seconds, and the last second still counts: the key works at +120 and is
  // gone at +121.
  s_now = kStart + 120;
  EXPECT_EQ(V11BuildCode(), 0);
  s_now = kStart + 121;
  // This failed build is also what discards the key. The check after the clock is turned back
  // depends on it having run.
  EXPECT_EQ(V11BuildCode(), RKP_ERR_NO_SESSION_KEY);
  // Expiry is final: the clock going back does not revive the key.
  s_now = kStart;
  EXPECT_EQ(V11BuildCode(), RKP_ERR_NO_SESSION_KEY);
}

TEST_F(RkV11Test, NullArguments) {
  InstallSession(kKeyId, kFipsKey, 60);
  rkp_v11 *h = V11_Create();
  const uint8_t msg[] = {1, 2};
  struct Case {
    const char *name;
    rkp_v11 *handle;
    const uint8_t *bytes;
  } cases[] = {{"no handle", nullptr, msg}, {"no bytes", h, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A value that is no result code, so the test notices if the call leaves the out-parameter
    // untouched.
    int32_t n = 12345;
    EXPECT_EQ(V11_BuildRequest(c.handle, c.bytes, 2, &n), nullptr);
    EXPECT_EQ(n, RKP_ERR_ARGUMENT);
    n = 12345;
    EXPECT_EQ(V11_ParseResponse(c.handle, c.bytes, 2, &n), nullptr);
    EXPECT_EQ(n, RKP_ERR_ARGUMENT);
  }
  // With no place for a code, the null return is the only sign of failure.
  EXPECT_EQ(V11_BuildRequest(h, msg, 2, nullptr), nullptr);
  EXPECT_EQ(V11_ParseResponse(h, msg, 2, nullptr), nullptr);
  V11_Destroy(h);
  // Cleanup code relies on null being accepted: Take frees whatever a failed call returned,
  // without testing it.
  V11_Destroy(nullptr);
  rkp_free(nullptr);
}

TEST_F(RkV11Test, LimitsAreChecked) {
  rkp_limits l = saved_;
  EXPECT_EQ(rkp_set_limits(nullptr), RKP_ERR_ARGUMENT);
  struct Case {
    const char *name;
    uint32_t response, inflate, minutes;
    int result;
  } cases[] = {
      {"all set", 100, 200, 5, RKP_OK},
      {"inflate at the protocol bound", 100, 0x10000000, 5, RKP_OK},
      {"inflate above the protocol bound", 100, 0x10000001, 5, RKP_ERR_ARGUMENT},
      {"no response size", 0, 200, 5, RKP_ERR_ARGUMENT},
      {"no inflate size", 100, 0, 5, RKP_ERR_ARGUMENT},
      {"no lifetime", 100, 200, 0, RKP_ERR_ARGUMENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Goes back to the saved limits first, so that a refused call can be seen to have changed none
    // of the three values.
    ASSERT_EQ(rkp_set_limits(&saved_), RKP_OK);
    l = {c.response, c.inflate, c.minutes};
    EXPECT_EQ(rkp_set_limits(&l), c.result);
    rkp_limits now{};
    rkp_get_limits(&now);
    const rkp_limits &expect = c.result == RKP_OK ? l : saved_;
    EXPECT_EQ(now.nMaxResponseBytes, expect.nMaxResponseBytes);
    EXPECT_EQ(now.nMaxInflateBytes, expect.nMaxInflateBytes);
    EXPECT_EQ(now.nSessionKeyMaxMinutes, expect.nSessionKeyMaxMinutes);
  }
}

// The client's sequence: first contact while no handle is held, session
// queries while one is, and back to first contact on -5 or -6.
class RkClientFlowTest : public RkProtoTest {
 protected:
  enum Mode { kGiveKey, kGiveNoKey };

  // Plays the service for both versions. Answer6 hands out session keys and remembers them by id;
  // Answer11 finds them again by the id in the request. Clearing the map imitates a restart.
  struct Service {
    ServerKeys keys;
    Mode mode = kGiveKey;
    uint16_t nextId = 40;
    std::map<uint16_t, Key16> sessions;  // what the service remembers
    int v6Requests = 0, v11Requests = 0;

    Bytes Answer6(const Bytes &req) {
      V6Request r{};
      std::string why;
      EXPECT_TRUE(OpenV6Request({keys}, req, &r, &why)) << why;
      v6Requests++;
      rktest::Answer a;
      a.payload = r.message;
      if (mode == kGiveKey) {
        Key16 k;
        // The key follows from the id, cut to a byte: id 40 gives 640, so the key runs 0x80 to
        // 0x8f, and id 41 gives 0x90 to 0x9f. Ids 16 apart would share a key.
        for (int i = 0; i < 16; i++) k[i] = (uint8_t)(nextId * 16 + i);
        a.keyPart.assign(k.begin(), k.end());
        a.keyId = nextId;
        a.lifetime = 60;
        // The increment comes last, so the key is remembered under the same id that was just
        // written into the answer.
        sessions[nextId++] = k;
      }
      return BuildV6Answer(r.tempKey, a);
    }

    Bytes Answer11(const Bytes &req) {
      v11Requests++;
      rktest::Answer a;
      // The id stands unenciphered in the request's header, so it can be read before a key is
      // chosen.
      auto it = sessions.find((uint16_t)PeekV11KeyId(req));
      if (it == sessions.end()) {
        // The service has no key left to encipher with, so the client must recognise this status
        // from the header, without opening the body.
        a.status = 3;
        a.payload = FromText("?");
        return BuildV11Answer(Key16{}, a);
      }
      V11Request r{};
      std::string why;
      EXPECT_TRUE(OpenV11Request(it->second, req, &r, &why)) << why;
      a.payload = r.message;
      return BuildV11Answer(it->second, a);
    }
  };

  struct Client {
    // Owned by the client. After first contact it only marks that session queries may be tried;
    // they run on version 11 handles of their own.
    rkp_v6 *held = nullptr;
    ~Client() { V6_Destroy(held); }

    // One query; true when its answer opened.
    bool Send(Service &svc, const std::string &text) {
      Bytes msg = FromText(text);
      int32_t n = 0;
      if (!held) {
        rkp_v6 *h = V6_Create();
        V6_AddPublicKey(h, 0, svc.keys.pk, svc.keys.nonce);
        uint8_t *req = V6_BuildRequest(h, msg.data(), (uint32_t)msg.size(), &n);
        if (!req) {
          V6_Destroy(h);
          return false;
        }
        Bytes answer = svc.Answer6(Take(req, n));
        uint8_t *opened = V6_ParseResponse(h, answer.data(), (uint32_t)answer.size(), &n);
        Bytes payload = Take(opened, n);
        // A failed first contact leaves held null, so the next query simply tries first contact
        // again.
        if (payload.empty()) {
          V6_Destroy(h);
          return false;
        }
        held = h;
        return payload == WithNul(msg);
      }
      rkp_v11 *h = V11_Create();
      uint8_t *req = V11_BuildRequest(h, msg.data(), (uint32_t)msg.size(), &n);
      bool ok = false;
      if (req) {
        Bytes answer = svc.Answer11(Take(req, n));
        uint8_t *opened = V11_ParseResponse(h, answer.data(), (uint32_t)answer.size(), &n);
        Bytes payload = Take(opened, n);
        ok = !payload.empty() && payload == WithNul(msg);
      }
      // Only these two codes mean the session key is gone. After another failure held stays, and
      // the next query uses the session again.
      if (!ok && (n == RKP_ERR_NO_SESSION_KEY || n == RKP_ERR_SESSION_LOST)) {
        V6_Destroy(held);
        held = nullptr;
      }
      V11_Destroy(h);
      return ok;
    }
  };

  void SetUp() override {
    // The base must run first, because it makes the key pair that the service copies here.
    RkProtoTest::SetUp();
    svc_.keys = server_;
  }

  Service svc_;
};

TEST_F(RkClientFlowTest, FirstContactThenSessionQueries) {
  Client c;
  EXPECT_TRUE(c.Send(svc_, "woaibeijing"));
  EXPECT_TRUE(c.Send(svc_, "tiananmen"));
  EXPECT_TRUE(c.Send(svc_, "nihao"));
  EXPECT_EQ(svc_.v6Requests, 1);
  EXPECT_EQ(svc_.v11Requests, 2);
}

TEST_F(RkClientFlowTest, LostSessionRestartsFirstContactOnTheNextQuery) {
  Client c;
  ASSERT_TRUE(c.Send(svc_, "one"));
  svc_.sessions.clear();  // the service restarts and forgets its keys
  // The answer must also empty slot 0: a version 6 handle made while a session key is live cannot
  // build a request.
  EXPECT_FALSE(c.Send(svc_, "two"));
  // The very next query makes first contact, and it succeeds although the
  // lost key's lifetime has not run out.
  EXPECT_TRUE(c.Send(svc_, "three"));
  EXPECT_EQ(svc_.v6Requests, 2);
  EXPECT_TRUE(c.Send(svc_, "four"));
  // "two" and "four". The refused query counts too, since Answer11 counts before it looks up the
  // key.
  EXPECT_EQ(svc_.v11Requests, 2);
}

TEST_F(RkClientFlowTest, NoKeyDeliveredMeansFirstContactAgain) {
  svc_.mode = kGiveNoKey;
  Client c;
  EXPECT_TRUE(c.Send(svc_, "one"));    // version 6, no session key
  EXPECT_FALSE(c.Send(svc_, "two"));   // version 11 finds none: -5
  EXPECT_TRUE(c.Send(svc_, "three"));  // version 6 again
  EXPECT_EQ(svc_.v6Requests, 2);
  // Query "two" failed while building, so nothing reached the service.
  EXPECT_EQ(svc_.v11Requests, 0);
}

TEST_F(RkClientFlowTest, ExpiredSessionMeansFirstContactAgain) {
  Client c;
  ASSERT_TRUE(c.Send(svc_, "one"));
  // The service gave the key 60 minutes, so 61 is past its end. The service still remembers it;
  // the client's own clock ends the session.
  s_now += 61 * 60;
  EXPECT_FALSE(c.Send(svc_, "two"));
  EXPECT_TRUE(c.Send(svc_, "three"));
  EXPECT_EQ(svc_.v6Requests, 2);
}

}  // namespace
