// Category dictionary packages for tests: the download format the package
// install reads (a 1524-byte header, then one zlib stream of records), made
// from a record list or from a short text description, with the faults a
// hostile or damaged download shows. The same writer makes the fixtures of
// the install's tests, the packages a local download host serves (put them
// under its folder's ciku/) and the fuzz target's seeds.
//
// Description, one directive a line ('#' starts a comment line):
//   id TEXT           string id (ASCII, at most 36 bytes)
//   name TEXT         also subtitle, author, description (UTF-8)
//   builder N         date N (yyyymmdd), count N (the header's record count;
//                     default: the records given)
//   fault NAME        none, short-header, record-past-body, long-text, bomb,
//                     corrupt-byte, truncated-body
//   bomb BYTES        what a bomb's body inflates to (default 80 MiB)
//   generate N        N made-up phrases of common characters
//   TEXT PINYIN FREQ  one record (separated by spaces)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kqtest {

struct CatePackageRecord {
  uint32_t frequency = 0;
  std::u16string text;
  std::string pinyin;  // ASCII, "'" between syllables
};

enum class CatePackageFault {
  None,
  ShortHeader,     // the file ends inside the header
  RecordPastBody,  // the last record's pinyin runs past the body
  LongText,        // one more record, of 65 units (the install passes over it)
  Bomb,            // a body of zeros inflating to bombBytes
  CorruptByte,     // one byte of the compressed body changed
  TruncatedBody,   // the compressed body cut short
};

struct CatePackage {
  std::optional<uint32_t> recordCount;  // header field; none: records.size()
  int32_t builder = 0;
  uint32_t date = 0;
  std::string stringId;
  std::u16string name, subtitle, author, description;
  std::vector<CatePackageRecord> records;
  CatePackageFault fault = CatePackageFault::None;
  uint64_t bombBytes = 80ull << 20;
};

// The package file's bytes.
std::string catePackageBytes(const CatePackage &package);
bool writeCatePackage(const std::string &path, const CatePackage &package);

// A package from a description; none (and *error) for a line not understood.
std::optional<CatePackage> parseCatePackage(std::string_view description, std::string *error = nullptr);

// n distinct phrases of two to five common characters with their readings,
// frequencies n, n - 1, ... 1; the same list for the same n.
std::vector<CatePackageRecord> madeUpRecords(uint32_t n);

// UTF-16 and UTF-8 between test texts.
std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view text);

}  // namespace kqtest
