// libFuzzer target over answer parsing, versions 6 and 11.
//
// A random answer would almost never decipher, so the fuzzer writes the
// plain text and the harness enciphers it with the key the handle really
// holds. Input layout:
//
//   byte 0   bit 0: version 11 (else 6); bit 1: encipher the body
//   then     the answer's header (16 or 12 bytes) as given
//   then     the body: whole 16-byte blocks are enciphered when bit 1 is
//            set, a trailing partial block is passed as it is
//
// Every input gets a fresh handle, and slot 0 is reset afterwards, so runs
// do not depend on each other. The only check is survival: no crash, no
// sanitizer report, no leak, and a result that is either a payload or one
// of the documented codes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "RkTestServer.h"
#include "rkkeymanager.h"
#include "rkproto.h"

using namespace rktest;

namespace {

const Key16 kSessionKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const ServerKeys &Keys() {
  static ServerKeys keys = [] {
    // Small caps keep every input fast; the checks are the same.
    rkp_limits l = {1u << 16, 1u << 20, 1440};
    rkp_set_limits(&l);
    return MakeServerKeys();
  }();
  return keys;
}

Bytes Answer(const uint8_t *data, size_t size, size_t header, const Key16 &key, bool encipher) {
  if (size <= header || !encipher) return Bytes(data, data + size);
  Bytes out(data, data + header);
  size_t body = size - header, whole = body - body % 16;
  Bytes blocks = EcbEncryptRaw(key, Bytes(data + header, data + header + whole));
  out.insert(out.end(), blocks.begin(), blocks.end());
  out.insert(out.end(), data + header + whole, data + size);
  return out;
}

// The answer in a heap block of exactly its size (a real pointer even for no
// bytes), so that any read past its end is caught.
std::unique_ptr<uint8_t[]> Exact(const Bytes &b) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[b.size()]);
  std::copy(b.begin(), b.end(), p.get());
  return p;
}

// A payload ends in the added NUL; a failure is one of the answer codes.
void Check(uint8_t *payload, int32_t n, bool v11) {
  if (payload) {
    if (n <= 0 || payload[n - 1] != 0) abort();
    rkp_free(payload);
    return;
  }
  bool known = n == RKP_ERR_DECODE || n == RKP_ERR_PAYLOAD || (v11 && n == RKP_ERR_SESSION_LOST);
  if (!known) abort();
}

void FuzzV6(const uint8_t *data, size_t size, bool encipher) {
  const ServerKeys &keys = Keys();
  rkp_v6 *h = V6_Create();
  V6_AddPublicKey(h, 0, keys.pk, keys.nonce);
  const uint8_t msg[] = {'f', 'u', 'z', 'z'};
  int32_t n = 0;
  uint8_t *req = V6_BuildRequest(h, msg, sizeof msg, &n);
  if (!req) abort();
  V6Request r{};
  std::string why;
  if (!OpenV6Request({keys}, Bytes(req, req + n), &r, &why)) abort();
  rkp_free(req);
  Bytes answer = Answer(data, size, 16, r.tempKey, encipher);
  uint8_t *payload = V6_ParseResponse(h, Exact(answer).get(), (uint32_t)answer.size(), &n);
  Check(payload, n, false);
  V6_Destroy(h);
}

void FuzzV11(const uint8_t *data, size_t size, bool encipher) {
  skyprobe::_SYMM_KEY key{};
  key.key_id = 0x4242;
  key.algo = 3;
  memcpy(key.key, kSessionKey.data(), 16);
  key.lifetime = 60;
  gV6KeyManager.SetKey(0, key, gV6KeyManager.Now());
  rkp_v11 *h = V11_Create();
  const uint8_t msg[] = {'f', 'u', 'z', 'z'};
  int32_t n = 0;
  uint8_t *req = V11_BuildRequest(h, msg, sizeof msg, &n);
  if (!req) abort();
  rkp_free(req);
  Bytes answer = Answer(data, size, 12, kSessionKey, encipher);
  uint8_t *payload = V11_ParseResponse(h, Exact(answer).get(), (uint32_t)answer.size(), &n);
  Check(payload, n, true);
  V11_Destroy(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  uint8_t flags = data[0];
  if (flags & 1)
    FuzzV11(data + 1, size - 1, (flags & 2) != 0);
  else
    FuzzV6(data + 1, size - 1, (flags & 2) != 0);
  gV6KeyManager.ResetKey(0);
  return 0;
}
