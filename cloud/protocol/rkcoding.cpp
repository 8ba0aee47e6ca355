/*
** Body coding: buffer, checksum, compression and the ECB body cipher.
*/
#include "rkcoding.h"

#include <openssl/evp.h>
#include <string.h>
#include <zlib.h>

#include "rkproto.h"

namespace skyprobe {

/* ---- sbuffer_t ---- */

u8 *sbuffer_t::alloc(size_t nSize, int zero) {
  release();
  u8 *p = static_cast<u8 *>(rkp_alloc(nSize));
  if (!p) return nullptr;
  if (zero) memset(p, 0, nSize);
  data_ = p;
  size_ = nSize;
  external_ = 0;
  return p;
}

u8 *sbuffer_t::attach(u8 *pBytes, size_t nSize, int external) {
  release();
  data_ = pBytes;
  size_ = pBytes ? nSize : 0;
  external_ = pBytes ? external : 0;
  return pBytes;
}

u8 *sbuffer_t::detach() {
  u8 *p = data_;
  data_ = nullptr;
  size_ = 0;
  external_ = 0;
  return p;
}

void sbuffer_t::release() {
  if (data_ && !external_) rkp_free(data_);
  data_ = nullptr;
  size_ = 0;
  external_ = 0;
}

int sbuffer_t::set_data_size(size_t n) {
  if (!data_ || size_ == 0 || n > size_) return 0;
  size_ = n;
  return 1;
}

/* ---- Checksum ---- */

namespace util {
u32 cc_crc32(const void *pBytes, size_t nLength) {
  /* zlib takes the length as uInt; feed huge inputs in pieces. */
  uLong crc = crc32(0L, Z_NULL, 0);
  const Bytef *p = static_cast<const Bytef *>(pBytes);
  while (nLength > 0) {
    uInt n = nLength > 0x40000000u ? 0x40000000u : (uInt)nLength;
    crc = crc32(crc, p, n);
    p += n;
    nLength -= n;
  }
  return (u32)crc;
}
}  // namespace util

/* ---- Compression ---- */

int CompressData(const sbuffer_t &in, sbuffer_t &out) {
  static const Bytef kNothing = 0;
  if (in.size() > 0xFFFFFFFFu) return 0; /* the prefix is a u32 */
  /* The bound peers have always used; far above zlib's own worst case. */
  uLongf bound = (uLongf)((double)in.size() * 1.1 + 256);
  if (!out.alloc(bound + 4, 0)) return 0;
  const Bytef *src = in.empty() ? &kNothing : in.data();
  if (compress(out.data() + 4, &bound, src, (uLong)in.size()) != Z_OK) {
    out.release();
    return 0;
  }
  out.set_data_size(4 + bound);
  PutBE32(out.data(), (u32)in.size());
  return 1;
}

int UncompressData(const sbuffer_t &in, std::vector<u8> &out) {
  if (in.empty() || in.size() <= 4) return 0;
  u32 n = GetBE32(in.data());
  /* The length is the peer's word: bound it before it sizes anything. */
  if (n > kMaxAnnouncedBytes || n > CurrentLimits().nMaxInflateBytes) return 0;
  out.assign((size_t)n + 1, 0);
  uLongf got = n;
  int rv = uncompress(out.data(), &got, in.data() + 4, (uLong)(in.size() - 4));
  /* A stream that ends short of the announced length is as broken as one
  ** that runs past it. */
  if (rv != Z_OK || got != n) {
    out.clear();
    return 0;
  }
  out[n] = 0;
  return 1;
}

/* ---- Body cipher ---- */

/* ECB over whole blocks with OpenSSL's padding off: padding is ours, so the
** bytes are those of one AES_encrypt or AES_decrypt call per block. */
static int EcbBlocks(const u8 *pIn, u8 *pOut, size_t n, const u8 *pKey, int encrypt) {
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  if (!ctx) return 0;
  int ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, pKey, nullptr, encrypt) == 1 &&
           EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  size_t done = 0;
  while (ok && done < n) {
    /* EVP counts in int. */
    size_t step = n - done > 0x40000000u ? 0x40000000u : n - done;
    int outl = 0;
    ok = EVP_CipherUpdate(ctx, pOut + done, &outl, pIn + done, (int)step) == 1 && (size_t)outl == step;
    done += step;
  }
  int finl = 0;
  ok = ok && EVP_CipherFinal_ex(ctx, pOut + done, &finl) == 1 && finl == 0;
  EVP_CIPHER_CTX_free(ctx);
  return ok;
}

int AES_ECB_Encrypt(const sbuffer_t &src_buf, sbuffer_t &dst, const u8 *pKey) {
  RKP_ASSERT(!src_buf.empty());
  RKP_ASSERT(pKey != nullptr);
  size_t size = src_buf.size();
  size_t r = size % kAesBlockBytes;
  size_t total = size - r + kAesBlockBytes;
  if (!dst.alloc(total, 0)) return 0;
  /* Plain text and padding go into the output, which is then enciphered in
  ** place (ECB reads each block before it writes it). */
  memcpy(dst.data(), src_buf.data(), size);
  memset(dst.data() + size, (int)(kAesBlockBytes - r), kAesBlockBytes - r);
  if (!EcbBlocks(dst.data(), dst.data(), total, pKey, 1)) {
    dst.release();
    return 0;
  }
  return 1;
}

int AES_ECB_Decrypt(const sbuffer_t &src, sbuffer_t &dst, const u8 *pKey) {
  RKP_ASSERT(pKey != nullptr);
  size_t size = src.size();
  if (src.empty() || size == 0 || size % kAesBlockBytes) return 0;
  if (!dst.alloc(size, 0)) return 0;
  if (!EcbBlocks(src.data(), dst.data(), size, pKey, 0)) {
    dst.release();
    return 0;
  }
  u8 p = dst.data()[size - 1];
  if (p < 1 || p > kAesBlockBytes) {
    dst.release();
    return 0;
  }
  dst.set_data_size(size - p);
  return 1;
}

SimpleCipher::SimpleCipher(int method, const u8 *key) : method_(method) {
  RKP_ASSERT(method_ == EN_AES_ECB128);
  RKP_ASSERT(key != 0);
  memcpy(key_, key, sizeof key_);
}

SimpleCipher::~SimpleCipher() { WipeSecret(key_, sizeof key_); }

int SimpleCipher::Encrypt(const sbuffer_t &src, sbuffer_t &dst) {
  if (method_ != EN_AES_ECB128) return 0;
  return AES_ECB_Encrypt(src, dst, key_);
}

int SimpleCipher::Decrypt(const sbuffer_t &src, sbuffer_t &dst) {
  if (method_ != EN_AES_ECB128) return 0;
  return AES_ECB_Decrypt(src, dst, key_);
}

}  // namespace skyprobe
