// The character information and assist blocks for the kernel-block fuzz
// target: a small valid block of each, and the lookups (and assist edits)
// run on what opens. Every answer is checked against the bounds the
// modules promise; a broken promise aborts.
#ifndef CHARINFOFUZZ_H
#define CHARINFOFUZZ_H

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../kernels/HIDictFixture.h"
#include "FuzzReader.h"
#include "HIDict.h"
#include "PYEncode.h"
#include "SADict.h"

namespace kq_fuzz {

// Strokes crossing groups, runs with and without the single flag,
// alternatives, a shared list, a map.
inline std::vector<u64> CharInfoBlock(u32 *pSize) {
  kq_test::HIFixture f;
  f.aRecords = {
      {256, 1, {1, 2, 1}, {300, 301}},
      {257, 2, {5, 4, 3, 2, 1, 5, 4, 3, 2, 1}, {0xC3, 302, 0x20, 0x82, 300, 301}},
      {258, 3, {2}, {256, 0x20, 257, 0x20, 258}},
      {259, 5, {}, {}},
      {260, 4, {}, {}, 2, 1},
  };
  f.aMap = {(u32)40 << 16 | 300, (u32)41 << 16 | 302};
  std::vector<u64> w = f.Build();
  *pSize = kq_test::HIBlockSize(w);
  return w;
}

inline u16 PickId(FuzzReader &r) {
  u8 b = r.U8();
  return b < 200 ? (u16)(250 + b % 24) : r.U16();
}

inline u32 OpenCharInfo(_KQ_BLOCK *b, FuzzReader &r) {
  _HI_DICT d;
  if (!HIDict_Initialize(&d, b)) return 0;
  for (int op = 0; op < 64 && r.n; op++) {
    const u16 id = PickId(r);
    u8 strokes[300];
    u16 units[300];
    switch (r.U8() % 5) {
      case 0:
        Require(HIDict_GetTone(&d, id) <= 255, "tone");
        break;
      case 1: {
        const u16 max = r.U16() % 300;
        u8 n = HIDict_GetStroke(&d, id, r.U8() & 1 ? nullptr : strokes, max);
        Require(n == HI_DICT_STROKE_BROKEN || max == 0 ? n == 0 || n == HI_DICT_STROKE_BROKEN : n < max,
                "a stroke count at or past the maximum");
        break;
      }
      case 2:
        Require(HIDict_GetStandardStrokeLenth(&d, id) < 64, "a stroke count past 63");
        break;
      case 3: {
        const u8 max = r.U8();
        units[0] = 0xABCD; /* outside the records nothing is written */
        u8 n = HIDict_GetHanUnit(&d, id, units, max);
        Require(max == 0 ? n == 0 && units[0] == 0xABCD
                         : (n == 0 && units[0] == 0xABCD) || (n < max && units[n] == 0),
                "a component list past its maximum or unterminated");
        break;
      }
      default:
        HIDict_GetPinyinId(&d, r.U16() % 2 ? (u16)(298 + r.U8() % 8) : r.U16());
        break;
    }
  }
  return 1;
}

inline u32 CheckCharInfo(_KQ_BLOCK *b) { return HIDict_CheckBlock(b); }

inline void MakeAssist(u8 *p, u32 size) {
  _KQ_BLOCK b = {p, size};
  SADict_BuildDict(&b);
  _SA_DICT d;
  SADict_Initialize(&d, &b);
  _PY_ENCODE_HANDLE enc;
  PYEncode_Initialize(&enc, PYEncode_GetEncodeData());
  const u16 ab[] = {'a', 'b'};
  SADict_AddData(&d, &enc, 0x4E2D, ab, 2);
}

inline u32 OpenAssist(_KQ_BLOCK *b, FuzzReader &r) {
  _SA_DICT d;
  if (!SADict_Initialize(&d, b)) return 0;
  _PY_ENCODE_HANDLE enc;
  PYEncode_Initialize(&enc, PYEncode_GetEncodeData());
  for (int op = 0; op < 64 && r.n; op++) {
    const u8 code = r.U8();
    if (code & 1) {
      SADict_GetAssistCode(&d, r.U16()); /* a patched mask may hold any bits */
      continue;
    }
    u16 letters[8];
    const u16 count = (u16)(r.U8() % 9);
    for (u16 i = 0; i < count; i++) letters[i] = (u16)(r.U8() % 2 ? 'a' + r.U8() % 26 : r.U16());
    const u16 character = code & 2 ? (u16)(0x4E00 + r.U16() % 0x5200) : r.U16();
    SADict_AddData(&d, &enc, character, count ? letters : nullptr, count);
  }
  return 1;
}

inline u32 CheckAssist(_KQ_BLOCK *b) { return SADict_CheckBlock(b); }

}  // namespace kq_fuzz

#endif
