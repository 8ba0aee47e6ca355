// One engine with the English method (alone, or after Pinyin) over the
// given English blocks and a user block of its own from
// EnDict_User_BuildDict, driven through the engine table only.
#ifndef KQENGLISHENGINE_H
#define KQENGLISHENGINE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EnDict.h"
#include "KQDict.h"
#include "KQDictId.h"
#include "KQEngine.h"

namespace kq_test {

// Wraps one engine instance so that a test can feed keys and read candidates back as plain
// strings. The constructor gathers the dictionary descriptors, asks for the instance size and
// initializes the handle in memory the object owns. A usual run is Type, then Prepare, then Cand,
// Cands or Find, with More to extend the list. The helpers act on the one handle h, so the input
// and list left by one call are what the next call sees.
class EnglishEngine {
 public:
  // system and bigram: the English blocks (either may be empty); ids: the
  // method list.
  EnglishEngine(_KQ_BLOCK system, _KQ_BLOCK bigram, std::vector<u32> ids = {KQ_METHOD_ENGLISH}) {
    KQEngine_GetInterface(&t);
    // The u64 words keep the block 8-byte aligned, and the extra word covers a size that is not a
    // multiple of 8.
    user.assign(EN_USER_SIZE / 8 + 1, 0);
    _KQ_BLOCK ub = {reinterpret_cast<u8 *>(user.data()), EN_USER_SIZE};
    EXPECT_EQ(EnDict_User_BuildDict(&ub), 1u);
    std::vector<_KQ_DICT_BLOCK> blocks = {{KQ_DICT_ID_EN_USER, 0, ub}};
    if (system.pAddress) blocks.push_back({KQ_DICT_ID_EN_SYSTEM, 0, system});
    if (bigram.pAddress) blocks.push_back({KQ_DICT_ID_EN_BIGRAM, 0, bigram});
    for (u32 id : ids)
      if (id == KQ_METHOD_PINYIN) {
        pinyinUser.assign((4u << 20) / 8, 0);
        blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
        blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
        blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
        blocks.push_back({KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(pinyinUser.data()), 4u << 20}});
      }
    const u32 size = t.pfnGetInstanceSize(0, ids.data(), (u16)ids.size());
    EXPECT_GT(size, 0u);
    mem.assign(size / 8 + 1, 0);
    h = t.pfnInitialize(mem.data(), size, 0, ids.data(), (u16)ids.size(), blocks.data(), (u16)blocks.size());
    EXPECT_NE(h, nullptr);
  }
  ~EnglishEngine() {
    // The destructor body runs before the members are destroyed, so mem and the user blocks still
    // exist during this call.
    if (h) t.pfnTerminate(h);
  }
  // A copy would hold the same h, and both destructors would terminate it.
  EnglishEngine(const EnglishEngine &) = delete;
  EnglishEngine &operator=(const EnglishEngine &) = delete;

  void Key(u16 key, u16 flag = 0) { EXPECT_EQ(t.pfnInputAddKey(h, key, flag), 1u); }
  void Type(const std::string &keys, u16 flag = 0) {
    t.pfnInputReset(h);
    Keys(keys, flag);
  }
  void Keys(const std::string &keys, u16 flag = 0) {
    // Going through unsigned char turns a byte such as 0xE9 into key 0x00E9; a signed char would
    // widen to 0xFFE9.
    for (char c : keys) Key((u16)(unsigned char)c, flag);
  }
  u16 Prepare(u16 n = 10) {
    t.pfnCandReset(h);
    return t.pfnCandPrepareItems(h, n);
  }
  u16 More(u16 n = 10) { return t.pfnCandPrepareItems(h, n); }
  u16 Total() { return t.pfnCandGetItemTotal(h); }
  std::string Cand(u16 i) {
    u16 buf[256];
    const u16 n = t.pfnCandGetItemPhrase(h, i, buf, 256);
    return Narrow(buf, n);
  }
  u32 Info(u16 i) { return t.pfnCandGetItemInfo(h, i); }
  // The candidates handed out.
  std::vector<std::string> Cands() {
    std::vector<std::string> out;
    for (u16 i = 0; i < Total(); i++) out.push_back(Cand(i));
    return out;
  }
  // Looks only at what Prepare and More have handed out, so -1 can also mean that the text lies
  // further down.
  int Find(const std::string &text) {
    const std::vector<std::string> c = Cands();
    for (size_t i = 0; i < c.size(); i++)
      if (c[i] == text) return (int)i;
    return -1;
  }
  std::string Converted() {
    u16 buf[300];
    const u16 n = t.pfnInputGetConvertedPhrase(h, buf, 300);
    return Narrow(buf, n);
  }
  static std::string Narrow(const u16 *buf, u32 n) {
    std::string s;
    for (u32 i = 0; i < n; i++) s += buf[i] < 0x80 ? (char)buf[i] : '?';
    return s;
  }

  _KQ_ENGINE_INTERFACE t{};
  KQ_ENGINE_HANDLE h = nullptr;
  std::vector<u64> user, pinyinUser;

 private:
  std::vector<u64> mem;
};

}  // namespace kq_test

#endif
