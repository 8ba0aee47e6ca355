// Candidate ranking over the built-in dictionaries: the pages it hands
// out, the special candidates around the dictionary phrases, the kept
// prefix, the item readers and the mends of the filter and the display.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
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
  explicit Ranking(u32 userBytes = 4u << 20, bool components = false) {
    Builtin(userBytes);
    if (components) Components();
    Start();
    items.assign(PYCandPri_GetInstanceSize(0) / 8 + 1, 0);
    EXPECT_EQ(PYCandPri_Initialize(&pri, &split, &graph, search.get(), &option, items.data(),
                                   PYCandPri_GetInstanceSize(0)),
              1u);
  }

  // The component image the build writes.
  void Components() {
    FILE *f = fopen(KQ_CHAIZI_IMAGE, "rb");
    ASSERT_NE(f, nullptr) << KQ_CHAIZI_IMAGE;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    images.emplace_back((u32)size);
    ASSERT_EQ(fread(images.back().words.data(), 1, (size_t)size, f), (size_t)size);
    fclose(f);
    blocks.push_back({KQ_DICT_ID_PY_CHAIZI, 0, images.back().block});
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

// A complete syllable followed by more keys is read as itself, not as the
// start of a longer one, where the keys are spelt in full: the phrase of
// the full reading comes first and the partial reading stays listed
// behind it, learned or not. The last syllable may still be partial
// (yinha: 银行).
TEST(PYCandPri, InnerPartialSyllablesGoBehindFullReadings) {
  struct Case {
    const char *keys;
    std::u16string first, behind;
  } cases[] = {
      {"yihang", u"一行", u"银行"},  {"yanma", u"掩码", u"羊毛"},
      {"duqu", u"读取", u"短缺"},    {"fanhui", u"返回", u"放回"},
      {"yinhang", u"银行", u""},     {"yinha", u"银行", u""},
      {"zhongguo", u"中国", u""},
  };
  Ranking r;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    r.Rank(k.keys);
    ASSERT_GE(r.More(20), 2u);
    EXPECT_EQ(r.Phrase(0), k.first) << r.List();
    if (!k.behind.empty()) {
      // Behind the characters of the first syllable too: further down.
      r.More(400);
      EXPECT_GT(r.Find(k.behind), 0) << r.List(20);
    }
  }
}

// Lists of common keys spelt in full: the candidates that must lead, and
// those that must not come before them on the first page (5 items): a
// complete syllable's characters and words come before the readings that
// take it as the start of a longer one (de: 的 得 地 德 before 等 灯 登;
// xian: 先 现 线 before 向 想; 拖地吧 before 拖地板), and the standard form
// before a variant (你好 before 妳好).
TEST(PYCandPri, ListsOfCommonKeys) {
  struct Case {
    const char *keys;
    std::vector<std::u16string> lead;       // in this order, first on the page
    std::vector<std::u16string> notBefore;  // on the first page only after every lead
  } cases[] = {
      {"xianzai", {u"现在"}, {u"想在", u"想再", u"县宰"}},
      {"nihao", {u"你好"}, {u"妳好", u"逆号", u"您好"}},
      {"women", {u"我们"}, {u"我门"}},
      {"zhongguo", {u"中国"}, {u"种过", u"忠果"}},
      {"de", {u"的", u"得", u"地", u"德"}, {u"等", u"灯", u"登", u"邓"}},
      {"xian", {u"先"}, {u"向", u"想", u"像"}},
      {"nixian", {u"你先"}, {u"逆向", u"你想", u"年限"}},
      {"zhan", {u"站", u"占"}, {u"张", u"长", u"章"}},
      // Sentences: a last syllable spelt whole is read as itself, unless
      // the longer reading is far likelier (ha on the way to hao).
      {"wolaituodiba", {u"我来拖地吧"}, {u"我来拖地板"}},
      {"jiezhiriqishizhegeyuedi", {u"截止日期是这个月底"}, {u"截止日期是这个约定"}},
      {"jintiantianqihenha", {u"今天天气很好"}, {u"今天天气很哈"}},
  };
  Ranking r;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    r.Rank(k.keys);
    ASSERT_GE(r.More(5), 5u);
    std::string list = r.List(5);
    for (size_t i = 0; i < k.lead.size(); i++) EXPECT_EQ(r.Phrase((u16)i), k.lead[i]) << list;
    for (const std::u16string &t : k.notBefore) {
      int at = r.Find(t);
      if (at >= 0 && at < 5) {
        EXPECT_GE(at, (int)k.lead.size()) << U8(t) << "\n" << list;
      }
    }
  }
}

// Words read through a syllable the keys spell whole (擂台 lei'tai and 冷烫
// leng'tang for leta, 您好 nin'hao for nihao, 年限 for nixian) and rare words
// no pair of their characters supports, or only a weak one (先宰, 先载 and
// 县宰 for xianzai, 逆号 and the variant 妳好 for nihao, 我门 for women),
// wait behind the characters of the syllables typed that the dictionary
// weighs more: they leave the first page to the characters a user picks,
// and stay listed further down. Rare words whose characters the model
// pairs (晴了, 气了, 占个, 哄睡) keep their place, and so does the best
// conversion of every key.
TEST(PYCandPri, UnsupportedWordsWaitBehindTheTypedSyllables) {
  struct Case {
    const char *keys;
    std::u16string after;                 // the left context, read an'zhuang
    std::vector<std::u16string> lead;     // in this order, first on the page
    std::vector<std::u16string> offPage;  // not on the first page, listed later
    std::u16string before;                // listed before every offPage one
  } cases[] = {
      {"leta", u"", {u"了他", u"了"}, {u"擂台", u"冷烫", u"棱台", u"冷态"}, u"勒"},
      {"leta", u"安装", {u"了他", u"了"}, {u"擂台", u"冷烫", u"棱台", u"冷态"}, u"乐"},
      {"nihao", u"", {u"你好", u"你"}, {u"妳好", u"您好", u"年号", u"念好", u"逆号"}, u"你"},
      {"women", u"", {u"我们", u"我"}, {u"我门"}, u"我"},
      {"nixian", u"", {u"你先"}, {u"年限", u"逆向"}, u"你"},
      {"xianzai", u"", {u"现在", u"先在", u"陷在", u"先"}, {u"想在", u"先宰", u"先载", u"县宰"}, u"先"},
      {"yihang", u"", {u"一行"}, {u"银行"}, u"一"},
      {"qingle", u"", {u"请了", u"清了", u"晴了"}, {}, u""},
      {"qile", u"", {u"起了", u"气了"}, {}, u""},
      {"zhange", u"", {u"战歌", u"占个"}, {}, u""},
      {"hongshui", u"", {u"洪水", u"哄睡"}, {}, u""},
  };
  Ranking r;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys + std::string(" after ") + U8(k.after));
    r.left = k.after.empty() ? std::vector<u16>{} : Ids(k.after, "an'zhuang");
    r.Rank(k.keys);
    ASSERT_GE(r.More(5), 5u);
    std::string page = r.List(5);
    for (size_t i = 0; i < k.lead.size(); i++) EXPECT_EQ(r.Phrase((u16)i), k.lead[i]) << page;
    if (k.offPage.empty()) continue;
    r.More(400);
    int before = r.Find(k.before);
    EXPECT_GE(before, 0) << U8(k.before);
    for (const std::u16string &t : k.offPage) {
      int at = r.Find(t);
      EXPECT_GE(at, 5) << U8(t) << " missing or on the first page\n" << page;
      EXPECT_GT(at, before) << U8(t);
    }
  }
  r.left.clear();
}

// The shorter conversions of keys spelt whole keep to the syllables typed:
// the first syllable's own characters come within two pages, and no phrase
// or character read through a partial syllable (白芍 bai'shao and 白 bai for
// the ba of bashao...) comes before them.
TEST(PYCandPri, ShorterConversionsKeepToTheSyllablesTyped) {
  struct Case {
    const char *keys;
    std::u16string wanted;               // within the first ten
    std::vector<std::u16string> never;   // partial readings not before wanted
  } cases[] = {
      {"bashaohedianjiu", u"爸", {u"白芍", u"白勺", u"白", u"半"}},
      {"waganghongshui", u"娃", {u"王刚", u"完", u"万"}},
  };
  Ranking r;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    r.Rank(k.keys);
    r.More(40);
    int at = r.Find(k.wanted);
    ASSERT_GE(at, 0) << r.List(40);
    EXPECT_LT(at, 10) << r.List(40);
    for (const std::u16string &t : k.never) {
      int n = r.Find(t);
      if (n >= 0) {
        EXPECT_GT(n, at) << U8(t) << "\n" << r.List(40);
      }
    }
  }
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
    if (k.limit == 0xFFFE) {
      EXPECT_EQ(multi, unlimited);
    }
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

// The graph's second plain sentence comes second, right behind the best
// one, both of every key: a different text of the same length.
TEST(PYCandPri, SecondSentenceComesSecond) {
  for (const char *keys : {"mingtianqukanxiba", "xiageyuechuwoyaobanjia"}) {
    SCOPED_TRACE(keys);
    Ranking r;
    r.Rank(keys);
    ASSERT_EQ(r.More(r.option.nPageSize), r.option.nPageSize) << r.List();
    ASSERT_EQ(PYGraph_GetSentenceTotal(&r.graph), 2u);
    ASSERT_EQ(PYGraph_GetSentenceCortpinNum(&r.graph, 1), 0u);
    for (u16 i = 0; i < 2; i++) {
      EXPECT_EQ(r.Item(i)->nType, PY_CAND_TYPE_SENTENCE) << r.List();
      EXPECT_EQ(r.Item(i)->nExtra, i);
      EXPECT_EQ(r.Info(i) & (KQ_CAND_INFO_SENTENCE | KQ_CAND_INFO_FULL), KQ_CAND_INFO_SENTENCE | KQ_CAND_INFO_FULL);
      u16 buf[64];
      u8 n = PYGraph_GetSentence(&r.graph, (u8)i, buf, 64);
      EXPECT_EQ(r.Phrase(i), std::u16string(reinterpret_cast<char16_t *>(buf), n));
    }
    EXPECT_NE(r.Phrase(1), r.Phrase(0));
    EXPECT_EQ(r.Phrase(1).size(), r.Phrase(0).size());
    for (u16 i = 2; i < r.Count(); i++) EXPECT_NE(r.Item(i)->nType, PY_CAND_TYPE_SENTENCE) << r.List();
    // Its characters' keys cover every key.
    _PY_CHAR_RANGE overall;
    EXPECT_EQ(PYCandPri_GetItemMatchRange(&r.pri, 1, &overall, nullptr, 0), r.Phrase(1).size());
    EXPECT_EQ(overall.nFirstKey, 0u);
    EXPECT_EQ(overall.nKeyCount, strlen(keys));
  }
}

// Under the second platform a common corrected phrase takes the place of
// an unreliable best sentence; a second plain sentence goes with it unless
// it is reliable itself.
TEST(PYCandPri, UnreliableSentencesMakeWayForACorrectedPhrase) {
  for (const char *keys : {"xainzai", "nihoa"}) {
    SCOPED_TRACE(keys);
    Ranking r;
    r.option.nPlatformMode = 1;
    r.option.nCorrection = 1;
    r.Rank(keys);
    r.More(12);
    ASSERT_EQ(PYGraph_GetSentenceTotal(&r.graph), 2u);
    ASSERT_EQ(PYGraph_GetSentenceCortpinNum(&r.graph, 1), 0u);
    ASSERT_EQ(PYGraph_IsReliableSentence(&r.graph, 0), 0u);
    EXPECT_NE(r.Info(0) & KQ_CAND_INFO_CORRECTED, 0u) << r.List();
    u32 listed[2] = {0, 0};
    for (u16 i = 0; i < r.Count(); i++) {
      if (r.Item(i)->nType == PY_CAND_TYPE_SENTENCE) listed[r.Item(i)->nExtra]++;
    }
    EXPECT_EQ(listed[0], 0u) << r.List();
    EXPECT_EQ(listed[1], PYGraph_IsReliableSentence(&r.graph, 1)) << r.List();
  }
}

// Under the second platform the letters of the first key join the list,
// lower case then capital, once 64 single characters are listed.
TEST(PYCandPri, KeyItemsAfterManySingleCharacters) {
  Ranking r;
  r.option.nPlatformMode = 1;
  r.Rank("zhongguoren");
  u16 total = r.More(400);
  int z = r.Find(u"z");
  ASSERT_GE(z, 0) << r.List();
  EXPECT_EQ(r.Item((u16)z)->nType, PY_CAND_TYPE_KEY);
  EXPECT_EQ(r.Phrase((u16)(z + 1)), u"Z");
  EXPECT_EQ(r.Item((u16)(z + 1))->nType, PY_CAND_TYPE_KEY);
  u32 singles = 0;
  for (u16 i = 0; i < (u16)z; i++) singles += r.Phrase(i).size() == 1;
  EXPECT_GE(singles, 64u);
  for (u16 i = (u16)(z + 2); i < total; i++) EXPECT_NE(r.Item(i)->nType, PY_CAND_TYPE_KEY) << "added once";
  _PY_CHAR_RANGE ranges[2];
  ASSERT_EQ(PYCandPri_GetItemMatchRange(&r.pri, (u16)z, nullptr, ranges, 2), 1u);
  EXPECT_EQ(ranges[0].nFirstKey, 0u);
  EXPECT_EQ(ranges[0].nKeyCount, 1u);
  // The first platform has none.
  Ranking q;
  q.Rank("zhongguoren");
  total = q.More(400);
  for (u16 i = 0; i < total; i++) EXPECT_NE(q.Item(i)->nType, PY_CAND_TYPE_KEY);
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

// A character spelt by its components comes on the first page, its
// readings shown after it.
TEST(PYCandPri, ComponentCandidate) {
  Ranking r(4u << 20, true);
  r.Rank("nvzi");
  r.More(10);
  int i = -1;
  for (u16 k = 0; k < r.Count(); k++) {
    if (r.Item(k)->nType == PY_CAND_TYPE_CHAIZI && r.Phrase(k) == u"好") i = k;
  }
  ASSERT_GE(i, 0) << r.List();
  // Behind the full conversions of the prefetch, on the first page.
  EXPECT_LE(i, r.option.nPageSize - 1) << r.List();
  for (u16 k = 0; k < (u16)i; k++) EXPECT_EQ(r.Item(k)->nPass, 0u) << r.List();
  EXPECT_TRUE(r.Info((u16)i) & KQ_CAND_INFO_CHAIZI);
  EXPECT_EQ(r.Item((u16)i)->nSlot, PY_SEARCH_SLOT_NONE);
  std::u16string d = r.Display((u16)i);
  EXPECT_EQ(d.substr(0, 2), u"好(") << U8(d);
  EXPECT_NE(d.find(u"hǎo"), std::u16string::npos) << U8(d);
  EXPECT_EQ(d.back(), u')');
  u16 ids[8];
  ASSERT_EQ(PYCandPri_GetChaiziItemData(&r.pri, (u16)i, ids, 8), 2u);
  EXPECT_EQ(Text(ids, 2), u"女子");
  _PY_CHAR_RANGE ranges[4], overall;
  ASSERT_EQ(PYCandPri_GetChaiziItemMatchRange(&r.pri, (u16)i, &overall, ranges, 4), 2u);
  EXPECT_EQ(ranges[1].nFirstKey, 2u);
  EXPECT_EQ(overall.nKeyCount, 4u);
  EXPECT_EQ(PYCandPri_GetChaiziItemData(&r.pri, 0, ids, 8), 0u) << "not a component candidate";
  // Without the image: none.
  Ranking q;
  q.Rank("nvzi");
  q.More(10);
  for (u16 k = 0; k < q.Count(); k++) EXPECT_NE(q.Item(k)->nType, PY_CAND_TYPE_CHAIZI);
}

// In letters mode the keys are text: the raw keys and letter phrases only.
TEST(PYCandPri, LettersMode) {
  Ranking r;
  r.Rank("nihao", -1, 0, 1);
  r.More(10);
  ASSERT_GE(r.Find(u"nihao"), 0) << r.List();
  EXPECT_TRUE(r.Info((u16)r.Find(u"nihao")) & KQ_CAND_INFO_RAW);
  for (u16 i = 0; i < r.Count(); i++) {
    EXPECT_TRUE(r.Info(i) & KQ_CAND_INFO_ALPHA) << r.List();
    EXPECT_NE(r.Item(i)->nType, PY_CAND_TYPE_SENTENCE);
  }
  // Out of it again, the Chinese candidates are back.
  r.Rank("nihao");
  r.More(5);
  EXPECT_EQ(r.Phrase(0), u"你好") << r.List();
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
  // 人名 ren'ming waits behind the characters of ren.
  r.More(400);
  int i = r.Find(u"人名");
  ASSERT_GE(i, 0) << r.List(20);
  EXPECT_NE(PYCandPri_DeleteItem(&r.pri, (u16)i), 0u);
  EXPECT_EQ(PYCandPri_GetFilter(&r.pri), 0u) << "the list is rebuilt with the filter off";
  r.More(400);
  EXPECT_EQ(r.Find(u"人名"), -1) << r.List(20);
  EXPECT_GE(r.Find(u"人民"), 0);
  r.Rank("renmin");
  r.More(400);
  EXPECT_EQ(r.Find(u"人名"), -1) << "stays deleted";
  EXPECT_EQ(PYCandPri_DeleteItem(&r.pri, 0xFFFF), 0u);
}

// Keys that convert to nothing, readers past the list and a list with no
// room: nothing listed, nothing read, nothing written.
TEST(PYCandPri, EdgeInputs) {
  Ranking r;
  r.Rank("'''");
  r.More(5);
  EXPECT_EQ(r.Count(), 0u) << "separators only are no input";
  // A key the lattice cannot take: the raw keys, when asked for.
  r.Rank("a5");
  r.More(5);
  EXPECT_EQ(r.Count(), 0u);
  r.option.nRawInputItem = 1;
  r.Rank("a5");
  r.More(5);
  ASSERT_EQ(r.Count(), 1u);
  EXPECT_EQ(r.Item(0)->nType, PY_CAND_TYPE_RAW);
  EXPECT_EQ(r.Phrase(0), u"a5");
  EXPECT_TRUE(r.Info(0) & KQ_CAND_INFO_RAW);
  u16 buf[8];
  _PY_CHAR_RANGE ranges[4], overall;
  for (u16 i : {(u16)1, (u16)999, (u16)0xFFFF}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PYCandPri_GetItemInfo(&r.pri, i), 0u);
    EXPECT_EQ(PYCandPri_GetItemData(&r.pri, i, buf, 8), 0u);
    EXPECT_EQ(PYCandPri_GetItemPhrase(&r.pri, i, buf, 8), 0u);
    EXPECT_EQ(PYCandPri_GetItemOrigin(&r.pri, i, buf, 8), 0u);
    EXPECT_EQ(PYCandPri_GetItemEncode(&r.pri, i, buf, 8), 0u);
    EXPECT_EQ(PYCandPri_GetItemDisplay(&r.pri, i, buf, 8), 0u);
    EXPECT_EQ(PYCandPri_GetItemMatchRange(&r.pri, i, &overall, ranges, 4), 0u);
    EXPECT_EQ(PYCandPri_DeleteItem(&r.pri, i), 0u);
  }
  EXPECT_EQ(PYCandPri_GetItemPhrase(&r.pri, 0, nullptr, 8), 0u);
  EXPECT_EQ(PYCandPri_GetItemPhrase(&r.pri, 0, buf, 0), 0u);
  EXPECT_EQ(PYCandPri_GetPrefixPhrase(&r.pri, buf, 8), 0u);
  // Room for one item only: the best of them, and the reader stays inside.
  _PY_CAND_PRI_CONTEXT small;
  std::vector<u64> one(2, 0);
  ASSERT_EQ(PYCandPri_Initialize(&small, &r.split, &r.graph, r.search.get(), &r.option, one.data(),
                                 sizeof(_PY_CAND_PRI_ITEM)),
            1u);
  r.Rank("zhongguoren");
  PYCandPri_Search(&small, 0, 11, 11, nullptr, 0, 0, 0);
  EXPECT_EQ(PYCandPri_PrepareItems(&small, 5), 1u);
  ASSERT_EQ(PYCandPri_GetItemPhrase(&small, 0, buf, 8), 3u);
  EXPECT_EQ(PYCandPri_GetItemPhrase(&small, 1, buf, 8), 0u);
  // No item buffer: binds, lists nothing.
  ASSERT_EQ(PYCandPri_Initialize(&small, &r.split, &r.graph, r.search.get(), &r.option, nullptr, 0), 1u);
  PYCandPri_Search(&small, 0, 11, 11, nullptr, 0, 0, 0);
  EXPECT_EQ(PYCandPri_PrepareItems(&small, 5), 0u);
  EXPECT_EQ(PYCandPri_Initialize(&small, nullptr, &r.graph, r.search.get(), &r.option, nullptr, 0), 0u);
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
  // Kept with the caret after the first syllable, the prefix keeps its
  // marked display and the rest shows its own.
  Ranking r;
  r.option.nFuzzy = PY_FUZZY_AN_ANG;
  r.Rank("chanjiang");
  r.More(5);
  ASSERT_EQ(r.Phrase(0), u"长江");
  r.Rank("chanjiang", 4);
  r.More(5);
  ASSERT_EQ(r.Item(0)->nType, PY_CAND_TYPE_KEPT) << r.List();
  EXPECT_EQ(r.Display(0), u"江");
  u16 buf[32];
  u8 n = PYCandPri_GetPrefixDisplay(&r.pri, buf, 32);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), n), u"长(chang)");
  n = PYCandPri_GetPrefixPhrase(&r.pri, buf, 32);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), n), u"长");
  r.option.nTraditional = 1;
  n = PYCandPri_GetPrefixPhrase(&r.pri, buf, 32);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buf), n), u"長");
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
  // A reading far longer than any phrase is cut, never copied whole.
  std::u16string longPinyin;
  while (longPinyin.size() < 3000) longPinyin += u"yi'sha'na'";
  u16 out[40];
  std::fill(out, out + 40, 0xBEEF);
  u16 len = 32;
  std::u16string text = u"一刹那";
  EXPECT_EQ(PYCandPri_Pte_SpellToneDisplay(W(text), 3, W(longPinyin), (u16)longPinyin.size(), out, &len),
            (u32)KQPYSPELL_MISREAD);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out), len), u"一刹(chà)那");
  EXPECT_EQ(out[32], 0xBEEF);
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

// A stored letter phrase takes the case the user typed: a capital for a
// capital key, and all capitals when two or more keys were all capitals.
TEST(PYCandPri, LetterPhraseTakesTheTypedCase) {
  Ranking r;
  _PY_CAND_SEARCH_CONTEXT *c = r.search.get();
  std::u16string word = u"hello";
  std::vector<u16> ids;
  for (char16_t ch : word) {
    u16 first = 0, count = 0;
    ASSERT_EQ(PYPinyin_GetEncodeRange(&r.pinyin, ch, &first, &count), 1u);
    ids.push_back(first);
  }
  ASSERT_NE(PYCandSearch_InsertByEncode(c, 0, ids.data(), (u8)ids.size(), 1000), PY_PHRASE_ID_NONE);
  struct Case {
    const char *keys;
    std::u16string shown;
  } cases[] = {
      {"hello", u"hello"},
      {"Hello", u"Hello"},
      {"hEllo", u"hEllo"},
      {"HELLO", u"HELLO"},
      // Completions: all capitals go on past the keys, one does not.
      {"HEL", u"HELLO"},
      {"Hel", u"Hello"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.keys);
    r.Rank(k.keys);
    r.More(20);
    int i = -1;
    for (u16 j = 0; j < r.Count(); j++) {
      u16 buf[16];
      u8 n = PYCandPri_GetItemOrigin(&r.pri, j, buf, 16);
      if (std::u16string(reinterpret_cast<char16_t *>(buf), n) == word &&
          r.Item(j)->nType != PY_CAND_TYPE_RAW)
        i = j;
    }
    ASSERT_GE(i, 0) << r.List();
    EXPECT_TRUE(r.Info((u16)i) & KQ_CAND_INFO_ALPHA);
    // Fewer keys than letters: an English word completion.
    EXPECT_EQ(r.Item((u16)i)->nType,
              strlen(k.keys) < word.size() ? PY_CAND_TYPE_COMPLETION : PY_CAND_TYPE_PHRASE)
        << r.List();
    EXPECT_EQ(r.Phrase((u16)i), k.shown);
    EXPECT_EQ(r.Display((u16)i), k.shown);
  }
}

// The filter's cap on super-jianpin candidates: eight under full Pinyin.
TEST(PYCandPri, SuperJianpinCap) {
  Ranking r;
  r.Rank("zhongguoren");
  r.More(20);
  _PY_CAND_PRI_ITEM probe = *r.Item(15);  // a single character, listed on a later page
  r.Rank("zhongguoren");
  ASSERT_EQ(r.Find(r.Phrase(0)), 0);
  probe.nFlags |= PY_MATCH_RANGE_SUPER_JIANPIN;
  r.pri.nSjCount = 7;
  EXPECT_EQ(PYCandPri_Pte_IsRequiredItem(&r.pri, &probe), 1u) << "the eighth";
  r.pri.nSjCount = 8;
  EXPECT_EQ(PYCandPri_Pte_IsRequiredItem(&r.pri, &probe), 0u) << "the ninth";
  probe.nFlags &= (u8)~PY_MATCH_RANGE_SUPER_JIANPIN;
  EXPECT_EQ(PYCandPri_Pte_IsRequiredItem(&r.pri, &probe), 1u) << "other items are not counted";
}

// Corrected readings come in only a few at a time: one under the first
// platform, up to four under the second, none with corrections off.
TEST(PYCandPri, CorrectedReadingsAreCapped) {
  struct Case {
    const char *keys;
    u32 platform, correction;
    u32 least, most;
  } cases[] = {
      {"xainzai", 0, 1, 1, 1}, {"eian", 0, 1, 0, 0} /* a full-Pinyin path */,
      {"eian", 1, 1, 2, 4},    {"xainzai", 1, 1, 1, 4},
      {"eian", 1, 0, 0, 0},    {"xainzai", 0, 0, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.keys) + " platform " + std::to_string(k.platform) + " correction " +
                 std::to_string(k.correction));
    Ranking r;
    r.option.nPlatformMode = k.platform;
    r.option.nCorrection = k.correction;
    r.Rank(k.keys);
    r.More(10);
    u32 corrected = 0;
    for (u16 i = 0; i < r.Count(); i++) corrected += (r.Info(i) & KQ_CAND_INFO_CORRECTED) != 0;
    EXPECT_GE(corrected, k.least) << r.List();
    EXPECT_LE(corrected, k.most) << r.List();
  }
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
    if (k.replaced) {
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(p.aDisplay), p.nDisplayLength), k.text);
    }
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

// ---- Robustness -----------------------------------------------------------------

// Seeded random inputs, carets, options and readers: every item reads
// back inside its buffers, the hand-out never passes the list and no two
// listed items have the same text.
TEST(PYCandPri, SeededRandomInputs) {
  Ranking r(4u << 20, true);
  std::mt19937 rng(20261219);
  const char alphabet[] = "abcdefghijklmnopqrstuvwxyzaeiouangzhshchABCDE''";
  for (int round = 0; round < 300; round++) {
    std::string k;
    int n = 1 + (int)(rng() % 18);
    for (int i = 0; i < n; i++) k += alphabet[rng() % (sizeof alphabet - 1)];
    SCOPED_TRACE(k);
    r.option.nTraditional = rng() % 4 == 0;
    r.option.nFuzzy = rng() % 3 == 0 ? 0x7FFFu : 0;
    r.option.nPlatformMode = rng() % 2;
    r.option.nPageSize = (u16)(1 + rng() % 9);
    r.left = rng() % 3 == 0 ? Ids(u"中国", "zhong'guo") : std::vector<u16>{};
    u32 filter = rng() % 5 == 0 ? PY_CANDPRI_FILTER_SINGLE : 0;
    r.Rank(k, -1, filter, rng() % 8 == 0);
    r.More((u16)(rng() % 40));
    if (rng() % 2) r.Rank(k, (int)(rng() % (k.size() + 1)), filter);
    if (rng() % 6 == 0 && r.Count()) PYCandPri_DeleteItem(&r.pri, (u16)(rng() % r.Count()));
    if (rng() % 6 == 0) PYCandPri_SetFilter(&r.pri, rng() % 2);
    u16 total = r.More((u16)(rng() % 20));
    ASSERT_LE(total, r.Count());
    for (u16 i = 0; i < r.Count(); i++) {
      u16 big[300];
      for (u16 max : {(u16)1, (u16)3, (u16)7, (u16)64, (u16)255}) {
        std::fill(big, big + 300, 0xBEEF);
        u16 d = PYCandPri_GetItemDisplay(&r.pri, i, big, max);
        EXPECT_LE(d, max);
        EXPECT_EQ(big[max], 0xBEEF) << "display wrote past its room";
        u8 p = PYCandPri_GetItemPhrase(&r.pri, i, big, (u8)max);
        EXPECT_LE(p, max);
        EXPECT_EQ(big[max], 0xBEEF) << "phrase wrote past its room";
        u16 e = PYCandPri_GetItemEncode(&r.pri, i, big, max);
        EXPECT_LE(e, max);
        _PY_CHAR_RANGE ranges[300], overall;
        u8 m = PYCandPri_GetItemMatchRange(&r.pri, i, &overall, ranges, (u8)max);
        EXPECT_LE(m, max);
        PYCandPri_GetItemData(&r.pri, i, big, (u8)max);
        PYCandPri_GetChaiziItemData(&r.pri, i, big, (u8)max);
        PYCandPri_GetChaiziItemMatchRange(&r.pri, i, &overall, ranges, (u8)max);
      }
      PYCandPri_GetItemInfo(&r.pri, i);
    }
    u16 buf[300];
    PYCandPri_GetPrefixPhrase(&r.pri, buf, 255);
    PYCandPri_GetPrefixDisplay(&r.pri, buf, 255);
    PYCandPri_GetPrefixData(&r.pri, buf, 255);
    _PY_CHAR_RANGE pr[300];
    PYCandPri_GetPrefixMatchRange(&r.pri, pr, 255);
    for (u16 i = 0; i < r.Count(); i++) {
      for (u16 j = (u16)(i + 1); j < r.Count(); j++) ASSERT_NE(r.Phrase(i), r.Phrase(j)) << r.List();
    }
  }
}

}  // namespace
