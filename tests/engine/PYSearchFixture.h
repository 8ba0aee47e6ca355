// Small dictionaries built with the container code, registered in a
// registry, over a lattice of the built-in tables: enough for the search
// and the sentence graph to be worked out by hand.
//
// Base images get a linear cost curve C[k] = 1000 + 10 k unless a test sets
// another, so that a rank maps to a cost one can read off; frequency images
// get the quantiles of their own frequencies unless a test sets a table.
#ifndef PYSEARCHFIXTURE_H
#define PYSEARCHFIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KQDict.h"
#include "PYCandSearch.h"
#include "PYCandSearchInt.h"
#include "PYDict.h"
#include "PYDictInt.h"
#include "PYGraph.h"
#include "PYSplit.h"

namespace pyfix {

// The handle is a function-local static, initialised on the first call and shared by every later
// caller in the process. The expectation sits outside the initialiser, so a failed setup is
// reported in each test that comes through here, not just the first.
inline const _PY_ENCODE_HANDLE *Enc() {
  static _PY_ENCODE_HANDLE h;
  static bool ready = PYEncode_Initialize(&h, PYEncode_GetEncodeData()) != 0;
  EXPECT_TRUE(ready);
  return &h;
}

// Widens char by char without decoding, so only ASCII text such as pinyin comes through unchanged.
inline std::u16string A(const char *s) { return std::u16string(s, s + strlen(s)); }
// Borrows the string's storage: the pointer holds only while that string is alive and unmodified,
// which is why Ids keeps its widened pinyin in a named local.
inline const u16 *W(const std::u16string &s) { return reinterpret_cast<const u16 *>(s.data()); }

// Encode ids of a text read with its syllables joined by "'".
inline std::vector<u16> Ids(const std::u16string &text, const char *pinyin) {
  std::u16string p = A(pinyin);
  std::vector<u16> ids(text.size());
  // One id is expected per UTF-16 unit of the text. Lengths are narrowed to u8, so a text must
  // stay within 255 units.
  u8 n = PYEncode_GetEncodeString(Enc(), ids.data(), (u8)ids.size(), W(text), (u8)text.size(), W(p),
                                  (u16)p.size(), '\'');
  EXPECT_EQ(n, text.size()) << pinyin;
  return ids;
}

inline std::u16string Text(const u16 *ids, u32 n) {
  std::u16string out(n, u'\0');
  u8 m = PYEncode_GetUnicodeString(Enc(), ids, (u8)n, reinterpret_cast<u16 *>(out.data()), (u8)n);
  out.resize(m);
  return out;
}

// An image in 8-aligned memory that never moves.
struct Image {
  // Must be declared before block, which points into this storage. A copied Image would still have
  // its block aimed at the source's words.
  std::vector<u64> words;
  _KQ_BLOCK block{};
  // Rounds up to whole zeroed words while the block keeps the exact size: 13 bytes take 2 words,
  // yet the block still says 13.
  explicit Image(u32 bytes) : words((bytes + 7) / 8, 0) {
    block = {reinterpret_cast<u8 *>(words.data()), bytes};
  }
};

// One phrase with its value: base cost, frequency or user weight.
struct Entry {
  std::u16string text;
  const char *pinyin;
  u32 value;
};

// A bigram pair; a null first text is the sentence begin, a null second
// text the sentence end.
struct Pair {
  const char16_t *first;
  const char *firstPinyin;
  const char16_t *second;
  const char *secondPinyin;
  u16 weight;
};

struct Params {
  u32 end = 2000;       // sentence end
  u32 def = 30000;      // default cost
  u32 backoff = 10000;  // bigram back-off
  u32 common = 500;     // core commonness threshold
  u32 context = 1;
};

inline u32 LinearCurve(u32 k) { return 1000 + 10 * k; }

// Dictionaries, registry, lattice, search and graph of one test.
class Engine {
 public:
  // Option and pinyin come first because the split initialiser receives both. Buffers are sized as
  // bytes / 8 + 1 words, which always covers the request: 20 bytes give 3 words, or 24 bytes.
  Engine() {
    KQOption_SetDefault(&option);
    EXPECT_EQ(PYPinyin_Initialize(&pinyin, &G_PY_PINYIN_DATA), 1u);
    nodes.assign(PYSplit_GetInstanceSize(0) / 8 + 1, 0);
    EXPECT_EQ(PYSplit_Initialize(&split, &pinyin, &option, nodes.data(), PYSplit_GetInstanceSize(0)), 1u);
    _PY_KEYMAP_SCHEME s{};
    s.nId = PY_SCHEME_FULL_PINYIN;
    PYSplit_SetScheme(&split, &s);
  }

  // ---- Building ----

  _PY_DICT_BUILD_INFO Info(const std::vector<Entry> &es, u32 notes = 0, u32 noteBytes = 0) {
    _PY_DICT_BUILD_INFO info{};
    info.nClassCount = 32;
    // Classes are indexed by length minus one, so a two-unit phrase counts in anCapacity[1]. Texts
    // must have 1 to 32 units to land in a class.
    for (auto &e : es) info.anCapacity[e.text.size() - 1]++;
    for (u32 c = 0; c < 32; c++) info.anCapacity[c]++;  // one spare slot per class
    info.nDate = 20261219;
    info.nNoteCount = notes;
    info.nNoteBytes = noteBytes;
    return info;
  }

  // The returned reference stays valid while further images are added, because emplace_back on a
  // deque does not move existing elements. Sizing and building must use the same info.
  Image &Built(u32 dictId, const _PY_DICT_BUILD_INFO &info) {
    images.emplace_back(PYDict_GetSize(dictId, &info));
    EXPECT_EQ(PYDict_Build(dictId, &info, &images.back().block), 1u);
    return images.back();
  }

  // Appends the phrases best first (lowest cost or highest value), as the
  // supplied images store them.
  void Fill(_PY_DICT_STATE *s, std::vector<Entry> es, bool cost) {
    // A stable sort keeps phrases of equal value in the order the test listed them, so ties stay
    // predictable.
    std::stable_sort(es.begin(), es.end(), [&](const Entry &a, const Entry &b) {
      return cost ? a.value < b.value : a.value > b.value;
    });
    for (auto &e : es) {
      std::vector<u16> ids = Ids(e.text, e.pinyin);
      EXPECT_EQ(PYDict_AppendByEncodeString(s, ids.data(), (u8)ids.size(), e.value, e.value, 0), PY_DICT_OK)
          << e.pinyin;
    }
  }

  // Must run before Bigram and BaseId, which read the image through base. A failed ASSERT only
  // leaves this helper, with the image neither registered nor set as base.
  void Base(const std::vector<Entry> &es, Params p = {}, u32 (*curve)(u32) = LinearCurve, u32 notes = 0,
            u32 noteBytes = 0) {
    Image &img = Built(KQ_DICT_ID_PY_BASE, Info(es, notes, noteBytes));
    _PY_DICT_STATE s{};
    ASSERT_EQ(PYDict_Initialize(&s, &img.block), 1u);
    Fill(&s, es, true);
    u32 *params = PYDict_Pte_Words(&s, PY_BLOCK_PARAMS);
    params[PY_PARAM_END] = p.end;
    params[PY_PARAM_DEFAULT] = p.def;
    params[PY_PARAM_BACKOFF] = p.backoff;
    params[PY_PARAM_COMMON] = p.common;
    params[PY_PARAM_CONTEXT] = p.context;
    u32 *c = PYDict_Pte_Words(&s, PY_BLOCK_CURVE);
    // Fills one cost per rank from 0 to 999; the default curve runs from 1000 to 10990.
    for (u32 k = 0; k < 1000; k++) c[k] = curve(k);
    // Only the pointer and size are copied here; the memory stays owned by images.
    blocks.push_back({KQ_DICT_ID_PY_BASE, 0, img.block});
    base = &img;
  }

  // Opens a fresh state over the base image and looks the phrase up by its encoded ids. A null
  // phrase returns 0 before the image is touched.
  u32 BaseId(const char16_t *phrase, const char *reading) {
    if (!phrase) return 0;
    _PY_DICT_STATE s{};
    PYDict_Initialize(&s, &base->block);
    std::vector<u16> ids = Ids(phrase, reading);
    return PYDict_FindPhraseIdByData(&s, ids.data(), (u8)ids.size());
  }

  void Bigram(const std::vector<Pair> &pairs) {
    _PY_DICT_STATE s{};
    ASSERT_EQ(PYDict_Initialize(&s, &base->block), 1u);
    _PY_DICT_BUILD_INFO info{};
    info.nClassCount = 1;
    // The single class takes its capacity from the base dictionary, so Base has to come first.
    info.anCapacity[0] = PYDict_GetCapacity(&s);
    info.nPairCapacity = (u32)pairs.size();
    Image &img = Built(KQ_DICT_ID_PY_BIGRAM, info);
    // The bigram image is attached to the local base state, which is why the appends below go
    // through s.
    ASSERT_EQ(PYDict_AttachBigram(&s, &img.block), 1u);
    struct P {
      u64 order;
      u32 first, second;
      u16 w;
    };
    std::vector<P> ps;
    u32 cap = PYDict_GetCapacity(&s);
    for (auto &p : pairs) {
      u32 a = p.first ? BaseId(p.first, p.firstPinyin) : PY_PHRASE_ID_BOS;
      u32 b = p.second ? BaseId(p.second, p.secondPinyin) : PY_PHRASE_ID_EOS;
      EXPECT_NE(a, PY_PHRASE_ID_NONE);
      EXPECT_NE(b, PY_PHRASE_ID_NONE);
      // Sentence begin has no phrase position, so it gets the capacity and sorts after any phrase
      // at a lower position.
      u64 pos = a == PY_PHRASE_ID_BOS ? cap : PYDict_GetPhrasePos(&s, a);
      // The first phrase's position fills the high 32 bits and the second id the low 32, so
      // position decides first: position 2 with id 5 precedes position 3 with id 1. Pairs sharing
      // a first phrase are thus appended consecutively.
      ps.push_back({(pos << 32) | b, a, b, p.weight});
    }
    std::sort(ps.begin(), ps.end(), [](const P &x, const P &y) { return x.order < y.order; });
    for (auto &p : ps) EXPECT_EQ(PYDict_BigramAppend(&s, p.first, p.second, p.w), PY_DICT_OK);
    blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, img.block});
  }

  // A frequency image: core, category or contacts, built as headerId.
  Image &Frequencies(u32 headerId, const std::vector<Entry> &es, u32 (*table)(u32) = nullptr) {
    Image &img = Built(headerId, Info(es));
    _PY_DICT_STATE s{};
    EXPECT_EQ(PYDict_Initialize(&s, &img.block), 1u);
    Fill(&s, es, false);
    std::vector<u32> f;
    for (auto &e : es) f.push_back(e.value);
    std::sort(f.rbegin(), f.rend());
    u32 *q = PYDict_Pte_Words(&s, PY_BLOCK_CURVE);
    // With frequencies 40, 30, 20 and 10, entries 0 to 249 get 40, 250 to 499 get 30, and so on.
    // The index stays below the size because k is at most 999, and the u64 cast keeps the product
    // from overflowing 32 bits. An empty list gives zeros.
    for (u32 k = 0; k < 1000; k++) q[k] = table ? table(k) : (f.empty() ? 0 : f[(u64)k * f.size() / 1000]);
    return img;
  }

  void Core(const std::vector<Entry> &es, u32 (*table)(u32) = nullptr) {
    blocks.push_back({KQ_DICT_ID_PY_CORE, 0, Frequencies(KQ_DICT_ID_PY_CORE, es, table).block});
  }
  // The id in the image header and the id it is registered under are separate, so a test can make
  // them differ.
  void Category(u32 headerId, const std::vector<Entry> &es, u32 registeredId = KQ_DICT_ID_CATEGORY,
                u32 (*table)(u32) = nullptr) {
    blocks.push_back({registeredId, 0, Frequencies(headerId, es, table).block});
  }

  // Unlike the other builders, this inserts phrases in the order given, without sorting, into a
  // block of fixed size (1 MiB by default).
  void User(const std::vector<Entry> &es, u32 bytes = 1u << 20) {
    images.emplace_back(bytes);
    Image &img = images.back();
    _KQ_DICT_USER_INFO ui{0, 20261219, {}, {}};
    ASSERT_EQ(PYDict_UserBuild(&img.block, &ui, nullptr, 1), 1u);
    _PY_DICT_STATE s{};
    ASSERT_EQ(PYDict_Initialize(&s, &img.block), 1u);
    for (auto &e : es) {
      std::vector<u16> ids = Ids(e.text, e.pinyin);
      EXPECT_EQ(PYDict_InsertByEncodeString(&s, 0, ids.data(), (u8)ids.size(), e.value, 0), PY_DICT_OK);
    }
    blocks.push_back({KQ_DICT_ID_PY_USER, 0, img.block});
    user = &img;
  }

  // The built-in base, bigram and core images, and a user dictionary the
  // registry builds from the core in a zeroed block of the given size.
  void Builtin(u32 userBytes = 0) {
    // These blocks point at built-in data rather than at images, and base is left unset, so BaseId
    // and Bigram cannot follow this call alone.
    blocks.push_back({KQ_DICT_ID_PY_BASE, 0, {KQDict_GetPYBasePtr(), KQDict_GetPYBaseSize()}});
    blocks.push_back({KQ_DICT_ID_PY_BIGRAM, 0, {KQDict_GetPYGramPtr(), KQDict_GetPYGramSize()}});
    blocks.push_back({KQ_DICT_ID_PY_CORE, 0, {KQDict_GetPYCorePtr(), KQDict_GetPYCoreSize()}});
    if (userBytes) {
      images.emplace_back(userBytes);
      user = &images.back();
      blocks.push_back({KQ_DICT_ID_PY_USER, 0, user->block});
    }
  }

  // Registers everything and binds search and graph; level 0.
  void Start(u32 level = 0) {
    // Call this after the dictionary builders, as only blocks listed by now are registered. The
    // order is fixed: search takes the registry, and graph takes search.
    reg.assign(KQDict_GetInstanceSize(level) / 8 + 1, 0);
    registry = KQDict_Initialize(reg.data(), KQDict_GetInstanceSize(level), level);
    ASSERT_NE(registry, nullptr);
    ASSERT_EQ(KQDict_AddDict(registry, blocks.data(), (u16)blocks.size()), 1u);
    list.assign(PYCandSearch_GetInstanceSize(level) / 8 + 1, 0);
    search = std::make_unique<_PY_CAND_SEARCH_CONTEXT>();
    ASSERT_EQ(PYCandSearch_Initilize(search.get(), &split, 0, level, list.data(),
                                     PYCandSearch_GetInstanceSize(level), registry, &option),
              1u);
    graphBuf.assign(PYGraph_GetInstanceSize(level) / 8 + 1, 0);
    ASSERT_EQ(PYGraph_Initialize(&graph, &split, search.get(), level, graphBuf.data(),
                                 PYGraph_GetInstanceSize(level)),
              1u);
  }

  // ---- Input ----

  void Type(const std::string &k, u8 commitEnd = 0) {
    keys.assign(k.begin(), k.end());
    attrs.assign(keys.size(), 0);
    Run(commitEnd);
  }
  // Processes keys and attrs as they stand, so a test can edit either after Type and run again.
  // Both must have the same length.
  void Run(u8 commitEnd = 0) {
    PYSplit_Process(&split, keys.data(), attrs.data(), (u8)keys.size(), (u8)keys.size(), commitEnd, nullptr,
                    0);
  }
  // Needs at least one key; with none the subtraction wraps and the cast yields 255.
  u8 Last() const { return (u8)(keys.size() - 1); }

  // The graph over the keys from the converted end.
  u8 Generate() {
    PYGraph_Build(&graph, split.nConvertedEnd, (u8)keys.size());
    return PYGraph_Generate(&graph);
  }
  std::u16string Sentence(u8 i = 0, bool apostrophes = true) {
    u16 buf[255];
    u8 n =
        apostrophes ? PYGraph_GetSentenceEx(&graph, i, buf, 255) : PYGraph_GetSentence(&graph, i, buf, 255);
    return std::u16string(reinterpret_cast<char16_t *>(buf), n);
  }

  // Every node's items, for failure messages.
  std::string Dump() {
    std::string o;
    auto num = [](u32 v) { return v == PY_COST_NONE ? std::string("-") : std::to_string(v); };
    for (u32 k = 0; k < keys.size() && k < graph.nNodeCapacity; k++) {
      const _PY_GRAPH_NODE &n = graph.pNodes[k];
      o += std::to_string(k) + ":";
      for (u32 i = 0; i < n.nItemCount; i++) {
        const _PY_GRAPH_ITEM &it = n.pItem[i];
        _PY_PHRASE_REF r = {it.nPhraseId, it.nSlot};
        // An item without a slot has no phrase to look up, so the typed key itself is shown.
        std::u16string t =
            it.nSlot == PY_SEARCH_SLOT_NONE ? std::u16string(1, (char16_t)keys[k]) : RefText(r);
        // This local hides the type u8 for the rest of the loop body, so casts here use char.
        std::string u8;
        for (char16_t ch : t) {
          if (ch < 0x80) {
            u8 += (char)ch;
          } else {
            // Other units are written as three UTF-8 bytes: 0x4E2D becomes E4 B8 AD.
            u8 += (char)(0xE0 | (ch >> 12));
            u8 += (char)(0x80 | ((ch >> 6) & 0x3F));
            u8 += (char)(0x80 | (ch & 0x3F));
          }
        }
        // Reads as index, text, p plain cost < its previous item, c the same for the nCort fields,
        // @ previous node, i initial count, x nCortCount. A cost of PY_COST_NONE prints as "-".
        o += " [" + std::to_string(i) + " " + u8 + " p" + num(it.nPlainCost) + "<" +
             std::to_string(it.nPlainPrev) + " c" + num(it.nCortCost) + "<" + std::to_string(it.nCortPrev) +
             " @" + std::to_string(it.nPrevNode) + " i" + std::to_string(it.nInitialCount) + " x" +
             std::to_string(it.nCortCount) + "]";
      }
      o += "\n";
    }
    return o;
  }

  // ---- Search ----

  struct Found {
    u8 slot;
    u32 id;
    std::u16string text;
    _PY_MATCH_RANGE match;
  };
  // Grows across searches; a test that wants only the latest results has to clear it first.
  std::vector<Found> found;
  // Its result goes back to the search for each delivered phrase, so a test can replace it to
  // refuse some of them.
  std::function<u32(const Found &)> answer = [](const Found &) { return (u32)PY_SEARCH_ACCEPT; };

  // Static so that it can serve as a plain callback; p is the Engine that Search passes as this.
  // The phrase is recorded before answer is asked, so refused phrases appear in found too. The
  // match is copied by value and outlasts the call.
  static u32 Collect(void *p, u8, const _PY_SEARCH_FOUND *f) {
    Engine *e = (Engine *)p;
    Found x{f->pPhrase->nSlot, f->pPhrase->nPhraseId, e->RefText(*f->pPhrase), *f->pMatch};
    e->found.push_back(x);
    return e->answer(x);
  }
  // Gives an empty string when the search has no data for the reference. Works only after Start
  // has created search.
  std::u16string RefText(const _PY_PHRASE_REF &r) {
    const u16 *ids = PYCandSearch_GetPhraseDataPtr(search.get(), &r);
    return ids ? Text(ids, PYCandSearch_GetPhraseLen(search.get(), &r)) : u"";
  }
  u16 Search(u32 mode, u16 count, u8 node, u32 key = 1) {
    return PYCandSearch_Search(search.get(), mode, count, node, key, Collect, this);
  }
  // Texts of everything delivered so far.
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> out;
    for (auto &f : found) out.push_back(f.text);
    return out;
  }

  _PY_PINYIN pinyin;
  _KQ_ENGINE_OPTION option;
  _PY_SPLIT_CONTEXT split;
  // Backing memory for the split, registry, search and graph; u64 elements keep it 8-aligned. It
  // must not be resized while those are in use.
  std::vector<u64> nodes, reg, list, graphBuf;
  // Owns the memory that blocks, base and user refer to, so it may grow but must not be cleared
  // while they are in use.
  std::deque<Image> images;
  std::vector<_KQ_DICT_BLOCK> blocks;
  Image *base = nullptr, *user = nullptr;
  _KQ_DICT_REGISTRY *registry = nullptr;
  std::unique_ptr<_PY_CAND_SEARCH_CONTEXT> search;
  _PY_GRAPH_CONTEXT graph;
  std::vector<u16> keys, attrs;
};

}  // namespace pyfix

#endif
