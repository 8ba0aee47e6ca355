// What the dictionary manager's tests share: a fresh folder per test, files
// of bytes and UTF-16 text, a fixed local date, and an output image opened
// through the strict validator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KQCatePackage.h"
#include "KQDictMgr.h"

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

}  // namespace kqdmtest
