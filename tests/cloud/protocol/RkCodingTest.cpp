// Body coding: checksum, compression framing, the ECB body cipher and its
// padding, the buffer's ownership rules, the sealing of temporary keys
// (checked against libsodium's own open), and the lock. Expected bytes are
// written out by hand; none comes from the code under test.
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>
#include <string>
#include <thread>

#include "RkTestEnv.h"
#include "rkcoding.h"
#include "rknacl.h"
#include "rkv6.h"

using namespace skyprobe;
using rktest::Bytes;
using rktest::FromHex;
using rktest::FromText;

namespace {

// An empty buffer is answered without touching its data pointer.
Bytes ToBytes(const sbuffer_t &b) { return b.empty() ? Bytes() : Bytes(b.data(), b.data() + b.size()); }

// The buffer refers to the vector's bytes without owning them.
void View(sbuffer_t &b, Bytes &bytes) {
  // An empty vector may give a null data pointer, so a real address stands in, with size 0. It is
  // static because the buffer keeps the pointer after this function returns. For the same reason
  // the caller's vector must outlive the buffer and must not be resized.
  static uint8_t none = 0;
  b.attach(bytes.empty() ? &none : bytes.data(), bytes.size(), 1);
}

// Restores the process-wide limits when the test leaves its scope, also after a fatal assertion.
struct LimitsGuard {
  rkp_limits saved;
  LimitsGuard() { rkp_get_limits(&saved); }
  ~LimitsGuard() { rkp_set_limits(&saved); }
  void Inflate(uint32_t n) {
    // Starts from the saved limits, not the current ones, so repeated calls change only the
    // inflate bound and do not build on each other.
    rkp_limits l = saved;
    l.nMaxInflateBytes = n;
    ASSERT_EQ(rkp_set_limits(&l), RKP_OK);
  }
};

// "hello" in a stored (uncompressed) deflate block, by hand: zlib header
// 78 01, final stored block, LEN 5, NLEN ~5, the bytes, Adler-32 062C0215.
const char *kHelloStored = "7801 01 0500 faff 68656c6c6f 062c0215";

}  // namespace

TEST(RkChecksum, MatchesZlibCrc32) {
  // The inputs run from nothing, whose checksum is 0, to a whole sentence; 0xCBF43926 for
  // "123456789" is the usual check value of CRC-32.
  struct Case {
    const char *input;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(util::cc_crc32(c.input, strlen(c.input)), c.crc);
  }
}

TEST(RkCompression, FrameIsBigEndianLengthThenZlib) {
  // The prefix counts the bytes before compression: "hello" gives 00000005. Empty input still gets
  // a complete zlib stream after its zero length.
  struct Case {
    const char *name;
    const char *input;
    const char *frame;
  } cases[] = {
      {"empty input", "", "00000000 789c030000000001"},
      {"hello", "hello", "00000005 789ccb48cdc9c90700062c0215"},
      {"digits", "123456789", "00000009 789c33343236313533b7b00400091e01de"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in = FromText(c.input);
    sbuffer_t src, out;
    View(src, in);
    ASSERT_EQ(CompressData(src, out), 1);
    // Compared byte for byte, so a different compression level or deflate implementation could
    // fail here while its frames still opened correctly.
    EXPECT_EQ(ToBytes(out), FromHex(c.frame));
  }
}

TEST(RkCompression, OpenedFrameEndsInOneAddedNul) {
  // The result is one byte longer than announced: five bytes open to six, and nothing opens to a
  // single NUL. Callers must not count that last byte as data.
  struct Case {
    const char *name;
    std::string frame;
    Bytes expected;
  } cases[] = {
      {"stored block", std::string("00000005") + kHelloStored, FromHex("68656c6c6f 00")},
      {"compressed block", "00000005 789ccb48cdc9c90700062c0215", FromHex("68656c6c6f 00")},
      {"nothing announced", "00000000 789c030000000001", FromHex("00")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frame = FromHex(c.frame.c_str());
    sbuffer_t in;
    View(in, frame);
    std::vector<u8> out;
    ASSERT_EQ(UncompressData(in, out), 1);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(RkCompression, RefusesBrokenFrames) {
  LimitsGuard limits;
  limits.Inflate(kMaxAnnouncedBytes);  // so the protocol's own bound is what refuses
  // An announced length must match the stream exactly, so 6 and 4 are both refused for the five
  // bytes of "hello". A zero length is no excuse for a missing stream either. The bound itself is
  // tested one past its end: 0x10000001 is 256 MiB plus 1.
  struct Case {
    const char *name;
    std::string frame;
  } cases[] = {
      {"no bytes", ""},
      {"three bytes", "000000"},
      {"length only", "00000005"},
      {"length of nothing only", "00000000"},
      {"announces 256 MiB and one byte", std::string("10000001") + kHelloStored},
      {"announces more than the stream holds", std::string("00000006") + kHelloStored},
      {"announces less than the stream holds", std::string("00000004") + kHelloStored},
      {"wrong Adler-32", "00000005 7801 01 0500 faff 68656c6c6f 062c0216"},
      {"stream cut short", "00000005 7801 01 0500 faff 68656c"},
      {"not zlib", "00000005 0102030405060708"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes frame = FromHex(c.frame.c_str());
    sbuffer_t in;
    View(in, frame);
    std::vector<u8> out;
    EXPECT_EQ(UncompressData(in, out), 0);
  }
}

TEST(RkCompression, AnnouncedLengthIsBoundedByTheLimit) {
  LimitsGuard limits;
  Bytes frame = FromHex((std::string("00000005") + kHelloStored).c_str());
  sbuffer_t in;
  View(in, frame);
  std::vector<u8> out;
  // The bound is inclusive and leaves out the added NUL: five announced bytes are refused at 4 and
  // accepted at 5, although the result then holds six.
  limits.Inflate(4);
  EXPECT_EQ(UncompressData(in, out), 0);
  limits.Inflate(5);
  EXPECT_EQ(UncompressData(in, out), 1);
}

TEST(RkBodyCipher, EnciphersGoldenBlocks) {
  // FIPS-197 appendix C.1 key and block; the padding blocks enciphered by a
  // separate AES implementation.
  struct Case {
    const char *name;
    const char *plain;
    const char *cipher;
  } cases[] = {
      {"aligned input gains a block of sixteen 16s", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a 954f64f2e4e86e9eee82d20216684899"},
      {"13 bytes end in three 3s", "00112233445566778899aabbcc", "36d93712b1edc49669677665e355ef62"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Padding is always added: 16 bytes of plain text become 32 of cipher text, and 13 become 16.
    // Deciphering must take it off again and return the exact input.
    Bytes plain = FromHex(c.plain), cipher = FromHex(c.cipher);
    sbuffer_t src, enc, back;
    View(src, plain);
    ASSERT_EQ(AES_ECB_Encrypt(src, enc, rktest::kFipsKey.data()), 1);
    EXPECT_EQ(ToBytes(enc), cipher);
    ASSERT_EQ(AES_ECB_Decrypt(enc, back, rktest::kFipsKey.data()), 1);
    EXPECT_EQ(ToBytes(back), plain);
  }
}

TEST(RkBodyCipher, PadsEveryRemainderWithItsCount) {
  // Sizes 1 to 33 cover each remainder, both block boundaries and the first byte past them.
  for (size_t size = 1; size <= 33; size++) {
    SCOPED_TRACE(size);
    Bytes plain(size);
    for (size_t i = 0; i < size; i++) plain[i] = (uint8_t)(i * 7 + 1);
    sbuffer_t src, enc;
    View(src, plain);
    ASSERT_EQ(AES_ECB_Encrypt(src, enc, rktest::kFipsKey.data()), 1);
    // The fill runs from 1 to 16 and is never 0: size 1 gets 15 bytes, size 15 gets 1, size 16
    // gets a full 16.
    size_t fill = 16 - size % 16;
    ASSERT_EQ(enc.size(), size + fill);
    // Deciphered by the test helper, which leaves the padding in place; AES_ECB_Decrypt would
    // strip the very bytes being checked.
    Bytes clear = rktest::EcbDecryptRaw(rktest::kFipsKey, ToBytes(enc));
    Bytes expected = plain;
    expected.insert(expected.end(), fill, (uint8_t)fill);
    EXPECT_EQ(clear, expected);
  }
}

TEST(RkBodyCipher, DecipherChecksSizeAndLastPaddingByte) {
  // The last byte must lie between 1 and 16 and says how many bytes to drop: 1 leaves 15 of 16,
  // and 16 leaves none. That last case succeeds with an empty result, so callers must go by the
  // return value and not by emptiness.
  struct Case {
    const char *name;
    const char *plain;  // enciphered raw, or taken as cipher text when raw is false
    bool raw;
    int ok;
    size_t size;
  } cases[] = {
      {"last byte 0", "00112233445566778899aabbccddee00", true, 0, 0},
      {"last byte 17", "00112233445566778899aabbccddee11", true, 0, 0},
      {"last byte 255", "00112233445566778899aabbccddeeff", true, 0, 0},
      {"last byte 1", "00112233445566778899aabbccddee01", true, 1, 15},
      {"last byte 16, other padding bytes not examined", "00112233445566778899aabbccddee10", true, 1, 0},
      {"no bytes", "", false, 0, 0},
      {"15 bytes", "00112233445566778899aabbccddee", false, 0, 0},
      {"17 bytes", "00112233445566778899aabbccddeeff00", false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes in = FromHex(c.plain);
    // The helper adds no padding, so the last byte written in the table is the one the cipher
    // reads as its count.
    if (c.raw) in = rktest::EcbEncryptRaw(rktest::kFipsKey, in);
    sbuffer_t src, out;
    View(src, in);
    ASSERT_EQ(AES_ECB_Decrypt(src, out, rktest::kFipsKey.data()), c.ok);
    if (c.ok) {
      EXPECT_EQ(out.size(), c.size);
    } else {
      // A refusal leaves nothing in the output that could be taken for plain text.
      EXPECT_TRUE(out.empty());
    }
  }
}

TEST(RkBodyCipherDeathTest, BrokenInvariantsAreNamed) {
  // In this style googletest runs the test program afresh for each death check, instead of
  // continuing in a forked copy, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const uint8_t *key = rktest::kFipsKey.data();
  EXPECT_DEATH({ SimpleCipher c(2, key); }, "assertion failed: method_ == EN_AES_ECB128");
  EXPECT_DEATH({ SimpleCipher c(SimpleCipher::EN_AES_ECB128, nullptr); }, "assertion failed: key != 0");
  // Enciphering nothing aborts, whereas deciphering nothing merely returns 0, as the table above
  // shows. Callers must check for empty input before they encipher.
  auto encryptNothing = [key] {
    sbuffer_t empty;
    sbuffer_t out;
    AES_ECB_Encrypt(empty, out, key);
  };
  EXPECT_DEATH(encryptNothing(), "assertion failed: !src_buf.empty\\(\\)");
}

TEST(RkBuffer, OwnershipRules) {
  sbuffer_t b;
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.set_data_size(0), 0);  // no bytes
  ASSERT_NE(b.alloc(8, 1), nullptr);
  // The new block comes back zeroed, with its size already at 8. The size may then shrink to 3,
  // but 9 exceeds what was allocated and is refused.
  EXPECT_EQ(ToBytes(b), Bytes(8, 0));
  EXPECT_EQ(b.set_data_size(9), 0);
  EXPECT_EQ(b.set_data_size(3), 1);
  EXPECT_EQ(b.size(), 3u);

  // External bytes are never freed (a free of a stack array would trip ASan).
  uint8_t local[4] = {1, 2, 3, 4};
  b.attach(local, sizeof local, 1);
  EXPECT_EQ(b.data(), local);
  b.release();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.size(), 0u);

  // Detached bytes belong to the caller, who frees them with rkp_free.
  uint8_t *owned = b.alloc(5, 0);
  EXPECT_EQ(b.detach(), owned);
  EXPECT_TRUE(b.empty());
  rkp_free(owned);
}

class RkSealTest : public rktest::RkProtoTest {
 protected:
  // Opens a sealed temporary key with libsodium's one-shot open, from the
  // service's secret key and the client key carried in the block.
  static bool OpenBlock(const rktest::ServerKeys &k, const uint8_t *block, uint8_t out[16]) {
    return crypto_box_open_easy(out, block, 32, k.nonce, block + 32, k.sk) == 0;
  }
};

TEST_F(RkSealTest, SealedBytesOpenWithLibsodium) {
  Bytes key = FromHex("00112233445566778899aabbccddeeff");
  sbuffer_t src, sealed;
  View(src, key);
  CNacl box(server_.pk);
  ASSERT_EQ(box.Encrypt(src, server_.nonce, sealed), 1);
  ASSERT_EQ(sealed.size(), 32u);  // authenticator and cipher text
  uint8_t client[32], out[16];
  // The box makes its own client pair, and the service needs the public half to open what was
  // sealed.
  box.GetClientPubkey(client);
  ASSERT_EQ(crypto_box_open_easy(out, sealed.data(), 32, server_.nonce, client, server_.sk), 0);
  EXPECT_EQ(Bytes(out, out + 16), key);

  // The other side opens with its own pair against the client's key.
  nacl_keypair_t serverPair;
  memcpy(serverPair.pk, server_.pk, 32);
  memcpy(serverPair.sk, server_.sk, 32);
  CNacl opener(client, serverPair);
  sbuffer_t back;
  ASSERT_EQ(opener.Decrypt(sealed, server_.nonce, back), 1);
  EXPECT_EQ(ToBytes(back), key);
  // Byte 20 lies in the cipher text, just past the 16-byte authenticator. One flipped bit there
  // must make the whole opening fail.
  sealed.data()[20] ^= 1;
  EXPECT_EQ(opener.Decrypt(sealed, server_.nonce, back), 0);
}

TEST_F(RkSealTest, TemporaryKeyBlockIsSealedKeyThenClientKey) {
  V6 v6;
  ASSERT_EQ(v6.AddNaclPubkey(0, server_.pk, server_.nonce), 1);
  Bytes key = FromHex("0f0e0d0c0b0a09080706050403020100");
  sbuffer_t src, first, second;
  View(src, key);
  // The cipher gets a pointer to the key table, so v6 is declared first and outlives it.
  SessionKeyCipher sealer(SessionKeyCipher::NACL_EC, V6KeyManager::KEYID_SKY_PROBE, &v6);
  int index = 0;
  ASSERT_EQ(sealer.Encrypt(src, first, &index), 1);
  // The reported index counts from 1, so the entry added at position 0 comes back as 1.
  EXPECT_EQ(index, 1);
  ASSERT_EQ(first.size(), 64u);
  uint8_t out[16];
  ASSERT_TRUE(OpenBlock(server_, first.data(), out));
  EXPECT_EQ(Bytes(out, out + 16), key);

  // A fresh client pair per sealing: both halves differ.
  ASSERT_EQ(sealer.Encrypt(src, second, &index), 1);
  EXPECT_NE(memcmp(first.data(), second.data(), 32), 0);
  EXPECT_NE(memcmp(first.data() + 32, second.data() + 32, 32), 0);
  ASSERT_TRUE(OpenBlock(server_, second.data(), out));
  EXPECT_EQ(Bytes(out, out + 16), key);
}

TEST_F(RkSealTest, EveryEntryIsChosenAndOpensWithItsOwnKey) {
  std::vector<rktest::ServerKeys> entries = {rktest::MakeServerKeys("aaaaaaaaaaaaaaaaaaaaaaaa"),
                                             rktest::MakeServerKeys("bbbbbbbbbbbbbbbbbbbbbbbb"),
                                             rktest::MakeServerKeys("cccccccccccccccccccccccc")};
  V6 v6;
  for (size_t i = 0; i < entries.size(); i++) v6.AddNaclPubkey((int)i, entries[i].pk, entries[i].nonce);
  SessionKeyCipher sealer(SessionKeyCipher::NACL_EC, V6KeyManager::KEYID_SKY_PROBE, &v6);
  Bytes key(16, 0x5a);
  std::set<int> seen;
  // If the choice among the three entries is even, the chance that 60 rounds miss a given one is
  // (2/3)^60, about 3 in 100 billion.
  for (int round = 0; round < 60; round++) {
    sbuffer_t src, block;
    View(src, key);
    int index = 0;
    ASSERT_EQ(sealer.Encrypt(src, block, &index), 1);
    ASSERT_GE(index, 1);
    ASSERT_LE(index, 3);
    uint8_t out[16];
    // Opening with the entry at index - 1 proves that the reported index, the public key and the
    // nonce all belong together. A mismatch would leave the service unable to open the block.
    EXPECT_TRUE(OpenBlock(entries[(size_t)index - 1], block.data(), out));
    seen.insert(index);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(RkSealTest, NoEntryMeansNoBlock) {
  V6 v6;
  SessionKeyCipher sealer(SessionKeyCipher::NACL_EC, V6KeyManager::KEYID_SKY_PROBE, &v6);
  Bytes key(16, 1);
  sbuffer_t src, block;
  View(src, key);
  int index = 0;
  // An empty key table is an ordinary failure, returned as 0 with no output, not a broken
  // invariant that aborts.
  EXPECT_EQ(sealer.Encrypt(src, block, &index), 0);
  EXPECT_TRUE(block.empty());
}

TEST_F(RkSealTest, SealingOfNothingFails) {
  CNacl box(server_.pk);
  sbuffer_t empty, out;
  EXPECT_EQ(box.Encrypt(empty, server_.nonce, out), 0);
  Bytes key(16, 1);
  sbuffer_t src;
  View(src, key);
  // A missing nonce is refused the same way as empty input, with 0.
  EXPECT_EQ(box.Encrypt(src, nullptr, out), 0);
}

TEST(RkSealDeathTest, BrokenInvariantsAreNamed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  V6 v6;
  // Each of the three statements gets past the checks before its own: 5 fails on the algorithm, 4
  // passes it and fails on key id 3, and 4 with 0 passes both and fails on the null table.
  EXPECT_DEATH({ SessionKeyCipher s(5, 0, &v6); }, "assertion failed: asym_algo_ == NACL_EC");
  EXPECT_DEATH({ SessionKeyCipher s(4, 3, &v6); },
               "assertion failed: key_id == V6KeyManager::KEYID_SKY_PROBE");
  EXPECT_DEATH({ SessionKeyCipher s(4, 0, nullptr); }, "assertion failed: v6_");
  // The constructor accepts the upload slot; only Encrypt refuses it. The expected text names the
  // member key_id_, so a death in the constructor would not match.
  auto sealForUploadSlot = [&v6] {
    SessionKeyCipher s(4, V6KeyManager::KEYID_UPLOAD_TOKEN, &v6);
    Bytes key(16, 1);
    sbuffer_t src;
    sbuffer_t dst;
    View(src, key);
    s.Encrypt(src, dst, nullptr);
  };
  EXPECT_DEATH(sealForUploadSlot(),
               "assertion failed: key_id_ == V6KeyManager::KEYID_SKY_PROBE && v6_ != NULL");
}

TEST(RkLock, RecursiveWithTry) {
  MutexLock lock("test");
  EXPECT_EQ(lock.Name(), "test");
  lock.Lock();
  lock.Lock();
  // The owning thread now holds the lock three times over, since a successful Try counts like a
  // Lock. It takes three calls of Unlock to let others in.
  EXPECT_TRUE(lock.Try());
  bool other = true;
  // Asked from another thread, because the owner's own Try would succeed while it holds the lock.
  // The flag starts out true, so only a real refusal makes it false.
  std::thread([&] { other = lock.Try(); }).join();
  EXPECT_FALSE(other);
  lock.Unlock();
  lock.Unlock();
  lock.Unlock();
  std::thread([&] {
    other = lock.Try();
    // A recursive lock belongs to the thread that took it, so this thread has to release it before
    // it ends.
    if (other) lock.Unlock();
  }).join();
  EXPECT_TRUE(other);
  {
    AutoLock none(nullptr);  // does nothing
    AutoLock held(&lock);
    std::thread([&] { other = lock.Try(); }).join();
    EXPECT_FALSE(other);
  }
  EXPECT_TRUE(lock.Try());
  lock.Unlock();
}
