/*
** Body coding: the byte buffer, the body checksum, compression with its
** length prefix and the AES-128-ECB body cipher with PKCS #7 padding.
**
** Compressed frame:   u32 big-endian uncompressed length, then zlib data.
** Opened frame:       the announced bytes followed by one NUL that the peer
**                     did not send (checksums exclude it).
** Cipher text:        whole 16-byte blocks; the last plain block ends in p
**                     bytes of value p (1..16). Deciphering checks only the
**                     last byte, as peers expect.
**
** Every routine returns 1 or 0 and releases what it allocated on failure.
** The frame and the cipher text arrive from the network when an answer is
** opened: UncompressData bounds the announced length by the process limit
** and insists that exactly that many bytes come out.
*/
#ifndef RKCODING_H
#define RKCODING_H

#include <vector>

#include "rkbase.h"

namespace skyprobe {

/* Bytes with an owner flag. Memory comes from rkp_alloc, so a detached
** buffer can be handed to the entry layer's caller. */
class sbuffer_t {
 public:
  sbuffer_t() = default;
  virtual ~sbuffer_t() { release(); }
  sbuffer_t(const sbuffer_t &) = delete;
  sbuffer_t &operator=(const sbuffer_t &) = delete;

  u8 *alloc(size_t nSize, int zero);                  /* null when memory runs out */
  u8 *attach(u8 *pBytes, size_t nSize, int external); /* external: never freed here */
  u8 *detach();                                       /* the caller owns the bytes now */
  void release();
  int set_data_size(size_t n); /* shrink only; 0 when empty or n is larger */

  u8 *data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }

 private:
  u8 *data_ = nullptr; /* bytes, or null */
  size_t size_ = 0;    /* byte count */
  int external_ = 0;   /* non-zero: the bytes belong to someone else */
};

namespace util {
/* CRC-32 as zlib computes it: "123456789" gives 0xCBF43926. */
u32 cc_crc32(const void *pBytes, size_t nLength);
}  // namespace util

int CompressData(const sbuffer_t &in, sbuffer_t &out);
int UncompressData(const sbuffer_t &in, std::vector<u8> &out);

enum { kAesKeyBytes = 16, kAesBlockBytes = 16 };

int AES_ECB_Encrypt(const sbuffer_t &src, sbuffer_t &dst, const u8 *pKey);
int AES_ECB_Decrypt(const sbuffer_t &src, sbuffer_t &dst, const u8 *pKey);

/* The body cipher of one key; method 3 is the only one. */
class SimpleCipher {
 public:
  enum { EN_AES_ECB128 = 3 };
  SimpleCipher(int method, const u8 *key);
  ~SimpleCipher();
  SimpleCipher(const SimpleCipher &) = delete;
  SimpleCipher &operator=(const SimpleCipher &) = delete;
  int Encrypt(const sbuffer_t &src, sbuffer_t &dst);
  int Decrypt(const sbuffer_t &src, sbuffer_t &dst);

 private:
  int method_;
  u8 key_[kAesKeyBytes];
};

}  // namespace skyprobe

#endif
