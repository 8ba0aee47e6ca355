// The stroke dictionaries for the kernel-block fuzz target: a small system
// dictionary and a small user dictionary seeded from it, and the reads,
// learning, deletions and cache steps run on what opens. Every answer is
// checked against what the module promises; a broken promise aborts.
#ifndef BHDICTFUZZ_H
#define BHDICTFUZZ_H

#include <cstring>
#include <vector>

#include "../kernels/BHDictFixture.h"
#include "BHDict.h"
#include "FuzzReader.h"

namespace kq_fuzz {

inline std::vector<kq_test::BHPhrase> BHPhrases() {
  std::vector<kq_test::BHPhrase> p;
  const std::u16string chars = u"口日目田由甲申电中国四回人大天出一二十";
  for (size_t i = 0; i < chars.size(); i++) p.push_back({chars.substr(i, 1), (u32)(900 - 20 * i)});
  for (const char16_t *t : {u"中国", u"中国人", u"人大", u"天天", u"一二三四五六七八九十"})
    p.push_back({t, 300});
  return p;
}

inline std::vector<u8> BHSystemFixture() {
  auto s = kq_test::BHSystemDict(BHPhrases(), 500);
  return std::vector<u8>(s->data(), s->data() + s->size);
}

// One unit and a little: 100 entries, 30 single characters, so eviction
// comes soon.
inline std::vector<u8> BHUserFixture() {
  auto s = kq_test::BHSystemDict(BHPhrases(), 500);
  auto u = kq_test::BHUserDict(BH_DICT_USER_FIXED + 2 * BH_DICT_USER_UNIT + 8, s.get(), 12);
  for (const char16_t *t : {u"中国", u"人大", u"口日"}) {
    std::vector<u16> ids = kq_test::HanIds(t);
    BHDict_Insert(&u->dict, ids.data(), (u8)ids.size(), BH_DICT_GROUP_EVERY);
  }
  std::vector<u16> del = kq_test::HanIds(u"天天");
  BHDict_Delete(&u->dict, del.data(), 2);
  std::vector<u16> cache = kq_test::HanIds(u"中国人");
  cache.push_back(BH_DICT_SENTENCE_END);
  BHDict_ProcessInputCache(&u->dict, cache.data(), (u8)cache.size());
  return std::vector<u8>(u->data(), u->data() + u->size);
}

// A text of Han ids: from the phrases, or ids from the input (some of them
// no character, some a sentence end), of a length that may lie outside what
// the format takes.
struct BHText {
  u16 ids[40];
  u8 len;
};
inline void BHPickText(FuzzReader &r, BHText *t) {
  static const std::vector<kq_test::BHPhrase> phrases = BHPhrases();
  const u8 b = r.U8();
  if (b < 160) {
    const std::vector<u16> ids = kq_test::HanIds(phrases[b % phrases.size()].text);
    t->len = (u8)ids.size();
    memcpy(t->ids, ids.data(), ids.size() * 2);
    return;
  }
  t->len = (u8)(b == 255 ? 17 : r.U8() % 40);
  for (u8 i = 0; i < t->len; i++) {
    const u16 v = r.U16();
    t->ids[i] = v >= 0xFFF0 ? BH_DICT_SENTENCE_END : (u16)(v % 21000);
  }
}

inline void BHRead(const _BH_DICT &d, FuzzReader &r) {
  u32 n;
  const u16 g = (u16)(r.U16() % 800);
  const u32 *e = BHDict_GetGroupEntries(&d, g, &n);
  Require(g <= BH_GROUP_LAST || (!e && !n), "a group beyond 780 has entries");
  for (u32 i = 0; i < n && i < 8; i++) {
    Require(BHDict_GetPhraseData(&d, e[i]) != nullptr, "a group entry names no phrase");
    BHDict_GetPhraseWeight(&d, e[i]);
    Require(((e[i] >> 24) >= 2) == (BHDict_GetPhraseMask(&d, e[i]) != nullptr), "a mask where none belongs");
  }
  const u32 id = (u32)(r.U8() % 20) << 24 | r.U16();
  u16 out[24];
  memset(out, 0xA5, sizeof out);
  const u16 max = (u16)(r.U8() % 20);
  const u16 k = BHDict_GetUnicodeByPhraseId(&d, id, out, max);
  Require(k <= max && k <= (id >> 24), "a phrase's text is longer than asked");
  Require(max >= 24 || out[max] == 0xA5A5, "a phrase's text wrote past its buffer");
}

inline u32 OpenBHSystem(_KQ_BLOCK *b, FuzzReader &r) {
  _BH_DICT d;
  if (!BHDict_Initialize(&d, b)) return 0;
  BHText t;
  for (int op = 0; op < 64 && r.n; op++) {
    BHRead(d, r);
    BHPickText(r, &t);
    // A system dictionary is read only.
    Require(BHDict_Insert(&d, t.ids, t.len, BH_DICT_GROUP_EVERY) == BH_DICT_BAD_INPUT,
            "a system block learned");
    Require(BHDict_ProcessInputCache(&d, t.ids, t.len) == 0, "a system block cached");
    Require(BHDict_Delete(&d, t.ids, t.len) == 0, "a system block took a deletion");
  }
  return 1;
}

inline u32 OpenBHUser(_KQ_BLOCK *b, FuzzReader &r) {
  _BH_DICT d;
  if (!BHDict_Initialize(&d, b)) return 0;
  BHText t;
  for (int op = 0; op < 64 && r.n; op++) {
    const u8 code = r.U8();
    BHPickText(r, &t);
    switch (code % 6) {
      case 0:
      case 1: {
        const u16 group = code & 0x80 ? BH_DICT_GROUP_EVERY : (u16)(r.U16() % 790);
        const u32 res = BHDict_Insert(&d, t.ids, t.len, group);
        Require(
            res == BH_DICT_OK || res == BH_DICT_BAD_INPUT || res == BH_DICT_FULL || res == BH_DICT_NO_SLOT,
            "a learn answered an unknown result");
        if (res == BH_DICT_OK) {
          Require(!BHDict_IsDeleted(&d, t.ids, t.len), "a learned phrase stays deleted");
          Require(d.pHeader->nEntryUsed <= d.pHeader->nEntryLimit, "learning went past the entry limit");
        }
        break;
      }
      case 2:
        if (BHDict_Delete(&d, t.ids, t.len))
          Require(BHDict_IsDeleted(&d, t.ids, t.len), "a deletion is not listed");
        break;
      case 3:
        BHDict_ProcessInputCache(&d, t.ids, t.len);
        Require(*d.pCacheLength <= BH_DICT_CACHE_MAX, "the cache grew past 512 units");
        break;
      case 4: {
        const u16 end = BH_DICT_SENTENCE_END;
        BHDict_ProcessInputCache(&d, &end, 1);
        break;
      }
      default:
        BHRead(d, r);
        break;
    }
  }
  return 1;
}

inline u32 CheckBH(_KQ_BLOCK *b) { return BHDict_CheckBlock(b); }

}  // namespace kq_fuzz

#endif
