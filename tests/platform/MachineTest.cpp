/*
 * Checks what the program learns about its host: a serial derived from the machine-id file, a
 * version parsed from the kernel release, MD5 digests and random numbers. HostMachine takes the
 * file path and release as arguments, so the tests feed it files of their own, while FixedMachine
 * gives set versions and no serial.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/core/Files.h"
#include "platform/core/Machine.h"
#include "platform/testing/Fakes.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat {
namespace {

bool isHex32(const std::string &s) {
  return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Machine, SerialIsAnAppSpecificIdNeverTheMachineId) {
  std::string dir = kqtest::freshFolder("machine");
  const std::string id = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(writeAtomic(dir + "/machine-id", id + "\n"));
  HostMachine m(dir + "/machine-id", "6.1.0-18-amd64");
  auto serial = m.serial();
  ASSERT_TRUE(serial);
  EXPECT_TRUE(isHex32(*serial)) << *serial;
  EXPECT_NE(*serial, id);
  // The serial has to be stable: the same file gives the same value on a second call and from a
  // new object, whatever release was passed.
  EXPECT_EQ(m.serial(), serial);
  EXPECT_EQ(HostMachine(dir + "/machine-id").serial(), serial);
  // Another machine, another id.
  ASSERT_TRUE(writeAtomic(dir + "/other-id", "fedcba9876543210fedcba9876543210\n"));
  EXPECT_NE(HostMachine(dir + "/other-id").serial(), serial);
  // No file, or an empty one: no serial.
  EXPECT_FALSE(HostMachine(dir + "/missing").serial());
  // A lone newline counts as empty. Deriving a serial from it would give every machine with such a
  // file the same one.
  ASSERT_TRUE(writeAtomic(dir + "/empty", "\n"));
  EXPECT_FALSE(HostMachine(dir + "/empty").serial());
}

TEST(Machine, OsVersionFromTheKernelRelease) {
  // Parts that are missing or not numeric become 0, and text after the numbers is ignored: "4.19"
  // gives 4, 19, 0 and "6.1.0-18-amd64" gives 6, 1, 0.
  struct {
    const char *release;
    long major, minor, patch;
  } cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.10.209", 5, 10, 209},
      {"4.19", 4, 19, 0},
      {"6", 6, 0, 0},
      {"x", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.release);
    OsVersion v = parseRelease(c.release);
    EXPECT_EQ(v.major, c.major);
    EXPECT_EQ(v.minor, c.minor);
    EXPECT_EQ(v.patch, c.patch);
  }
  EXPECT_EQ(HostMachine("/nonexistent", "5.10.209").os().minor, 10);
  EXPECT_GT(HostMachine().os().major, 0);
}

TEST(Machine, FixedMachineServesTheThreeSystems) {
  for (OsVersion v : {FixedMachine::k1095, FixedMachine::k10100, FixedMachine::k1100}) {
    FixedMachine m(v);
    EXPECT_EQ(m.os().major, v.major);
    EXPECT_EQ(m.os().minor, v.minor);
    EXPECT_EQ(m.os().patch, v.patch);
    EXPECT_FALSE(m.serial());
  }
  EXPECT_EQ(FixedMachine::k1095.minor, 9);
  EXPECT_EQ(FixedMachine::k1100.major, 11);
}

TEST(Machine, Md5MatchesTheRfc1321Vectors) {
  struct {
    const char *input, *digest;
  } vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  std::string dir = kqtest::freshFolder("md5");
  for (const auto &v : vectors) {
    SCOPED_TRACE(v.input);
    EXPECT_EQ(md5Hex(asBytes(v.input)), v.digest);
    // Each vector is also hashed from a file, so both routes must agree, down to the empty input.
    ASSERT_TRUE(writeAtomic(dir + "/f", std::string(v.input)));
    EXPECT_EQ(md5FileHex(dir + "/f"), v.digest);
  }
  EXPECT_FALSE(md5FileHex(dir + "/missing"));
  // A directory can't be read as a file, so it gives no digest, just as a missing path does.
  EXPECT_FALSE(md5FileHex(dir));
}

TEST(Machine, Random32Varies) {
  std::set<uint32_t> seen;
  for (int k = 0; k < 16; ++k) seen.insert(random32());
  // A repeat among 16 random 32-bit values is very unlikely; the bound still tolerates three,
  // while a constant or short-cycled source fails.
  EXPECT_GT(seen.size(), 12u);
}

}  // namespace
}  // namespace kq::plat
