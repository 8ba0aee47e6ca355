/*
** Envelope version 6: building the first-contact request and opening its
** answer.
*/
#include "rkv6.h"

#include <string.h>

namespace skyprobe {

// The handle's key is fetched once, here, and this copy serves both the request and its answer, so
// a later change of the key manager's slot does not reach a handle already made. When the slot
// yields a key that is not temporary the handle is still made, but EncodeRequest and
// DecodeResponse both return 0.
V6::V6()
    : key_id_(V6KeyManager::KEYID_SKY_PROBE),
      is_temp_(0),
      key_(),
      asym_encrypt_algo_(SessionKeyCipher::NACL_EC),
      session_algo_(SimpleCipher::EN_AES_ECB128) {
  RKP_ASSERT(asym_encrypt_algo_ == SessionKeyCipher::NACL_EC);
  u32 temp = 0;
  gV6KeyManager.GetKey(key_id_, &key_, &temp);
  is_temp_ = temp != 0;
}

V6::~V6() { WipeSecret(&key_, sizeof key_); }

int V6::AddNaclPubkey(int id, const u8 *pk, const u8 *nonce) {
  RKP_ASSERT(pk != nullptr && nonce != nullptr);
  if (pubkeys_.size() >= kV6MaxKeyEntries) return 0;
  pubkey_info info;
  info.id = id;
  memcpy(info.pk, pk, sizeof info.pk);
  memcpy(info.nonce, nonce, sizeof info.nonce);
  pubkeys_.push_back(info);
  return 1;
}

int V6::GetRandomPubkey(int *pIndex, u8 *pk, u8 *nonce) const {
  if (pubkeys_.empty()) return 0;
  // The draw has to stay below the size: with 3 entries the valid indexes are 0 to 2.
  u32 i = SimpleRand(0, (u32)pubkeys_.size());
  *pIndex = (int)i;
  memcpy(pk, pubkeys_[i].pk, sizeof pubkeys_[i].pk);
  memcpy(nonce, pubkeys_[i].nonce, sizeof pubkeys_[i].nonce);
  return 1;
}

int V6::buildRequestHeader(sbuffer_t &out, u32 crc, int compressed) {
  // EncodeRequest accepts only 1, so -100 ends there as a plain failure.
  if (!is_temp_) return -100;
  if (asym_encrypt_algo_ != SessionKeyCipher::NACL_EC) return 0;
  SessionKeyCipher sealer(asym_encrypt_algo_, key_id_, this);
  sbuffer_t key;
  sbuffer_t block;
  int index = 0;
  key.attach(key_.key, sizeof key_.key, 1);
  if (!sealer.Encrypt(key, block, &index) || block.size() != kV6KeyBlockBytes) return 0;
  u8 *h = out.alloc(kV6RequestHeaderBytes + kV6KeyBlockBytes, 1);
  if (!h) return 0;
  h[0] = kV6RequestHeaderBytes;
  h[1] = kV6Version;
  // Each byte packs two 4-bit fields: 4 | 3 << 4 gives 0x34 here, and 1 | 3 << 4 gives 0x31 below
  // for a compressed body.
  h[2] = (u8)((asym_encrypt_algo_ & 0x0F) | (key_.algo & 0x0F) << 4);
  h[3] = (u8)((compressed & 0x0F) | (session_algo_ & 0x0F) << 4);
  h[4] = (u8)index;
  h[5] = (u8)(block.size() / 8);
  PutBE32(h + 6, crc);
  /* bytes 10 to 13 stay 0 */
  memcpy(h + kV6RequestHeaderBytes, block.data(), block.size());
  return 1;
}

int V6::EncodeRequest(const u8 *pMessage, u32 nLength, sbuffer_t &out) {
  u32 crc = util::cc_crc32(pMessage, nLength);
  sbuffer_t header;
  // The header comes first, so a key that is not temporary is refused before any compression is
  // done. It seals key_, and the body below must be enciphered with that same key.
  if (buildRequestHeader(header, crc, 1) != 1) return 0;
  sbuffer_t message;
  sbuffer_t packed;
  sbuffer_t body;
  message.attach(const_cast<u8 *>(pMessage), nLength, 1);
  if (!CompressData(message, packed)) return 0;
  SimpleCipher cipher(key_.algo, key_.key);
  if (!cipher.Encrypt(packed, body)) return 0;
  u8 *p = out.alloc(header.size() + body.size(), 0);
  if (!p) return 0;
  memcpy(p, header.data(), header.size());
  memcpy(p + header.size(), body.data(), body.size());
  return 1;
}

int V6::DecodeResponse(const sbuffer_t &answer, std::vector<u8> &payload) {
  const u8 *a = answer.data();
  size_t size = answer.size();
  /* The fixed header. */
  if (!a || size < kV6AnswerHeaderBytes || a[0] != kV6AnswerHeaderBytes || a[1] != kV6Version || a[2] != 0)
    return 0;
  if (size > CurrentLimits().nMaxResponseBytes) return 0;
  /* A handle whose key became a session key has no temporary key left to
  ** open a second answer with. */
  if (!is_temp_) return 0;

  /* Decipher with the temporary key, open the data and check the
  ** checksum of the peer's bytes. */
  std::vector<u8> plain;
  if (!OpenBody(key_.algo, key_.key, a + kV6AnswerHeaderBytes, size - kV6AnswerHeaderBytes, (a[3] & 0x0F) != 0,
                GetBE32(a + 4), plain))
    return 0;
  // OpenBody's data ends in an added NUL, which must not count as room for the key part. With 20
  // peer bytes and n 16 the payload is 4 bytes and the NUL; with n 20 it is the NUL alone.
  size_t nPlain = plain.size() - 1;

  /* The key part lies inside the peer's bytes. */
  size_t n = a[11];
  if (n > nPlain) return 0;
  payload.assign(plain.begin() + (std::ptrdiff_t)n, plain.end());

  /* A 16-byte key part is the session key. */
  if (n == kV6SessionKeyPart) {
    _SYMM_KEY session;
    session.key_id = GetBE16(a + 12);
    session.algo = (u8)session_algo_;
    memcpy(session.key, plain.data(), sizeof session.key);
    u32 lifetime = GetBE16(a + 14);
    u32 cap = CurrentLimits().nSessionKeyMaxMinutes;
    session.lifetime = lifetime < cap ? lifetime : cap;
    gV6KeyManager.SetKey(key_id_, session, gV6KeyManager.Now());
    key_ = session;
    // From here the handle builds and opens nothing more. A key part of another length is dropped
    // and leaves the key temporary.
    is_temp_ = 0;
    WipeSecret(&session, sizeof session);
    WipeSecret(plain.data(), kV6SessionKeyPart);
  }
  return 1;
}

}  // namespace skyprobe
