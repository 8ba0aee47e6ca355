/*
 * Checks the property-list writer and reader against each other and against Python's plistlib.
 * Values go out through toXml and come back through parse, while the script reads the same files
 * and its text is compared with describe. Files written by the script, in XML and binary, are
 * loaded the other way round. The remaining tests give parse input that is malformed, too deep or
 * too large and expect no value; binaryList assembles binary lists by hand so that their
 * references can be wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PlistSupport.h"
#include "platform/core/Files.h"
#include "platform/core/Plist.h"
#include "platform/testing/TestSupport.h"

namespace kq::plat::plist {
namespace {

Value arrayOf(std::vector<Value> v) { return Value(Array(std::move(v))); }

struct RoundTrip {
  const char *name;
  Value value;
};

// Every type and the values the wrapper converts: negative integers (libplist
// stores one unsigned word), dates on both sides of its 2001 epoch.
std::vector<RoundTrip> roundTrips() {
  return {
      {"zero", Value(0)},
      {"positive", Value(int64_t{1} << 40)},
      {"negative", Value(-5)},
      {"int64 min", Value(INT64_MIN)},
      {"int64 max", Value(INT64_MAX)},
      {"real", Value(0.1)},
      {"negative real", Value(-2.5e-10)},
      {"large real", Value(1e300)},
      {"whole real", Value(3.0)},
      {"true", Value(true)},
      {"false", Value(false)},
      {"ascii", Value("plain")},
      {"escapes", Value("a<b>&\"c'")},
      {"empty string", Value("")},
      {"non-ascii", Value("砚舟拼音 ü 😀")},
      {"date after 2001", Value(Date{1434000000})},
      {"date before 2001", Value(Date{631152000})},
      {"date before 1970", Value(Date{-86400 * 365})},
      {"data", Value(Bytes{0, 1, 2, 0xff})},
      {"empty data", Value(Bytes{})},
      {"empty array", Value(Array{})},
      {"empty dict", Value(Dict{})},
      {"nested", Value(Dict{{"a", arrayOf({Value(1), Value(Dict{{"b", Value(Dict{})}}), Value("x")})},
                            {"z", Value(Array{Value(Array{})})}})},
  };
}

TEST(Plist, RoundTripsEveryTypeAndPlistlibAgrees) {
  std::string dir = kqtest::freshFolder("plist");
  int n = 0;
  // files and want grow in step, one path and one line for each value, so the order of the
  // script's output matters.
  std::string files, want;
  for (const RoundTrip &c : roundTrips()) {
    SCOPED_TRACE(c.name);
    // Wrapped in a dictionary as the preference file is, and bare.
    for (const Value &v : {Value(Dict{{"key", c.value}}), c.value}) {
      std::string xml = toXml(v);
      auto back = parse(asBytes(xml));
      ASSERT_TRUE(back);
      EXPECT_EQ(*back, v) << xml;
      // n runs on across both loops, so names do not collide: "zero" takes 0.plist for its
      // dictionary and 1.plist for the bare value.
      std::string path = dir + "/" + std::to_string(n++) + ".plist";
      ASSERT_TRUE(writeAtomic(path, xml));
      files += " " + path;
      // The separator goes before a line, not after it, because runPlistCheck strips trailing
      // newlines. Even an empty string is described as s:"", so want is empty only before the
      // first value.
      want += (want.empty() ? "" : "\n") + kqtest::describe(v);
    }
  }
  // One run of the independent reader over every file: the same values, the
  // same types.
  EXPECT_EQ(kqtest::runPlistCheck("describe" + files), want);
}

TEST(Plist, PlistlibFilesLoad) {
  std::string dir = kqtest::freshFolder("plistlib");
  ASSERT_EQ(kqtest::runPlistCheck("fixtures " + dir), "");
  for (const char *name : {"fixture.xml", "fixture.bin"}) {
    SCOPED_TRACE(name);
    std::string path = dir + "/" + name;
    auto v = load(path);
    ASSERT_TRUE(v);
    // Both sides read the same file, so this compares the types and values of the whole tree; the
    // lines below pin a few of them to constants, in case both readers agree on something wrong.
    EXPECT_EQ(kqtest::describe(*v), kqtest::runPlistCheck("describe " + path));
    const Dict &d = *v->dict();
    EXPECT_EQ(*d.at("negative").integer(), -7);
    EXPECT_EQ(d.at("when").date()->secs, 1433161800);
    EXPECT_EQ(d.at("old").date()->secs, 631249445);
    EXPECT_EQ(*d.at("text").string(), "拼音 ü");
  }
}

TEST(Plist, DepthLimit) {
  std::string dir = kqtest::freshFolder("deep");
  // 64 and 65 sit on the two sides of a limit of 64. If kMaxDepth changes, change these and the
  // 65-deep XML case below with it.
  for (int depth : {64, 65, 1000}) {
    SCOPED_TRACE(depth);
    ASSERT_EQ(kqtest::runPlistCheck("deep " + std::to_string(depth) + " " + dir), "");
    for (const char *name : {"deep.xml", "deep.bin"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(load(dir + "/" + name).has_value(), depth <= kMaxDepth);
    }
  }
}

// A binary list from parts: objects, then the offset table and trailer.
Bytes binaryList(const std::vector<Bytes> &objects, uint64_t top = 0) {
  Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint8_t> offsets;
  for (const Bytes &o : objects) {
    // Offsets are one byte, so an object must start below 256. The largest case below has thirty
    // 3-byte arrays after the 8-byte header, which puts the last object at 8 + 90 = 98.
    offsets.push_back(static_cast<uint8_t>(out.size()));
    out.insert(out.end(), o.begin(), o.end());
  }
  uint64_t table = out.size();
  out.insert(out.end(), offsets.begin(), offsets.end());
  Bytes trailer(32, 0);
  trailer[6] = 1;  // offset size
  trailer[7] = 1;  // reference size
  // Writes eight bytes with the highest first, as the format requires: put(16, 5) leaves bytes 16
  // to 22 zero and sets byte 23 to 5.
  auto put = [&](int at, uint64_t v) {
    for (int k = 7; k >= 0; --k, v >>= 8) trailer[at + k] = static_cast<uint8_t>(v);
  };
  put(8, objects.size());
  put(16, top);
  put(24, table);
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

TEST(Plist, HostileAndBrokenInputGiveNone) {
  std::string good = toXml(Value(Dict{{"a", Value(Array{Value(1), Value("x")})}}));
  std::string deepXml;
  for (int k = 0; k < 65; ++k) deepXml += "<array>";
  for (int k = 0; k < 65; ++k) deepXml += "</array>";
  // Thirty arrays, each holding the next one twice: 2^30 nodes once expanded.
  std::vector<Bytes> shared;
  // 0xA2 marks an array of two, followed by its two references. Array 29 points at object 30, the
  // integer appended next. The nesting stays far below the 64 levels tried above, so a depth limit
  // alone would not stop this input.
  for (uint8_t k = 0; k < 30; ++k) shared.push_back({0xA2, static_cast<uint8_t>(k + 1), static_cast<uint8_t>(k + 1)});
  shared.push_back({0x10, 0x01});
  // In the binary cases, {0xA1, 0x00} is an array whose one element is object 0, the array itself.
  // {0xD1, 0x01, 0x02} is a dictionary of one pair whose key, object 1, is an integer. The
  // truncated list is 46 bytes long before the cut, so keeping 20 loses most of its 32-byte
  // trailer.
  struct Case {
    const char *name;
    // A counted string, since the binary lists contain zero bytes at which a C string would end.
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a plist", "hello, world"},
      {"truncated xml", good.substr(0, good.size() / 2)},
      {"unclosed comment", "<plist><!-- <dict>"},
      {"internal subset", "<!DOCTYPE plist [<!ENTITY a \"b\">]><plist><string>&a;</string></plist>"},
      {"xml 65 deep", "<plist>" + deepXml + "</plist>"},
      {"binary cycle", std::string(asText(binaryList({{0xA1, 0x00}})))},
      {"binary shared bomb", std::string(asText(binaryList(shared)))},
      {"binary bad top", std::string(asText(binaryList({{0x10, 0x01}}, 5)))},
      {"binary truncated", std::string(asText(binaryList({{0xA1, 0x01}, {0x10, 0x01}}))).substr(0, 20)},
      {"binary ref out of range", std::string(asText(binaryList({{0xA1, 0x07}})))},
      {"binary header only", "bplist00"},
      {"binary key not a string", std::string(asText(binaryList({{0xD1, 0x01, 0x02}, {0x10, 0x01}, {0x10, 0x02}})))},
      {"binary uid", std::string(asText(binaryList({{0x80, 0x01}})))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse(asBytes(c.bytes)).has_value());
  }
  // A well-formed binary list of the same parts reads.
  auto ok = parse(binaryList({{0xA1, 0x01}, {0x10, 0x05}}));
  ASSERT_TRUE(ok);
  // Reference 1 names the integer 5. This shows that binaryList's layout is readable, so the
  // rejections above come from the contents.
  EXPECT_EQ(*ok, Value(Array{Value(5)}));
}

TEST(Plist, SizeCap) {
  std::string xml = toXml(Value(std::string(1000, 'x')));
  // The cap is inclusive: input of exactly that many bytes is read, and one byte more is refused.
  EXPECT_TRUE(parse(asBytes(xml), xml.size()));
  EXPECT_FALSE(parse(asBytes(xml), xml.size() - 1));
}

TEST(Plist, OutputIsStable) {
  // Keys are given out of order at both levels, so the text can only match after a reparse if the
  // order does not depend on insertion.
  Dict d{{"b", Value(2)}, {"a", Value(1)}, {"c", Value(Dict{{"y", Value(true)}, {"x", Value(false)}})}};
  std::string once = toXml(Value(d));
  EXPECT_EQ(once, toXml(*parse(asBytes(once))));
  EXPECT_LT(once.find("<key>a</key>"), once.find("<key>b</key>"));
}

}  // namespace
}  // namespace kq::plat::plist
