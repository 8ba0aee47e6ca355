// Fuzzing the Pinyin dictionary container: a few small valid images are
// built once; each input picks one, overwrites words of it, attaches it and,
// when it attaches, runs lookups and (user images) edits driven by the rest
// of the input. Attaching must refuse what it cannot read safely, and what it
// accepts must survive every operation without a fault.
//
// Input: byte 0 picks the image, byte 1 the number of 8-byte patches
// {u32 offset, u32 value}; the remaining bytes are operations.
#include <cstring>
#include <string>
#include <vector>

#include "PYDict.h"
#include "PYDictInt.h"
#include "PYEncode.h"

namespace {

// The handle is filled once, by the initialiser of the static ready, on the first call; later
// calls only return its address.
const _PY_ENCODE_HANDLE *Enc() {
  static _PY_ENCODE_HANDLE h;
  static bool ready = PYEncode_Initialize(&h, PYEncode_GetEncodeData());
  (void)ready;
  return &h;
}

struct Img {
  // Held as 64-bit words so that the image starts on an 8-byte boundary. Copying an Img copies
  // these bytes, so a block taken from the source still points at the source; take a new one from
  // the copy.
  std::vector<u64> words;
  u32 size = 0;
  u8 *data() { return reinterpret_cast<u8 *>(words.data()); }
  _KQ_BLOCK block() { return {data(), size}; }
};

Img Make(u32 bytes) {
  Img i;
  // Rounds up to whole words, so 9 bytes get two words, while size keeps the exact 9. The storage
  // starts as zeros.
  i.words.assign((bytes + 7) / 8, 0);
  i.size = bytes;
  return i;
}

// Gives one id per UTF-16 unit of the text, with the apostrophe separating the syllables: 中国 with
// zhong'guo gives two ids.
std::vector<u16> Ids(const char16_t *text, const char *pinyin) {
  std::u16string t = text, p(pinyin, pinyin + strlen(pinyin));
  std::vector<u16> ids(t.size());
  PYEncode_GetEncodeString(Enc(), ids.data(), (u8)ids.size(), reinterpret_cast<const u16 *>(t.data()), (u8)t.size(),
                           reinterpret_cast<const u16 *>(p.data()), (u16)p.size(), '\'');
  return ids;
}

// 中国 and 忠国 share one reading on purpose of the lookups: same syllables, different characters.
// Edits picks rows by index modulo the count.
const struct {
  const char16_t *text;
  const char *pinyin;
} kPhrases[] = {
    {u"中国", "zhong'guo"}, {u"中华", "zhong'hua"}, {u"人民", "ren'min"}, {u"北京", "bei'jing"},
    {u"天安门", "tian'an'men"}, {u"我", "wo"}, {u"你", "ni"}, {u"今天", "jin'tian"},
    {u"忠国", "zhong'guo"}, {u"长城", "chang'cheng"}, {u"中", "zhong"}, {u"左", "zuo"},
};
constexpr int kPhraseCount = sizeof kPhrases / sizeof kPhrases[0];

_PY_DICT_BUILD_INFO Info(std::vector<u32> caps) {
  _PY_DICT_BUILD_INFO info{};
  info.nClassCount = 32;
  for (size_t i = 0; i < caps.size(); i++) info.anCapacity[i] = caps[i];
  info.nDate = 20261219;
  return info;
}

Img Appended(u32 dictId, u32 noteCount) {
  // The table has four phrases of one character, seven of two and one of three, against capacities
  // of 4, 8 and 2. Adding rows to kPhrases may need larger ones.
  _PY_DICT_BUILD_INFO info = Info({4, 8, 2});
  info.nNoteCount = noteCount;
  info.nNoteBytes = noteCount * 4;
  Img img = Make(PYDict_GetSize(dictId, &info));
  _KQ_BLOCK b = img.block();
  PYDict_Build(dictId, &info, &b);
  _PY_DICT_STATE s{};
  // The state works on the memory of img, so what is appended below travels with the returned
  // image while the state itself is dropped.
  PYDict_Initialize(&s, &b);
  for (int i = 0; i < kPhraseCount; i++) {
    std::vector<u16> ids = Ids(kPhrases[i].text, kPhrases[i].pinyin);
    PYDict_AppendByEncodeString(&s, ids.data(), (u8)ids.size(), 100 + i, 1000 - i, 5 + i);
  }
  // Runs after the loop because the phrase must be stored before its id can be found.
  if (noteCount) {
    const u8 tones[] = {4, 2, 0};
    std::vector<u16> ids = Ids(u"中国", "zhong'guo");
    u32 id = PYDict_FindPhraseIdByData(&s, ids.data(), 2);
    PYDict_CrtPronAppend(&s, id, id, tones, 3);
  }
  return img;
}

// These are the pristine images; the index is the pick of the fuzz entry point, which works on
// copies.
struct Images {
  Img images[5];
  Img bigram;
  Images() {
    images[0] = Appended(KQ_DICT_ID_CATEGORY, 0);
    images[1] = Appended(KQ_DICT_ID_PY_BASE, 2);
    images[2] = Appended(KQ_DICT_ID_PY_CORE, 0);
    images[3] = Appended(KQ_DICT_ID_PY_CHAIZI, 0);
    // The smallest user image, with a few phrases, a deleted one and pairs.
    u32 size = 200000;
    // Tries 200000 bytes, then 204096 and so on, each time on fresh zeroed memory, until the
    // builder accepts the size.
    for (;; size += 4096) {
      Img u = Make(size);
      _KQ_BLOCK b = u.block();
      _KQ_DICT_USER_INFO ui{0, 20261219, {}, {}};
      if (PYDict_UserBuild(&b, &ui, nullptr, 1)) {
        images[4] = std::move(u);
        break;
      }
    }
    _KQ_BLOCK b = images[4].block();
    _PY_DICT_STATE s{};
    PYDict_Initialize(&s, &b);
    for (int i = 0; i < kPhraseCount; i++) {
      std::vector<u16> ids = Ids(kPhrases[i].text, kPhrases[i].pinyin);
      PYDict_InsertByEncodeString(&s, i % 3, ids.data(), (u8)ids.size(), 100 * (i + 1), 0);
    }
    std::vector<u16> wo = Ids(u"我", "wo");
    PYDict_DeleteByEncodeString(&s, wo.data(), 1);
    PYDict_InsertUserContext(&s, PY_PHRASE_MAKE(2, 0), PY_PHRASE_MAKE(2, 1));
    // A bigram for the base.
    _PY_DICT_BUILD_INFO bi{};
    bi.nClassCount = 1;
    bi.anCapacity[0] = 14;
    bi.nPairCapacity = 16;
    bigram = Make(PYDict_GetSize(KQ_DICT_ID_PY_BIGRAM, &bi));
    _KQ_BLOCK gb = bigram.block(), bb = images[1].block();
    PYDict_Build(KQ_DICT_ID_PY_BIGRAM, &bi, &gb);
    _PY_DICT_STATE base{};
    PYDict_Initialize(&base, &bb);
    PYDict_AttachBigram(&base, &gb);
    // Stores six pairs, i being 0, 2, up to 10: left indexes 0 to 5, the same right phrase, values
    // 300 to 310. With the one below that makes seven, within the pair capacity of 16.
    for (u32 i = 0; i + 1 < 12; i += 2) PYDict_BigramAppend(&base, PY_PHRASE_MAKE(2, i / 2), PY_PHRASE_MAKE(2, 1), 300 + i);
    PYDict_BigramAppend(&base, PY_PHRASE_ID_BOS, PY_PHRASE_MAKE(1, 0), 99);
  }
};

// Results are dropped, since the point is only that no call faults on a patched image.
void Lookups(_PY_DICT_STATE *s) {
  const u32 *ids = s->apBlock[PY_BLOCK_GROUP_IDS] ? PYDict_Pte_Words(s, PY_BLOCK_GROUP_IDS) : nullptr;
  u32 used = PYDict_GetPhraseTotal(s);
  // The cap of 32 bounds the work even if a patch inflates the total. Each stored phrase is read
  // back and searched by its own data.
  for (u32 i = 0; ids && i < used && i < 32; i++) {
    const u16 *data = PYDict_GetPhraseData(s, ids[i]);
    if (data) PYDict_FindPhraseIdByData(s, data, (u8)PY_PHRASE_LEN(ids[i]));
    u16 text[64], pinyin[400];
    // Both lengths are passed by address, so they are set again to the buffer sizes on each round.
    u8 tl = 64;
    u16 pl = 400;
    PYDict_GetUnicodeAndPinyinByPhraseId(s, ids[i], text, &tl, pinyin, &pl);
    PYDict_GetBigramWeight(s, ids[i], PY_PHRASE_MAKE(2, 1));
    const u32 *succ;
    u32 n;
    PYDict_GetBigramPhrase(s, ids[i], &succ, &n);
    PYDict_IsDeletedPhraseId(s, ids[i]);
  }
  PYDict_GetBigramWeight(s, PY_PHRASE_ID_BOS, PY_PHRASE_MAKE(1, 0));
  PYDict_GetBigramWeight(s, PY_PHRASE_ID_EOS, PY_PHRASE_MAKE(1, 0));
  for (int i = 0; i < kPhraseCount; i++) {
    std::vector<u16> p = Ids(kPhrases[i].text, kPhrases[i].pinyin);
    PYDict_FindPhraseIdByData(s, p.data(), (u8)p.size());
    PYDict_IsDeletedPhrase(s, p.data(), (u8)p.size());
  }
}

// Each edit takes two bytes, and an odd last byte is ignored. The first picks the operation modulo
// 9, the second the phrase and a value: 18 and 14 mean case 0 with second argument 2 (18 / 9 % 3),
// phrase 2 (人民) and value 98.
void Edits(_PY_DICT_STATE *s, const u8 *ops, size_t n) {
  for (size_t i = 0; i + 1 < n; i += 2) {
    int which = ops[i + 1] % kPhraseCount;
    std::vector<u16> p = Ids(kPhrases[which].text, kPhrases[which].pinyin);
    u8 len = (u8)p.size();
    switch (ops[i] % 9) {
      case 0: PYDict_InsertByEncodeString(s, ops[i] / 9 % 3, p.data(), len, ops[i + 1] * 7u, 0); break;
      case 1: PYDict_InsertByEncodeString(s, 0, p.data(), len, ops[i + 1], 1); break;
      case 2: PYDict_DeleteByEncodeString(s, p.data(), len); break;
      case 3: PYDict_RollbackInsert(s); break;
      // The first index is the raw byte, up to 255, so it can name a phrase that was never stored.
      case 4: PYDict_InsertUserContext(s, PY_PHRASE_MAKE(len, ops[i + 1]), PY_PHRASE_MAKE(2, which)); break;
      case 5: PYDict_DeleteLast(s, len, 0, (u16)(ops[i + 1] * 2)); break;
      case 6: PYDict_IsUsableUsrDict(s); break;
      case 7: Lookups(s); break;
      default:
        // Clearing needs a zero second byte, which keeps most inputs from wiping the data the
        // other edits work on.
        if (ops[i + 1] == 0) PYDict_ClearUserData(s);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Images fixed;
  if (size < 2) return 0;
  int pick = data[0] % 6;  // 5: the base with its bigram
  // Patches, edits and trimming write into the image, so each input gets its own copies and leaves
  // nothing behind for the next.
  Img img = fixed.images[pick == 5 ? 1 : pick];
  Img gram = fixed.bigram;
  // With the bigram, the top bit of byte 0 decides which image is patched: 5 patches the base, 131
  // (also 5 modulo 6) the bigram.
  Img &target = pick == 5 && data[0] & 0x80 ? gram : img;
  size_t patches = data[1] % 16, at = 2;
  for (size_t i = 0; i < patches && at + 8 <= size; i++, at += 8) {
    u32 off, value;
    memcpy(&off, data + at, 4);
    memcpy(&value, data + at + 4, 4);
    // Wraps the offset into the image and aligns it down to 4. The check below skips a word that
    // would cross the end: in 10 bytes, offset 9 becomes 8, and 8 + 4 is too far.
    off = (off % target.size) & ~3u;
    if (off + 4 <= target.size) memcpy(target.data() + off, &value, 4);
  }
  _KQ_BLOCK b = img.block();
  _PY_DICT_STATE s{};
  // Refusing a patched image is a valid outcome, so the input simply ends here.
  if (!PYDict_Initialize(&s, &b)) return 0;
  if (pick == 5) {
    _KQ_BLOCK gb = gram.block();
    PYDict_AttachBigram(&s, &gb);
  }
  Lookups(&s);
  if (pick == 4) {
    Edits(&s, data + at, size - at);
  } else if (size > at && data[at] & 1) {
    // Only the descriptor is copied; trimming still works on the bytes of img. The state s was
    // attached before that, so the lookups afterwards go through a newly attached one.
    _KQ_BLOCK copy = b;
    if (pick == 5 && data[at] & 2) {
      _KQ_BLOCK gb = gram.block();
      PYDict_TrimSubData(&copy, &gb);
    }
    PYDict_TrimData(&copy);
    _PY_DICT_STATE t{};
    if (PYDict_Initialize(&t, &copy)) Lookups(&t);
  }
  return 0;
}
