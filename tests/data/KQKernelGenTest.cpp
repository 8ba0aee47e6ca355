// kqkernelgen as a program: every line form the engine's readers would
// refuse, cut or read otherwise stops it with the line number and writes
// nothing; a good list gives a block the engine opens, every entry shipped.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KQBlockView.h"
#include "PPDict.h"
#include "UMDict.h"

namespace {

namespace fs = std::filesystem;

// The outcome of one run. A crash shows as -1 or as the shell's 128 plus the signal number, so it
// passes for neither the 0 nor the 1 the tests expect.
struct GenRun {
  int code = -1;
  std::string err;
};

// Owns a fresh temporary folder and removes it with its contents at the end of the scope. Each
// case makes its own, so an out.mvdic of one case cannot affect the check of the next. Pass it by
// reference: a copy's destructor would remove the same folder.
class Dir {
 public:
  Dir() {
    // mkdtemp writes the unique suffix over the six X's in place, so this has to be a writable
    // array, not a pointer to a literal.
    char name[] = "/tmp/kqkernelgen-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Dir() { fs::remove_all(path_); }
  fs::path operator/(const std::string &s) const { return path_ / s; }

 private:
  fs::path path_;
};

// Binary mode keeps every byte as it is. A file that cannot be opened gives an empty string, which
// the callers' size checks then catch.
std::string Read(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saves the list, runs the generator on it through the shell and collects its exit code and
// standard error. The messages are searched for "list.txt:<line>: ", so the file's name here is
// part of what the tests check.
GenRun Generate(const Dir &dir, const std::string &kind, const std::string &list) {
  {
    // The inner scope closes the stream, so the whole list is on disk before the generator reads
    // it.
    std::ofstream out(dir / "list.txt", std::ios::binary);
    out << list;
  }
  // The paths are quoted for the shell but kind is not, so it must stay a plain word such as
  // "phrases".
  std::string cmd = std::string(KQ_KQKERNELGEN) + " " + kind + " '" + (dir / "list.txt").string() + "' '" +
                    (dir / "out.mvdic").string() + "' >/dev/null 2>'" + (dir / "err").string() + "'";
  GenRun r;
  int status = std::system(cmd.c_str());
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = Read(dir / "err");
  return r;
}

TEST(KQKernelGen, StopsAtEveryBadPhraseLine) {
  const std::string good = "# comment\n\nrq,2=#$(Year)\n";
  // Each is one unit over its limit: 64 for a key, 4000 for a value.
  const std::string k65(65, 'k'), v4001(4001, 'v');
  struct Case {
    const char *name;
    std::string line;  // the fourth line
    const char *reason;
  } cases[] = {
      {"no '='", "rq,3\n", "no '='"},
      {"an empty key", "=x\n", "an empty key"},
      {"an empty key before the position", ",2=x\n", "an empty key"},
      {"a key of 65 units", k65 + ",2=x\n", "a key of more than 64 units"},
      {"an empty value", "rq,3=\n", "an empty value"},
      {"a value of 4001 units", "rq,3=" + v4001 + "\n", "a value of more than 4000 units"},
      {"position 0", "rq,0=x\n", "the position is not one digit 1 to 9"},
      {"position a", "rq,a=x\n", "the position is not one digit 1 to 9"},
      {"two digits", "rq,12=x\n", "the position is not one digit 1 to 9"},
      {"a ';'", "rq,3=a;b\n", "a ';'"},
      {"a carriage return", "rq,3=x\r\n", "a carriage return"},
      {"a byte-order mark", "rq,3=\xEF\xBB\xBFx\n", "U+FEFF"},
      {"the same key and position", "rq,2=#$(Month)\n", "the same key and position as line 3"},
      {"the same key and value", "rq,4=#$(Year)\n", "the same key and value as line 3"},
      {"letters at position 1", "rq=x\n", "a key of letters at position 1"},
      {"not UTF-8", "rq,3=\xC3\n", "not UTF-8"},
      {"no line feed at the end", "rq,3=x", "no line feed at its end"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dir dir;
    GenRun r = Generate(dir, "phrases", good + c.line);
    EXPECT_EQ(r.code, 1) << r.err;
    // The reason has to follow the line number directly, so a right refusal on a wrong line fails
    // too.
    EXPECT_NE(r.err.find("list.txt:4: " + std::string(c.reason)), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.mvdic"));
  }
}

TEST(KQKernelGen, WritesAPhraseBlockTheEngineOpens) {
  Dir dir;
  // The keys are out of order on purpose for the sorting check below. "0=" names no position and
  // gets 1. In "rq,2=a,b=c" the first '=' ends the key part, so the value keeps its own comma and
  // '='.
  GenRun r = Generate(dir, "phrases", "# a list\nzz,3=#[😀]\n0=#[，。]\nrq,2=a,b=c\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string bytes = Read(dir / "out.mvdic");
  ASSERT_EQ(bytes.size(), 0x200000u);
  // The bytes are copied into u64 words so that the block starts on an 8-byte boundary. b points
  // into words, which therefore has to outlive it.
  std::vector<u64> words(bytes.size() / 8);
  memcpy(words.data(), bytes.data(), bytes.size());
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), (u32)bytes.size()};
  ASSERT_EQ(PPDict_CheckBlock(&b), KQ_BLOCK_OK);
  _PP_DICT d;
  ASSERT_NE(PPDict_Initialize(&d, &b), nullptr);
  ASSERT_EQ(PPDict_GetItemTotal(&d), 3u);
  EXPECT_EQ(d.pHeader->nDictId, 0x4000001u);
  // Sorted by key: "0", "rq", "zz"; every entry shipped.
  const char16_t *keys[] = {u"0", u"rq", u"zz"};
  // Lengths are in UTF-16 units: the emoji is a surrogate pair, so "#[😀]" has 5.
  const char16_t *values[] = {u"#[，。]", u"a,b=c", u"#[😀]"};
  const u16 positions[] = {1, 2, 3};
  for (u32 i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(PPDict_GetItemKeyPtr(&d, i)), PPDict_GetItemKeyLen(&d, i)),
              keys[i]);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(PPDict_GetItemValuePtr(&d, i)),
                             PPDict_GetItemValueLen(&d, i)),
              values[i]);
    EXPECT_EQ(PPDict_GetItemValuePos(&d, i), positions[i]);
    EXPECT_EQ(PPDict_GetItemFlags(&d, i), PP_DICT_FLAG_SYSTEM);
  }
}

// The committed list builds, and no key of letters takes position 1.
TEST(KQKernelGen, TheShippedPhraseFileOpens) {
  std::string bytes = Read(KQ_PHRASE_FILE);
  ASSERT_GE(bytes.size(), 0x200000u);
  // The division rounds down, so the extra word holds a remainder: 13 bytes would need 13 / 8 + 1
  // = 2 words.
  std::vector<u64> words(bytes.size() / 8 + 1);
  memcpy(words.data(), bytes.data(), bytes.size());
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), (u32)bytes.size()};
  _PP_DICT d;
  ASSERT_NE(PPDict_Initialize(&d, &b), nullptr);
  EXPECT_GT(PPDict_GetItemTotal(&d), 20u);
  const std::u16string zero = u"0";
  EXPECT_NE(PPDict_FindItem(&d, reinterpret_cast<const u16 *>(zero.data()), 1, 1), PP_DICT_NONE);
}

TEST(KQKernelGen, StopsAtEveryBadAddressLine) {
  const std::string long58(58, 'a');
  struct Case {
    const char *name;
    const char *kind;
    std::string line;  // the third line
    const char *reason;
  } cases[] = {
      {"a web address under way", "urls", "www.example\n", "not a complete address"},
      {"an unknown ending", "urls", "www.example.zz\n", "not a complete address"},
      {"capitals", "urls", "www.Example.com\n", "not lower-case"},
      {"given twice", "urls", "www.a.com\n", "given before, on line 2"},
      {"longer than 64 units stored", "urls", long58 + ".com\n", "more than 64 units as stored"},
      {"a mail domain under way", "emails", "mail\n", "not a complete address"},
      {"a whole mail address", "emails", "me@qq.com\n", "an '@'"},
      {"a mail domain given twice", "emails", "a.com\n", "given before, on line 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Dir dir;
    GenRun r = Generate(dir, c.kind, "# list\n" + std::string(std::string(c.kind) == "urls" ? "www.a.com\n" : "a.com\n") +
                                         c.line);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("list.txt:3: " + std::string(c.reason)), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.mvdic"));
  }
}

TEST(KQKernelGen, WritesAddressBlocksInListOrder) {
  for (const char *kind : {"urls", "emails"}) {
    SCOPED_TRACE(kind);
    const bool mail = std::string(kind) == "emails";
    Dir dir;
    GenRun r = Generate(dir, kind, "first.cn\n# a comment\nsecond.com\n");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bytes = Read(dir / "out.mvdic");
    // 128 << 10 is 131072 bytes, the fixed size of both kinds of address block.
    ASSERT_EQ(bytes.size(), 128u << 10);
    _KQ_BLOCK b = {reinterpret_cast<u8 *>(bytes.data()), (u32)bytes.size()};
    _UM_DICT d;
    ASSERT_NE(UMDict_Initialize(&d, &b, 0), nullptr);
    ASSERT_EQ(UMDict_GetLiveTotal(&d), 2u);
    const std::u16string first = mail ? u"@first.cn" : u"http://first.cn";
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(UMDict_GetItemStringPtr(&d, 0)),
                             UMDict_GetItemStringLen(&d, 0)),
              first);
    EXPECT_EQ(UMDict_GetItemKind(&d, 0), UM_KIND_SHIPPED);
    EXPECT_EQ(UMDict_GetItemKind(&d, 1), UM_KIND_SHIPPED);
  }
}

// The staged address files open and hold their first lines first.
TEST(KQKernelGen, TheShippedAddressFilesOpen) {
  const struct {
    const char *path;
    std::u16string first;
  } files[] = {{KQ_URL_FILE, u"http://www.baidu.com"}, {KQ_EMAIL_FILE, u"@qq.com"}};
  for (const auto &f : files) {
    SCOPED_TRACE(f.path);
    std::string bytes = Read(f.path);
    ASSERT_EQ(bytes.size(), 128u << 10);
    // The size was just checked to be 131072, a multiple of 8, so 16384 words hold it exactly.
    std::vector<u64> words(bytes.size() / 8);
    memcpy(words.data(), bytes.data(), bytes.size());
    _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), (u32)bytes.size()};
    _UM_DICT d;
    ASSERT_NE(UMDict_Initialize(&d, &b, 0), nullptr);
    // A lower bound, so the lists can grow without a change here.
    EXPECT_GE(UMDict_GetLiveTotal(&d), 40u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(UMDict_GetItemStringPtr(&d, 0)),
                             UMDict_GetItemStringLen(&d, 0)),
              f.first);
  }
}

}  // namespace
