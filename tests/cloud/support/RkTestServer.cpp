/*
** The service's side of the cloud envelopes, over the libraries directly.
*/
#include "RkTestServer.h"

#include <openssl/evp.h>
#include <sodium.h>
#include <string.h>
#include <zlib.h>

#include <stdexcept>

namespace rktest {

namespace {

// Each byte is widened before its shift, since a byte of 0x80 or more moved up 24 places would not
// fit in a signed int.
uint32_t BE32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
uint16_t BE16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }
void Put32(Bytes &b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}
void Put16(Bytes &b, uint16_t v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}

// Runs AES-128 both ways, enc 1 to encipher and 0 to decipher. Input that isn't a multiple of 16
// throws; empty input passes.
Bytes Ecb(const Key16 &key, const Bytes &in, int enc) {
  if (in.size() % 16) throw std::invalid_argument("ECB input is not whole blocks");
  Bytes out(in.size() + 16);
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  int n = 0, fin = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, enc);
  // With padding left on, enciphering would append a block and deciphering would judge the last
  // one itself. The callers add and check padding instead.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), (int)in.size());
  EVP_CipherFinal_ex(ctx, out.data() + n, &fin);
  EVP_CIPHER_CTX_free(ctx);
  out.resize((size_t)n + (size_t)fin);
  return out;
}

/* Deciphers and strips PKCS #7, checking every padding byte. */
bool OpenBody(const Key16 &key, const Bytes &body, Bytes *pFrame, std::string *pWhy) {
  // Turning away an empty body here also guarantees that clear.back() below has a byte to read.
  if (body.empty() || body.size() % 16) {
    *pWhy = "body is not whole blocks";
    return false;
  }
  Bytes clear = EcbDecryptRaw(key, body);
  uint8_t p = clear.back();
  if (p < 1 || p > 16) {
    *pWhy = "bad padding";
    return false;
  }
  // The count is 1 to 16 and at least 16 bytes are present, so the start can't go below zero. With
  // 32 bytes ending in 5, indices 27 to 31 must all be 5, and 27 bytes remain.
  for (size_t i = clear.size() - p; i < clear.size(); i++)
    if (clear[i] != p) {
      *pWhy = "bad padding";
      return false;
    }
  clear.resize(clear.size() - p);
  *pFrame = clear;
  return true;
}

// The announced length only matters with compress set, as a plain body has no prefix to overwrite.
Bytes PlainBody(const Answer &a, const Bytes &plain) {
  Bytes body;
  if (a.compress) {
    body = ZlibFrame(plain);
    if (a.announced) {
      body[0] = (uint8_t)(*a.announced >> 24);
      body[1] = (uint8_t)(*a.announced >> 16);
      body[2] = (uint8_t)(*a.announced >> 8);
      body[3] = (uint8_t)*a.announced;
    }
  } else {
    body = plain;
  }
  // A padded override drops the body built above and is enciphered as it stands, so its size must
  // be a multiple of 16 or Ecb throws.
  return a.padded ? *a.padded : Pkcs7(body);
}

}  // namespace

ServerKeys MakeServerKeys(const char *zNonce24) {
  // sodium_init gives 1 when the library is already set up, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("sodium_init");
  ServerKeys k;
  crypto_box_keypair(k.pk, k.sk);
  if (strlen(zNonce24) != 24) throw std::invalid_argument("nonce must be 24 characters");
  memcpy(k.nonce, zNonce24, 24);
  return k;
}

Bytes FromHex(const char *zHex) {
  Bytes b;
  // A hi of -1 means no digit is waiting. It survives skipped spaces, so "4 1" still gives 0x41.
  int hi = -1;
  for (const char *p = zHex; *p; p++) {
    if (*p == ' ' || *p == '\n') continue;
    // Setting bit 0x20 folds capitals to small letters, so 'A' and 'a' both give 10.
    int v = (*p >= '0' && *p <= '9') ? *p - '0' : (*p | 0x20) - 'a' + 10;
    if (v < 0 || v > 15) throw std::invalid_argument("not hex");
    if (hi < 0) {
      hi = v;
    } else {
      b.push_back((uint8_t)(hi << 4 | v));
      hi = -1;
    }
  }
  if (hi >= 0) throw std::invalid_argument("odd hex");
  return b;
}

Bytes FromText(const std::string &text) { return Bytes(text.begin(), text.end()); }

uint32_t Crc32(const Bytes &b) { return (uint32_t)crc32(crc32(0, Z_NULL, 0), b.data(), (uInt)b.size()); }

Bytes ZlibFrame(const Bytes &plain) {
  uLongf n = compressBound(plain.size());
  Bytes out(4 + n);
  static const Bytef nothing = 0;
  // An empty vector may hand out a null pointer, so the address of a real byte stands in for it.
  if (compress(out.data() + 4, &n, plain.empty() ? &nothing : plain.data(), plain.size()) != Z_OK)
    throw std::runtime_error("compress");
  // compress has replaced the upper bound in n with the size it wrote, so this trims the slack.
  out.resize(4 + n);
  uint32_t len = (uint32_t)plain.size();
  out[0] = (uint8_t)(len >> 24);
  out[1] = (uint8_t)(len >> 16);
  out[2] = (uint8_t)(len >> 8);
  out[3] = (uint8_t)len;
  return out;
}

Bytes ZlibInflate(const Bytes &frame, bool *pOk) {
  *pOk = false;
  if (frame.size() <= 4) return {};
  uint32_t n = BE32(frame.data());
  // The length comes from the frame itself, so it is capped at 16 MiB before anything is allocated
  // from it.
  if (n > (1u << 24)) return {};
  Bytes out(n ? n : 1);
  uLongf got = n;
  // A stream longer than announced runs out of room and fails in uncompress; a shorter one
  // succeeds there and is caught by comparing got with n.
  if (uncompress(out.data(), &got, frame.data() + 4, frame.size() - 4) != Z_OK || got != n) return {};
  out.resize(n);
  *pOk = true;
  return out;
}

Bytes Pkcs7(const Bytes &b) {
  Bytes out = b;
  // Whole blocks still gain a full block: 20 bytes get 12 more, 32 get 16. The last byte can
  // therefore always be read as the count.
  size_t fill = 16 - b.size() % 16;
  out.insert(out.end(), fill, (uint8_t)fill);
  return out;
}

Bytes EcbEncryptRaw(const Key16 &key, const Bytes &blocks) { return Ecb(key, blocks, 1); }
Bytes EcbDecryptRaw(const Key16 &key, const Bytes &blocks) { return Ecb(key, blocks, 0); }

/* ---- Requests ---- */

bool OpenV6Request(const std::vector<ServerKeys> &entries, const Bytes &req, V6Request *pOut,
                   std::string *pWhy) {
  // The 14-byte header and 64-byte key block must be present before the fixed offsets below are
  // read.
  if (req.size() < 14 + 64) {
    *pWhy = "short request";
    return false;
  }
  V6Request &r = *pOut;
  // Fields are stored before they are checked, so a refused request can leave *pOut partly filled.
  r.headerLen = req[0];
  r.version = req[1];
  r.byte2 = req[2];
  r.byte3 = req[3];
  r.keyIndex = req[4];
  r.keyBlockUnits = req[5];
  r.crc = BE32(&req[6]);
  r.reserved = BE32(&req[10]);
  if (r.headerLen != 14 || r.version != 6 || r.keyBlockUnits != 8) {
    *pWhy = "bad header";
    return false;
  }
  if (r.keyIndex < 1 || r.keyIndex > entries.size()) {
    *pWhy = "no such key entry";
    return false;
  }
  const ServerKeys &k = entries[r.keyIndex - 1];
  memcpy(r.clientPk, &req[14 + 32], 32);
  // The 32 sealed bytes are a 16-byte authenticator and the 16-byte key, which exactly fills
  // tempKey. The client's public key follows them in the request.
  if (crypto_box_open_easy(r.tempKey.data(), &req[14], 32, k.nonce, r.clientPk, k.sk) != 0) {
    *pWhy = "sealed key does not open";
    return false;
  }
  Bytes body(req.begin() + 78, req.end());
  if (!OpenBody(r.tempKey, body, &r.frame, pWhy)) return false;
  bool ok = false;
  r.message = ZlibInflate(r.frame, &ok);
  if (!ok) {
    *pWhy = "body does not inflate";
    return false;
  }
  // The checksum covers the inflated message, not the compressed frame, so it can only be checked
  // last.
  if (Crc32(r.message) != r.crc) {
    *pWhy = "bad checksum";
    return false;
  }
  return true;
}

// -1 lies outside the 16-bit range, so a short request can't be mistaken for key id 0.
int PeekV11KeyId(const Bytes &req) { return req.size() < 12 ? -1 : BE16(&req[4]); }

bool OpenV11Request(const Key16 &key, const Bytes &req, V11Request *pOut, std::string *pWhy) {
  if (req.size() < 12) {
    *pWhy = "short request";
    return false;
  }
  V11Request &r = *pOut;
  r.headerLen = req[0];
  r.version = req[1];
  r.byte2 = req[2];
  r.algo = req[3];
  r.keyId = BE16(&req[4]);
  r.crc = BE32(&req[6]);
  r.reserved = BE16(&req[10]);
  if (r.headerLen != 12 || r.version != 11) {
    *pWhy = "bad header";
    return false;
  }
  Bytes body(req.begin() + 12, req.end());
  if (!OpenBody(key, body, &r.frame, pWhy)) return false;
  bool ok = false;
  r.message = ZlibInflate(r.frame, &ok);
  if (!ok) {
    *pWhy = "body does not inflate";
    return false;
  }
  if (Crc32(r.message) != r.crc) {
    *pWhy = "bad checksum";
    return false;
  }
  return true;
}

/* ---- Answers ---- */

Bytes BuildV6Answer(const Key16 &tempKey, const Answer &a) {
  Bytes plain = a.keyPart;
  plain.insert(plain.end(), a.payload.begin(), a.payload.end());
  Bytes out;
  out.push_back(16);
  out.push_back(6);
  out.push_back(0);
  out.push_back(a.compress ? 1 : 0);
  // The sum is taken over key part and payload before compression; an override changes the header
  // alone.
  Put32(out, a.crc ? *a.crc : Crc32(plain));
  out.insert(out.end(), 3, 0);
  out.push_back(a.n ? *a.n : (uint8_t)a.keyPart.size());
  Put16(out, a.keyId);
  Put16(out, a.lifetime);
  Bytes enc = EcbEncryptRaw(tempKey, PlainBody(a, plain));
  out.insert(out.end(), enc.begin(), enc.end());
  return out;
}

Bytes BuildV11Answer(const Key16 &sessionKey, const Answer &a) {
  Bytes plain = a.payload;
  Bytes out;
  out.push_back(12);
  out.push_back(11);
  // Status goes in the high nibble and the compression flag in bit 0: status 3 with compression
  // gives 0x31.
  out.push_back((uint8_t)(a.status << 4 | (a.compress ? 1 : 0)));
  out.insert(out.end(), 3, 0);
  Put32(out, a.crc ? *a.crc : Crc32(plain));
  out.insert(out.end(), 2, 0);
  Bytes enc = EcbEncryptRaw(sessionKey, PlainBody(a, plain));
  out.insert(out.end(), enc.begin(), enc.end());
  return out;
}

}  // namespace rktest
