// The URL and e-mail kernel over dictionaries of the test's making, bound
// through a registry as the method binds them: the format classes, web and
// mail completion, the typed-text candidate, selection, learning and
// deletion; and what it does without dictionaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQDict.h"
#include "KernelBlock.h"
#include "UMDict.h"
#include "UMKernel.h"

namespace {

using kq_test::KernelBlock;
using kq_test::OutBuffer;
using kq_test::Utf8;

// Gives a text's units as the kernel takes them. The length is passed beside it, and a temporary
// string lasts until the call returns.
constexpr auto P = kq_test::Units;

// Has no terminator, so a call that ignored the length would read past the array.
const u16 kAddress[] = {'w', 'w', 'w', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm'};
const u32 kAddressLen = sizeof kAddress / sizeof kAddress[0];

TEST(UMKernel, FormatClasses) {
  // 4 + 56 + 4 units, the longest address accepted; one more letter makes it none at all.
  const std::u16string long64 = u"www." + std::u16string(56, u'a') + u".com";
  ASSERT_EQ(long64.size(), 64u);
  // The format is judged from the text alone, so no kernel is needed. Complete wants a known
  // ending, while partial means the text may still become an address.
  struct Case {
    std::u16string text;
    u32 format;
  } cases[] = {
      {u"www.example.com", UM_FORMAT_COMPLETE},
      {u"www.example", UM_FORMAT_PARTIAL},
      {u"www.example.c", UM_FORMAT_PARTIAL},
      {u"abc", UM_FORMAT_NONE},
      {u"abc@", UM_FORMAT_PARTIAL},
      {u"@", UM_FORMAT_PARTIAL},
      {u"a", UM_FORMAT_NONE},
      {u"", UM_FORMAT_NONE},
      {u"http://www.example.com", UM_FORMAT_COMPLETE},
      {u"http:", UM_FORMAT_PARTIAL},
      {u"www..example.com", UM_FORMAT_PARTIAL},
      {u"example.com", UM_FORMAT_COMPLETE},
      {u"www.example.de", UM_FORMAT_COMPLETE},
      {u"example.io", UM_FORMAT_COMPLETE},
      {u"www.gov.ck", UM_FORMAT_COMPLETE},  // under second-level rules only
      {u"www.co.za", UM_FORMAT_COMPLETE},
      {u"www.example.zz", UM_FORMAT_PARTIAL},
      {u"WWW.EXAMPLE.COM", UM_FORMAT_PARTIAL},  // endings compare as typed
      {u"www.example.COM", UM_FORMAT_PARTIAL},
      {u"Www.example.com", UM_FORMAT_PARTIAL},
      {u".com", UM_FORMAT_NONE},  // a dot first makes nothing web-like
      {u"a.", UM_FORMAT_PARTIAL},
      {u"-a.com", UM_FORMAT_PARTIAL},
      {u"a-.com", UM_FORMAT_PARTIAL},
      {u"ab@example.org", UM_FORMAT_COMPLETE},
      {u"ab@e", UM_FORMAT_PARTIAL},
      {u"a_b@x.cn", UM_FORMAT_COMPLETE},
      {u"a b@x.cn", UM_FORMAT_NONE},  // no space in a mail address
      {u"ab@x.cn/", UM_FORMAT_NONE},
      {u"www.x.cn/a", UM_FORMAT_PARTIAL},
      {long64, UM_FORMAT_COMPLETE},
      {long64 + u"m", UM_FORMAT_NONE},  // 65 units: no address
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    EXPECT_EQ(UMKernel_GetFormat(P(c.text), (u32)c.text.size()), c.format);
  }
  // The Part's sixteen endings are among the generated ones.
  const char *sixteen[] = {"com", "cn", "edu", "net", "org", "info", "biz", "gov",
                           "int", "mil", "hk", "mobi", "tv", "cc", "tel", "tw"};
  for (const char *e : sixteen) {
    std::u16string t = u"a.";
    for (const char *p = e; *p; p++) t += (char16_t)*p;
    EXPECT_EQ(UMKernel_GetFormat(P(t), (u32)t.size()), UM_FORMAT_COMPLETE) << e;
  }
  EXPECT_EQ(G_UM_SUFFIX_TOTAL, 1329u);
  // Strictly rising order rules out duplicates as well.
  for (u16 i = 1; i < G_UM_SUFFIX_TOTAL; i++) ASSERT_LT(strcmp(G_UM_SUFFIX[i - 1], G_UM_SUFFIX[i]), 0) << i;
}

// Two dictionaries in a registry and a kernel bound to them.
struct Fixture {
  std::vector<u64> regMem;
  _KQ_DICT_REGISTRY *reg;
  KernelBlock url{32 << 10}, mail{32 << 10};
  KernelBlock mem{UMKernel_GetInstanceSize()};
  _UM_KERNEL *k;
  u16 scratch[UM_DICT_SLOTS];

  Fixture(std::vector<std::u16string> urls, std::vector<std::u16string> mails) {
    regMem.assign(KQDict_GetInstanceSize(0) / 8 + 1, 0);
    reg = KQDict_Initialize(regMem.data(), (u32)(regMem.size() * 8), 0);
    // The blocks must be formatted and filled before they are registered, and registered before
    // the kernel is bound.
    Fill(&url, urls);
    Fill(&mail, mails);
    _KQ_DICT_BLOCK list[] = {{KQ_DICT_ID_URL, 0, {static_cast<u8 *>(url.data()), 32 << 10}},
                             {KQ_DICT_ID_EMAIL, 0, {static_cast<u8 *>(mail.data()), 32 << 10}}};
    KQDict_AddDict(reg, list, 2);
    k = UMKernel_Initialize(mem.data(), reg);
  }
  // Uses a handle that ends with the call; the content stays in the block, and the registry opens
  // it again for itself.
  void Fill(KernelBlock *b, const std::vector<std::u16string> &items) {
    _KQ_BLOCK block = {static_cast<u8 *>(b->data()), 32 << 10};
    _UM_DICT d;
    ASSERT_EQ(UMDict_Initialize(&d, &block, 1), &d);
    // Items are appended, so an item's index is its place in the list, and its kind is shipped,
    // shown as 1.
    for (const auto &s : items) ASSERT_EQ(UMDict_AddItem(&d, P(s), (u16)s.size(), UM_KIND_SHIPPED, scratch, nullptr), 1u);
  }
  // Follows the found pointer without a check, so the id must be one of the two registered.
  _UM_DICT *Dict(u32 id) { return static_cast<_UM_DICT *>(KQDict_FindDictInfoPtr(reg, id)->pState); }
  u32 Search(const std::u16string &s) { return UMKernel_Search(k, P(s), (u32)s.size()); }
  u32 Learn(const std::u16string &s) { return UMKernel_AddItem(k, P(s), (u32)s.size()); }
  // The length comes from the kernel's return value; 0 gives an empty string.
  std::u16string Cand(u16 i, u8 max = 128) {
    u16 b[128];
    u8 n = UMKernel_GetCandItem(k, i, b, max);
    return std::u16string(reinterpret_cast<char16_t *>(b), n);
  }
  std::vector<std::u16string> Cands() {
    std::vector<std::u16string> out;
    for (u16 i = 0; i < UMKernel_GetCandItemTotal(k); i++) out.push_back(Cand(i));
    return out;
  }
  // Item texts of a dictionary, "text/kind".
  std::string Items(u32 id) {
    std::string out;
    _UM_DICT *d = Dict(id);
    for (u16 i = 0; i < UMDict_GetLiveTotal(d); i++) {
      out += (i ? " " : "") +
             Utf8(std::u16string(reinterpret_cast<const char16_t *>(UMDict_GetItemStringPtr(d, i)),
                                 UMDict_GetItemStringLen(d, i))) +
             "/" + std::to_string(UMDict_GetItemKind(d, i));
    }
    return out;
  }
};

TEST(UMKernel, CompletesWebAndMailAddresses) {
  Fixture f({u"http://www.example.com", u"http://example.org", u"http://www.exam.cn", u"http://http:x.cn"},
            {u"@example.org", u"@exam.cn"});
  struct Case {
    std::u16string typed;
    std::vector<std::u16string> cands;
    u32 mail;
  } cases[] = {
      {u"www.ex", {u"www.example.com", u"www.exam.cn"}, 0},
      {u"WWW.EX", {u"WWW.EXample.com", u"WWW.EXam.cn"}, 0},
      {u"exam.", {u"exam.cn"}, 0},
      {u"example.", {u"example.com", u"example.org"}, 0},
      {u"http://www.exa", {u"http://www.example.com", u"http://www.exam.cn"}, 0},
      {u"http:", {u"http://www.example.com", u"http://example.org", u"http://www.exam.cn", u"http:x.cn"}, 0},
      {u"ab@e", {u"ab@example.org", u"ab@exam.cn"}, 1},
      {u"Ab@EXAM", {u"Ab@EXAMple.org", u"Ab@EXAM.cn"}, 1},
      {u"ab@", {u"ab@example.org", u"ab@exam.cn"}, 1},
      {u"ab@z", {}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf8(c.typed));
    // The result says that the text is an address under way, not that something was found: "ab@z"
    // gives 1 with no candidates.
    EXPECT_EQ(f.Search(c.typed), 1u);
    EXPECT_EQ(f.Cands(), c.cands);
    EXPECT_EQ(UMKernel_IsMailMode(f.k), c.mail);
    EXPECT_EQ(UMKernel_HasFindItem(f.k), !c.cands.empty());
  }
  // Not an address, and an address beyond 64 units: nothing.
  EXPECT_EQ(f.Search(u"abc"), 0u);
  // The refused search has to clear the candidates of the one before.
  EXPECT_EQ(UMKernel_GetCandItemTotal(f.k), 0u);
  EXPECT_EQ(f.Search(u"www." + std::u16string(61, u'a')), 0u);
  // A short buffer cuts the candidate.
  f.Search(u"www.ex");
  EXPECT_EQ(f.Cand(0, 8), u"www.exam");
  EXPECT_TRUE(f.mem.GuardIntact());
}

TEST(UMKernel, OffersTheTypedTextWhenAsked) {
  Fixture f({u"http://www.example.com"}, {});
  _KQ_ENGINE_OPTION o = {};
  f.Search(u"www.zz");
  EXPECT_EQ(UMKernel_GetCandItemTotal(f.k), 0u);
  EXPECT_EQ(f.Cand(0), u"");
  // Without the option there is no candidate 0, so there is nothing to select.
  EXPECT_EQ(UMKernel_SelCandItem(f.k, 0), 0u);  // nothing learned without the option
  EXPECT_EQ(f.Items(KQ_DICT_ID_URL), "http://www.example.com/1");
  o.nRawInputItem = 1;
  UMKernel_SetOption(f.k, &o);
  f.Search(u"www.zz");
  ASSERT_EQ(UMKernel_GetCandItemTotal(f.k), 1u);
  EXPECT_EQ(f.Cand(0), u"www.zz");
  // Unlike a completed address, the typed text is not cut: 6 units in a buffer of 3 give nothing.
  EXPECT_EQ(f.Cand(0, 3), u"");
  EXPECT_EQ(UMKernel_GetCandInfo(f.k, 0), UM_CAND_INFO_RAW);
  EXPECT_EQ(UMKernel_GetCandInfo(f.k, 1), 0u);
  ASSERT_EQ(UMKernel_SelCandItem(f.k, 0), 1u);
  // The selected text can still be read after the selection has changed the dictionary.
  EXPECT_EQ(f.Cand(0), u"www.zz");
  // Under way, so learned as partial, last.
  EXPECT_EQ(f.Items(KQ_DICT_ID_URL), "http://www.example.com/1 http://www.zz/4");
  // With a match the typed text is no candidate.
  f.Search(u"www.ex");
  EXPECT_EQ(UMKernel_GetCandInfo(f.k, 0), 0u);
  EXPECT_EQ(UMKernel_GetCandItemTotal(f.k), 1u);
}

// A selected item moves to a quarter of its index, so it climbs a step at a time and one selection
// does not always bring it to the top.
TEST(UMKernel, SelectionMovesTheItemForward) {
  std::vector<std::u16string> urls;
  for (int i = 0; i < 9; i++) urls.push_back(u"http://www.s" + std::u16string(1, (char16_t)(u'0' + i)) + u".com");
  Fixture f(urls, {u"@a.cn", u"@b.cn"});
  f.Search(u"www.s8");
  ASSERT_EQ(f.Cands(), std::vector<std::u16string>{u"www.s8.com"});
  ASSERT_EQ(UMKernel_SelCandItem(f.k, 0), 1u);
  // Item 8 moves to 8 / 4 = 2; the selection shows it whatever the index.
  EXPECT_EQ(UMDict_GetItemNodeId(f.Dict(KQ_DICT_ID_URL), P(urls[8]), (u16)urls[8].size()), 2u);
  EXPECT_EQ(f.Cand(0), u"www.s8.com");
  // Once something is selected the index no longer matters. The candidate list is used up, so a
  // second selection or a deletion is refused until the next search.
  EXPECT_EQ(f.Cand(5), u"www.s8.com");
  EXPECT_EQ(UMKernel_SelCandItem(f.k, 0), 0u);
  EXPECT_EQ(UMKernel_DelItemByCandId(f.k, 0), 0u);  // the list is stale now
  // A partial mail item selected moves to the front.
  _UM_DICT *mail = f.Dict(KQ_DICT_ID_EMAIL);
  const std::u16string partial = u"@c";
  // Added straight to the dictionary, not through the kernel; the next search has to find it all
  // the same.
  ASSERT_EQ(UMDict_AddItem(mail, P(partial), 2, UM_KIND_PARTIAL, f.scratch, nullptr), 1u);
  f.Search(u"x@c");
  ASSERT_EQ(f.Cands(), std::vector<std::u16string>{u"x@c"});
  ASSERT_EQ(UMKernel_SelCandItem(f.k, 0), 1u);
  // The selection changes the place but not the kind: the item is still 4.
  EXPECT_EQ(f.Items(KQ_DICT_ID_EMAIL), "@c/4 @a.cn/1 @b.cn/1");
  EXPECT_EQ(f.Cand(0), u"x@c");
}

TEST(UMKernel, LearnsCommittedAddressesLowerCased) {
  Fixture f({u"http://www.a.com", u"http://www.b.com", u"http://www.c.com", u"http://www.d.com"},
            {u"@a.cn"});
  struct Case {
    const char *name;
    std::u16string text;
    u32 result;
    const char *urls;
    const char *mails;
  } cases[] = {
      {"a complete address goes first", u"www.newsite.cn", 1,
       "http://www.newsite.cn/2 http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1",
       "@a.cn/1"},
      {"capitals are stored lower-cased and complete", u"WWW.NewSite.CN", 1,
       "http://www.newsite.cn/2 http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1",
       "@a.cn/1"},
      {"a stored one moves to a quarter of its index", u"www.d.com", 1,
       "http://www.d.com/1 http://www.a.com/1 http://www.b.com/1 http://www.c.com/1", "@a.cn/1"},
      {"one under way is stored partial, last", u"www.half", 1,
       "http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1 http://www.half/4", "@a.cn/1"},
      {"only the domain of a mail address", u"Me@Home.Org", 1,
       "http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1", "@home.org/2 @a.cn/1"},
      {"a mail address that ends at its '@'", u"me@", 0,
       "http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1", "@a.cn/1"},
      {"not an address", u"abc", 0,
       "http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1", "@a.cn/1"},
      {"the beginning of http://", u"http:/", 0,
       "http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1", "@a.cn/1"},
      {"too long with http:// in front", u"www." + std::u16string(54, u'a') + u".cn", 0,
       "http://www.a.com/1 http://www.b.com/1 http://www.c.com/1 http://www.d.com/1", "@a.cn/1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Separate from f, which stays as it was for the checks after the loop.
    Fixture g({u"http://www.a.com", u"http://www.b.com", u"http://www.c.com", u"http://www.d.com"}, {u"@a.cn"});
    EXPECT_EQ(g.Learn(c.text), c.result);
    EXPECT_EQ(g.Items(KQ_DICT_ID_URL), c.urls);
    EXPECT_EQ(g.Items(KQ_DICT_ID_EMAIL), c.mails);
  }
  // Web completion never offers a partial item; mail completion does.
  f.Learn(u"www.half");
  f.Search(u"www.ha");
  EXPECT_TRUE(f.Cands().empty());
  f.Learn(u"me@half");
  f.Search(u"you@ha");
  EXPECT_EQ(f.Cands(), std::vector<std::u16string>{u"you@half"});
  // A partial one committed again becomes learned and first.
  f.Learn(u"www.half");
  f.Search(u"www.ha");
  EXPECT_EQ(f.Cands(), std::vector<std::u16string>{u"www.half"});
  EXPECT_EQ(f.Items(KQ_DICT_ID_URL).substr(0, 17), "http://www.half/2");
  // Candidate 0 equal to the commit moves forward.
  f.Search(u"www.c.com");
  ASSERT_EQ(f.Learn(u"www.c.com"), 1u);
  EXPECT_EQ(UMDict_GetItemNodeId(f.Dict(KQ_DICT_ID_URL), P(std::u16string(u"http://www.c.com")), 16), 0u);
}

TEST(UMKernel, DeletesByCandidateAndByText) {
  Fixture f({u"http://www.example.com", u"http://www.exam.cn", u"http://abc.org"}, {u"@example.org"});
  f.Search(u"www.ex");
  ASSERT_EQ(UMKernel_GetCandItemTotal(f.k), 2u);
  // Deleting renews the candidates at once, so the next call can use the new indexes without a
  // search.
  EXPECT_EQ(UMKernel_DelItemByCandId(f.k, 0), 1u);
  // Searched again: the parked item is not offered.
  EXPECT_EQ(f.Cands(), std::vector<std::u16string>{u"www.exam.cn"});
  EXPECT_EQ(UMKernel_DelItemByCandId(f.k, 5), 0u);
  // Lower-cased before the lookup, then tried with the prefixes a stored address may have.
  EXPECT_EQ(UMKernel_DelItem(f.k, P(std::u16string(u"ABC.org")), 7), 1u);  // found with http:// in front
  EXPECT_EQ(UMKernel_DelItem(f.k, P(std::u16string(u"exam.cn")), 7), 1u);  // with http://www.
  // Only "@example.org" is stored, so whatever stands before the '@' plays no part. The second
  // call finds nothing left.
  EXPECT_EQ(UMKernel_DelItem(f.k, P(std::u16string(u"x@example.org")), 13), 1u);
  EXPECT_EQ(UMKernel_DelItem(f.k, P(std::u16string(u"x@example.org")), 13), 0u);
  EXPECT_EQ(f.Items(KQ_DICT_ID_URL), "");
  EXPECT_EQ(f.Items(KQ_DICT_ID_EMAIL), "");
}

TEST(UMKernel, ReplacesACandidatesItemInItsStoredForm) {
  Fixture f({u"http://www.example.com", u"http://www.other.com"}, {});
  f.Search(u"www.ot");
  const std::u16string t = u"WWW.Another.COM";
  ASSERT_EQ(UMKernel_SetItem(f.k, 0, P(t), (u32)t.size()), 1u);
  EXPECT_EQ(f.Items(KQ_DICT_ID_URL), "http://www.example.com/1 http://www.another.com/1");
  const std::u16string m = u"a@b.cn";
  f.Search(u"www.ex");
  // The text must be of the same sort as the item it replaces, or a mail address would end up
  // among the web items.
  EXPECT_EQ(UMKernel_SetItem(f.k, 0, P(m), (u32)m.size()), 0u);  // a mail text for a web item
  // Without candidates it learns.
  f.Search(u"www.zz");
  const std::u16string n = u"www.zz.cn";
  // There is no item to replace, so the text is learned like a committed one and goes first with
  // kind 2.
  ASSERT_EQ(UMKernel_SetItem(f.k, 0, P(n), (u32)n.size()), 1u);
  EXPECT_EQ(f.Items(KQ_DICT_ID_URL).substr(0, 19), "http://www.zz.cn/2 ");
}

TEST(UMKernel, InitializesInItsSizeAndLearnsNothingWithoutDictionaries) {
  EXPECT_EQ(UMKernel_GetInstanceSize(), 7496u);
  EXPECT_EQ(UMKernel_Initialize(nullptr, nullptr), nullptr);
  KernelBlock block(UMKernel_GetInstanceSize());
  // A kernel without a registry is allowed: it can judge a text but has nowhere to search or
  // store.
  _UM_KERNEL *k = UMKernel_Initialize(block.data(), nullptr);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(block.GuardIntact());
  EXPECT_EQ(UMKernel_UpdateDict(k), 1u);
  EXPECT_EQ(UMKernel_IsValideString(k, kAddress, kAddressLen), 1u);
  // The address is valid, yet the search gives 0, unlike a search without a match in a dictionary
  // that exists.
  EXPECT_EQ(UMKernel_Search(k, kAddress, kAddressLen), 0u);
  EXPECT_EQ(UMKernel_HasFindItem(k), 0u);
  EXPECT_EQ(UMKernel_AddItem(k, kAddress, kAddressLen), 0u);
  EXPECT_EQ(UMKernel_DelItem(k, kAddress, kAddressLen), 0u);
  EXPECT_TRUE(block.GuardIntact());
}

// Getters and edits survive any index, with and without candidates.
TEST(UMKernel, GettersAreSafeForAnyIndex) {
  Fixture f({u"http://www.example.com"}, {});
  // The first pass has no candidates, the second exactly one.
  for (int withCands = 0; withCands < 2; withCands++) {
    f.Search(withCands ? u"www.ex" : u"www.zz");
    for (u16 i : kq_test::kIndexes) {
      // Index 0 is the one real candidate of the second pass; selecting or deleting it would
      // change what the other indexes are tested on.
      if (withCands && i == 0) continue;
      SCOPED_TRACE(i);
      // A new buffer for each index, so that an earlier write cannot hide a later one.
      OutBuffer out;
      EXPECT_EQ(UMKernel_GetCandItem(f.k, i, out.units, 128), 0u);
      EXPECT_TRUE(out.Untouched());
      EXPECT_EQ(UMKernel_GetCandInfo(f.k, i), 0u);
      EXPECT_EQ(UMKernel_SelCandItem(f.k, i), 0u);
      EXPECT_EQ(UMKernel_DelItemByCandId(f.k, i), 0u);
    }
  }
  // None of the refused calls may have moved, added or removed an item.
  EXPECT_EQ(f.Items(KQ_DICT_ID_URL), "http://www.example.com/1");
}

}  // namespace
