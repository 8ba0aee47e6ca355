/*
** NaCl sealing of the version-6 temporary key.
*/
#include "rknacl.h"

#include <sodium.h>
#include <string.h>

#include "rkkeymanager.h"
#include "rkv6.h"

namespace skyprobe {

/* ---- CNacl ---- */

CNacl::CNacl(const u8 *pServerPk) {
  // The secret key must be filled before Precompute reads it. Raw random bytes will do, since the
  // Curve25519 multiplication clamps them itself.
  randombytes(pair_.sk, sizeof pair_.sk);
  crypto_scalarmult_base(pair_.pk, pair_.sk);
  Precompute(pServerPk);
}

CNacl::CNacl(const u8 *pServerPk, const nacl_keypair_t &pair) : pair_(pair) { Precompute(pServerPk); }

CNacl::~CNacl() {
  WipeSecret(&pair_, sizeof pair_);
  WipeSecret(shared_, sizeof shared_);
}

// The shared key comes out the same from either side's secret key and the other's public key,
// which is why one class can both seal and open.
void CNacl::Precompute(const u8 *pServerPk) {
  RKP_ASSERT(pServerPk != nullptr);
  RandomInit();
  /* Fails for a low-order public key; sealing then fails too. */
  ready_ = crypto_box_beforenm(shared_, pServerPk, pair_.sk) == 0;
}

int CNacl::Encrypt(const sbuffer_t &src, const u8 *nonce, sbuffer_t &dst) {
  if (src.empty() || src.size() == 0 || nonce == nullptr || !ready_) return 0;
  if (!dst.alloc(src.size() + kNaclMacBytes, 0)) return 0;
  /* The easy form writes authenticator then cipher text: the box's output
  ** without its 16 leading zero bytes. */
  if (crypto_box_easy_afternm(dst.data(), src.data(), src.size(), nonce, shared_) != 0) {
    dst.release();
    return 0;
  }
  return 1;
}

int CNacl::Decrypt(const sbuffer_t &src, const u8 *nonce, sbuffer_t &dst) {
  // Anything up to 16 bytes is refused, so the subtraction below can neither wrap nor give an
  // empty result; 32 sealed bytes open to 16.
  if (src.empty() || src.size() <= kNaclMacBytes || nonce == nullptr || !ready_) return 0;
  if (!dst.alloc(src.size() - kNaclMacBytes, 0)) return 0;
  if (crypto_box_open_easy_afternm(dst.data(), src.data(), src.size(), nonce, shared_) != 0) {
    dst.release();
    return 0;
  }
  return 1;
}

void CNacl::GetClientPubkey(u8 *pOut) const { memcpy(pOut, pair_.pk, sizeof pair_.pk); }

/* ---- SessionKeyCipher ---- */

SessionKeyCipher::SessionKeyCipher(int asym_algo, u32 key_id, V6 *v6)
    : asym_algo_(asym_algo), key_id_(key_id), v6_(v6) {
  RKP_ASSERT(asym_algo_ == NACL_EC);
  RKP_ASSERT(key_id == V6KeyManager::KEYID_SKY_PROBE || key_id == V6KeyManager::KEYID_UPLOAD_TOKEN ||
             key_id == V6KeyManager::KEYID_V5UPDATE);
  // The handle is borrowed: it is not freed here and must outlive this object.
  RKP_ASSERT(v6_);
}

int SessionKeyCipher::Encrypt(const sbuffer_t &src, sbuffer_t &dst, int *pIndex) {
  if (asym_algo_ == NACL_EC) return NaclEncrypt(src, dst, pIndex);
  RKP_ASSERT(false);
  return 0;
}

int SessionKeyCipher::NaclEncrypt(const sbuffer_t &src, sbuffer_t &dst, int *pIndex) {
  // Narrower than the constructor, which accepts three key slots: sealing for the other two
  // aborts.
  RKP_ASSERT(key_id_ == V6KeyManager::KEYID_SKY_PROBE && v6_ != NULL);
  int index = 0;
  u8 pk[kNaclKeyBytes];
  u8 nonce[kNaclNonceBytes];
  if (!v6_->GetRandomPubkey(&index, pk, nonce)) return 0;
  // The nonce belongs to the entry and may repeat, so the fresh key pair made here is what keeps a
  // shared key and nonce from being used together twice.
  CNacl box(pk);
  sbuffer_t sealed;
  if (!box.Encrypt(src, nonce, sealed)) return 0;
  // The box sizes its output exactly, so it seals into its own buffer and the result is copied
  // here with room for the public key: for a 16-byte key, 32 bytes, then the public key at offset
  // 32.
  if (!dst.alloc(sealed.size() + kNaclKeyBytes, 0)) return 0;
  memcpy(dst.data(), sealed.data(), sealed.size());
  box.GetClientPubkey(dst.data() + sealed.size());
  // Entry 0 is reported as 1; on failure *pIndex is left unchanged.
  if (pIndex) *pIndex = index + 1;
  return 1;
}

}  // namespace skyprobe
