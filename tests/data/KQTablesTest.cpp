// The committed tables of data/tables/, the test set of data/testset/ and
// the corpora of data/corpus/: every file is named by one of the checksum
// lists (tables.sha256, SHA256SUMS-split, SHA256SUMS-spell,
// SHA256SUMS-symbigram, chaizi.sha256, strokes.sha256, SHA256SUMS-tld,
// SHA256SUMS-stroke, SHA256SUMS-testset, SHA256SUMS-corpus,
// SHA256SUMS-general) and has that
// digest, so an accidental edit fails; and the ids users' dictionary files
// store (Pinyin, encode and stroke Han ids) keep the assignments
// frozen_ids.txt records, so a deliberate regeneration may append ids but
// never renumber them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BHEncode.h"
#include "KQSha256.h"
#include "PYEncode.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTables = KQ_TABLES_DIR;

std::string FileDigest(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  KQSha256 sha;
  char buf[1 << 14];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) sha.Update(buf, static_cast<size_t>(in.gcount()));
  return sha.Hex();
}

std::string TextDigest(const std::string &s) {
  KQSha256 sha;
  sha.Update(s.data(), s.size());
  return sha.Hex();
}

TEST(KQTables, Sha256KnownAnswers) {
  EXPECT_EQ(TextDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(TextDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(TextDigest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Fed in pieces across block boundaries.
  KQSha256 sha;
  std::string a(1000, 'a');
  for (int i = 0; i < 1000; i++) sha.Update(a.data(), a.size());
  EXPECT_EQ(sha.Hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The checksum lists regen_tables.py writes, one per group of generators.
bool IsChecksumList(const fs::path &p) {
  return p.extension() == ".sha256" || p.filename().string().rfind("SHA256SUMS-", 0) == 0;
}

// Every file of a folder is named by one of its checksum lists and has that
// digest; returns the number of lists.
int CheckFolder(const fs::path &dir, int *files) {
  int lists = 0;
  std::set<std::string> listed;
  for (const auto &entry : fs::directory_iterator(dir)) {
    if (!IsChecksumList(entry.path())) continue;
    lists++;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      SCOPED_TRACE(line);
      // sha256sum's format: 64 hex digits, two spaces, a name in the folder.
      EXPECT_GT(line.size(), 66u);
      if (line.size() <= 66) continue;
      EXPECT_EQ(line.substr(64, 2), "  ");
      std::string name = line.substr(66);
      EXPECT_EQ(name.find('/'), std::string::npos);
      EXPECT_TRUE(fs::exists(dir / name));
      if (name.find('/') != std::string::npos || !fs::exists(dir / name)) continue;
      EXPECT_TRUE(listed.insert(name).second) << name << " is in two lists";
      EXPECT_EQ(FileDigest(dir / name), line.substr(0, 64))
          << name << " changed; regenerate with its generator (data/README.md), never edit by hand";
      (*files)++;
    }
  }
  // A file no list names could be edited unnoticed; frozen_ids.txt has its
  // own tests below.
  for (const auto &entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (IsChecksumList(entry.path()) || name == "frozen_ids.txt") continue;
    EXPECT_EQ(listed.count(name), 1u) << name << " is in no checksum list";
  }
  return lists;
}

TEST(KQTables, CommittedTablesMatchTheirChecksums) {
  int files = 0;
  // tables.sha256, SHA256SUMS-split, SHA256SUMS-spell, SHA256SUMS-symbigram,
  // chaizi.sha256, strokes.sha256, SHA256SUMS-tld, SHA256SUMS-stroke
  EXPECT_EQ(CheckFolder(kTables, &files), 8);
  EXPECT_GE(files, 9);
  // SHA256SUMS-testset, of the conversion test set
  files = 0;
  EXPECT_EQ(CheckFolder(KQ_TESTSET_DIR, &files), 1);
  EXPECT_EQ(files, 1);
  // SHA256SUMS-corpus and SHA256SUMS-general, of the message corpus and the
  // general corpus
  files = 0;
  EXPECT_EQ(CheckFolder(KQ_CORPUS_DIR, &files), 2);
  EXPECT_EQ(files, 2);
}

// frozen_ids.txt: "pinyin <count> <digest>", "encode <count> <digest>" and
// "bhhan <count> <digest>".
struct Frozen {
  u32 count = 0;
  std::string digest;
};

Frozen ReadFrozen(const std::string &kind) {
  std::ifstream in(kTables / "frozen_ids.txt");
  EXPECT_TRUE(in);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string k;
    Frozen f;
    words >> k >> f.count >> f.digest;
    if (k == kind) return f;
  }
  ADD_FAILURE() << "no " << kind << " line";
  return {};
}

TEST(KQTables, PinyinIdsKeepTheirFrozenSpellings) {
  Frozen f = ReadFrozen("pinyin");
  _PY_ENCODE_HANDLE h{};
  ASSERT_EQ(PYEncode_Initialize(&h, PYEncode_GetEncodeData()), 1u);
  ASSERT_GE(PYEncode_GetPinyinItemTotal(&h), f.count) << "frozen Pinyin ids were removed";
  std::string all;
  for (u16 id = 0; id < f.count; id++) {
    all.append(PYEncode_GetPinyinStringPtr(&h, id), PYEncode_GetPinyinStringLen(&h, id));
    all += '\n';
  }
  EXPECT_EQ(TextDigest(all), f.digest) << "Pinyin ids renumbered: users' dictionary files would read wrongly";
}

TEST(KQTables, EncodeIdsKeepTheirFrozenAssignments) {
  Frozen f = ReadFrozen("encode");
  _PY_ENCODE_HANDLE h{};
  ASSERT_EQ(PYEncode_Initialize(&h, PYEncode_GetEncodeData()), 1u);
  ASSERT_GE(PYEncode_GetEncodeItemTotal(&h), f.count) << "frozen encode ids were removed";
  std::string all;
  for (u32 id = 0; id < f.count; id++) {
    const _PY_ENCODE_ITEM *e = PYEncode_GetEncodeItemPtr(&h, static_cast<u16>(id));
    const char bytes[4] = {static_cast<char>(e->nUnicode & 0xFF), static_cast<char>(e->nUnicode >> 8),
                           static_cast<char>(e->nValue & 0xFF), static_cast<char>(e->nValue >> 8)};
    all.append(bytes, 4);
  }
  EXPECT_EQ(TextDigest(all), f.digest) << "encode ids renumbered: users' dictionary files would read wrongly";
}

// Stroke dictionaries store phrases as Han ids, the indexes of the stroke
// tables' code points: only characters after the last may be appended.
TEST(KQTables, StrokeHanIdsKeepTheirFrozenCharacters) {
  Frozen f = ReadFrozen("bhhan");
  const _BH_ENCODE_DATA *d = BHEncode_GetEncodeData();
  ASSERT_GE(d->nHanTotal, f.count) << "frozen Han ids were removed";
  std::string all;
  for (u32 id = 0; id < f.count; id++) {
    const char bytes[2] = {static_cast<char>(d->pUnicode[id] & 0xFF), static_cast<char>(d->pUnicode[id] >> 8)};
    all.append(bytes, 2);
  }
  EXPECT_EQ(TextDigest(all), f.digest) << "Han ids renumbered: users' stroke dictionaries would read wrongly";
  for (u32 id = f.count; id < d->nHanTotal; id++)
    EXPECT_GT(d->pUnicode[id], d->pUnicode[f.count - 1]) << "an appended character sorts after the frozen ones";
}

}  // namespace
