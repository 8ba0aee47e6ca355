// Fuzzing the English corrected search: typed strings of any length and
// bytes, flags, fixed positions, modes, tags, minimum depths, case classes
// and heap sizes, the keypad search and the walk over the corrector's own
// lists, on one of three tries. Every answer is checked against what the
// modules promise (results inside the trie and the heap, words that spell
// back to their nodes, fixed keys kept); ASan watches every read, and the
// heap's items and the node arrays sit in buffers of exactly their size.
//
// Input: byte 0 picks the trie: 0 the fixture, 1 the trie the build writes
// (the fixture when it is missing), 2 the fixture's node array patched past
// the open checks by byte 1 patches of {u16 node, u8 field, u32 value}. The
// rest are operations, read as zeros once they run out.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "../kernels/EnDictFixture.h"
#include "../kernels/EnSearchFixture.h"
#include "EnCorrector.h"
#include "EnDict.h"
#include "FuzzReader.h"

namespace {

using kq_fuzz::Require;

struct Opened {
  kq_test::EnImage img;
  _EN_SYSTEM_DICT dict{};
  bool ok = false;
  void Open() {
    _KQ_BLOCK b = img.Block();
    ok = EnDict_InitializeSystem(&dict, &b) == 1;
    Require(ok, "a trie of the fuzz target does not open");
  }
};

Opened &Fixture() {
  static Opened o;
  if (!o.ok) {
    o.img = kq_test::EnSystemBlock(kq_test::EnSearchWords());
    o.Open();
  }
  return o;
}

Opened &BuiltTrie() {
  static Opened o;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::ifstream f(KQ_EN_SYSTEM_FILE, std::ios::binary | std::ios::ate);
    if (f) {
      o.img.Make((u32)f.tellg());
      f.seekg(0);
      f.read(reinterpret_cast<char *>(o.img.data()), o.img.nSize);
      o.Open();
    }
  }
  return o.ok ? o : Fixture();
}

const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzHELOWIMNS'-.@0123456789 \x80";

struct Text {
  u8 bytes[256];
  u32 len;
};

void PickText(FuzzReader &r, Text *t) {
  const u8 how = r.U8();
  t->len = how & 0x80 ? r.U8() : r.U8() % 40;
  for (u32 i = 0; i < t->len; i++) {
    const u8 b = r.U8();
    t->bytes[i] = how & 0x40 ? b : (u8)kAlphabet[b % (sizeof kAlphabet - 1)];
  }
  // Most searched text starts with a letter.
  if (t->len && !(how & 0x20)) t->bytes[0] = (u8)('a' + t->bytes[0] % 26);
}

// The characters a search looks at: up to a 0, at most 31; whether any of
// them gets no list.
u32 Looked(const Text &t, bool *pSkips) {
  u32 n = 0;
  *pSkips = false;
  while (n < t.len && n < EN_CORRECT_TEXT_MAX && t.bytes[n]) {
    if (!EnLayout_Code(t.bytes[n])) *pSkips = true;
    n++;
  }
  return n;
}

u8 Lower(u8 c) { return c >= 'A' && c <= 'Z' ? (u8)(c + 32) : c; }

constexpr u32 kGuard = 4;

struct Heap {
  std::vector<_EN_RESULT> items;
  _EN_HEAP heap;
  u32 capacity;
  explicit Heap(u32 cap)
      : items(cap + 2 + kGuard, _EN_RESULT{0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5, 0xA5, {0, 0}}), capacity(cap) {
    EnDATOperator_InitResultHeap(&heap, items.data(), cap);
  }
  void Check() {
    Require(heap.nCount <= capacity, "the heap holds more than its capacity");
    for (u32 i = capacity + 2; i < items.size(); i++)
      Require(items[i].nCost == 0xA5A5A5A5u && items[i].nNode == 0xA5A5A5A5u,
              "the heap wrote past its items");
  }
};

void CheckResults(Heap &h, const _EN_DAT_OPERATOR *op, bool valid, u32 mode, const Text *t, u8 tag,
                  u8 fixed) {
  h.Check();
  bool skips = false;
  const u32 n = t ? Looked(*t, &skips) : 0;
  for (u32 i = 0; i < h.heap.nCount; i++) {
    const _EN_RESULT &r = h.items[i];
    Require(r.nNode > EN_SYSTEM_ROOT && r.nNode < op->nNodes, "a result outside the trie");
    if (i) Require(h.items[(i - 1) / 2].nCost >= r.nCost, "results out of heap order");
    if (!valid) continue;
    const _EN_DAT_NODE &node = op->pNodes[r.nNode];
    Require((mode == EN_SEARCH_MODE_SPLIT ? node.nCost2 : node.nCost) != 0, "a result that is no word");
    u8 word[80];
    const u8 k = EnDATOperator_DAT_GetNodeString(op, r.nNode, word, sizeof word);
    Require(k > 0, "a result's word does not spell");
    Require(EnDATOperator_DAT_FindNode(op, word, k) == r.nNode, "a result's word walks elsewhere");
    Require(r.nTag == tag, "a result lost its tag");
    if (!t || skips) continue;
    if (mode != EN_SEARCH_MODE_SPLIT) Require(r.nEnd == (u8)(tag + n), "a whole word ends elsewhere");
    for (u32 j = 0; j < fixed && j < n && j < k; j++)
      Require(Lower(word[j]) == Lower(t->bytes[j]), "a correction changed a fixed key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
  FuzzReader r{data, size};
  const u8 pick = r.U8() % 3;
  Opened &base = pick == 1 ? BuiltTrie() : Fixture();
  std::vector<_EN_DAT_NODE> patched;
  const _EN_DAT_NODE *nodes = base.dict.pNodes;
  u32 count = base.dict.nNodes;
  const bool valid = pick != 2;
  if (!valid) {
    // A node array nobody checked: bases, checks and costs from the input,
    // possibly cut short.
    patched.assign(base.dict.pNodes, base.dict.pNodes + base.dict.nNodes);
    for (u32 p = r.U8() % 16; p > 0; p--) {
      const u32 at = r.U16() % patched.size();
      const u8 field = r.U8();
      const u32 v = r.U32();
      switch (field % 4) {
        case 0:
          patched[at].nBase = (i32)v;
          break;
        case 1:
          patched[at].nCheck = v % (patched.size() + 8);
          break;
        case 2:
          patched[at].nMinCost = (u8)v, patched[at].nMinCost2 = (u8)(v >> 8);
          break;
        default:
          patched.resize(2 + v % patched.size());
          break;
      }
    }
    nodes = patched.data();
    count = (u32)patched.size();
  }
  alignas(8) static u8 opMem[EN_DAT_OPERATOR_SIZE];
  alignas(8) static u8 corrMem[EN_CORRECTOR_SIZE];
  _EN_DAT_OPERATOR *op = EnDATOperator_Initialize(opMem, nullptr);
  EnDATOperator_AddSystemDictData(op, nodes, count);
  _EN_CORRECTOR *corr = EnCorrector_Initialize(corrMem, op);
  EnCorrector_AddDictData(corr, base.dict.pCorrection);

  Text t;
  for (int opCount = 0; opCount < 24 && r.n; opCount++) {
    const u8 kind = r.U8();
    const u32 flags = kind & 0x80 ? EN_CORRECT_ALL : r.U16();
    const u8 fixed = (u8)(r.U8() % 40);
    const u32 mode = r.U8() % 5;
    const u8 tag = r.U8() % 64;
    const u8 minDepth = (u8)(r.U8() % 70);
    const u32 caseClass = r.U8() % 6;
    Heap h(r.U8() % 70);
    PickText(r, &t);
    switch (kind % 4) {
      case 0:
        EnCorretor_SearchString(corr, t.bytes, (u8)t.len, flags, fixed, mode, tag, minDepth, caseClass,
                                &h.heap);
        CheckResults(h, op, valid, mode, &t, tag, fixed);
        break;
      case 1: {
        u8 attrs[256];
        for (u32 i = 0; i < t.len; i++) attrs[i] = r.U8() & 7;
        EnCorretor_DigitSearchString(corr, t.bytes, kind & 0x40 ? nullptr : attrs, (u8)t.len, mode, tag,
                                     minDepth, caseClass, &h.heap);
        CheckResults(h, op, valid, mode, nullptr, tag, 0);
        break;
      }
      case 2: {
        const _EN_SEARCH_INPUT *in =
            EnCorretor_GetSearchItem(corr, t.bytes, (u8)t.len, flags, caseClass, (u8)r.U8());
        Require(in && in->nLength <= EN_CORRECT_POSITIONS, "more lists than positions");
        for (u64 p = 0; p < in->nLength; p++) {
          Require(in->pCounts[p] <= 27, "a list longer than a letter's alternatives");
          for (u32 i = 0; i < in->pCounts[p]; i++) {
            const _EN_ALT_ITEM &it = in->ppItems[p][i];
            Require(it.nCode >= 1 && it.nCode <= EN_CODE_MAX && it.nCost < 255, "an item outside the codes");
            if (i) Require(in->ppItems[p][i - 1].nCode < it.nCode, "a list out of code order");
          }
        }
        EnDATOperator_ResetResuiltHeap(op, &h.heap);
        EnDATOperator_Search_StartItem(op, mode, tag, r.U8() % 3 - 1u, minDepth, in);
        CheckResults(h, op, valid, mode, nullptr, tag, 0);
        break;
      }
      default: {
        u8 buf[256 + 8];
        memset(buf, 0xA5, sizeof buf);
        const u8 max = r.U8();
        const u32 node = r.U32() % (count + 4);
        const u8 k = EnDATOperator_DAT_GetNodeString(op, node, buf, max);
        Require(max == 0 ? k == 0 : k < max && k <= EN_WALK_DEPTH, "a node's word ran past its maximum");
        for (u32 i = max; i < sizeof buf; i++) Require(buf[i] == 0xA5, "a node's word wrote past its buffer");
        if (k) Require(EnDATOperator_DAT_FindNode(op, buf, k) == node, "a node's word walks elsewhere");
        EnDATOperator_Search_ExactString(op, t.bytes, (u8)t.len);
        break;
      }
    }
  }
  return 0;
}
