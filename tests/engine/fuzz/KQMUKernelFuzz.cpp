// Fuzzing the "u" mode and assist kernel over the files the build writes:
// one kernel over a registry with the built-in core, the character
// information file and the default assist table, under a scheme the input
// picks. Operations: assist keys of any units, the stroke and component
// match and the table match on random candidates, "u" searches with paging
// and every getter. Nothing may fault; a match leaves the match stack as it
// found it; a "u" search hands out each character once, single characters
// only, never more than asked; getters write within their buffers.
//
// Input: byte 0 picks the scheme (full Pinyin or a shuangpin one), then
// operations, each an opcode byte and its argument bytes; a short tail
// reads as zeros.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "FuzzImage.h"
#include "FuzzReader.h"
#include "KQDict.h"
#include "MUKernelInt.h"
#include "PYPinyin.h"

namespace {

constexpr int kMaxOps = 64;
constexpr u16 kGuard = 0xA5C3;

using kq_fuzz::Require;

struct Fixture {
  std::vector<u64> hanInfo, assist, regMem, kernelMem;
  u32 hanInfoSize = 0, assistSize = 0;
  _KQ_DICT_REGISTRY *reg = nullptr;
  _PY_PINYIN pinyin{};
  _MU_KERNEL *k = nullptr;

  Fixture() {
    hanInfo = FuzzReadImage(KQ_HANINFO_IMAGE, &hanInfoSize);
    assist = FuzzReadImage(KQ_SPASSIST_IMAGE, &assistSize);
    Require(hanInfoSize && assistSize, "the character information and assist files are not built");
    regMem.assign(KQDict_GetInstanceSize(0) / 8 + 1, 0);
    reg = KQDict_Initialize(regMem.data(), (u32)regMem.size() * 8, 0);
    const _KQ_DICT_BLOCK d[] = {
        {KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}},
        {KQ_DICT_ID_HANINFO, 0, {reinterpret_cast<u8 *>(hanInfo.data()), hanInfoSize}},
        {KQ_DICT_ID_SP_ASSIST, 0, {reinterpret_cast<u8 *>(assist.data()), assistSize}},
    };
    KQDict_AddDict(reg, d, 3);
    Require(PYPinyin_Initialize(&pinyin, PYEncode_GetPinyinData()), "no Pinyin tables");
    kernelMem.assign(MUKernel_GetInstanceSize() / 8, 0);
    k = MUKernel_Initialize(kernelMem.data(), reg, &pinyin);
    Require(k && k->pHanInfo && k->pAssist && k->pCore, "the kernel lacks a dictionary");
  }
};

// A key: mostly letters, some stroke characters and other units.
u16 Key(FuzzReader &r) {
  static const u16 kOdd[] = {';', 0x4E00, 0x4E28, 0x4E36, 0x4E3F, 0x4E59, '1', 'A', ' ', 0, 0xFFFF};
  u8 b = r.U8();
  if (b < 200) return (u16)('a' + b % 26);
  return kOdd[(b - 200) % (sizeof kOdd / sizeof kOdd[0])];
}

// A candidate's encode id: usually a Han reading, sometimes anything.
u16 Id(FuzzReader &r, const _MU_KERNEL *k) {
  u16 v = r.U16();
  if (v & 0x8000) return v;
  return (u16)(256 + v % (PYEncode_GetEncodeItemTotal(k->pEncode) - 256));
}

bool Untouched(const _MU_KERNEL *k) {
  if (k->nDepth || k->nMatched || k->nOffset || k->nBoundary || k->nCurrent) return false;
  for (u16 v : k->aStack)
    if (v) return false;
  return true;
}

void Run(Fixture &f, FuzzReader &r) {
  _MU_KERNEL *k = f.k;
  std::set<u16> handed;  // characters of the current "u" search
  int searches = 0;      // a search that lists few characters walks the whole core: two per input
  bool unsearched = false;  // new keys: the next page walks the core afresh
  for (int op = 0; op < kMaxOps && r.n; op++) {
    u8 code = r.U8();
    switch (code % 6) {
      case 0: {
        u16 keys[80];
        u8 n = (u8)(r.U8() % 80);
        for (u8 i = 0; i < n; i++) keys[i] = Key(r);
        u8 got = MUKernel_Assist_SetAssist(k, keys, n);
        Require(got <= MU_KERNEL_KEY_MAX && got <= n, "more keys than given");
        // New keys start the "u" lists afresh, as a search does: what the
        // old keys handed out may come again.
        Require(MUKernel_U_GetItemTotal(k) == 0, "new keys kept the old list");
        handed.clear();
        unsearched = true;
        break;
      }
      case 1: {
        u16 ids[20];
        u8 n = (u8)(r.U8() % 21);
        for (u8 i = 0; i < n; i++) ids[i] = Id(r, k);
        MUKernel_Assist_Match(k, ids, n);
        Require(Untouched(k), "a match left the stack changed");
        break;
      }
      case 2: {
        u16 keys[2] = {Key(r), Key(r)}, ids[8];
        u8 n = (u8)(r.U8() % 9);
        for (u8 i = 0; i < n; i++) ids[i] = Id(r, k);
        MUKernel_SP_Match(k, keys, (u8)(r.U8() % 3), ids, n);
        break;
      }
      case 3: {
        if (++searches > 2) break;
        u16 input[20] = {'u'};
        u8 n = (u8)(1 + r.U8() % 8);
        for (u8 i = 1; i < n; i++) input[i] = Key(r);
        MUKernel_U_Search(k, input, n);
        handed.clear();
        Require(Untouched(k), "a search left the stack changed");
        break;
      }
      case 4: {
        if (unsearched && ++searches > 2) break;
        unsearched = false;
        const u16 before = MUKernel_U_GetItemTotal(k), want = (u16)(r.U8() % 40);
        if (code & 0x40) {
          MUKernel_U_CandReset(k);
          handed.clear();
        }
        const u16 start = MUKernel_U_GetItemTotal(k);
        u16 got = MUKernel_U_PrepareItems(k, want);
        Require(got <= want && MUKernel_U_GetItemTotal(k) == start + got, "more handed out than asked");
        (void)before;
        for (u16 i = start; i < start + got; i++) {
          u16 c[2] = {0, kGuard};
          Require(MUKernel_U_GetItemPhrase(k, i, c, 1) == 1 && c[1] == kGuard, "an item is no character");
          Require(handed.insert(c[0]).second, "a character handed out twice");
        }
        break;
      }
      default: {
        u16 index = r.U8() < 200 ? (u16)(r.U8() % 80) : r.U16();
        u8 max = (u8)(r.U8() % 70);
        u16 buf[72];
        for (u16 &w : buf) w = kGuard;
        u8 n = code & 0x80   ? MUKernel_U_GetItemDisplay(k, index, buf, max)
               : code & 0x40 ? MUKernel_U_GetItemPhrase(k, index, buf, max)
                             : MUKernel_U_GetItemDefData(k, index, buf, max);
        Require(n <= max, "a getter answered more than its maximum");
        for (u16 i = max; i < 72; i++) Require(buf[i] == kGuard, "a getter wrote past its buffer");
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fixture f;
  if (size < 1) return 0;
  static const u8 kSchemes[] = {PY_SCHEME_FULL_PINYIN, 3, 4, 5, 6, 7, 8, 9};
  PYPinyin_SetScheme(&f.pinyin, G_PY_KEYMAP_SCHEMES[kSchemes[data[0] % 8]]);
  MUKernel_Reset(f.k);
  FuzzReader r{data + 1, size - 1};
  Run(f, r);
  return 0;
}
