// Association after a commit, through the engine table only: an engine over
// the built-in dictionaries, a user image and a small contacts dictionary
// attached as a front end attaches it, words typed and committed, then the
// association operations as a front end pages and picks them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KQMethodEngine.h"
#include "PYDict.h"
#include "PYEncode.h"
#include "kernels/KernelBlock.h"

namespace {

using kq_test::Utf8;

std::u16string W(const char *ascii) { return std::u16string(ascii, ascii + strlen(ascii)); }

struct Asn {
  std::u16string text;
  u32 info;
};

// One engine with association after commit switched on.
class Engine : public kq_test::MethodEngine {
 public:
  Engine() {
    opt.nAsnAfterCommit = 1;
    SetOption();
  }

  // A contacts dictionary of {text, pinyin}, attached with update kind 4.
  void Contacts(const std::vector<std::pair<std::u16string, const char *>> &names) {
    _PY_DICT_BUILD_INFO info{};
    info.nClassCount = 32;
    for (auto &n : names) info.anCapacity[n.first.size() - 1]++;
    info.nDate = 20261219;
    contacts.assign(PYDict_GetSize(KQ_DICT_ID_CONTACTS, &info) / 8 + 1, 0);
    _KQ_BLOCK block = {reinterpret_cast<u8 *>(contacts.data()), PYDict_GetSize(KQ_DICT_ID_CONTACTS, &info)};
    ASSERT_EQ(PYDict_Build(KQ_DICT_ID_CONTACTS, &info, &block), 1u);
    _PY_DICT_STATE s{};
    ASSERT_EQ(PYDict_Initialize(&s, &block), 1u);
    for (auto &n : names) {
      std::u16string p = W(n.second);
      ASSERT_EQ(PYDict_Append(&s, (const u16 *)n.first.data(), (u8)n.first.size(), (const u16 *)p.data(),
                              (u16)p.size(), 100, 0, 0),
                PY_DICT_OK)
          << n.second;
    }
    _KQ_DICT_BLOCK d = {KQ_DICT_ID_CONTACTS, 0, block};
    t.pfnUpdateDict(h, 4, &d, 1);
  }

  // Types the keys and selects, each round, the candidate that is a prefix
  // of the text still to commit (the first when none is), until the input
  // is complete; leaves the commit for the association operations.
  std::u16string Commit(const std::string &keys, const std::u16string &want = u"") {
    Type(keys);
    for (int guard = 0; guard < 64 && Converted().empty(); guard++) {
      t.pfnCandReset(h);
      u16 total = t.pfnCandPrepareItems(h, 60);
      u16 pick = 0;
      std::u16string done;
      for (u16 i = 0; i < total && !want.empty(); i++) {
        std::u16string c = Cand(i);
        if (want.compare(0, c.size(), c) == 0) {
          pick = i;
          break;
        }
      }
      u32 complete = 0;
      if (t.pfnCandSelItem(h, pick, &complete) != 1) break;
    }
    return Converted();
  }
  // Commits the text through its keys and asks for the associations.
  std::vector<Asn> After(const std::string &keys, const std::u16string &text) {
    EXPECT_EQ(Utf8(Commit(keys, text)), Utf8(text)) << keys;
    t.pfnAsnPrepareItems(h);
    return Items();
  }
  std::vector<Asn> Items() {
    std::vector<Asn> out;
    u16 n = t.pfnAsnGetItemTotal(h);
    for (u16 i = 0; i < n; i++) {
      u16 buf[256];
      u16 len = t.pfnAsnGetItemPhrase(h, i, buf, 256);
      out.push_back({std::u16string(buf, buf + len), t.pfnAsnGetItemInfo(h, i)});
    }
    return out;
  }
  // Picks association i and asks again.
  std::vector<Asn> Pick(u16 i) {
    EXPECT_EQ(t.pfnAsnSelItem(h, i), 1u);
    t.pfnAsnPrepareItems(h);
    return Items();
  }

  std::vector<u64> contacts;
};

std::string Show(const std::vector<Asn> &items) {
  std::string out;
  for (auto &a : items) out += Utf8(a.text) + (a.info ? "/" + std::to_string(a.info) : "") + " ";
  return out;
}

int Find(const std::vector<Asn> &items, const std::u16string &text) {
  for (size_t i = 0; i < items.size(); i++)
    if (items[i].text == text) return (int)i;
  return -1;
}

int Count(const std::vector<Asn> &items, const std::u16string &text) {
  int n = 0;
  for (auto &a : items) n += a.text == text;
  return n;
}

// Letters mode: the keys are committed as they are.
void CommitLetters(Engine &e, const std::string &keys) {
  e.Type(keys);
  e.t.pfnAuxSelItem(e.h, 0);
  e.t.pfnCandReset(e.h);
  ASSERT_GT(e.t.pfnCandPrepareItems(e.h, 5), 0u);
  u32 complete = 0;
  ASSERT_EQ(e.t.pfnCandSelItem(e.h, 0, &complete), 1u);
  ASSERT_EQ(Utf8(e.Converted()), keys);
}

struct Step {
  const char *keys;
  const char16_t *text;
};

// Marks stand behind the first two phrase items; the rest follow in the
// sources' order. Learned pairs and longer user phrases come first.
TEST(KQAssociation, MarksStandBehindTheFirstTwoPhrases) {
  struct Case {
    const char *name;
    std::vector<Step> learn;
    Step commit;
    std::u16string marks;
    std::vector<std::u16string> present;
  } cases[] = {
      {"the built-in dictionaries", {}, {"yixie", u"一些"}, u"，。", {u"人"}},
      {"one mark", {}, {"xiexie", u"谢谢"}, u"！", {}},
      {"learned pairs and a longer phrase",
       {{"xiexie", u"谢谢"}, {"dajia", u"大家"}, {"xiexie", u"谢谢"}, {"laoshi", u"老师"},
        {"xiexienimen", u"谢谢你们"}},
       {"xiexie", u"谢谢"},
       u"！",
       {u"大家", u"老师", u"你们"}},
      {"a row of two marks", {}, {"bu", u"不"}, u"，！", {}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Engine e;
    for (const Step &s : k.learn) EXPECT_EQ(Utf8(e.Commit(s.keys, s.text)), Utf8(s.text));
    std::vector<Asn> items = e.After(k.commit.keys, k.commit.text);
    SCOPED_TRACE(Show(items));
    ASSERT_GE(items.size(), 2 + k.marks.size() + 1);
    EXPECT_EQ(items[0].info, 0u);
    EXPECT_EQ(items[1].info, 0u);
    for (size_t m = 0; m < k.marks.size(); m++) {
      EXPECT_EQ(items[2 + m].text, k.marks.substr(m, 1));
      EXPECT_EQ(items[2 + m].info, 1u);
    }
    for (size_t i = 2 + k.marks.size(); i < items.size(); i++) EXPECT_EQ(items[i].info, 0u) << i;
    for (const std::u16string &p : k.present) EXPECT_EQ(Count(items, p), 1) << Utf8(p);
    for (const Asn &a : items) EXPECT_EQ(Count(items, a.text), 1) << Utf8(a.text);
  }
}

// A completion that the user dictionary and the core both offer appears
// once, where the user's items stand.
TEST(KQAssociation, TextOfUserAndCoreAppearsOnceAtTheUsersPlace) {
  Engine e;
  std::vector<Asn> before = e.After("yixie", u"一些");
  int core = Find(before, u"事");
  ASSERT_GT(core, 3) << Show(before);
  EXPECT_EQ(Utf8(e.Commit("yixieshi", u"一些事")), "一些事");
  std::vector<Asn> after = e.After("yixie", u"一些");
  EXPECT_EQ(Count(after, u"事"), 1) << Show(after);
  EXPECT_LT(Find(after, u"事"), core) << Show(after);
}

TEST(KQAssociation, TraditionalOutputLeavesContactsAsTheyAre) {
  Engine e;
  e.Contacts({{u"张伟", "zhang'wei"}});
  e.opt.nTraditional = 1;
  e.SetOption();
  std::vector<Asn> items = e.After("yixie", u"一些");
  EXPECT_EQ(Count(items, u"問題"), 1) << Show(items);
  EXPECT_EQ(Count(items, u"问题"), 0) << Show(items);
  items = e.After("zhangwei", u"張偉");
  int contact = Find(items, u"张伟");
  ASSERT_GE(contact, 0) << Show(items);
  EXPECT_EQ(items[contact].info, 2u);
}

// Picking a phrase item goes on from the longer word; a long commit goes on
// from its last 8 ids; a mark or a contact ends the chain.
TEST(KQAssociation, ChainsGoOnFromTheNewestIds) {
  Engine e, direct;
  e.opt.nLearn = direct.opt.nLearn = 0;
  e.SetOption();
  direct.SetOption();
  e.Contacts({{u"张伟", "zhang'wei"}});

  std::vector<Asn> items = e.After("wo", u"我");
  int men = Find(items, u"们");
  ASSERT_GE(men, 0) << Show(items);
  std::vector<Asn> chained = e.Pick((u16)men);
  std::vector<Asn> whole = direct.After("women", u"我们");
  EXPECT_FALSE(chained.empty());
  EXPECT_EQ(Show(chained), Show(whole));

  // Ten characters: the kernel takes their last eight.
  chained = e.After("jintianwomenquchaoshimaiyixie", u"今天我们去超市买一些");
  whole = direct.After("womenquchaoshimaiyixie", u"我们去超市买一些");
  EXPECT_GE(Find(chained, u"，"), 0) << Show(chained);
  EXPECT_EQ(Show(chained), Show(whole));

  items = e.After("yixie", u"一些");
  int mark = Find(items, u"，");
  ASSERT_GE(mark, 0);
  EXPECT_TRUE(e.Pick((u16)mark).empty());

  items = e.After("zhangwei", u"张伟");
  int contact = Find(items, u"张伟");
  ASSERT_GE(contact, 0) << Show(items);
  EXPECT_EQ(Count(items, u"张伟"), 1);
  EXPECT_EQ(items[contact].info, 2u);
  EXPECT_TRUE(e.Pick((u16)contact).empty());
  EXPECT_EQ(e.t.pfnAsnSelItem(e.h, 0), 0u) << "nothing left to pick";
}

TEST(KQAssociation, DeletedPhrasesNeverAppear) {
  Engine e;
  std::vector<Asn> items = e.After("yixie", u"一些");
  ASSERT_GE(Find(items, u"问题"), 0) << Show(items);
  ASSERT_GE(Find(items, u"东西"), 0) << Show(items);
  std::u16string text = u"一些问题", pinyin = W("yi'xie'wen'ti");
  EXPECT_NE(e.t.pfnDelPhrase(e.h, 0, (const u16 *)text.data(), (u8)text.size(), (const u16 *)pinyin.data(),
                             (u16)pinyin.size()),
            0u);
  // The candidate 一些东西 deleted from the list.
  e.Type("yixiedongxi");
  e.t.pfnCandReset(e.h);
  u16 total = e.t.pfnCandPrepareItems(e.h, 20);
  int at = -1;
  for (u16 i = 0; i < total && at < 0; i++)
    if (e.Cand(i) == u"一些东西") at = i;
  ASSERT_GE(at, 0);
  EXPECT_NE(e.t.pfnCandDelItem(e.h, (u16)at), 0u);
  items = e.After("yixie", u"一些");
  EXPECT_EQ(Find(items, u"问题"), -1) << Show(items);
  EXPECT_EQ(Find(items, u"东西"), -1) << Show(items);
}

// After a letter word, completions that go on with letters or digits are
// refused; the user's following phrases are offered whatever they hold.
TEST(KQAssociation, LetterWordsGoOnWithCharacters) {
  Engine e;
  const struct {
    std::u16string text;
    const char *pinyin;
  } added[] = {{u"QQ邮箱", "q'q'you'xiang"}, {u"QQ2012", "q'q'2'0'1'2"}, {u"QQmail", "q'q'm'a'i'l"}};
  for (auto &a : added) {
    std::u16string p = W(a.pinyin);
    EXPECT_EQ(e.t.pfnAddPhrase(e.h, 0, (const u16 *)a.text.data(), (u8)a.text.size(), (const u16 *)p.data(),
                               (u16)p.size()),
              1u)
        << a.pinyin;
  }
  // Letter words are learned when they come back: qq, then the pair qq ok.
  for (const char *k : {"qq", "qq", "ok", "ok"}) CommitLetters(e, k);
  CommitLetters(e, "qq");
  e.t.pfnAsnPrepareItems(e.h);
  std::vector<Asn> items = e.Items();
  SCOPED_TRACE(Show(items));
  EXPECT_EQ(Count(items, u"邮箱"), 1);
  EXPECT_EQ(Count(items, u"ok"), 1) << "a following phrase";
  EXPECT_EQ(Count(items, u"2012"), 0);
  EXPECT_EQ(Count(items, u"mail"), 0);
}

// A completion list that runs in a cycle is cut where it closes: the search
// ends and offers each phrase once.
TEST(KQAssociation, CycleInAUserListEndsTheSearch) {
  Engine e;
  for (const Step &s : {Step{"yixieren", u"一些人"}, Step{"yixieshi", u"一些事"}, Step{"yixienian", u"一些年"}})
    EXPECT_EQ(Utf8(e.Commit(s.keys, s.text)), Utf8(s.text));
  _PY_DICT_STATE s{};
  _KQ_BLOCK block = {reinterpret_cast<u8 *>(e.user.data()), Engine::kUserBytes};
  ASSERT_EQ(PYDict_Initialize(&s, &block), 1u);
  std::u16string yi = u"一", p = W("yi");
  u16 id = 0;
  ASSERT_EQ(PYEncode_GetEncodeString(&s.stEncode, &id, 1, (const u16 *)yi.data(), 1, (const u16 *)p.data(), 2, '\''),
            1u);
  u32 capacity;
  _PY_DICT_NODE *nodes = PYDict_GetUserRWNodes(&s, &capacity);
  u32 head = PYDict_GetUserRWHead(&s, 3, PYDict_GetRWPinyinGroupIndex(&s.stEncode, &id, 1));
  ASSERT_NE(nodes, nullptr);
  ASSERT_LT(head, capacity);
  u32 last = head, steps = 0;
  while (nodes[last].nNext != PY_DICT_NODE_NONE && steps++ < capacity) last = nodes[last].nNext;
  ASSERT_NE(last, head) << "the list holds several phrases";
  nodes[last].nNext = head;
  std::vector<Asn> items = e.After("yixie", u"一些");
  SCOPED_TRACE(Show(items));
  for (const char16_t *t : {u"人", u"事", u"年"}) EXPECT_EQ(Count(items, t), 1) << Utf8(t);
  for (const Asn &a : items) EXPECT_EQ(Count(items, a.text), 1) << Utf8(a.text);
}

}  // namespace
