/*
** Envelope version 6: first contact.
**
** The handle takes slot 0's key from the key manager when it is made. When
** that is a temporary key (always, unless a session key is live) the request
** seals it for one of the service's key entries and enciphers the body with
** it; the service answers under the same key and may deliver a session key.
**
** Request (big-endian numbers):
**
**   0   1  14, header length
**   1   1  6, version
**   2   1  asymmetric algorithm (4) | temporary key algorithm (3) << 4
**   3   1  body compressed (1) | session algorithm (3) << 4
**   4   1  key entry used, from 1
**   5   1  key block length / 8 (8)
**   6   4  CRC-32 of the message before compression
**   10  4  0
**   14  64 key block: sealed temporary key, then the client public key
**   78  .. compressed message, enciphered with the temporary key
**
** Answer:
**
**   0   1  16, header length
**   1   1  6
**   2   1  0
**   3   1  low 4 bits: body compressed (non-zero) or not
**   4   4  CRC-32 of the plain data
**   8   3  not read
**   11  1  N, length of the key part at the head of the plain data
**   12  2  session key id
**   14  2  session key lifetime, minutes (cut to the limit)
**   16  .. body enciphered with the temporary key
**
** Plain data = key part (N bytes) then payload; N 16 means a session key.
** The key part must lie inside the peer's bytes. A handle opens at most one
** answer that delivers a session key: its key is no longer temporary then.
*/
#ifndef RKV6_H
#define RKV6_H

#include <vector>

#include "rkcoding.h"
#include "rkkeymanager.h"
#include "rknacl.h"

namespace skyprobe {

enum {
  kV6RequestHeaderBytes = 14,
  kV6KeyBlockBytes = 64,
  kV6AnswerHeaderBytes = 16,
  kV6Version = 6,
  kV6SessionKeyPart = 16,
  kV6MaxKeyEntries = 255 /* the entry index is one byte */
};

class V6 {
 public:
  struct pubkey_info {
    int id;
    u8 pk[kNaclKeyBytes];      /* Curve25519 public key */
    u8 nonce[kNaclNonceBytes]; /* used as given */
  };

  V6();
  ~V6();
  V6(const V6 &) = delete;
  V6 &operator=(const V6 &) = delete;

  /* 1, or 0 when the handle already holds kV6MaxKeyEntries entries. */
  int AddNaclPubkey(int id, const u8 *pk, const u8 *nonce);
  /* 1 and a uniformly chosen entry (index from 0), or 0 with none. */
  int GetRandomPubkey(int *pIndex, u8 *pk, u8 *nonce) const;
  /* 1, 0 on failure, -100 when the handle's key is not temporary. */
  int buildRequestHeader(sbuffer_t &out, u32 crc, int compressed);
  int EncodeRequest(const u8 *pMessage, u32 nLength, sbuffer_t &out);
  /* 1 and the payload with its added NUL, or 0. */
  int DecodeResponse(const sbuffer_t &answer, std::vector<u8> &payload);

 private:
  std::vector<pubkey_info> pubkeys_; /* in the order they were added */
  u32 key_id_;                       /* key manager slot: KEYID_SKY_PROBE */
  int is_temp_;                      /* key_ is a temporary key */
  _SYMM_KEY key_;                    /* enciphers the request and opens the answer */
  int asym_encrypt_algo_;            /* SessionKeyCipher::NACL_EC */
  int session_algo_;                 /* SimpleCipher::EN_AES_ECB128 */
};

}  // namespace skyprobe

#endif
