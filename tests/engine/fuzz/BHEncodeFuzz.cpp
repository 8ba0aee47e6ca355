// Fuzzing the stroke encoding over the shipped tables: searches over key
// strings of any units (up to 80, past the 64 the state holds) with chosen
// components of any ids and key indexes, then group lists, phrase matches
// with computed, random or no masks, component lists, spellings, Han id
// strings and the stroke-word helpers. Nothing may fault; the analysis
// stays inside its arrays and marks only the segments it may; every list
// stays within its maximum and its buffer.
//
// Input: operations, each an opcode byte and its argument bytes; a short
// tail reads as zeros.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BHEncode.h"
#include "BHEncodeInt.h"
#include "FuzzReader.h"

namespace {

// Caps the operations taken from one input, so a long input cannot make a single run arbitrarily
// slow.
constexpr int kMaxOps = 48;
// Written into the element just past the maximum given to a call and compared afterwards, so a
// write one element too far shows even where the array itself is larger.
constexpr u16 kGuard = 0xA5C3;

using kq_fuzz::Require;

struct Fixture {
  std::unique_ptr<_BH_ENCODE_STATE> st = std::make_unique<_BH_ENCODE_STATE>();
  // Kept between operations because a later match is given the same components the search was
  // given.
  std::vector<_BH_COMPONENT_ITEM> chosen;  // the last search's, exactly as many as it was given
  Fixture() { Require(BHEncode_Initialize(st.get()) == 1, "no stroke tables"); }
};

// A key: mostly strokes, wildcards and apostrophes, some other units.
u16 Key(FuzzReader &r) {
  static const u16 kOdd[] = {'0', '7', '9', 'a', ' ', 0, 0xFFFF, 0x4E00};
  u8 b = r.U8();
  // Of 256 byte values, 160 give a stroke '1' to '5', 40 the wildcard, 40 an apostrophe, and the
  // last 16 hit each entry of kOdd twice. A zero from an exhausted input reads as '1'.
  if (b < 160) return (u16)('1' + b % 5);
  if (b < 200) return '6';
  if (b < 240) return '\'';
  return kOdd[b % 8];
}

// A Han id: usually one of the table, sometimes anything.
u16 Han(FuzzReader &r, const _BH_ENCODE_DATA *d) {
  u16 v = r.U16();
  // With the top bit set, an odd value becomes the "none" id and an even one passes unchanged:
  // 0x8001 gives BH_HAN_NONE, 0x8002 stays 0x8002. Other values are reduced into the table.
  if (v & 0x8000) return v & 0x1 ? (u16)BH_HAN_NONE : v;
  return (u16)(v % d->nHanTotal);
}

// A component id, split the same way as in Han: table ids when the top bit is clear, otherwise
// "none" or a raw value.
u16 Radical(FuzzReader &r, const _BH_ENCODE_DATA *d) {
  u16 v = r.U16();
  if (v & 0x8000) return v & 0x1 ? (u16)BH_RADICAL_NONE : v;
  return (u16)(v % d->nRadicalTotal);
}

// The order matters: the first checks bound nKeyLen and nSegCount, and the later ones use those
// counts as indexes into the segment arrays.
void CheckAnalysis(const _BH_ENCODE_STATE *st) {
  Require(st->nKeyLen <= BH_KEY_MAX, "more keys than the state holds");
  Require(st->nSegCount <= st->nKeyLen && (st->nKeyLen == 0) == (st->nSegCount == 0), "segment count");
  // aSegStart has one closing entry after the last segment. With no keys both tests look at entry
  // 0, which must be 0.
  Require(st->aSegStart[0] == 0 && st->aSegStart[st->nSegCount] == st->nKeyLen,
          "segments do not cover the keys");
  for (u16 s = 0; s < st->nSegCount; s++) {
    Require(st->aSegStart[s] < st->aSegStart[s + 1], "an empty segment");
    const u8 len = BHEncode_GetSplitLen(st, s);
    Require(len >= 1 && len <= st->aSegStart[s + 1] - st->aSegStart[s], "a segment's strokes");
  }
  Require(st->aSegFirstWord[st->nSegCount] <= BH_KEY_MAX, "more words than the state holds");
  Require(st->nCurrent <= st->nSegCount, "current segment beyond the segments");
  // Marks exist for the segments from the current one, at most four.
  u32 marked = st->nSegCount - st->nCurrent;
  // The subtraction above cannot wrap, since nCurrent was just required not to exceed nSegCount.
  if (marked > BH_SEGMENT_MARKS) marked = BH_SEGMENT_MARKS;
  // Repeats the low bits in the high four: two marked segments give 3 * 0x11 = 0x33, four give
  // 0xFF. With none marked the result is 0, so every mark must be clear.
  const u8 allowed = (u8)(((1u << marked) - 1) * 0x11u);
  for (u16 h = 0; h < st->pData->nHanTotal; h++) {
    Require(!(st->aHanMark[h] & ~allowed), "a mark of a segment that is not marked");
    // Component marks use only the low group of bits, so two marked segments allow 0x03 here, not
    // 0x33.
    Require(!(st->aRadicalMark[h] & ~((1u << marked) - 1)),
            "a component mark of a segment that is not marked");
  }
}

// All operations share one state, so whatever follows a search works on that search's keys,
// segments and marks. Operations before the first search see the empty search made by the entry
// point.
void Run(Fixture &f, FuzzReader &r) {
  _BH_ENCODE_STATE *st = f.st.get();
  const _BH_ENCODE_DATA *d = st->pData;
  int searches = 0;  // a wildcard search scans every sequence: a few per input
  for (int op = 0; op < kMaxOps && r.n; op++) {
    u8 code = r.U8();
    switch (code % 7) {
      case 0: {
        // Leaves the switch, not the loop. The skipped search reads no arguments, so the next byte
        // becomes the next opcode.
        if (++searches > 3) break;
        u16 keys[80];
        u8 n = (u8)(r.U8() % 81);
        for (u8 i = 0; i < n; i++) keys[i] = Key(r);
        // About nine times in ten the current segment is 0 to 5; otherwise it is any 16-bit value,
        // which the search must bring within the segment count.
        u16 current = r.U8() < 230 ? (u16)(r.U8() % 6) : r.U16();
        f.chosen.assign(r.U8() % 6, _BH_COMPONENT_ITEM{});
        for (auto &c : f.chosen) {
          c.nRadicalId = Radical(r, d);
          c.nUnicode = r.U16();
          c.nKeyFirst = r.U8();
          // The end is 0 to 69 and the start any byte, so a range may be reversed or lie past the
          // keys.
          c.nKeyEnd = r.U8() % 70;
          c.nBihuaCount = r.U8();
        }
        Require(BHEncode_Search(st, keys, n, 0, current, f.chosen.data(), (u8)f.chosen.size()) == 1,
                "a search failed");
        CheckAnalysis(st);
        break;
      }
      case 1: {
        u16 max = (u16)(r.U16() % 800), ids[800 + 1], first[800 + 1];
        // max is at most 799 and the arrays hold 801, so the guard index is always inside them.
        ids[max] = first[max] = kGuard;
        u16 n = BHEncode_GetBihuaIdListByEncode(st, ids, first, max);
        Require(n <= max && ids[max] == kGuard && first[max] == kGuard, "a group list past its maximum");
        std::vector<u8> seen(BH_GROUP_TOTAL, 0);
        for (u16 i = 0; i < n; i++) {
          // The range tests come first because seen is indexed by the id; the post-increment then
          // fails the second sighting of an id.
          Require(ids[i] >= 1 && ids[i] <= BH_GROUP_LAST && !seen[ids[i]]++,
                  "a group id twice or out of range");
          Require(first[i] >= 1 && first[i] <= BH_GROUP_FIRST_LAYER, "a first-layer id out of range");
        }
        break;
      }
      case 2: {
        u16 ids[10];
        u8 len = (u8)(r.U8() % 10);
        for (u8 i = 0; i < len; i++) ids[i] = Han(r, d);
        u8 mask[BH_MASK_SIZE];
        const u8 *m = mask;
        u8 how = r.U8();
        if (how < 100) {
          Require(BHEncode_GetBihuaMask(st, ids, len, mask) == 1, "no mask");
        } else if (how < 200) {
          // Random masks hold only 0 or 1 in each byte.
          for (u8 &b : mask) b = r.U8() & 1;
        } else {
          m = nullptr;
        }
        // The last search's components, or fewer of them.
        u8 count = (u8)f.chosen.size();
        // The test for zero keeps the modulo from dividing by zero. The result is strictly
        // smaller: three components become 0, 1 or 2.
        if (code & 0x80 && count) count = (u8)(r.U8() % count);
        // 0x5A is a marker that the match must leave in nEvaluated.
        _BH_MATCH_STATE rec = {0x5A, 0, 0, 0};
        BHEncode_Match(st, ids, len, &rec, f.chosen.data(), count, m);
        Require(rec.nEvaluated == 0x5A, "a match wrote the generator's flag");
        Require(rec.nEnd <= st->nKeyLen && rec.nMatched <= len && rec.nExact <= rec.nMatched,
                "a match record out of range");
        break;
      }
      case 3: {
        u16 seg = (u16)(r.U8() % 70), max = (u16)(r.U16() % 300);
        const _BH_COMPONENT_ITEM *c = nullptr;
        _BH_COMPONENT_ITEM own{};
        if (r.U8() & 1) {
          own.nRadicalId = Radical(r, d);
          c = &own;
        }
        // One spare item carries the guard, so even a maximum of 0 has a valid item to check.
        std::vector<_BH_COMPONENT_ITEM> out(max + 1);
        out[max].nRadicalId = kGuard;
        u16 n = BHEncode_GetSegmentRadicalList(st, seg, c, out.data(), max, r.U8() & 1);
        Require(n <= max && n <= BH_RADICAL_REPORTED && out[max].nRadicalId == kGuard,
                "a component list too long");
        for (u16 i = 0; i < n; i++) {
          Require(out[i].nRadicalId < d->nRadicalTotal, "a component id out of range");
          Require(out[i].nKeyFirst == 0 && out[i].nKeyEnd == 0, "a list item with key indexes");
          // Equal stroke counts are allowed. Comparing neighbours is enough to prove the whole
          // list ordered.
          if (i) Require(out[i - 1].nBihuaCount <= out[i].nBihuaCount, "components out of stroke order");
          for (u16 j = 0; j < i; j++)
            Require(out[j].nUnicode != out[i].nUnicode, "a code point listed twice");
        }
        break;
      }
      case 4: {
        u16 text[12], out[200];
        u8 len = (u8)(r.U8() % 12);
        for (u8 i = 0; i < len; i++) {
          u16 v = r.U16();
          // Either a raw value of 0x8000 or more, or a code point taken from the table.
          text[i] = v & 0x8000 ? v : d->pUnicode[v % d->nHanTotal];
        }
        u16 max = (u16)(r.U8() % 190);
        // max is at most 189 of 200, so the unit at max is always inside the buffer.
        for (u16 &w : out) w = kGuard;
        u16 n = BHEncode_GetEncodeByPhraseString(st, text, len, out, max);
        Require(n <= max && out[max] == kGuard, "a spelling past its maximum");
        for (u16 i = 0; i < n; i++)
          Require((out[i] >= '1' && out[i] <= '5') || out[i] == '\'', "a spelling's key");
        u16 ids[13];
        ids[len] = kGuard;
        // The maximum equals the text length, so at most one id per character fits.
        u16 m = BHEncode_GetHanIdString(st, text, len, ids, len);
        Require(m <= len && ids[len] == kGuard, "a Han id string past its maximum");
        u16 groups[40];
        groups[32] = kGuard;
        Require(BHEncode_GetBihuaIdListByUnicode(st, text, len, groups, 32) <= 32 && groups[32] == kGuard,
                "a phrase's group list past its maximum");
        break;
      }
      case 5: {
        u16 keys[70], values[15], masks[15], words[15];
        u8 n = (u8)(r.U8() % 70), wc = (u8)(r.U8() % 15);
        for (u8 i = 0; i < n; i++) keys[i] = Key(r);
        for (u8 i = 0; i < wc; i++) words[i] = r.U16() & 0x7FFF;
        values[14] = masks[14] = kGuard;
        u8 wild = 0;
        u16 got = BHEncode_GetEncodeValue(keys, n, values, masks, &wild);
        Require(got <= 13 && values[14] == kGuard && masks[14] == kGuard, "stroke words past their buffer");
        // Without produced words the arrays hold nothing but the guards, so the helpers must not
        // read them. Their answers are dropped; the calls only have to run without faulting.
        if (got) {
          BHEncode_MatchEncodeValue(values, masks, n, words, wc);
          BHEncode_CompareEncodeValue(values, masks, n, words, wc);
        }
        break;
      }
      default: {
        u16 seg = r.U16();
        Require(BHEncode_GetSplitLen(st, seg) <= BH_KEY_MAX, "a segment longer than the keys");
        u16 id = Radical(r, d);
        // The address is asked for only when the count is not zero.
        Require(BHEncode_GetRadicalRadicalTotal(st, id) == 0 || BHEncode_GetRadicalRadicalPtr(st, id),
                "a list without its address");
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Built on the first call and reused, so the tables are set up once for the whole process.
  static Fixture f;
  f.chosen.clear();
  const u16 none[1] = {0};
  // An empty search replaces the analysis left by the previous input, so a result depends on its
  // own bytes and can be reproduced alone.
  BHEncode_Search(f.st.get(), none, 0, 0, 0, nullptr, 0);
  FuzzReader r{data, size};
  Run(f, r);
  return 0;
}
