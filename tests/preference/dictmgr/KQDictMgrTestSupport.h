// What the dictionary manager's tests share: a fresh folder per test, files
// of bytes and UTF-16 text, a fixed local date, an output image opened
// through the strict validator, personal phrase dictionaries, and the keys
// and letters of shuangpin scheme 7's assist codes.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "KQCatePackage.h"
#include "KQDictMgr.h"
#include "KQPPMgr.h"

namespace kqdmtest {

constexpr uint32_t kFixedDate = 20240305;  // what the fixed clock says

// A folder of the test's own under the build tree, removed at the end.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;
  std::string path(const std::string &name) const { return path_ + "/" + name; }
  const std::string &root() const { return path_; }
  // The names in the folder, sorted (to see that no temporary file stayed).
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// Sets the engine's local time to kFixedDate while it lives.
class FixedDate {
 public:
  FixedDate();
  ~FixedDate();
};

bool writeBytes(const std::string &path, const std::string &bytes);
std::string readBytes(const std::string &path);  // "" when missing
// UTF-16 little endian (with U+FEFF first when bom), or big endian.
std::string utf16le(const std::u16string &text, bool bom = true);
std::string utf16be(const std::u16string &text, bool bom = true);

// The keys of a syllable under shuangpin scheme 7.
std::string sp7Keys(const char *syllable);
// The letters an assist table gives the first reading of a character, as
// a mask of bit (letter - 'a'); all bits when the table does not open.
u32 assistMask(const std::string &path, char16_t c);

// An image read from a file and opened by the strict validator.
struct Image {
  std::vector<uint64_t> words;  // 8-aligned bytes
  uint32_t size = 0;
  _PY_DICT_STATE state{};
  bool opened = false;

  explicit Image(const std::string &path);
  _KQ_BLOCK block() { return {reinterpret_cast<u8 *>(words.data()), size}; }
  const u8 *bytes() const { return reinterpret_cast<const u8 *>(words.data()); }
  uint32_t u32At(uint32_t offset) const;
  std::u16string textAt(uint32_t offset, uint32_t units) const;  // up to a 0 unit
  // Block bytes of the opened image (null when absent).
  const u8 *blockOf(uint32_t id) const { return state.apBlock[id]; }
  uint32_t quantile(uint32_t k) const;
  // The phrase id of text with its pinyin, PY_PHRASE_ID_NONE when absent.
  uint32_t find(const std::string &text, const std::string &pinyin);
  uint32_t frequencyOf(uint32_t phraseId) const;
};

// A manager instance in memory of its own.
struct Manager {
  _KQ_DICTMGR_INTERFACE t{};
  std::vector<uint64_t> memory;
  _KQ_DICTMGR *m = nullptr;
  Manager();
};

// One entry of a personal phrase dictionary, as read back.
struct PhraseEntry {
  std::u16string key, value;
  uint16_t pos = 0;
  bool system = false;
  bool operator==(const PhraseEntry &o) const {
    return key == o.key && value == o.value && pos == o.pos && system == o.system;
  }
};
std::ostream &operator<<(std::ostream &out, const PhraseEntry &e);

// A personal phrase dictionary in memory of its own, bound to a manager.
class Phrases {
 public:
  // An empty one of size bytes, formatted by the manager.
  explicit Phrases(uint32_t size = KQ_PPMGR_BLOCK_MIN);
  // A file's; m() is null when the manager refuses it.
  explicit Phrases(const std::string &path);
  Phrases(const Phrases &) = delete;
  Phrases &operator=(const Phrases &) = delete;

  _KQ_PPMGR *m() { return m_; }
  uint32_t size() const { return size_; }
  const _PP_DICT_HEADER &header() const { return *reinterpret_cast<const _PP_DICT_HEADER *>(words_.data()); }
  // PPDict_AddItem through the manager.
  u32 add(const std::u16string &key, const std::u16string &value, uint16_t pos, bool system = false,
          uint16_t maxPos = 9);
  std::vector<PhraseEntry> entries();
  bool save(const std::string &path) const;

 private:
  void bind();
  std::vector<uint64_t> words_;
  uint32_t size_ = 0;
  alignas(8) unsigned char memory_[24] = {};
  _KQ_PPMGR *m_ = nullptr;
};

}  // namespace kqdmtest
