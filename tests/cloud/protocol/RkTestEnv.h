// Shared fixture for the protocol tests: a fake clock, the process limits
// and slot 0 of the key manager restored around every case, a service key
// pair, and the client's steps written out once.
#ifndef RKTESTENV_H
#define RKTESTENV_H

#include <gtest/gtest.h>
#include <string.h>

#include "RkTestServer.h"
#include "rkkeymanager.h"
#include "rkproto.h"

namespace rktest {

class RkProtoTest : public ::testing::Test {
 protected:
  static constexpr int64_t kStart = 1700000000;
  inline static int64_t s_now = kStart;
  static int64_t FakeNow() { return s_now; }

  void SetUp() override {
    s_now = kStart;
    rkp_get_limits(&saved_);
    rkp_set_time_function(FakeNow);
    gV6KeyManager.ResetKey(0);
    server_ = MakeServerKeys();
  }
  void TearDown() override {
    rkp_set_limits(&saved_);
    gV6KeyManager.ResetKey(0);
    rkp_set_time_function(nullptr);
  }

  // A version-6 handle that knows the service's one key entry.
  rkp_v6 *NewV6() {
    rkp_v6 *h = V6_Create();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(V6_AddPublicKey(h, 0, server_.pk, server_.nonce), RKP_OK);
    return h;
  }

  // Takes ownership of a returned buffer.
  static Bytes Take(uint8_t *p, int32_t n) {
    Bytes b;
    if (p && n > 0) b.assign(p, p + n);
    rkp_free(p);
    return b;
  }

  Bytes BuildV6(rkp_v6 *h, const Bytes &msg) {
    int32_t n = 0;
    uint8_t *p = V6_BuildRequest(h, msg.data(), (uint32_t)msg.size(), &n);
    EXPECT_NE(p, nullptr) << "code " << n;
    return Take(p, n);
  }

  V6Request OpenV6(const Bytes &req) {
    V6Request r{};
    std::string why;
    EXPECT_TRUE(OpenV6Request({server_}, req, &r, &why)) << why;
    return r;
  }

  // Parses and returns the payload; *pCode gets the out-length or the code.
  static Bytes ParseV6(rkp_v6 *h, const Bytes &answer, int32_t *pCode) {
    int32_t n = 0;
    static const uint8_t none = 0;
    uint8_t *p = V6_ParseResponse(h, answer.empty() ? &none : answer.data(), (uint32_t)answer.size(), &n);
    *pCode = n;
    EXPECT_EQ(p == nullptr, n < 0);
    return Take(p, n);
  }

  static Bytes ParseV11(rkp_v11 *h, const Bytes &answer, int32_t *pCode) {
    int32_t n = 0;
    static const uint8_t none = 0;
    uint8_t *p = V11_ParseResponse(h, answer.empty() ? &none : answer.data(), (uint32_t)answer.size(), &n);
    *pCode = n;
    EXPECT_EQ(p == nullptr, n < 0);
    return Take(p, n);
  }

  // Stores a session key in slot 0 as a version-6 answer would.
  static void InstallSession(uint16_t id, const Key16 &key, uint32_t minutes) {
    skyprobe::_SYMM_KEY k{};
    k.key_id = id;
    k.algo = 3;
    memcpy(k.key, key.data(), 16);
    k.lifetime = minutes;
    gV6KeyManager.SetKey(0, k, s_now);
  }

  // The V11 result of building a request now: 0 when it built, else the code.
  static int32_t V11BuildCode() {
    rkp_v11 *h = V11_Create();
    const uint8_t msg[] = {'x'};
    int32_t n = 0;
    uint8_t *p = V11_BuildRequest(h, msg, 1, &n);
    rkp_free(p);
    V11_Destroy(h);
    return p ? 0 : n;
  }

  static Bytes WithNul(Bytes b) {
    b.push_back(0);
    return b;
  }

  ServerKeys server_{};
  rkp_limits saved_{};
};

inline const Key16 kFipsKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                               0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

}  // namespace rktest

#endif
