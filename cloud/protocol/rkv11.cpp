/*
** Envelope version 11: building a session request and opening its answer.
*/
#include "rkv11.h"

#include <string.h>

namespace skyprobe {

V11::V11() : key_() {}

V11::~V11() { WipeSecret(&key_, sizeof key_); }

void V11::SetKey(const _SYMM_KEY &key) { key_ = key; }

int V11::EncodeRequest(const u8 *pMessage, u32 nLength, sbuffer_t &out) {
  if (key_.algo != SimpleCipher::EN_AES_ECB128) return 0; /* no key was set */
  u32 crc = util::cc_crc32(pMessage, nLength);
  sbuffer_t message;
  sbuffer_t packed;
  sbuffer_t body;
  message.attach(const_cast<u8 *>(pMessage), nLength, 1);
  if (!CompressData(message, packed)) return 0;
  SimpleCipher cipher(key_.algo, key_.key);
  if (!cipher.Encrypt(packed, body)) return 0;
  u8 *h = out.alloc(kV11HeaderBytes + body.size(), 0);
  if (!h) return 0;
  h[0] = kV11HeaderBytes;
  h[1] = kV11Version;
  h[2] = 1; /* compressed, status 0 */
  h[3] = key_.algo;
  PutBE16(h + 4, key_.key_id);
  PutBE32(h + 6, crc);
  h[10] = 0;
  h[11] = 0;
  memcpy(h + kV11HeaderBytes, body.data(), body.size());
  return 1;
}

int V11::DecodeResponse(const sbuffer_t &answer, std::vector<u8> &payload, int *pStatusFlag) {
  if (pStatusFlag) *pStatusFlag = 0;
  const u8 *a = answer.data();
  size_t size = answer.size();
  /* The fixed header. */
  if (!a || size < kV11HeaderBytes || a[0] != kV11HeaderBytes || a[1] != kV11Version) return 0;
  if (size > CurrentLimits().nMaxResponseBytes) return 0;

  /* A refusal carries no body worth opening. */
  u8 status = a[2] >> 4;
  if (status != 0) {
    if (pStatusFlag && status == kV11StatusSessionLost) *pStatusFlag = 1;
    return 0;
  }

  /* Decipher with the session key the request used, open the
  ** (possibly compressed) data and check the checksum of the peer's bytes. */
  if (key_.algo != SimpleCipher::EN_AES_ECB128) return 0; /* no request was built */
  std::vector<u8> plain;
  if (!OpenBody(key_.algo, key_.key, a + kV11HeaderBytes, size - kV11HeaderBytes, (a[2] & 0x0F) != 0,
                GetBE32(a + 6), plain))
    return 0;

  payload.swap(plain);
  return 1;
}

}  // namespace skyprobe
