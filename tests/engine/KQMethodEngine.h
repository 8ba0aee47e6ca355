// One engine with the Pinyin method over the built-in images, a zeroed
// user image and the extra descriptors a test gives, driven through the
// engine table only, with the local time fixed at Saturday 7 March 2026,
// 09:05:04 and no cloud place.
#ifndef KQMETHODENGINE_H
#define KQMETHODENGINE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQDict.h"
#include "KQEngine.h"
#include "KQOption.h"
#include "KQPlatform.h"

namespace kq_test {

inline u32 FixedClock(_KQ_LOCAL_TIME *t) {
  *t = {2026, 3, 7, 9, 5, 4, 6};
  return 1;
}

class MethodEngine {
 public:
  static constexpr u32 kUserBytes = 4u << 20;

  explicit MethodEngine(const std::vector<_KQ_DICT_BLOCK> &extra = {}) {
    old_ = KQPlatform_SetLocalTimeSource(FixedClock);
    KQEngine_GetInterface(&t);
    user.assign(kUserBytes / 8, 0);
    std::vector<_KQ_DICT_BLOCK> blocks = {
        {KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}},
        {KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}},
        {KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}},
        {KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(user.data()), kUserBytes}},
    };
    blocks.insert(blocks.end(), extra.begin(), extra.end());
    const u32 ids[] = {KQ_METHOD_PINYIN};
    const u32 size = t.pfnGetInstanceSize(0, ids, 1);
    mem.assign(size / 8 + 1, 0);
    h = t.pfnInitialize(mem.data(), size, 0, ids, 1, blocks.data(), (u16)blocks.size());
    EXPECT_NE(h, nullptr);
    KQOption_SetDefault(&opt);
    t.pfnGetOption(h, &opt);
    // No cloud service answers here; its place would only push others down.
    opt.nCloudItem = 0;
    SetOption();
  }
  ~MethodEngine() {
    if (h) t.pfnTerminate(h);
    KQPlatform_SetLocalTimeSource(old_);
  }
  MethodEngine(const MethodEngine &) = delete;
  MethodEngine &operator=(const MethodEngine &) = delete;

  void SetOption() { EXPECT_EQ(t.pfnSetOption(h, &opt), 1u); }
  void Type(const std::string &keys, u16 flag = 0) {
    t.pfnInputReset(h);
    for (char c : keys) EXPECT_EQ(t.pfnInputAddKey(h, (u16)(unsigned char)c, flag), 1u);
  }
  u16 Prepare(u16 n = 10) {
    t.pfnCandReset(h);
    return t.pfnCandPrepareItems(h, n);
  }
  std::u16string Cand(u16 i, u16 max = 256) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemPhrase(h, i, buf, max);
    return std::u16string(buf, buf + n);
  }
  std::u16string Display(u16 i) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemDisplay(h, i, buf, 256);
    return std::u16string(buf, buf + n);
  }
  u32 Info(u16 i) { return t.pfnCandGetItemInfo(h, i); }
  u32 State() { return t.pfnInputGetState(h); }
  // Index of a text among the first n candidates, -1 when absent.
  int Find(const std::u16string &text, u16 n = 10) {
    u16 total = Prepare(n);
    for (u16 i = 0; i < total && i < n; i++)
      if (Cand(i) == text) return i;
    return -1;
  }
  std::u16string Converted() {
    u16 buf[4096];
    u16 n = t.pfnInputGetConvertedPhrase(h, buf, 4096);
    return std::u16string(buf, buf + n);
  }

  _KQ_ENGINE_INTERFACE t{};
  KQ_ENGINE_HANDLE h = nullptr;
  _KQ_ENGINE_OPTION opt{};
  std::vector<u64> user;  // the user image the engine learns into

 private:
  std::vector<u64> mem;
  KQ_LOCAL_TIME_FN old_ = nullptr;
};

}  // namespace kq_test

#endif
