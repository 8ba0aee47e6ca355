/*
** Sealing with the NaCl box construction (Curve25519, XSalsa20, Poly1305).
**
** CNacl holds one client key pair and the shared key precomputed from the
** service's public key. Its sealed form drops the box's 16 leading zero
** bytes: a 16-byte authenticator, then the cipher text.
**
** SessionKeyCipher seals a version-6 temporary key for one of the service's
** key entries, picked at random from the handle: a fresh client key pair
** each time, the entry's nonce, and the output
**
**   sealed key (16 + key size bytes) | client public key (32 bytes)
**
** which is 64 bytes for a 16-byte key. Secret and shared keys are wiped
** when a CNacl goes away.
*/
#ifndef RKNACL_H
#define RKNACL_H

#include "rkcoding.h"

namespace skyprobe {

class V6;

enum { kNaclKeyBytes = 32, kNaclNonceBytes = 24, kNaclMacBytes = 16 };

struct nacl_keypair_t {
  u8 pk[kNaclKeyBytes]; /* Curve25519 public key */
  u8 sk[kNaclKeyBytes]; /* its secret key */
};

class CNacl {
 public:
  /* A fresh client key pair against the server's public key. */
  explicit CNacl(const u8 *pServerPk);
  /* A given key pair, for the side that opens. */
  CNacl(const u8 *pServerPk, const nacl_keypair_t &pair);
  ~CNacl();
  CNacl(const CNacl &) = delete;
  CNacl &operator=(const CNacl &) = delete;

  int Encrypt(const sbuffer_t &src, const u8 *nonce, sbuffer_t &dst);
  int Decrypt(const sbuffer_t &src, const u8 *nonce, sbuffer_t &dst);
  void GetClientPubkey(u8 *pOut) const;

 private:
  void Precompute(const u8 *pServerPk);
  nacl_keypair_t pair_;
  u8 shared_[kNaclKeyBytes];
  int ready_ = 0; /* 0 when the shared key could not be made */
};

class SessionKeyCipher {
 public:
  enum { NACL_EC = 4 };
  SessionKeyCipher(int asym_algo, u32 key_id, V6 *v6);
  /* dst: sealed key and client public key; *pIndex: the entry, from 1. */
  int Encrypt(const sbuffer_t &src, sbuffer_t &dst, int *pIndex);

 private:
  int NaclEncrypt(const sbuffer_t &src, sbuffer_t &dst, int *pIndex);
  int asym_algo_;
  u32 key_id_;
  V6 *v6_;
};

}  // namespace skyprobe

#endif
