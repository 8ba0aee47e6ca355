// Candidate ranking over the built-in dictionaries: the pages it hands
// out, the special candidates around the dictionary phrases, the kept
// prefix, the item readers and the mends of the filter and the display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQInstSize.h"
#include "KQPYSpell.h"
#include "PYCandPri.h"
#include "PYCandPriInt.h"
#include "PYSearchFixture.h"

using namespace pyfix;

namespace {

std::string U8(const std::u16string &s) {
  std::string o;
  for (char16_t ch : s) {
    if (ch < 0x80) {
      o += (char)ch;
    } else if (ch < 0x800) {
      o += (char)(0xC0 | (ch >> 6));
      o += (char)(0x80 | (ch & 0x3F));
    } else {
      o += (char)(0xE0 | (ch >> 12));
      o += (char)(0x80 | ((ch >> 6) & 0x3F));
      o += (char)(0x80 | (ch & 0x3F));
    }
  }
  return o;
}

// The built-in dictionaries with a ranking context over them.
class Ranking : public Engine {
 public:
  explicit Ranking(u32 userBytes = 4u << 20) {
    Builtin(userBytes);
    Start();
    items.assign(PYCandPri_GetInstanceSize(0) / 8 + 1, 0);
    EXPECT_EQ(PYCandPri_Initialize(&pri, &split, &graph, search.get(), &option, items.data(),
                                   PYCandPri_GetInstanceSize(0)),
              1u);
  }

  // Splits the keys and ranks them with the caret at the end (or caret).
  void Rank(const std::string &k, int caret = -1, u32 filter = 0, u32 letters = 0) {
    keys.assign(k.begin(), k.end());
    attrs.assign(keys.size(), 0);
    u8 c = caret < 0 ? (u8)keys.size() : (u8)caret;
    PYSplit_Process(&split, keys.data(), attrs.data(), (u8)keys.size(), c, 0, nullptr, 0);
    PYCandPri_Search(&pri, split.nConvertedEnd, (u8)keys.size(), c, left.empty() ? nullptr : left.data(),
                     (u8)left.size(), filter, letters);
  }

  // Hands out n more and returns the total handed out.
  u16 More(u16 n) {
    PYCandPri_PrepareItems(&pri, n);
    return PYCandPri_GetItemTotal(&pri);
  }

  std::u16string Phrase(u16 i) {
    u16 buf[128];
    u8 n = PYCandPri_GetItemPhrase(&pri, i, buf, 128);
    return std::u16string(reinterpret_cast<char16_t *>(buf), n);
  }
  std::u16string Display(u16 i, u16 max = 128) {
    u16 buf[256];
    u16 n = PYCandPri_GetItemDisplay(&pri, i, buf, max);
    return std::u16string(reinterpret_cast<char16_t *>(buf), n);
  }
  u32 Info(u16 i) { return PYCandPri_GetItemInfo(&pri, i); }
  const _PY_CAND_PRI_ITEM *Item(u16 i) { return PYCandPri_GetItem(&pri, i); }
  u16 Count() { return pri.stItems.nCount; }

  // Index of the first listed item with this text, or -1.
  int Find(const std::u16string &t) {
    for (u16 i = 0; i < Count(); i++) {
      if (Phrase(i) == t) return i;
    }
    return -1;
  }

  std::string List(u16 n = 0xFFFF) {
    std::string o;
    for (u16 i = 0; i < Count() && i < n; i++) {
      const _PY_CAND_PRI_ITEM *it = Item(i);
      o += std::to_string(i) + " " + U8(Phrase(i)) + " t" + std::to_string(it->nType) + " p" +
           std::to_string(it->nPass) + " s" + std::to_string(it->nSlot) + " e" +
           std::to_string(it->nEndNode) + "\n";
    }
    return o;
  }

  std::vector<u64> items;
  _PY_CAND_PRI_CONTEXT pri;
  std::vector<u16> left;
};

bool IsFull(u32 info) { return (info & KQ_CAND_INFO_FULL) != 0; }

// ---- Pages ------------------------------------------------------------------------

// The full conversions come first; each later page lists conversions one
// syllable shorter than the last, best first, and nothing twice.
TEST(PYCandPri, FullConversionsFirstThenShorterOnesPageByPage) {
  Ranking r;
  const u16 page = r.option.nPageSize;
  r.Rank("zhongguoren");
  EXPECT_EQ(PYCandPri_GetItemTotal(&r.pri), 0u) << "a search hands out nothing yet";
  ASSERT_EQ(PYCandPri_PrepareItems(&r.pri, page), page) << r.List();
  EXPECT_EQ(r.Phrase(0), u"中国人");
  EXPECT_TRUE(IsFull(r.Info(0)));
  _PY_CHAR_RANGE overall;
  EXPECT_EQ(PYCandPri_GetItemMatchRange(&r.pri, 0, &overall, nullptr, 0), 3u);
  EXPECT_EQ(overall.nFirstKey, 0u);
  EXPECT_EQ(overall.nKeyCount, 11u);
  // Three more pages.
  for (int p = 0; p < 3; p++) ASSERT_EQ(PYCandPri_PrepareItems(&r.pri, page), page) << r.List();
  u16 total = PYCandPri_GetItemTotal(&r.pri);
  EXPECT_EQ(total, 4 * page);
  bool shorter = false;
  u8 lastPass = 0;
  std::vector<std::u16string> seen;
  for (u16 i = 0; i < total; i++) {
    SCOPED_TRACE(U8(r.Phrase(i)));
    const _PY_CAND_PRI_ITEM *it = r.Item(i);
    ASSERT_NE(it, nullptr);
    EXPECT_GE(it->nPass, lastPass) << "passes never go back";
    lastPass = it->nPass;
    if (!IsFull(r.Info(i))) shorter = true;
    EXPECT_FALSE(shorter && IsFull(r.Info(i))) << "a full conversion after a shorter one\n" << r.List();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), r.Phrase(i)), seen.end()) << "listed twice";
    seen.push_back(r.Phrase(i));
  }
  EXPECT_TRUE(shorter);
  int zhongguo = r.Find(u"中国"), zhong = r.Find(u"中");
  ASSERT_GE(zhongguo, 0) << r.List();
  ASSERT_GE(zhong, 0) << r.List();
  EXPECT_LT(zhongguo, zhong);
  EXPECT_EQ(r.Item((u16)zhongguo)->nEndNode, 7u);
  EXPECT_FALSE(IsFull(r.Info((u16)zhongguo)));
  // Rewinding hands the same items out again.
  PYCandPri_ResetCand(&r.pri);
  EXPECT_EQ(PYCandPri_GetItemTotal(&r.pri), 0u);
  EXPECT_EQ(PYCandPri_PrepareItems(&r.pri, total), total);
  EXPECT_EQ(r.Phrase(0), u"中国人");
}

// Multi-character phrases are listed under the default limit (no limit)
// and under any limit near it; a small limit caps them.
TEST(PYCandPri, MaxPhraseItems) {
  struct Case {
    const char *name;
    u16 limit;
    u32 most;  // multi-character items at most
    u32 least;
  } cases[] = {
      {"default: no limit", KQ_OPTION_NO_LIMIT, 1000, 3},
      {"a limit that wraps 16 bits", 0xFFFE, 1000, 3},
      {"one", 1, 1, 1},
      {"three", 3, 3, 3},
  };
  u32 unlimited = 0;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Ranking r;
    r.option.nMaxPhraseItems = k.limit;
    // Its two-character phrases come after many single characters.
    r.Rank("xian");
    r.More(60);
    u32 multi = 0;
    for (u16 i = 0; i < r.Count(); i++) multi += r.Phrase(i).size() >= 2;
    EXPECT_LE(multi, k.most) << r.List();
    EXPECT_GE(multi, k.least) << r.List();
    if (k.limit == KQ_OPTION_NO_LIMIT) unlimited = multi;
    if (k.limit == 0xFFFE) EXPECT_EQ(multi, unlimited);
  }
}

// Stored values are u32: a learned weight above 2^31 must still rank its
// phrase first, which a 32-bit cost difference would turn round.
TEST(PYCandPri, HugeStoredWeightsKeepTheirOrder) {
  Ranking r;
  _PY_CAND_SEARCH_CONTEXT *c = r.search.get();
  ASSERT_NE(c->nUserSlot, PY_SEARCH_SLOT_NONE);
  std::vector<u16> big = Ids(u"泥号", "ni'hao"), small = Ids(u"尼豪", "ni'hao");
  u32 a = PYCandSearch_InsertByEncode(c, 0, big.data(), 2, 0xF0000000u);
  u32 b = PYCandSearch_InsertByEncode(c, 0, small.data(), 2, 7);
  ASSERT_NE(a, PY_PHRASE_ID_NONE);
  ASSERT_NE(b, PY_PHRASE_ID_NONE);
  _PY_PHRASE_REF ra = {a, c->nUserSlot};
  ASSERT_EQ(PYCandSearch_GetPhraseOriginalWeight(c, &ra), 0xF0000000u);
  r.Rank("nihao");
  _PY_CAND_PRI_ITEM x{}, y{};
  x.nType = y.nType = PY_CAND_TYPE_PHRASE;
  x.nSlot = y.nSlot = c->nUserSlot;
  x.nRef = a;
  y.nRef = b;
  EXPECT_LT(PYCandPri_Pte_PinyinItemCompare(&r.pri, &x, &y), 0);
  EXPECT_GT(PYCandPri_Pte_PinyinItemCompare(&r.pri, &y, &x), 0);
  // Penalties count against the weight: 17265 for a corrected syllable.
  y.nRef = a;
  y.nCortCount = 1;
  EXPECT_LT(PYCandPri_Pte_PinyinItemCompare(&r.pri, &x, &y), 0);
  EXPECT_EQ(PYCandPri_Pte_PinyinItemCompare(&r.pri, &x, &x), 0);
  // Type, then pass, then slot decide before the cost.
  y = x;
  y.nPass = 1;
  x.nRef = b;
  EXPECT_LT(PYCandPri_Pte_PinyinItemCompare(&r.pri, &x, &y), 0);
  y.nType = PY_CAND_TYPE_SENTENCE;
  EXPECT_GT(PYCandPri_Pte_PinyinItemCompare(&r.pri, &x, &y), 0);
}

// ---- Special candidates --------------------------------------------------------

TEST(PYCandPri, LeadingCapitalsAreOfferedRaw) {
  Ranking r;
  r.Rank("ABCni");
  r.More(10);
  int abc = r.Find(u"ABC");
  ASSERT_GE(abc, 0) << r.List();
  const _PY_CAND_PRI_ITEM *it = r.Item((u16)abc);
  EXPECT_EQ(it->nType, PY_CAND_TYPE_RAW);
  EXPECT_TRUE(r.Info((u16)abc) & KQ_CAND_INFO_RAW);
  _PY_CHAR_RANGE ranges[8], overall;
  ASSERT_EQ(PYCandPri_GetItemMatchRange(&r.pri, (u16)abc, &overall, ranges, 8), 3u);
  for (u8 k = 0; k < 3; k++) {
    EXPECT_EQ(ranges[k].nFirstKey, k);
    EXPECT_EQ(ranges[k].nKeyCount, 1u);
  }
  EXPECT_EQ(overall.nKeyCount, 3u);
  // Lower-case keys are no raw candidate.
  r.Rank("abcni");
  r.More(10);
  EXPECT_EQ(r.Find(u"abc"), -1) << r.List();
}

// Moving the caret back into the keys keeps the best candidate's text
// before the caret and offers its rest first.
TEST(PYCandPri, CaretMovedBackKeepsTheRest) {
  Ranking r;
  r.Rank("zhongguoren");
  r.More(5);
  ASSERT_EQ(r.Phrase(0), u"中国人");
  r.Rank("zhongguoren", 8);  // after "zhongguo"
  r.More(5);
  ASSERT_GE(r.Count(), 1u);
  EXPECT_EQ(r.Item(0)->nType, PY_CAND_TYPE_KEPT) << r.List();
  EXPECT_EQ(r.Phrase(0), u"人");
  EXPECT_TRUE(r.Info(0) & KQ_CAND_INFO_PREFIX);
  u16 buf[16];
  ASSERT_EQ(PYCandPri_GetPrefixPhrase(&r.pri, buf, 16), 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), 2), u"中国");
  _PY_CHAR_RANGE pr[4];
  ASSERT_EQ(PYCandPri_GetPrefixMatchRange(&r.pri, pr, 4), 2u);
  EXPECT_EQ(pr[1].nFirstKey + pr[1].nKeyCount, 8);
  _PY_CHAR_RANGE ranges[4];
  ASSERT_EQ(PYCandPri_GetItemMatchRange(&r.pri, 0, nullptr, ranges, 4), 1u);
  EXPECT_EQ(ranges[0].nFirstKey, 8u);
  EXPECT_EQ(r.Display(0), u"人");
  // The other candidates convert what follows the kept part.
  for (u16 i = 1; i < r.Count(); i++) {
    _PY_CHAR_RANGE o;
    PYCandPri_GetItemMatchRange(&r.pri, i, &o, nullptr, 0);
    EXPECT_EQ(o.nFirstKey, 8u) << U8(r.Phrase(i));
  }
  // Further back: the same prefix, less of it kept.
  r.Rank("zhongguoren", 5);  // after "zhong"
  r.More(5);
  ASSERT_GE(r.Count(), 1u);
  EXPECT_EQ(r.Item(0)->nType, PY_CAND_TYPE_KEPT) << r.List();
  EXPECT_EQ(r.Phrase(0), u"国人");
  ASSERT_EQ(PYCandPri_GetPrefixPhrase(&r.pri, buf, 16), 1u);
  EXPECT_EQ(buf[0], u'中');
  // A new key drops the prefix.
  r.Rank("zhongguorenm", 5);
  r.More(5);
  EXPECT_NE(r.Item(0)->nType, PY_CAND_TYPE_KEPT);
  EXPECT_EQ(PYCandPri_GetPrefixPhrase(&r.pri, buf, 16), 0u);
  // Without the option nothing is kept.
  Ranking q;
  q.option.nKeepPrefix = 0;
  q.Rank("zhongguoren");
  q.More(5);
  q.Rank("zhongguoren", 8);
  q.More(5);
  EXPECT_NE(q.Item(0)->nType, PY_CAND_TYPE_KEPT);
  EXPECT_EQ(PYCandPri_GetPrefixPhrase(&q.pri, buf, 16), 0u);
}

// After a commit the phrases that follow it come first, when learning is on.
TEST(PYCandPri, ContextCandidatesFollowACommit) {
  struct Case {
    const char *name;
    u32 learn, context;
    bool expect;
  } cases[] = {
      {"learning on", 1, 1, true},
      {"learning off", 0, 1, false},
      {"context off", 1, 0, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Ranking r;
    r.option.nLearn = k.learn;
    r.option.nContextItem = k.context;
    r.left = Ids(u"中国", "zhong'guo");
    r.Rank("renmin");
    r.More(5);
    bool any = false;
    for (u16 i = 0; i < r.Count(); i++) any = any || (r.Info(i) & KQ_CAND_INFO_CONTEXT);
    EXPECT_EQ(any, k.expect) << r.List();
    if (k.expect) {
      EXPECT_EQ(r.Phrase(0), u"人民");
      EXPECT_TRUE(r.Info(0) & KQ_CAND_INFO_CONTEXT);
      EXPECT_TRUE(IsFull(r.Info(0)));
    }
    // No left context, no context candidate.
    r.left.clear();
    r.Rank("renmin");
    r.More(5);
    for (u16 i = 0; i < r.Count(); i++) EXPECT_FALSE(r.Info(i) & KQ_CAND_INFO_CONTEXT) << U8(r.Phrase(i));
  }
}

// Four syllables or more offer a longer phrase that begins with them.
TEST(PYCandPri, PhraseCompletion) {
  Ranking r;
  r.Rank("zhonghuarenmin");
  r.More(5);
  // No phrase covers all the keys: the sentence leads.
  EXPECT_EQ(r.Item(0)->nType, PY_CAND_TYPE_SENTENCE);
  EXPECT_TRUE(r.Info(0) & KQ_CAND_INFO_SENTENCE);
  EXPECT_EQ(r.Phrase(0), u"中华人民");
  int i = r.Find(u"中华人民共和国");
  ASSERT_GE(i, 0) << r.List();
  EXPECT_EQ(i, r.option.nPhraseAsnPos - 1) << r.List();
  EXPECT_EQ(r.Item((u16)i)->nType, PY_CAND_TYPE_COMPLETION);
  EXPECT_TRUE(r.Info((u16)i) & KQ_CAND_INFO_COMPLETION);
  EXPECT_EQ(r.Item((u16)i)->nExtra, 4u) << "characters the keys matched";
  _PY_CHAR_RANGE ranges[8];
  ASSERT_EQ(PYCandPri_GetItemMatchRange(&r.pri, (u16)i, nullptr, ranges, 8), 7u);
  EXPECT_EQ(ranges[3].nFirstKey + ranges[3].nKeyCount, 14);
  for (u8 k = 4; k < 7; k++) EXPECT_EQ(ranges[k].nKeyCount, 0u);
  // Off, or too few syllables: none.
  r.option.nPhraseAsn = 0;
  r.Rank("zhonghuarenmin");
  r.More(5);
  EXPECT_EQ(r.Find(u"中华人民共和国"), -1);
  r.option.nPhraseAsn = 1;
  r.Rank("zhonghua");
  r.More(10);
  for (u16 k = 0; k < r.Count(); k++) EXPECT_NE(r.Item(k)->nType, PY_CAND_TYPE_COMPLETION) << U8(r.Phrase(k));
}

// ---- Filter and deletion ----------------------------------------------------------

TEST(PYCandPri, SingleCharacterFilter) {
  Ranking r;
  r.Rank("zhongguoren", -1, PY_CANDPRI_FILTER_SINGLE);
  r.More(15);
  ASSERT_GT(r.Count(), 0u);
  for (u16 i = 0; i < r.Count(); i++) {
    EXPECT_EQ(r.Phrase(i).size(), 1u) << r.List();
    EXPECT_NE(r.Item(i)->nType, PY_CAND_TYPE_SENTENCE);
  }
  EXPECT_EQ(PYCandPri_GetFilter(&r.pri), PY_CANDPRI_FILTER_SINGLE);
  // Back to everything over the same input, and on again.
  EXPECT_EQ(PYCandPri_SetFilter(&r.pri, 0), 1u);
  r.More(5);
  EXPECT_EQ(r.Phrase(0), u"中国人");
  EXPECT_EQ(PYCandPri_SetFilter(&r.pri, PY_CANDPRI_FILTER_SINGLE), 1u);
  r.More(5);
  for (u16 i = 0; i < r.Count(); i++) EXPECT_EQ(r.Phrase(i).size(), 1u) << r.List();
}

TEST(PYCandPri, DeletedCandidateLeavesTheList) {
  Ranking r;
  r.Rank("renmin", -1, PY_CANDPRI_FILTER_SINGLE);
  EXPECT_EQ(PYCandPri_SetFilter(&r.pri, 0), 1u);
  r.More(10);
  int i = r.Find(u"人名");
  ASSERT_GE(i, 0) << r.List();
  EXPECT_NE(PYCandPri_DeleteItem(&r.pri, (u16)i), 0u);
  EXPECT_EQ(PYCandPri_GetFilter(&r.pri), 0u) << "the list is rebuilt with the filter off";
  r.More(10);
  EXPECT_EQ(r.Find(u"人名"), -1) << r.List();
  EXPECT_GE(r.Find(u"人民"), 0);
  r.Rank("renmin");
  r.More(20);
  EXPECT_EQ(r.Find(u"人名"), -1) << "stays deleted";
  EXPECT_EQ(PYCandPri_DeleteItem(&r.pri, 0xFFFF), 0u);
}

// ---- Displays -------------------------------------------------------------------

// With a fuzzy pair on, the first candidate found through it shows the
// syllable it really has after each fuzzy character, when that fits.
TEST(PYCandPri, FuzzyCandidateShowsItsPinyin) {
  struct Case {
    const char *keys;
    std::u16string text, display;
  } cases[] = {
      {"chanjiang", u"长江", u"长(chang)江"},
      {"fanjian", u"房间", u"房(fang)间"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    Ranking r;
    r.option.nFuzzy = PY_FUZZY_AN_ANG;
    r.Rank(k.keys);
    r.More(5);
    int i = r.Find(k.text);
    ASSERT_GE(i, 0) << r.List();
    EXPECT_EQ(r.pri.nFirstFuzzy, (u16)i);
    EXPECT_EQ(r.Display((u16)i), k.display);
    EXPECT_EQ(r.Phrase((u16)i), k.text) << "the committed text has no reading";
    // Too little room for the marked form: the plain text, never a cut one.
    EXPECT_EQ(r.Display((u16)i, (u16)(k.display.size() - 1)), k.text);
    // Later fuzzy items show their text.
    for (u16 j = (u16)(i + 1); j < r.Count(); j++) EXPECT_EQ(r.Display(j), r.Phrase(j));
  }
}

// An often-misread phrase found by its misread reading shows the right
// one; found by the right reading it shows its text.
TEST(PYCandPri, MisreadPhraseShowsTheCorrectReading) {
  Ranking r;
  _PY_CAND_SEARCH_CONTEXT *c = r.search.get();
  // The user typed it by the common misreading once, so it is stored so.
  std::vector<u16> ids = Ids(u"一刹那", "yi'sha'na");
  ASSERT_NE(PYCandSearch_InsertByEncode(c, 0, ids.data(), 3, 100), PY_PHRASE_ID_NONE);
  r.Rank("yishana");
  r.More(10);
  int i = r.Find(u"一刹那");
  ASSERT_GE(i, 0) << r.List();
  EXPECT_EQ(r.Display((u16)i), u"一刹(chà)那");
  EXPECT_EQ(r.Phrase((u16)i), u"一刹那");
  // Room for less than whole items: the plain text, every character kept.
  for (u16 room : {(u16)4, (u16)8, (u16)17}) {
    SCOPED_TRACE(room);
    EXPECT_EQ(r.Display((u16)i, room), u"一刹那");
  }
  EXPECT_EQ(r.Display((u16)i, 2), u"一刹");
  r.Rank("yichana");
  r.More(10);
  i = r.Find(u"一刹那");
  ASSERT_GE(i, 0) << r.List();
  EXPECT_EQ(r.Display((u16)i), u"一刹那");
}

// Traditional output counts two simplified texts with one traditional
// form as one candidate.
TEST(PYCandPri, TraditionalOutputMergesCandidates) {
  Ranking r;
  r.Rank("hou");
  r.More(60);
  ASSERT_GE(r.Find(u"后"), 0) << r.List();
  ASSERT_GE(r.Find(u"後"), 0) << r.List();
  u16 simplified = r.Count();
  r.option.nTraditional = 1;
  r.Rank("hou");
  r.More(60);
  EXPECT_LT(r.Count(), simplified);
  int merged = 0;
  for (u16 i = 0; i < r.Count(); i++) {
    for (u16 j = (u16)(i + 1); j < r.Count(); j++) EXPECT_NE(r.Phrase(i), r.Phrase(j)) << i << " " << j;
    merged += r.Phrase(i) == u"後";
  }
  EXPECT_EQ(merged, 1);
  int i = r.Find(u"後");
  u16 buf[8];
  ASSERT_EQ(PYCandPri_GetItemOrigin(&r.pri, (u16)i, buf, 8), 1u);
  EXPECT_EQ(r.Display((u16)i), u"後");
}

// ---- The kept prefix's display start ------------------------------------------

TEST(PYCandPri, PrefixDisplayStart) {
  struct Case {
    const char *name;
    std::u16string text, display;
    u8 kept;
    std::u16string shown;  // the display after the kept part
    bool replaced;         // no mapping: the display became the text
  } cases[] = {
      {"plain", u"中国人", u"中国人", 2, u"人", false},
      {"a reading group", u"一刹那", u"一刹(chà)那", 1, u"刹(chà)那", false},
      {"after the group", u"一刹那", u"一刹(chà)那", 2, u"那", false},
      {"all kept", u"一刹那", u"一刹(chà)那", 3, u"", false},
      {"a group with no close", u"一刹那", u"一刹(chà那", 2, u"那", true},
      {"a group meeting another", u"一(a(b)那", u"一(a(b)那", 1, u"(a(b)那", false},
      {"the characters differ", u"一刹那", u"一杀那", 1, u"刹那", true},
      {"a group that is a character", u"a(b)c", u"a(b)c", 2, u"b)c", false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    _PY_CANDPRI_PREFIX p{};
    p.nLength = (u8)k.text.size();
    std::copy(k.text.begin(), k.text.end(), p.aText);
    p.nDisplayLength = (u8)k.display.size();
    std::copy(k.display.begin(), k.display.end(), p.aDisplay);
    p.nKept = k.kept;
    PYCandPri_Pte_SetEditItemPrefixDisplayLen(&p);
    std::u16string shown(reinterpret_cast<char16_t *>(p.aDisplay) + p.nDisplayStart,
                         p.nDisplayLength - p.nDisplayStart);
    EXPECT_EQ(U8(shown), U8(k.shown));
    if (k.replaced)
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(p.aDisplay), p.nDisplayLength), k.text);
  }
}

// A display built to make the matcher try every group both ways: it must
// give up (display = text) rather than search for ever.
TEST(PYCandPri, PrefixDisplayStartIsBounded) {
  _PY_CANDPRI_PREFIX p{};
  // 64 characters "a(", "a)", ... and a display of the same with one
  // unit changed at the end, so that no mapping exists.
  std::u16string text, display;
  for (int i = 0; i < 21; i++) text += u"a(a";
  text += u"b";
  display = text.substr(0, text.size() - 1) + u"c";
  p.nLength = (u8)text.size();
  std::copy(text.begin(), text.end(), p.aText);
  p.nDisplayLength = (u8)display.size();
  std::copy(display.begin(), display.end(), p.aDisplay);
  p.nKept = 10;
  PYCandPri_Pte_SetEditItemPrefixDisplayLen(&p);
  EXPECT_EQ(p.nDisplayLength, p.nLength);
  EXPECT_EQ(p.nDisplayStart, 10u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(p.aDisplay), p.nDisplayLength), text);
}

}  // namespace
