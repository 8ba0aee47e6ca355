// The Pinyin method end to end, through the engine table only, as the front
// end drives it: an engine over the built-in dictionaries and a user image,
// keys typed one by one, candidates read page by page, selections, commits
// and what they teach the user dictionary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KQDict.h"
#include "KQEngine.h"
#include "KQOption.h"
#include "PYPinyin.h"

namespace {

constexpr u32 kUserBytes = 4u << 20;


std::string Narrow(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | (c >> 6));
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xE0 | (c >> 12));
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// One engine with the Pinyin method over the built-in images and a user
// image the test owns (zeroed: the registry seeds it; or a saved copy).
class Engine {
 public:
  explicit Engine(const std::vector<u64> *savedUser = nullptr) {
    KQEngine_GetInterface(&t);
    if (savedUser) {
      user = *savedUser;
    } else {
      user.assign(kUserBytes / 8, 0);
    }
    blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
    blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
    blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
    blocks.push_back({KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(user.data()), kUserBytes}});
    const u32 ids[] = {KQ_METHOD_PINYIN};
    size = t.pfnGetInstanceSize(0, ids, 1);
    mem.assign(size / 8 + 1, 0);
    h = t.pfnInitialize(mem.data(), size, 0, ids, 1, blocks.data(), (u16)blocks.size());
    EXPECT_NE(h, nullptr);
    KQOption_SetDefault(&opt);
    t.pfnGetOption(h, &opt);
  }
  ~Engine() {
    if (h) t.pfnTerminate(h);
  }

  void SetOption() { EXPECT_EQ(t.pfnSetOption(h, &opt), 1u); }
  void Scheme(u32 id) { EXPECT_EQ(t.pfnSetMethodScheme(h, KQ_METHOD_PINYIN, G_PY_KEYMAP_SCHEMES[id]), 1u); }

  void Type(const std::string &keys) {
    for (char c : keys) EXPECT_EQ(t.pfnInputAddKey(h, (u16)(unsigned char)c, 0), 1u);
  }
  void Key(u16 k) { EXPECT_EQ(t.pfnInputAddKey(h, k, 0), 1u); }
  void Reset() { t.pfnInputReset(h); }

  u16 Total() { return t.pfnCandGetItemTotal(h); }
  u16 Prepare(u16 n) { return t.pfnCandPrepareItems(h, n); }
  std::u16string Cand(u16 i) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemPhrase(h, i, buf, 256);
    return std::u16string(buf, buf + n);
  }
  std::u16string Display(u16 i) {
    u16 buf[256];
    u16 n = t.pfnCandGetItemDisplay(h, i, buf, 256);
    return std::u16string(buf, buf + n);
  }
  u32 Info(u16 i) { return t.pfnCandGetItemInfo(h, i); }
  // Index of a text among the first n candidates, -1 when absent.
  int Find(const std::u16string &text, u16 n = 30) {
    t.pfnCandReset(h);
    Prepare(n);
    for (u16 i = 0; i < Total() && i < n; i++) {
      if (Cand(i) == text) return i;
    }
    return -1;
  }
  struct Comp {
    std::u16string text;
    u8 caret;
    _KQ_COMP_SEGMENTS segs;
  };
  Comp Composition(u16 i, u32 separators = 1) {
    Comp c{};
    u16 buf[256];
    u16 n = t.pfnCandGetCompString(h, i, buf, 256, &c.caret, &c.segs, separators);
    c.text.assign(buf, buf + n);
    return c;
  }
  u32 Select(u16 i, u32 *complete = nullptr) { return t.pfnCandSelItem(h, i, complete); }
  std::u16string Converted() {
    u16 buf[256];
    u16 n = t.pfnInputGetConvertedPhrase(h, buf, 256);
    return std::u16string(buf, buf + n);
  }
  std::u16string Keys() {
    u16 buf[64];
    u16 n = t.pfnInputGetKeyString(h, buf, 64);
    return std::u16string(buf, buf + n);
  }
  u16 Caret() { return t.pfnInputGetCaret(h); }
  // Types the keys, selects candidate 0 until the input is complete and
  // returns what was committed.
  std::u16string Commit(const std::string &keys) {
    Reset();
    Type(keys);
    for (int guard = 0; guard < 64 && Converted().empty(); guard++) {
      t.pfnCandReset(h);
      Prepare(opt.nPageSize);
      if (Select(0) != 1) break;
    }
    std::u16string out = Converted();
    Reset();
    return out;
  }
  void Dump(const char *what, u16 n = 8) {
    t.pfnCandReset(h);
    Prepare(n);
    Comp c = Composition(0);
    printf("%s: total %u comp '%s' caret %u\n", what, Total(), Narrow(c.text).c_str(), c.caret);
    for (u16 i = 0; i < Total() && i < n; i++) printf("  %u %s %#x\n", i, Narrow(Cand(i)).c_str(), Info(i));
  }

  _KQ_ENGINE_INTERFACE t;
  KQ_ENGINE_HANDLE h = nullptr;
  _KQ_ENGINE_OPTION opt;
  u32 size = 0;
  std::vector<u64> user;
  std::vector<u64> mem;
  std::vector<_KQ_DICT_BLOCK> blocks;
};

TEST(KQPinyinMethod, Explore) {
  Engine e;
  e.Type("zhongguoren");
  e.Dump("zhongguoren");
  e.Reset();
  e.Type("zgr");
  e.Dump("zgr");
  e.Reset();
  e.Type("xian");
  e.Dump("xian");
  e.Reset();
  e.Type("woaibeijingtiananmen");
  e.Dump("sentence");
}

}  // namespace
