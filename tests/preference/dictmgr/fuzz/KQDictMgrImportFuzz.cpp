// Fuzzing the imports: each input is written to a file and handed to the
// category text import, the package install, the assist table import and
// the personal phrase import (keeping the entries of a small dictionary).
// Whatever the bytes, none may fault, and an output an import reports as
// written must open in its module's validator: a category image with as
// many phrases as reported, an assist table, a phrase dictionary holding
// no more entries than were kept and accepted.
//
// The seeds come from the package writer (tests/support/KQCatePackage.h):
// good and faulty packages and UTF-16 text files. The caps are small, so
// that a bomb seed stops quickly.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KQDictMgr.h"
#include "KQPPMgr.h"
#include "SADict.h"
#include "platform/core/Files.h"

namespace {

// tmpfs where there is one: the imports write their output atomically,
// and a disk would make every run wait for its syncs.
const std::string &Folder() {
  static const std::string folder = [] {
    const char *base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    std::string t = std::string(base) + "/kqdictmgr-fuzz.XXXXXX";
    if (!mkdtemp(t.data())) abort();
    atexit([] { kq::plat::removeTree(Folder()); });
    return t;
  }();
  return folder;
}

void Check(const std::string &path, uint32_t phrases) {
  std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 256u << 20);
  if (!b) abort();
  std::vector<uint64_t> words(b->size() / 8 + 1);
  std::memcpy(words.data(), b->data(), b->size());
  _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), static_cast<u32>(b->size())};
  _PY_DICT_STATE s;
  std::memset(&s, 0, sizeof s);
  if (!PYDict_Initialize(&s, &block) || PYDict_GetPhraseTotal(&s) != phrases) abort();
  kq::plat::removeFile(path);
}

// The bytes of a file, 8-aligned, as a block.
struct Loaded {
  std::vector<uint64_t> words;
  _KQ_BLOCK block{};
  explicit Loaded(const std::string &path) {
    std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 256u << 20);
    if (!b) abort();
    words.resize(b->size() / 8 + 1);
    std::memcpy(words.data(), b->data(), b->size());
    block = {reinterpret_cast<u8 *>(words.data()), static_cast<u32>(b->size())};
  }
};

// The dictionary the phrase import keeps: two entries of one key.
_KQ_PPMGR *Kept() {
  static std::vector<uint64_t> words(4096 / 8);
  alignas(8) static unsigned char memory[24];
  static _KQ_PPMGR *m = [] {
    _KQ_BLOCK b = {reinterpret_cast<u8 *>(words.data()), 4096};
    _KQ_PPMGR *p = KQPPMgr_BuildUserDict(&b) ? KQPPMgr_Initialize(memory, &b) : nullptr;
    const u16 key[] = {'a', 'b'}, one[] = {0x4E00}, two[] = {0x4E8C};
    if (!p || KQPPMgr_AddItem(p, key, 2, one, 1, 1, 9, 1, nullptr) || KQPPMgr_AddItem(p, key, 2, two, 1, 2, 9, 0, nullptr))
      abort();
    return p;
  }();
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string in = Folder() + "/in", out = Folder() + "/out.mvdic";
  int fd = open(in.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  for (size_t at = 0; at < size;) {
    ssize_t n = write(fd, data + at, size - at);
    if (n <= 0) abort();
    at += static_cast<size_t>(n);
  }
  close(fd);

  _KQ_DICTMGR_IMPORT_OPTIONS o;
  KQDictMgr_DefaultImportOptions(&o);
  o.nMaxDownloadBytes = 4u << 20;
  o.nMaxInflateBytes = 8u << 20;
  u32 count = 0;
  if (KQDictMgr_ImportDictByTxtEx(in.c_str(), out.c_str(), KQ_DICT_ID_CATE_IMPORT, &count, &o) == KQ_DICTMGR_OK)
    Check(out, count);
  u32 records = 0;
  if (KQDictMgr_ImportDictByDizEx(in.c_str(), out.c_str(), &o, &records) == KQ_DICTMGR_OK) {
    std::optional<kq::plat::Bytes> b = kq::plat::readFile(out, 256u << 20);
    // Records processed bound the phrases appended.
    std::vector<uint64_t> words(b ? b->size() / 8 + 1 : 1);
    if (!b) abort();
    std::memcpy(words.data(), b->data(), b->size());
    _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), static_cast<u32>(b->size())};
    _PY_DICT_STATE s;
    std::memset(&s, 0, sizeof s);
    if (!PYDict_Initialize(&s, &block) || PYDict_GetPhraseTotal(&s) > records) abort();
    kq::plat::removeFile(out);
  }
  u32 lines = 0;
  if (KQDictMgr_ImportDictByTxt(in.c_str(), out.c_str(), KQ_DICT_ID_SP_ASSIST, &lines) == KQ_DICTMGR_OK) {
    Loaded table(out);
    if (lines == 0 || !SADict_IsValidBlock(&table.block)) abort();
    kq::plat::removeFile(out);
  }
  const std::string phrases = Folder() + "/phrases.mvdic";
  if (KQPPMgr_ImportDictByTxt(Kept(), in.c_str(), phrases.c_str(), 1, 9, &lines) == KQ_DICTMGR_OK) {
    Loaded dict(phrases);
    alignas(8) unsigned char memory[24];
    _KQ_PPMGR *m = KQPPMgr_Initialize(memory, &dict.block);
    if (!m || KQPPMgr_GetItemTotal(m) > lines + KQPPMgr_GetItemTotal(Kept())) abort();
    kq::plat::removeFile(phrases);
  }
  return 0;
}
