// Fuzzing the kernel blocks: small valid blocks of each format are built
// once; each input picks one, overwrites words of it, may hand it over with
// another length, opens it and, when it opens, runs lookups and edits
// decoded from the rest of the input, and the format's kernel over it. Opening must refuse what cannot be
// read safely; what opens must survive every operation without a fault,
// write nothing past the block, and still open afterwards.
//
// Input: byte 0 picks the block (kFormats), byte 1 the number of 8-byte
// patches {u32 offset, u32 value} (bit 7: pass the length as unknown when
// the header's size lies inside the block, bit 6: pass it one byte short); the remaining bytes are
// operations, read as zeros once they run out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BHDictFuzz.h"
#include "CharInfoFuzz.h"
#include "EnDictFuzz.h"
#include "FuzzReader.h"
#include "KQBlockView.h"
#include "KQDict.h"
#include "KQPlatform.h"
#include "PPDict.h"
#include "PPKernel.h"
#include "UMDict.h"
#include "UMKernel.h"

namespace {

// Img::Make rounds the block up to whole 8-byte words, so this is the least guard. A 13-byte block
// takes 10 words and has 67 guard bytes.
constexpr size_t kGuard = 64;
constexpr u8 kPoison = 0xA5;

using Reader = FuzzReader;

// A block with guard bytes behind it.
struct Img {
  // The storage is 8-byte words so that a block starts 8-byte aligned. data() works the address
  // out on each call, so a copied Img points into its own words and not into those it was copied
  // from.
  std::vector<u64> words;
  u32 size = 0;
  u8 *data() { return reinterpret_cast<u8 *>(words.data()); }
  // Zeroes the block itself and poisons everything behind it up to the end of the last word. The
  // bytes have to be filled in afterwards, and size stays the exact byte count, not the rounded
  // one.
  void Make(u32 bytes) {
    words.assign((bytes + kGuard + 7) / 8, 0);
    size = bytes;
    memset(data() + bytes, kPoison, words.size() * 8 - bytes);
  }
  void CheckGuard(const char *what) {
    // Starts at the exact size, so even a write of one byte behind a block of odd length is seen.
    for (size_t i = size; i < words.size() * 8; i++) {
      if (data()[i] != kPoison) {
        fprintf(stderr, "%s wrote past its block\n", what);
        abort();
      }
    }
  }
};

// ---- Phrase blocks ----------------------------------------------------------

const char16_t *const kKeys[] = {u"yx", u"rq", u"a", u"ab", u"0", u"sj", u"zzzz"};
const char16_t *const kValues[] = {u"a@b.com", u"#[①②③]", u"#$(Year)年",
                                   u"北京市",  u"#",      u"#[]",
                                   u" x\ny",   u"#a$(bc", u"#$(YearCn)$(WeekCn)$(Ye$(DD)",
                                   u"#[a😀b]",  u"  ",     u"#$(x)$()$"};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kValueCount = sizeof kValues / sizeof kValues[0];

// Counts UTF-16 units without the terminator. A surrogate pair counts as two, so "#[a😀b]" has
// length 7.
u32 Len(const char16_t *s) {
  u32 n = 0;
  while (s[n]) n++;
  return n;
}
const u16 *U(const char16_t *s) { return reinterpret_cast<const u16 *>(s); }

// Builds either an empty small dictionary or one with ten items. Keys repeat after seven: "yx" is
// added at i = 0 with value 0 and position 1, and again at i = 7 with value 21 % 12 = 9 and
// position 2. The filled block thus holds keys with more than one value.
void MakePhrases(Img &img, bool filled) {
  img.Make(filled ? 1024 : 256);
  _KQ_BLOCK b = {img.data(), img.size};
  _PP_DICT d;
  PPDict_BuildByCount(&d, &b, filled ? KQ_DICT_ID_PERSONAL : KQ_DICT_ID_FIXTOP, filled ? 16 : 4);
  if (!filled) return;
  for (int i = 0; i < 10; i++) {
    const char16_t *k = kKeys[i % kKeyCount], *v = kValues[(i * 3) % kValueCount];
    PPDict_AddItemWithoutSort(&d, nullptr, U(k), Len(k), U(v), Len(v), (u16)(1 + i % 3), 9, i & 1, nullptr);
  }
  // The items above went in without sorting, so this has to come after the last of them.
  PPDict_Sort(&d, 9);
}

// A key or value: one of the list, or units from the input of a length
// that may lie outside what the format takes.
struct Text {
  // Must hold one unit more than the largest limit given to PickText, since the overlong case
  // fills longest + 1 units. There is no terminator; len alone bounds the text.
  u16 units[4002];
  u32 len;
};
// The first byte decides: below 200 it picks from the list (199 with seven keys gives entry 3),
// 255 gives a text one unit over the limit, and 200 to 254 take a length of 0 to 69 from a second
// byte. Only that last case reads the second byte, so the choice also shifts where the following
// operations are decoded.
void PickText(Reader &r, const char16_t *const *list, int count, u32 longest, Text *t) {
  u8 b = r.U8();
  if (b < 200) {
    const char16_t *s = list[b % count];
    t->len = Len(s);
    memcpy(t->units, s, t->len * 2);
    return;
  }
  t->len = b == 255 ? longest + 1 : r.U8() % 70;
  // Makes lowercase letters that depend on the first byte: 200 gives "s", "z", "g" and so on.
  for (u32 i = 0; i < t->len; i++) t->units[i] = (u16)('a' + (i * 7 + b) % 26);
}

// The kernel over the same dictionary: search, every text read with the
// buffer sizes a method passes, and edits through it.
void KernelOp(_PP_KERNEL *k, u8 code, const Text &key, const Text &value, u16 pos, u16 max, u32 index) {
  static const u16 kSizes[] = {0, 1, 2, 3, 4, 7, 16, 64, 128, 4000};
  // The high four bits choose the buffer size while code % 6 chooses the call. Code 0x92 is 146,
  // so it runs case 2 with size 4000; high values 10 to 15 wrap round to the first six sizes.
  u16 size = kSizes[(code >> 4) % 10];
  // Eight marked units follow the stated size, and the loop after the switch checks that they are
  // unchanged.
  std::vector<u16> out(size + 8, 0xA5C3);
  u16 n = 0;
  switch (code % 6) {
    case 0:
      PPKernel_Search(k, key.units, key.len);
      break;
    case 1:
      // Size 0 goes in with a null buffer here, while the display read below gets a real pointer
      // with size 0, so both forms of an empty buffer are tried.
      n = PPKernel_GetCandItem(k, (u16)index, size ? out.data() : nullptr, size, nullptr);
      break;
    case 2:
      n = PPKernel_GetCandItemDisplay(k, (u16)index, out.data(), size);
      break;
    case 3:
      PPKernel_GetCandInfo(k, (u16)index);
      PPKernel_IsSystemItem(k, (u16)index);
      PPKernel_GetCandItemValuePos(k, (u16)index);
      break;
    case 4:
      // Bit 7 of the code moves to bit 16, giving 0x10000 on top of the position, which itself
      // stays below 12.
      PPKernel_AddItem(k, key.units, key.len, value.units, value.len, pos | (code & 0x80u) << 9, max);
      break;
    default:
      if (code & 0x40) {
        PPKernel_DelItem(k, (u16)index);
      } else {
        PPKernel_SetItem(k, (u16)index, key.units, key.len, value.units, value.len, pos, max);
      }
      break;
  }
  for (u16 i = 0; i < 8; i++) {
    if (out[size + i] != 0xA5C3) {
      fprintf(stderr, "a kernel text read wrote past its %u-unit buffer\n", size);
      abort();
    }
  }
  // A result for size 0 is not held against the buffer, because that call may have been made
  // without one.
  if (size && n > size) {
    fprintf(stderr, "a kernel text read returned %u for a %u-unit buffer\n", n, size);
    abort();
  }
}

// A constant time makes values with date fields expand alike on every run, so that a failing input
// can be repeated.
u32 FixedClock(_KQ_LOCAL_TIME *t) {
  *t = {2026, 3, 7, 9, 5, 4, 6};
  return 1;
}

void RunPhrases(_PP_DICT *d, Reader &r) {
  // The static initializer installs the clock on the first call only; the comma expression just
  // supplies a value to store.
  static bool clock = (KQPlatform_SetLocalTimeSource(FixedClock), true);
  (void)clock;
  // One kernel lives through all operations of an input, so an edit made directly on the
  // dictionary can fall between a kernel search and the reading of its candidates.
  alignas(8) u8 memory[PP_KERNEL_INSTANCE_SIZE];
  _PP_KERNEL *k = PPKernel_Initialize(memory, d);
  _KQ_ENGINE_OPTION option = {};
  option.nPhraseDisplayLen = (u16)(r.U8() % 16);
  // The value 15 skips the call, so the kernel also runs with the options it has from
  // initialization.
  if (option.nPhraseDisplayLen != 15) PPKernel_SetOption(k, &option);
  Text key, value;
  // Ends after 64 operations or when the input is used up. An operation that starts on the last
  // bytes still completes, with zeros for the rest.
  for (int op = 0; op < 64 && r.n; op++) {
    u8 code = r.U8();
    PickText(r, kKeys, kKeyCount, PP_DICT_KEY_MAX, &key);
    u16 pos = (u16)(r.U8() % 12);
    u16 max = (u16)(r.U8() % 12);
    u32 index = r.U8();
    // Turns 241 to 255 into 0xFFFFFFF1 to 0xFFFFFFFF, to try indexes where adding to them or
    // scaling them would wrap. The kernel calls cut them to 16 bits, so 0xFFFFFFF1 becomes 0xFFF1.
    if (index > 240) index = 0xFFFFFFF0u + (index & 15);
    u32 found = 0;
    switch (code % 10) {
      case 0:
        PPDict_FindItem(d, key.units, key.len, pos);
        PPDict_FindFirstKey(d, key.units, key.len);
        break;
      case 1: {
        // The buffers have exactly the format's maximum lengths, so a stored length above them
        // must not be copied out as it stands.
        u16 ok[PP_DICT_KEY_MAX], ov[PP_DICT_VALUE_MAX], kl, vl, p;
        PPDict_GetItem(d, index, ok, &kl, ov, &vl, &p);
        PPDict_GetItemKeyPtr(d, index);
        PPDict_GetItemValuePtr(d, index);
        PPDict_GetItemFlags(d, index);
        break;
      }
      case 2:
        PickText(r, kValues, kValueCount, PP_DICT_VALUE_MAX, &value);
        PPDict_GetItemId(d, key.units, key.len, value.units, value.len, pos);
        break;
      case 3:
        PickText(r, kValues, kValueCount, PP_DICT_VALUE_MAX, &value);
        PPDict_AddItem(d, key.units, key.len, value.units, value.len, pos, max, code & 0x10, &found);
        break;
      case 4: {
        PickText(r, kValues, kValueCount, PP_DICT_VALUE_MAX, &value);
        // The sorted count is either the true item total or the raw index, which may be far beyond
        // it; without bit 6 no count is passed at all.
        u32 sorted = code & 0x20 ? PPDict_GetItemTotal(d) : index;
        PPDict_AddItemWithoutSort(d, code & 0x40 ? &sorted : nullptr, key.units, key.len, value.units,
                                  value.len, pos, max, code & 0x10, &found);
        break;
      }
      case 5:
        PPDict_Sort(d, max);
        break;
      case 6:
        PPDict_DelItem(d, index);
        break;
      case 7:
        PickText(r, kValues, kValueCount, PP_DICT_VALUE_MAX, &value);
        PPDict_SetItem(d, index, key.units, key.len, value.units, value.len, pos, max, &found);
        break;
      case 8:
        // Codes 8 to 118 do nothing here and 128 to 248 erase, so that not every such operation
        // empties the dictionary for those that follow.
        if (code & 0x80) PPDict_EraseAll(d);
        break;
      default:
        PickText(r, kValues, kValueCount, PP_DICT_VALUE_MAX, &value);
        // Takes a further byte as the kernel's own code, so its call and buffer size do not depend
        // on the code that led here.
        KernelOp(k, r.U8(), key, value, pos, max, index);
        break;
    }
  }
}

// Returns 0 for a refused block without touching the reader; the caller then checks only the guard
// bytes.
u32 OpenPhrases(_KQ_BLOCK *b, Reader &r) {
  _PP_DICT d;
  if (!PPDict_Initialize(&d, b)) return 0;
  RunPhrases(&d, r);
  return 1;
}

u32 CheckPhrases(_KQ_BLOCK *b) { return PPDict_CheckBlock(b); }

// ---- Address blocks ----------------------------------------------------------

const char16_t *const kAddresses[] = {u"http://www.example.com",
                                      u"http://example.org",
                                      u"http://www.a.cn",
                                      u"http://http:x.cn",
                                      u"@example.org",
                                      u"@a.cn",
                                      u"@b",
                                      u"http://www.zz"};
constexpr int kAddressCount = sizeof kAddresses / sizeof kAddresses[0];
const char16_t *const kTyped[] = {u"www.ex",    u"WWW.EX",   u"http:", u"http://www.e",
                                  u"ab@e",      u"ab@",      u"exam.", u"www.newsite.cn",
                                  u"x@new.org", u"www.half", u"@",     u"me@"};
constexpr int kTypedCount = sizeof kTyped / sizeof kTyped[0];

// mail: the e-mail id; small: the smallest block, so that trims come often.
void MakeAddresses(Img &img, bool mail, bool small) {
  img.Make(small ? UM_DICT_MIN_SIZE + 256 : 16u << 10);
  _KQ_BLOCK b = {img.data(), img.size};
  _UM_DICT d;
  UMDict_Initialize(&d, &b, 1);
  u16 scratch[UM_DICT_SLOTS];
  for (int i = 0; i < kAddressCount; i++) {
    // Steps by 5 through eight entries, which share no factor, so each address is added once: 0,
    // 5, 2, 7, 4, 1, 6, 3. For mail the same walk starts at 3.
    const char16_t *t = kAddresses[(i * 5 + (mail ? 3 : 0)) % kAddressCount];
    UMDict_AddItem(&d, U(t), (u16)Len(t), (u16)(1u << (i % 3)), scratch, nullptr);
  }
  // Deleting after the adds makes the starting block one that has already been through a removal.
  UMDict_DelItem(&d, 2);
}

void RunAddresses(_UM_DICT *d, const _KQ_BLOCK *block, u32 id, Reader &r) {
  static u16 scratch[UM_DICT_SLOTS];
  // The kernel over the same block, bound through a registry as the
  // method binds it.
  static std::vector<u64> regMem(KQDict_GetInstanceSize(0) / 8 + 1);
  // The static memory is reused between inputs, so registry and kernel are initialized anew each
  // time; otherwise they would still refer to the previous input's block.
  _KQ_DICT_REGISTRY *reg = KQDict_Initialize(regMem.data(), (u32)(regMem.size() * 8), 0);
  _KQ_DICT_BLOCK desc = {id, 0, *block};
  KQDict_AddDict(reg, &desc, 1);
  static std::vector<u64> kernelMem(UM_KERNEL_INSTANCE_SIZE / 8);
  _UM_KERNEL *k = UMKernel_Initialize(kernelMem.data(), reg);
  _KQ_ENGINE_OPTION option = {};
  option.nRawInputItem = r.U8() & 1;
  UMKernel_SetOption(k, &option);
  Text text;
  for (int op = 0; op < 64 && r.n; op++) {
    const u8 code = r.U8();
    PickText(r, kAddresses, kAddressCount, UM_DICT_TEXT_MAX, &text);
    // Indexes reach 23 while the block starts with at most eight added items, so many of them
    // point past the end.
    const u16 index = (u16)(r.U8() % 24), other = (u16)(r.U8() % 24);
    // The registry's object and this one point at the same header words,
    // so the module's edits and the kernel's see each other.
    switch (code % 12) {
      case 0: {
        u16 out[80];
        UMDict_GetItem(d, index, out, r.U8() % 80);
        UMDict_GetItemNodeId(d, text.units, (u16)text.len);
        UMDict_GetItemStringPtr(d, index);
        UMDict_GetItemKind(d, index);
        break;
      }
      case 1:
        UMDict_AddItem(d, text.units, (u16)text.len, (u16)(r.U8() % 6), scratch, nullptr);
        break;
      case 2:
        UMDict_Trim(d, scratch);
        break;
      case 3:
        UMDict_DelItem(d, index);
        break;
      case 4:
        UMDict_MoveItem(d, index, other);
        break;
      case 5:
        UMDict_SetItem(d, index, text.units, text.len, scratch);
        break;
      case 6:
        // The kind is set even after a clear, which tries an index whose item may just have gone.
        if (code & 0x80) UMDict_ClearUserItems(d);
        UMDict_SetItemKind(d, index, (u16)(r.U8() % 6));
        break;
      default: {
        const char16_t *typed = kTyped[r.U8() % kTypedCount];
        u16 buf[72];
        // At most 71, so buf[max] is always inside the 72 units and can serve as the mark behind
        // the stated length.
        const u8 max = (u8)(r.U8() % 72);
        switch (code % 12) {
          case 7:
            UMKernel_Search(k, U(typed), Len(typed));
            break;
          case 8: {
            // Refilled for each read, so that text left by an earlier operation cannot hide or
            // fake a changed mark.
            for (u16 &u : buf) u = 0xA5C3;
            const u8 n = UMKernel_GetCandItem(k, index, buf, max);
            if (n > max || buf[max] != 0xA5C3) {
              fprintf(stderr, "a candidate text wrote past its %u-unit buffer\n", max);
              abort();
            }
            UMKernel_GetCandInfo(k, index);
            UMKernel_GetCandItemTotal(k);
            break;
          }
          case 9:
            UMKernel_SelCandItem(k, index);
            break;
          case 10:
            UMKernel_AddItem(k, text.units, text.len);
            break;
          default:
            // Bit 6 is tested before bit 5: code 0x47 deletes by candidate, 0x23 deletes by typed
            // text and 0x0B sets an item. All three give 11 modulo 12.
            if (code & 0x40) {
              UMKernel_DelItemByCandId(k, index);
            } else if (code & 0x20) {
              UMKernel_DelItem(k, U(typed), Len(typed));
            } else {
              UMKernel_SetItem(k, index, text.units, text.len);
            }
            break;
        }
      }
    }
  }
}

u32 OpenAddresses(_KQ_BLOCK *b, Reader &r, u32 id) {
  _UM_DICT d;
  if (!UMDict_Initialize(&d, b, 0)) return 0;
  RunAddresses(&d, b, id, r);
  return 1;
}

u32 CheckAddresses(_KQ_BLOCK *b) { return UMDict_CheckBlock(b); }

// ---- English blocks ------------------------------------------------------------

void MakeEnglish(Img &img, kq_test::EnImage e) {
  img.Make(e.nSize);
  memcpy(img.data(), e.data(), e.nSize);
}

// ---- Stroke blocks ------------------------------------------------------------

void MakeBytes(Img &img, const std::vector<u8> &bytes) {
  img.Make((u32)bytes.size());
  memcpy(img.data(), bytes.data(), bytes.size());
}

// ---- The formats -------------------------------------------------------------

struct Format {
  const char *name;
  void (*make)(Img &);
  u32 (*open)(_KQ_BLOCK *, Reader &); /* 1 when it opened and ran */
  u32 (*check)(_KQ_BLOCK *);          /* the reason a reopening gives */
};

// The order is part of the input format: byte 0 modulo the row count picks the row, so 18 with
// twelve rows gives row 6. Inserting or moving rows makes stored inputs run against other blocks.
const Format kFormats[] = {
    {"personal phrases", [](Img &i) { MakePhrases(i, true); }, OpenPhrases, CheckPhrases},
    {"fix-top phrases", [](Img &i) { MakePhrases(i, false); }, OpenPhrases, CheckPhrases},
    {"character information",
     [](Img &i) {
       u32 n;
       std::vector<u64> w = kq_fuzz::CharInfoBlock(&n);
       // The size is the byte count reported through n, not the vector's length in words, so the
       // guard starts right behind the real data.
       i.Make(n);
       memcpy(i.data(), w.data(), n);
     },
     kq_fuzz::OpenCharInfo, kq_fuzz::CheckCharInfo},
    {"assist table",
     [](Img &i) {
       i.Make(SA_DICT_SIZE);
       kq_fuzz::MakeAssist(i.data(), i.size);
     },
     kq_fuzz::OpenAssist, kq_fuzz::CheckAssist},
    {"web addresses", [](Img &i) { MakeAddresses(i, false, false); },
     [](_KQ_BLOCK *b, Reader &r) { return OpenAddresses(b, r, KQ_DICT_ID_URL); }, CheckAddresses},
    {"mail domains", [](Img &i) { MakeAddresses(i, true, false); },
     [](_KQ_BLOCK *b, Reader &r) { return OpenAddresses(b, r, KQ_DICT_ID_EMAIL); }, CheckAddresses},
    {"a full address block", [](Img &i) { MakeAddresses(i, false, true); },
     [](_KQ_BLOCK *b, Reader &r) { return OpenAddresses(b, r, KQ_DICT_ID_URL); }, CheckAddresses},
    {"English word trie", [](Img &i) { MakeEnglish(i, kq_fuzz::EnSystemFixture()); }, kq_fuzz::OpenEnSystem,
     kq_fuzz::CheckEnSystem},
    {"English word pairs", [](Img &i) { MakeEnglish(i, kq_fuzz::EnBigramFixture()); }, kq_fuzz::OpenEnBigram,
     kq_fuzz::CheckEnBigram},
    {"English user words", [](Img &i) { MakeEnglish(i, kq_fuzz::EnUserFixture()); }, kq_fuzz::OpenEnUser,
     kq_fuzz::CheckEnUser},
    {"stroke system dictionary", [](Img &i) { MakeBytes(i, kq_fuzz::BHSystemFixture()); },
     kq_fuzz::OpenBHSystem, kq_fuzz::CheckBH},
    {"stroke user dictionary", [](Img &i) { MakeBytes(i, kq_fuzz::BHUserFixture()); }, kq_fuzz::OpenBHUser,
     kq_fuzz::CheckBH},
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

struct Blocks {
  Img img[kFormatCount];
  Blocks() {
    for (size_t i = 0; i < kFormatCount; i++) kFormats[i].make(img[i]);
  }
};

}  // namespace

// Copies a prepared block, patches it, chooses the length to state, then opens and exercises it.
// With byte 1 equal to 0x83 and enough input, three patches take bytes 2 to 25, operations start
// at byte 26 and the length is passed as unknown.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Blocks fixed;
  if (size < 2) return 0;
  const size_t pick = data[0] % kFormatCount;
  const Format &f = kFormats[pick];
  // A copy, so that patches and edits never reach the prepared block and each input gives the same
  // result whatever ran before it.
  Img img = fixed.img[pick];
  size_t patches = data[1] & 15, at = 2;
  // Stops early when fewer than eight bytes are left; those bytes then serve as operations.
  for (size_t i = 0; i < patches && at + 8 <= size; i++, at += 8) {
    u32 off, value;
    memcpy(&off, data + at, 4);
    memcpy(&value, data + at + 4, 4);
    // Wraps the offset into the block and makes it even: in 1024 bytes, 1029 becomes 5 and then 4.
    // At offset 1022 only two bytes fit, so the copy below is shortened.
    off = (off % img.size) & ~1u;
    memcpy(img.data() + off, &value, off + 4 <= img.size ? 4 : 2);
  }
  _KQ_BLOCK b = {img.data(), img.size};
  // An unknown length is the caller's word that the header's size holds.
  u32 stated;
  // Read after the patches, so this is the size the opening code will see, which may itself have
  // been overwritten.
  memcpy(&stated, img.data() + 4, 4);
  if (data[1] & 0x80 && stated <= img.size) b.nSize = KQ_BLOCK_SIZE_UNKNOWN;
  // Comes second, so with both bits set the short length replaces the unknown one.
  if (data[1] & 0x40) b.nSize = img.size - 1;
  Reader r{data + at, size - at};
  if (f.open(&b, r)) {
    // Checked before the reopening, so an overrun during the operations is reported as such and
    // not as a block that fails to open.
    img.CheckGuard(f.name);
    // Edits keep the block whole: it opens again as it is.
    if (f.check(&b) != KQ_BLOCK_OK) {
      fprintf(stderr, "%s: an edited block no longer opens: %s\n", f.name,
              KQBlockView_ReasonName(f.check(&b)));
      abort();
    }
  }
  // Also covers blocks that were refused, and any write made by the reopening check.
  img.CheckGuard(f.name);
  return 0;
}
