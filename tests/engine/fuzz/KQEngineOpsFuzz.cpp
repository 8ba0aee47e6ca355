// Fuzzing the engine table as a front end drives it: an engine over the
// built-in Pinyin images, a user image, a personal phrase block, a fix-top
// block, the shipped address files, and the character information file and
// default assist table the build writes, created on the first input; each
// input resets the typing, puts back the default options and full Pinyin,
// then runs up to kMaxOps operations decoded from its bytes. Whatever the
// order, indexes, caret positions or buffer sizes, nothing may fault, write
// past the caller's buffer or report more than it could have written.
//
// The user image learns from selections and commits and the phrase blocks
// take pins, so every input starts from the images as made at creation:
// each is detached, copied back from the saved bytes and attached again. A
// crash then replays from its input alone.
//
// A small contacts dictionary is attached as a front end attaches it, and
// inputs of odd length run with association after commit, so that commits
// reach the association kernel's every source.
//
// An input whose first byte is 0xFE runs on an engine of the English method
// alone, 0xFF on one of Pinyin and English (where the active method
// switches), each over the built English words and word pairs and a user
// block of its own. Of the others, those whose length is 3 or 4 modulo 5
// drive an engine with the stroke method alone or after Pinyin, over the
// stroke dictionary the build writes and a stroke user block of their own;
// the rest the Pinyin engine.
//
// Input: a sequence of operations, each one opcode byte followed by the
// bytes of its arguments; a short tail reads as zeros.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BHDict.h"
#include "EnDict.h"
#include "FuzzImage.h"
#include "FuzzReader.h"
#include "KQDict.h"
#include "KQEngine.h"
#include "KQOption.h"
#include "PPDict.h"
#include "PYDict.h"
#include "PYPinyin.h"

namespace {

constexpr u32 kUserBytes = 4u << 20;
constexpr u32 kStrokeUserBytes = 256u << 10;
constexpr int kMaxOps = 200;
constexpr u16 kGuard = 0xA5C3;
constexpr u16 kGuardWords = 8;

using Reader = FuzzReader;

// Names the contacts dictionary holds: text and pinyin.
const struct {
  const char16_t *text;
  const char *pinyin;
} kContacts[] = {{u"张伟", "zhang'wei"}, {u"中国", "zhong'guo"}, {u"一些", "yi'xie"}, {u"王小明", "wang'xiao'ming"}};

// Phrase blocks of the test's making: personal phrases of every value
// kind under short keys, and an empty fix-top block for pins.
constexpr u32 kPhraseBytes = 64u << 10;

void BuildPhrases(std::vector<u64> *words, u32 id, bool fill) {
  words->assign(kPhraseBytes / 8, 0);
  _KQ_BLOCK b = {reinterpret_cast<u8 *>(words->data()), kPhraseBytes};
  _PP_DICT d;
  PPDict_Build(&d, &b, id, 32.0f);
  if (!fill) return;
  std::u16string longValue(300, u'x');
  const struct {
    const char16_t *key, *value;
    u16 pos;
  } kPhrases[] = {
      {u"yx", u"a@b.com", 1},        {u"yx", u"#[①②③]", 2},         {u"rq", u"#$(Year)年$(Month)月", 2},
      {u"rq", u"#a$(bc", 3},         {u"sj", u"#$(Hour):$(Minute)", 1}, {u"a", u"#[a😀b]", 3},
      {u"ni", u"  ", 2},             {u"ni", u"x\ny", 4},           {u"zhongguo", u"#[]", 1},
      {u"shi", longValue.c_str(), 2}, {u"b", u"#$(Ye$(WeekCn)$(", 1},
  };
  for (const auto &p : kPhrases) {
    std::u16string k = p.key, v = p.value;
    PPDict_AddItem(&d, reinterpret_cast<const u16 *>(k.data()), (u32)k.size(), reinterpret_cast<const u16 *>(v.data()),
                   (u32)v.size(), p.pos, 9, 0, nullptr);
  }
}

// The English words and pairs, read once for every engine.
struct EnglishFiles {
  std::vector<u64> system, bigram;
  u32 systemSize = 0, bigramSize = 0;
  EnglishFiles() {
    system = FuzzReadImage(KQ_EN_SYSTEM_FILE, &systemSize);
    bigram = FuzzReadImage(KQ_EN_BIGRAM_FILE, &bigramSize);
    if (!systemSize || !bigramSize) {
      fprintf(stderr, "the English files are not built\n");
      abort();
    }
  }
};

const EnglishFiles &English() {
  static EnglishFiles f;
  return f;
}

bool Has(const std::vector<u32> &ids, u32 id) {
  for (u32 i : ids)
    if (i == id) return true;
  return false;
}

struct Fixture {
  std::vector<u32> ids;
  _KQ_ENGINE_INTERFACE t{};
  std::vector<u64> enUser, enSeeded;
  std::vector<u64> stroke, strokeUser, strokeSeeded;
  u32 strokeSize = 0;
  std::vector<_KQ_DICT_BLOCK> userBlocks;  // what update kind 6 gives back
  std::vector<u64> hanInfo, assist;
  u32 hanInfoSize = 0, assistSize = 0;
  std::vector<u64> user, seeded, mem, contacts;
  std::vector<u64> phrases, phrasesSeeded, fixTop, fixTopSeeded;
  std::vector<u64> url, urlSeeded, mail, mailSeeded;
  u32 urlSize = 0, mailSize = 0;
  _KQ_DICT_BLOCK addressBlocks[2]{};
  std::vector<_KQ_DICT_BLOCK> blocks;
  _KQ_DICT_BLOCK phraseBlock{};
  KQ_ENGINE_HANDLE h = nullptr;
  _KQ_ENGINE_OPTION defaults{};

  explicit Fixture(std::vector<u32> methods) : ids(std::move(methods)) {
    KQEngine_GetInterface(&t);
    user.assign(kUserBytes / 8, 0);
    BuildPhrases(&phrases, KQ_DICT_ID_PERSONAL, true);
    BuildPhrases(&fixTop, KQ_DICT_ID_FIXTOP, false);
    phrasesSeeded = phrases;
    fixTopSeeded = fixTop;
    phraseBlock = {KQ_DICT_ID_PERSONAL, 0, {reinterpret_cast<u8 *>(phrases.data()), kPhraseBytes}};
    blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
    blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
    blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
    blocks.push_back({KQ_DICT_ID_PY_USER, 0, {reinterpret_cast<u8 *>(user.data()), kUserBytes}});
    blocks.push_back({KQ_DICT_ID_FIXTOP, 0, {reinterpret_cast<u8 *>(fixTop.data()), kPhraseBytes}});
    hanInfo = FuzzReadImage(KQ_HANINFO_IMAGE, &hanInfoSize);
    assist = FuzzReadImage(KQ_SPASSIST_IMAGE, &assistSize);
    if (!hanInfoSize || !assistSize) {
      fprintf(stderr, "the character information and assist files are not built\n");
      abort();
    }
    blocks.push_back({KQ_DICT_ID_HANINFO, 0, {reinterpret_cast<u8 *>(hanInfo.data()), hanInfoSize}});
    url = FuzzReadImage(KQ_URL_FILE, &urlSize);
    mail = FuzzReadImage(KQ_EMAIL_FILE, &mailSize);
    if (!urlSize || !mailSize) {
      fprintf(stderr, "the shipped address files are not built\n");
      abort();
    }
    urlSeeded = url;
    mailSeeded = mail;
    addressBlocks[0] = {KQ_DICT_ID_URL, 0, {reinterpret_cast<u8 *>(url.data()), urlSize}};
    addressBlocks[1] = {KQ_DICT_ID_EMAIL, 0, {reinterpret_cast<u8 *>(mail.data()), mailSize}};
    blocks.push_back(addressBlocks[0]);
    blocks.push_back(addressBlocks[1]);
    userBlocks.push_back(blocks[3]);
    if (Has(ids, KQ_METHOD_ENGLISH)) {
      // The engine only reads the English files.
      const EnglishFiles &en = English();
      enUser.assign(EnDict_User_GetSize() / 8 + 1, 0);
      const _KQ_BLOCK ub = {reinterpret_cast<u8 *>(enUser.data()), EnDict_User_GetSize()};
      if (!EnDict_User_BuildDict(&ub)) abort();
      enSeeded = enUser;
      userBlocks.push_back({KQ_DICT_ID_EN_USER, 0, ub});
      blocks.push_back(userBlocks.back());
      blocks.push_back({KQ_DICT_ID_EN_SYSTEM, 0, {reinterpret_cast<u8 *>(const_cast<u64 *>(en.system.data())), en.systemSize}});
      blocks.push_back({KQ_DICT_ID_EN_BIGRAM, 0, {reinterpret_cast<u8 *>(const_cast<u64 *>(en.bigram.data())), en.bigramSize}});
    }
    if (Has(ids, KQ_METHOD_STROKE)) AddStroke();
    u32 size = t.pfnGetInstanceSize(0, ids.data(), (u16)ids.size());
    mem.assign(size / 8 + 1, 0);
    h = t.pfnInitialize(mem.data(), size, 0, ids.data(), (u16)ids.size(), blocks.data(), (u16)blocks.size());
    if (!h) {
      fprintf(stderr, "engine did not come up\n");
      abort();
    }
    t.pfnUpdateDict(h, 2, &phraseBlock, 1);
    const _KQ_DICT_BLOCK assistBlock = {KQ_DICT_ID_SP_ASSIST, 0,
                                        {reinterpret_cast<u8 *>(assist.data()), assistSize}};
    t.pfnUpdateDict(h, 3, &assistBlock, 1);
    t.pfnGetOption(h, &defaults);
    seeded = user;
    AttachContacts();
  }

  // The stroke dictionary the build writes and a user block seeded from it.
  void AddStroke() {
    stroke = FuzzReadImage(KQ_STROKE_DICT_FILE, &strokeSize);
    if (!strokeSize) {
      fprintf(stderr, "the stroke dictionary is not built\n");
      abort();
    }
    strokeUser.assign(kStrokeUserBytes / 8, 0);
    _KQ_BLOCK ub = {reinterpret_cast<u8 *>(strokeUser.data()), kStrokeUserBytes};
    _KQ_BLOCK sb = {reinterpret_cast<u8 *>(stroke.data()), strokeSize};
    _BH_DICT_BUILD_INFO info{};
    info.aInfo[1] = 500;
    if (BHDict_UserBuild(&ub, &info, &sb) != 1) abort();
    strokeSeeded = strokeUser;
    blocks.push_back({KQ_DICT_ID_BH_SYSTEM, 0, sb});
    blocks.push_back({KQ_DICT_ID_BH_USER, 0, ub});
    userBlocks.push_back(blocks.back());
  }

  void AttachContacts() {
    _PY_DICT_BUILD_INFO info{};
    info.nClassCount = 32;
    for (auto &c : kContacts) info.anCapacity[std::char_traits<char16_t>::length(c.text) - 1]++;
    info.nDate = 20261219;
    u32 size = PYDict_GetSize(KQ_DICT_ID_CONTACTS, &info);
    contacts.assign(size / 8 + 1, 0);
    _KQ_DICT_BLOCK d = {KQ_DICT_ID_CONTACTS, 0, {reinterpret_cast<u8 *>(contacts.data()), size}};
    _PY_DICT_STATE s{};
    if (!PYDict_Build(KQ_DICT_ID_CONTACTS, &info, &d.stBlock) || !PYDict_Initialize(&s, &d.stBlock)) abort();
    for (auto &c : kContacts) {
      u16 pinyin[32];
      u16 n = 0;
      for (const char *p = c.pinyin; *p; p++) pinyin[n++] = (u16)*p;
      PYDict_Append(&s, (const u16 *)c.text, (u8)std::char_traits<char16_t>::length(c.text), pinyin, n, 100, 0, 0);
    }
    t.pfnUpdateDict(h, 4, &d, 1);
  }

  void Restart() {
    t.pfnUpdateDict(h, 6, nullptr, 0);
    memcpy(user.data(), seeded.data(), kUserBytes);
    if (!enUser.empty()) memcpy(enUser.data(), enSeeded.data(), enUser.size() * 8);
    if (!strokeSeeded.empty()) memcpy(strokeUser.data(), strokeSeeded.data(), kStrokeUserBytes);
    t.pfnUpdateDict(h, 6, userBlocks.data(), (u16)userBlocks.size());
    // Kind 6 dropped the address blocks with the user image.
    memcpy(url.data(), urlSeeded.data(), urlSize);
    memcpy(mail.data(), mailSeeded.data(), mailSize);
    t.pfnUpdateDict(h, 7, addressBlocks, 2);
    t.pfnUpdateDict(h, 2, nullptr, 0);
    memcpy(phrases.data(), phrasesSeeded.data(), kPhraseBytes);
    t.pfnUpdateDict(h, 2, &phraseBlock, 1);
    // No update kind carries the fix-top id; its layout never changes, so
    // the bytes go back in place and the reset drops what pointed into them.
    memcpy(fixTop.data(), fixTopSeeded.data(), kPhraseBytes);
    t.pfnInputReset(h);
    t.pfnInputResetContext(h);
    t.pfnSetOption(h, &defaults);
    // Stroke takes its keys as they are; the others start under full Pinyin.
    for (u32 id : ids)
      if (id != KQ_METHOD_STROKE) t.pfnSetMethodScheme(h, id, G_PY_KEYMAP_SCHEMES[PY_SCHEME_FULL_PINYIN]);
    t.pfnSetActiveMethod(h, ids.back());
  }
};

// The engines, each made on its first input: English (1 alone, 2 after
// Pinyin) by the first byte, else stroke or Pinyin by the length.
Fixture &Engine(int english, size_t size) {
  if (english == 1) {
    static Fixture f({KQ_METHOD_ENGLISH});
    return f;
  }
  if (english == 2) {
    static Fixture f({KQ_METHOD_PINYIN, KQ_METHOD_ENGLISH});
    return f;
  }
  switch (size % 5) {
    case 3: {
      static Fixture f({KQ_METHOD_STROKE});
      return f;
    }
    case 4: {
      static Fixture f({KQ_METHOD_PINYIN, KQ_METHOD_STROKE});
      return f;
    }
    default: {
      static Fixture f({KQ_METHOD_PINYIN});
      return f;
    }
  }
}

// A caller buffer of max words followed by guard words.
struct Buf {
  u16 w[512 + kGuardWords];
  u16 max;
  explicit Buf(u16 m) : max(m) {
    for (u16 &x : w) x = kGuard;
  }
  void Check(const char *what, u32 got, u32 limit) const {
    for (u16 i = 0; i < kGuardWords; i++) {
      if (w[max + i] != kGuard) {
        fprintf(stderr, "%s wrote past its %u-word buffer\n", what, max);
        abort();
      }
    }
    if (limit && got > limit) {
      fprintf(stderr, "%s returned %u for a %u-word buffer\n", what, got, limit);
      abort();
    }
  }
};

// Buffer sizes a front end passes: none, tiny, one page, generous.
u16 Size(Reader &r) {
  static const u16 kSizes[] = {0, 1, 2, 3, 4, 7, 8, 16, 32, 64, 255, 256};
  u8 b = r.U8();
  if (b & 0x80) return (u16)(b & 0x7F);
  return kSizes[b % (sizeof kSizes / sizeof kSizes[0])];
}

// Candidate indexes: mostly small, sometimes far out.
u16 Index(Reader &r) {
  u8 b = r.U8();
  if (b < 0xF0) return (u16)(b % 24);
  if (b < 0xF8) return (u16)(r.U16());
  return (u16)(0xFFF0 + (b & 7));
}

u16 Key(Reader &r) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
  // The separators of "v" input among them; V starts it under shuangpin.
  // U starts "u" mode under shuangpin; the stroke characters are assist
  // keys; '.', '@', '_' and 'W' again for the units of addresses.
  static const u16 kOdd[] = {'\'', 8, 127, 8, 127, ';', ' ', '.', '@', '/', '-', ':', 'A', 'Z', 'V', 0, 0xFFFF,
                             0x4E2D, 'U', 0x4E00, 0x4E28, 0x4E36, 0x4E3F, 0x4E59, '.', '@', '_', 'W'};
  u8 b = r.U8();
  if (b < 180) return (u16)kLetters[b % 26];
  if (b < 200) return (u16)('0' + b % 10);  // the nine-key scheme types digits
  return kOdd[(b - 200) % (sizeof kOdd / sizeof kOdd[0])];
}

void Text(Reader &r, u16 *out, u8 n) {
  for (u8 i = 0; i < n; i++) {
    u8 b = r.U8();
    out[i] = b < 128 ? (u16)(0x4E00 + b * 37) : (u16)('a' + b % 26);
    if (b == 255) out[i] = 0;
  }
}

void Run(Fixture &f, Reader &r) {
  _KQ_ENGINE_INTERFACE &t = f.t;
  KQ_ENGINE_HANDLE h = f.h;
  _KQ_ENGINE_OPTION opt = f.defaults;
  if (r.n & 1) {
    opt.nAsnAfterCommit = opt.nEnAsnAfterCommit = 1;
    t.pfnSetOption(h, &opt);
  }
  for (int op = 0; op < kMaxOps && r.n; op++) {
    u8 code = r.U8();
    switch (code % 41) {
      case 0:
      case 1:
      case 2:
      case 3: {  // typing dominates
        u16 key = Key(r);
        t.pfnInputAddKey(h, key, 0);
        break;
      }
      case 4: {
        u16 key = Key(r);
        u16 flag = r.U16();
        t.pfnInputAddKey(h, key, flag);
        break;
      }
      case 5: {
        u16 keys[80];
        u8 n = (u8)(r.U8() % 80);
        for (u8 i = 0; i < n; i++) keys[i] = Key(r);
        t.pfnInputAddKeys(h, keys, n);
        break;
      }
      case 6: t.pfnInputSetCaret(h, (u8)(r.U8() % 72)); break;
      case 7: t.pfnInputMoveCaret(h, r.U8() % 8); break;
      case 8: t.pfnInputLocateCaret(h, Key(r)); break;
      case 9: t.pfnCandReset(h); t.pfnCandPrepareItems(h, (u16)(r.U8() % 40)); break;
      case 10: t.pfnCandPrepareItems(h, r.U16()); break;
      case 11: {
        u16 i = Index(r);
        Buf b(Size(r));
        u16 n = t.pfnCandGetItemPhrase(h, i, b.w, b.max);
        b.Check("Cand_GetItemPhrase", n, b.max);
        break;
      }
      case 12: {
        u16 i = Index(r);
        Buf b(Size(r));
        u16 n = t.pfnCandGetItemDisplay(h, i, b.max ? b.w : nullptr, b.max);
        b.Check("Cand_GetItemDisplay", n, b.max);
        break;
      }
      case 13: {
        u16 i = Index(r);
        Buf b(Size(r));
        u16 n = t.pfnCandGetItemEncode(h, i, b.max ? b.w : nullptr, b.max);
        b.Check("Cand_GetItemEncode", n, b.max);
        break;
      }
      case 14: {
        u16 i = Index(r);
        Buf b(Size(r));
        u16 n = t.pfnCandGetItemOrigin(h, i, b.max ? b.w : nullptr, b.max);
        b.Check("Cand_GetItemOrigin", n, b.max);
        t.pfnCandGetItemInfo(h, i);
        break;
      }
      case 15: {
        u32 all = 0;
        u16 i = Index(r);
        t.pfnCandSelItem(h, i, (r.U8() & 1) ? &all : nullptr);
        break;
      }
      case 16: t.pfnCandDelItem(h, Index(r)); break;
      case 17: {
        u16 i = Index(r);
        Buf b(Size(r));
        u8 caret = 0;
        _KQ_COMP_SEGMENTS segs{};
        u8 flags = r.U8();
        u16 n = t.pfnCandGetCompString(h, i, b.w, b.max, (flags & 1) ? &caret : nullptr,
                                       (flags & 2) ? &segs : nullptr, (flags >> 2) & 1);
        b.Check("Cand_GetCompString", n, b.max);
        break;
      }
      case 18: {
        u16 i = Index(r);
        t.pfnCandSetCompCaret(h, i, (u16)(r.U8() % 80));
        break;
      }
      case 19: t.pfnCandSetFilter(h, r.U8() % 16); break;
      case 20: {
        u16 text[40], pinyin[140], comp[70];
        u8 tl = (u8)(r.U8() % 40);
        Text(r, text, tl);
        u16 pl = (u16)(r.U8() % 140);
        for (u16 i = 0; i < pl; i++) pinyin[i] = Key(r);
        u8 cl = (u8)(r.U8() % 70);
        for (u8 i = 0; i < cl; i++) comp[i] = Key(r);
        u8 caret = r.U8();
        t.pfnCandSetCloudItem(h, text, tl, pinyin, pl, comp, cl, caret);
        break;
      }
      case 21: t.pfnCandSetFixTopItem(h, Index(r)); break;
      case 22: t.pfnCandDelFixTopItem(h, Index(r)); break;
      case 23: {
        t.pfnAuxGetItemTotal(h);
        u16 i = Index(r);
        Buf b(Size(r));
        u16 n = t.pfnAuxGetItemString(h, i, b.w, b.max);
        b.Check("Aux_GetItemString", n, b.max);
        break;
      }
      case 24: t.pfnAuxSelItem(h, Index(r)); break;
      case 25: {
        t.pfnAsnPrepareItems(h);
        t.pfnAsnGetItemTotal(h);
        u16 i = Index(r);
        Buf b(Size(r));
        u16 n = t.pfnAsnGetItemPhrase(h, i, b.w, b.max);
        b.Check("Asn_GetItemPhrase", n, b.max);
        t.pfnAsnGetItemInfo(h, i);
        break;
      }
      case 26: {
        // A pick and the next round, as a chain goes on.
        t.pfnAsnSelItem(h, Index(r));
        u16 n = t.pfnAsnPrepareItems(h);
        if (n != t.pfnAsnGetItemTotal(h) || n > 64) abort();
        for (u16 i = 0; i < n; i++) {
          Buf b(Size(r));
          u16 got = t.pfnAsnGetItemPhrase(h, i, b.w, b.max);
          b.Check("Asn_GetItemPhrase", got, b.max);
          if (t.pfnAsnGetItemInfo(h, i) > 2) abort();
        }
        break;
      }
      case 27: {
        u32 mode = r.U8() % 5;
        t.pfnAstEntry(h, mode, (u16)(r.U8() % 16));
        break;
      }
      case 28: t.pfnAstAddKey(h, Key(r)); break;
      case 29: {
        u8 b = r.U8();
        if (b & 1) t.pfnAstExit(h);
        if (b & 2) t.pfnAstReset(h);
        t.pfnAstIsActive(h);
        Buf k(Size(r));
        u16 n = t.pfnAstGetKeyString(h, k.w, k.max);
        k.Check("Ast_GetKeyString", n, k.max);
        break;
      }
      case 30: {
        u8 b = r.U8();
        switch (b % 6) {
          case 0: opt.nTraditional = (b >> 3) & 1; break;
          case 1: opt.nFuzzy = r.U32(); break;
          case 2: opt.nKeepPrefix = (b >> 3) & 1; break;
          case 3: opt.nPlatformMode = (b >> 3) & 1; break;
          case 4: opt.nPageSize = (u16)(b >> 3); break;
          default: {
            // Toggles of the list's extra sources.
            u32 v = (b >> 3) & 1;
            switch ((b >> 4) % 16) {
              case 0: opt.nCorrection = v; break;
              case 1: opt.nContextItem = v; break;
              case 2: opt.nPhraseAsn = v; break;
              case 3: opt.nCloudItem = v; break;
              case 4: opt.nLearn = v; break;
              case 5: opt.nSPAssist = v; break;
              case 6: opt.nRawInputItem = v; break;
              case 7: opt.nAsnAfterCommit = opt.nEnAsnAfterCommit = v; break;
              case 8: opt.nPersonalPhrase = v; break;
              case 9: opt.nSuperJianpin = v; break;
              case 10: opt.nDirectAssistFirst = v; break;
              case 11: opt.nEnglishAsn = v; break;
              case 12: opt.nLearnMultiSegment = v; break;
              case 13: opt.nAssistMatch = (u16)r.U8(); break;
              case 14: opt.nMaxPhraseItems = r.U16(); break;
              default: opt.nCorrectRuleMask = r.U16(); break;
            }
          }
        }
        t.pfnSetOption(h, &opt);
        break;
      }
      case 31: {
        // Either method is given any scheme; English takes two of them.
        u8 id = r.U8();
        const u32 method = (id & 0x80) ? KQ_METHOD_ENGLISH : KQ_METHOD_PINYIN;
        if (id % 16 < PY_SCHEME_TOTAL) t.pfnSetMethodScheme(h, method, G_PY_KEYMAP_SCHEMES[id % 16]);
        else t.pfnSetMethodScheme(h, id & 3, nullptr);
        // With two methods, the other one types from here on.
        if (f.ids.size() > 1 && (id & 0x40)) t.pfnSetActiveMethod(h, f.ids[(id >> 7) & 1]);
        break;
      }
      case 32: t.pfnInputRollback(h); break;
      case 33: {
        Buf b(Size(r));
        u16 n = t.pfnInputGetConvertedPhrase(h, b.w, b.max);
        b.Check("Input_GetConvertedPhrase", n, b.max);
        Buf e(Size(r));
        n = t.pfnInputGetConvertedEncode(h, e.w, e.max);
        e.Check("Input_GetConvertedEncode", n, e.max);
        break;
      }
      case 34: {
        u16 i = Index(r);
        Buf b(Size(r));
        u16 n = t.pfnInputCommitCompString(h, i, b.w, b.max);
        b.Check("Input_CommitCompString", n, b.max);
        break;
      }
      case 35: {
        Buf b(Size(r));
        u16 n = t.pfnInputGetKeyString(h, b.w, (u8)b.max);
        b.Check("Input_GetKeyString", n, (u8)b.max);
        t.pfnInputGetCaret(h);
        t.pfnInputGetState(h);
        t.pfnCandGetItemTotal(h);
        t.pfnCandGetFilter(h);
        break;
      }
      case 36: {
        Buf b(Size(r));
        u16 n = t.pfnCandGetPrefixPhrase(h, b.w, (u8)b.max);
        b.Check("Cand_GetPrefixPhrase", n, (u8)b.max);
        Buf d(Size(r));
        n = t.pfnCandGetPrefixDisplay(h, d.w, (u8)d.max);
        d.Check("Cand_GetPrefixDisplay", n, (u8)d.max);
        break;
      }
      case 37: {
        u8 b = r.U8();
        if (b & 1) t.pfnInputReset(h);
        if (b & 2) t.pfnInputResetContext(h);
        if (b & 4) t.pfnCandReset(h);
        // Another method (or none of this engine's) becomes active.
        if (b & 8) t.pfnSetActiveMethod(h, (b >> 4) & 3);
        t.pfnGetActiveMethod(h);
        break;
      }
      case 38: {
        // Pick through a page the way a user pages down and selects.
        t.pfnCandReset(h);
        u16 total = t.pfnCandPrepareItems(h, (u16)(1 + r.U8() % 20));
        (void)total;
        u32 all = 0;
        t.pfnCandSelItem(h, (u16)(r.U8() % 10), &all);
        break;
      }
      case 39: {
        // A cloud answer or a user phrase made from a shown candidate, so
        // that the text and its Pinyin agree, then cut by the input.
        u16 i = Index(r);
        u16 text[64], pinyin[256], keys[80];
        u16 tl = t.pfnCandGetItemPhrase(h, i, text, 64);
        u16 pl = t.pfnCandGetItemEncode(h, i, pinyin, 256);
        u16 kl = t.pfnInputGetKeyString(h, keys, 80);
        u8 b = r.U8();
        if (tl > 64 || pl > 256 || kl > 80) abort();
        if (b & 1) tl = (u16)(tl - (tl ? r.U8() % (tl + 1) : 0));
        if (b & 2) pl = (u16)(pl - (pl ? r.U8() % (pl + 1) : 0));
        if (b & 4) {
          t.pfnAddPhrase(h, 0, text, (u8)tl, pinyin, pl);
        } else if (b & 8) {
          t.pfnDelPhrase(h, 0, text, (u8)tl, pinyin, pl);
        } else {
          t.pfnCandSetCloudItem(h, text, (u8)tl, pinyin, pl, keys, (u8)kl, r.U8());
        }
        break;
      }
      default: {
        u16 text[16], pinyin[64];
        u8 tl = (u8)(r.U8() % 16);
        Text(r, text, tl);
        u16 pl = (u16)(r.U8() % 64);
        for (u16 i = 0; i < pl; i++) pinyin[i] = Key(r);
        if (r.U8() & 1) t.pfnAddPhrase(h, 0, text, tl, pinyin, pl);
        else t.pfnDelPhrase(h, 0, text, tl, pinyin, pl);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
  const int english = size && data[0] >= 0xFE ? data[0] - 0xFD : 0;
  if (english) {
    data++;
    size--;
  }
  Fixture &f = Engine(english, size);
  f.Restart();
  Reader r{data, size};
  Run(f, r);
  return 0;
}
