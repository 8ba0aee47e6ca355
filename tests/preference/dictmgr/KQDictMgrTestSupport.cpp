/*
 * Supports the tests with throwaway folders, raw file bytes, UTF-16 text and engine objects that
 * own their memory. File contents pass through readBytes into a vector of 64-bit words, which
 * gives the engine an 8-aligned block, and the engine then opens that block in place. The opened
 * state and the manager therefore stay usable only as long as the object holding the words. Open
 * failures are not thrown: they show up as opened being false, a null m() or a mask with all bits
 * set, so a test has to check these before it reads on.
 */
#include "KQDictMgrTestSupport.h"

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "KQPlatform.h"
#include "PYPinyin.h"
#include "SADict.h"
#include "platform/core/Files.h"

namespace kqdmtest {

// mkdtemp creates only the last path component, so the base has to exist first. It replaces the
// X's inside tmpl, which then holds the real name; an empty path_ records failure and keeps the
// destructor from removing anything.
Folder::Folder() {
  std::string base = KQ_DICTMGR_TEST_TMP;
  kq::plat::makeDirs(base, 0700);
  std::string tmpl = base + "/t.XXXXXX";
  path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
}

Folder::~Folder() {
  if (!path_.empty()) kq::plat::removeTree(path_);
}

// Hidden names are listed too, so a leftover dot file would show. readdir gives no fixed order,
// and the tests compare whole lists, hence the sort.
std::vector<std::string> Folder::names() const {
  std::vector<std::string> out;
  DIR *d = opendir(path_.c_str());
  if (!d) return out;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Must agree with kFixedDate: 2024 * 10000 + 3 * 100 + 5 = 20240305.
static u32 FixedTime(_KQ_LOCAL_TIME *t) {
  *t = {2024, 3, 5, 10, 30, 0, 2};
  return 1;
}

FixedDate::FixedDate() { KQPlatform_SetLocalTimeSource(FixedTime); }
// Goes back to no source rather than to an earlier one, so two of these objects must not overlap.
FixedDate::~FixedDate() { KQPlatform_SetLocalTimeSource(nullptr); }

bool writeBytes(const std::string &path, const std::string &bytes) { return kq::plat::writeAtomic(path, bytes); }

std::string readBytes(const std::string &path) {
  std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 1u << 30);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

// Writes bytes by hand, so the result does not depend on the host's byte order: U+4F60 becomes 60
// 4F when little and 4F 60 otherwise.
static std::string utf16(const std::u16string &text, bool bom, bool little) {
  std::u16string all = (bom ? std::u16string(u"\uFEFF") : std::u16string()) + text;
  std::string out;
  for (char16_t c : all) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    out += little ? lo : hi;
    out += little ? hi : lo;
  }
  return out;
}

std::string utf16le(const std::u16string &text, bool bom) { return utf16(text, bom, true); }
std::string utf16be(const std::u16string &text, bool bom) { return utf16(text, bom, false); }

Image::Image(const std::string &path) {
  std::string b = readBytes(path);
  size = static_cast<uint32_t>(b.size());
  // Rounds up and adds a word, so 9 bytes take 3 words and an empty file still has valid storage;
  // size keeps the true byte count.
  words.assign((b.size() + 7) / 8 + 1, 0);
  std::memcpy(words.data(), b.data(), b.size());
  _KQ_BLOCK blk = block();
  opened = !b.empty() && PYDict_Initialize(&state, &blk) == 1;
}

// An offset outside the image reads as 0, which looks the same as a stored zero.
uint32_t Image::u32At(uint32_t offset) const {
  uint32_t v = 0;
  if (offset + 4 <= size) std::memcpy(&v, bytes() + offset, 4);
  return v;
}

std::u16string Image::textAt(uint32_t offset, uint32_t units) const {
  std::u16string out;
  for (uint32_t i = 0; i < units && offset + 2 * i + 2 <= size; ++i) {
    char16_t c;
    std::memcpy(&c, bytes() + offset + 2 * i, 2);
    if (c == 0) break;
    out += c;
  }
  return out;
}

// An absent curve block gives 0, but k itself is not checked against the block's length.
uint32_t Image::quantile(uint32_t k) const {
  uint32_t v = 0;
  if (blockOf(PY_BLOCK_CURVE)) std::memcpy(&v, blockOf(PY_BLOCK_CURVE) + 4 * k, 4);
  return v;
}

// The text length is narrowed to a u8, so a text must stay within 255 units.
uint32_t Image::find(const std::string &text, const std::string &pinyin) {
  std::u16string t = kqtest::utf16(text), p = kqtest::utf16(pinyin);
  return PYDict_FindPhraseId(&state, reinterpret_cast<const u16 *>(t.data()), static_cast<u8>(t.size()),
                             reinterpret_cast<const u16 *>(p.data()), static_cast<u16>(p.size()));
}

uint32_t Image::frequencyOf(uint32_t phraseId) const {
  u32 v = 0;
  PYDict_GetPhraseValue(&state, PY_BLOCK_FREQUENCY, phraseId, &v);
  return v;
}

Manager::Manager() {
  KQDictMgr_GetInterface(&t);
  // The memory is deliberately not zero, so a field that initialization left unset would hold 0xA5
  // bytes.
  memory.assign((t.pfnGetInstanceSize() + 7) / 8, 0xA5A5A5A5A5A5A5A5ull);
  m = t.pfnInitialize(memory.data(), t.pfnGetInstanceSize());
}

std::ostream &operator<<(std::ostream &out, const PhraseEntry &e) {
  return out << kqtest::utf8(e.key) << "," << e.pos << "=" << kqtest::utf8(e.value) << (e.system ? " (system)" : "");
}

Phrases::Phrases(uint32_t size) : words_((size + 7) / 8, 0), size_(size) {
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words_.data()), size_};
  // When formatting fails, bind is skipped and m_ stays null.
  if (KQPPMgr_BuildUserDict(&b)) bind();
}

Phrases::Phrases(const std::string &path) {
  const std::string b = readBytes(path);
  size_ = static_cast<uint32_t>(b.size());
  words_.assign(b.size() / 8 + 1, 0);
  std::memcpy(words_.data(), b.data(), b.size());
  bind();
}

// The manager gets memory_ and a block lying inside words_, so neither may move or be resized
// while m_ is in use.
void Phrases::bind() {
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words_.data()), size_};
  m_ = KQPPMgr_Initialize(memory_, &b);
}

u32 Phrases::add(const std::u16string &key, const std::u16string &value, uint16_t pos, bool system,
                 uint16_t maxPos) {
  return KQPPMgr_AddItem(m_, reinterpret_cast<const u16 *>(key.data()), static_cast<u32>(key.size()),
                         reinterpret_cast<const u16 *>(value.data()), static_cast<u32>(value.size()), pos, maxPos,
                         system ? 1 : 0, nullptr);
}

std::vector<PhraseEntry> Phrases::entries() {
  std::vector<PhraseEntry> out;
  for (u32 i = 0; i < KQPPMgr_GetItemTotal(m_); i++) {
    const u16 *k = KQPPMgr_GetItemKeyPtr(m_, i), *v = KQPPMgr_GetItemPhrasePtr(m_, i);
    PhraseEntry e;
    e.key.assign(k, k + KQPPMgr_GetItemKeyLen(m_, i));
    e.value.assign(v, v + KQPPMgr_GetItemPhraseLen(m_, i));
    e.pos = KQPPMgr_GetItemCandPos(m_, i);
    e.system = (PPDict_GetItemFlags(&m_->stDict, i) & PP_DICT_FLAG_SYSTEM) != 0;
    out.push_back(e);
  }
  return out;
}

// Writes size_ bytes and leaves out the padding of the last word.
bool Phrases::save(const std::string &path) const {
  return kq::plat::writeAtomic(path, kq::plat::ByteView(reinterpret_cast<const u8 *>(words_.data()), size_));
}

std::string sp7Keys(const char *syllable) {
  static _PY_PINYIN py{};
  // The tables are set up on the first call and reused; a null pData marks that first call.
  if (!py.pData) {
    PYPinyin_Initialize(&py, PYEncode_GetPinyinData());
    PYPinyin_SetScheme(&py, G_PY_KEYMAP_SCHEMES[7]);
  }
  const _PY_KEYMAP_ITEM *it = PYPinyin_ShuangpinGetPinyinEncode(
      &py, PYEncode_GetPinyinIdByAsciiString(&py.stEncode, syllable, static_cast<u16>(strlen(syllable))));
  return it ? std::string(it->szKey) : std::string();
}

u32 assistMask(const std::string &path, char16_t c) {
  const std::string b = readBytes(path);
  std::vector<uint64_t> words(b.size() / 8 + 1);
  std::memcpy(words.data(), b.data(), b.size());
  _KQ_BLOCK block = {reinterpret_cast<u8 *>(words.data()), static_cast<u32>(b.size())};
  _SA_DICT sa;
  _PY_ENCODE_HANDLE enc;
  u16 first = 0, readings = 0;
  // The order matters: the range lookup needs enc opened, and the return below needs both sa and
  // first.
  if (!SADict_Initialize(&sa, &block) || !PYEncode_Initialize(&enc, PYEncode_GetEncodeData()) ||
      !PYEncode_GetEncodeRange(&enc, c, &first, &readings))
    return 0xFFFFFFFFu;
  return SADict_GetAssistCode(&sa, first);
}

}  // namespace kqdmtest
