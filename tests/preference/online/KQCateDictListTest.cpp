// The online category list: its parse into the tree (the element table,
// the shown type, the addresses), what it refuses, the browse and the
// search, and the fetch against the local download host, whose every
// failure leaves an empty tree and one requestFinished.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KQCateDictBrowse.h"
#include "KQCateOnlineRig.h"
#include "KQCateTestLoop.h"
#include "KQPrefCateDictTool.h"
#include "platform/core/Workers.h"

namespace {

using kq::plat::asBytes;

// The odd entries each serve a check: id abc sits under both 北方 and 南方, one item is inside Other
// and one directly under Root, 空 has no second category, and the last two items carry a url or an
// id that cannot be used. In the raw string a backslash is a plain character.
const char *const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <MainCate name="城市">
    <SecondCate name="北方">
      <CateItem name="Abc地名" cate="城市\北方" phraseCount="12" createDate="2014-03-05" type="diz"
                url="pkg/abc.diz" id="abc" version="2"/>
      <CateItem name="地铁aB" cate="地铁站" id="metro" url="pkg/metro.diz"/>
    </SecondCate>
    <SecondCate name="南方">
      <CateItem name="Abc地名" cate="城市\北方" id="abc" url="pkg/abc.diz"/>
      <Other><CateItem name="hidden" id="x"/></Other>
    </SecondCate>
  </MainCate>
  <MainCate name="空"/>
  <CateItem name="stray" id="stray"/>
  <MainCate name="计算机">
    <SecondCate name="编程">
      <CateItem name="数据库" cate="\" id="db" url="../etc/passwd"/>
      <CateItem name="网络" cate="计算机\网络\协议" id="../net" url="pkg/net.diz"/>
    </SecondCate>
  </MainCate>
</Root>)";

std::unique_ptr<KQCateDictNode> parse(std::string_view text, bool *hasRoot = nullptr) {
  return KQPrefCateDictTool::parseList(asBytes(text), hasRoot);
}

std::vector<std::string> namesOf(const KQCateDictBrowse::Items &items) {
  std::vector<std::string> out;
  for (const auto &item : items) out.push_back(item->pName);
  return out;
}

TEST(KQCateDictList, TheElementTableBuildsTheTree) {
  // The rig comes before parse() because an item's address is built on the runtime's download
  // host: pkg/abc.diz becomes that host's url plus /ciku/pkg/abc.diz.
  KQCateOnlineRig rig;
  auto root = parse(kList);
  ASSERT_TRUE(root);
  // The node returned is the first MainCate, not the Root element. names() walks on from the node
  // it is given, so root lists the three main categories and root->pChildNode the second ones of
  // 城市; the stray item under Root adds no name.
  EXPECT_EQ(KQCateDictBrowse::names(root.get()), (std::vector<std::string>{"城市", "空", "计算机"}));
  EXPECT_EQ(KQCateDictBrowse::names(root->pChildNode.get()), (std::vector<std::string>{"北方", "南方"}));
  EXPECT_EQ(root->nLevel, 0);
  EXPECT_EQ(root->pChildNode->nLevel, 1);

  auto north = KQCateDictBrowse::secondCateItems(root.get(), 0, 0);
  ASSERT_TRUE(north);
  ASSERT_EQ(north->size(), 2u);
  const KQCateDictItem &abc = *(*north)[0];
  EXPECT_EQ(abc.pName, "Abc地名");
  EXPECT_EQ(abc.pType, "北方");
  EXPECT_EQ(abc.pCount, "12");
  EXPECT_EQ(abc.pDate, "2014-03-05");
  EXPECT_EQ(abc.pFileType, "diz");
  EXPECT_EQ(abc.pGUID, "abc");
  EXPECT_EQ(abc.pVersion, "2");
  EXPECT_EQ(abc.pURL, rig.host.url() + "/ciku/pkg/abc.diz");
  EXPECT_TRUE(abc.isDownloadable());
  EXPECT_EQ((*north)[1]->pType, "地铁站");  // no backslash: whole
  EXPECT_EQ((*north)[1]->pCount, "");      // missing: empty

  // Elements under other parents do not count.
  auto south = KQCateDictBrowse::secondCateItems(root.get(), 0, 1);
  ASSERT_TRUE(south);
  EXPECT_EQ(namesOf(*south), (std::vector<std::string>{"Abc地名"}));
  EXPECT_FALSE(KQCateDictBrowse::secondCateItems(root.get(), 1, 0));  // no second categories
  // Indices start at 0: 城市 has second categories 0 and 1, and the main categories run from 0 to 2,
  // so 2 here and 3 below are the first past the end and give no list.
  EXPECT_FALSE(KQCateDictBrowse::secondCateItems(root.get(), 0, 2));
  EXPECT_FALSE(KQCateDictBrowse::secondCateItems(root.get(), 3, 0));
  EXPECT_TRUE(KQCateDictBrowse::secondCateItems(root.get(), -1, -1));  // negative counts as 0

  auto computing = KQCateDictBrowse::secondCateItems(root.get(), 2, 0);
  ASSERT_TRUE(computing);
  ASSERT_EQ(computing->size(), 2u);
  EXPECT_EQ((*computing)[0]->pType, "\\");           // under two characters: whole
  EXPECT_EQ((*computing)[0]->pURL, "");              // a url leaving /ciku/ gives no address
  EXPECT_FALSE((*computing)[0]->isDownloadable());
  EXPECT_EQ((*computing)[1]->pType, "网络\\协议");   // from after the first backslash
  EXPECT_FALSE((*computing)[1]->isDownloadable());  // an id that cannot name a file
}

TEST(KQCateDictList, TheTypeShowsFromAfterTheFirstBackslash) {
  struct Case {
    const char *cate, *shown;
  } cases[] = {{"A\\B", "B"}, {"AB", "AB"}, {"", ""}, {"\\", "\\"}, {"\\B", "B"}, {"A\\", ""}, {"甲\\乙\\丙", "乙\\丙"}};
  for (const Case &c : cases) EXPECT_EQ(KQPrefCateDictTool::shownType(c.cate), c.shown) << c.cate;
}

TEST(KQCateDictList, RefusedDocumentsGiveNoTree) {
  // deep and fits lie on either side of the depth limit, with sixteen and fifteen elements nested
  // inside Root. Neither has a MainCate, so neither gives a tree; hasRoot alone tells the one that
  // was read from the one refused.
  std::string deep = "<Root>";
  for (int k = 0; k < 16; ++k) deep += "<a>";
  for (int k = 0; k < 16; ++k) deep += "</a>";
  deep += "</Root>";
  std::string fits = "<Root>";
  for (int k = 0; k < 15; ++k) fits += "<a>";
  for (int k = 0; k < 15; ++k) fits += "</a>";
  fits += "</Root>";
  struct Case {
    std::string name, text;
    bool hasRoot;
  } cases[] = {
      {"fifteen levels below the root", fits, true},
      {"sixteen levels below the root", deep, false},
      {"a DTD", "<!DOCTYPE Root [<!ENTITY a \"aaaa\">]><Root><MainCate name=\"&a;\"/></Root>", false},
      {"not closed", "<Root><MainCate name=\"x\">", false},
      {"garbage", "\x01\x02 not xml", false},
      {"empty", "", false},
      {"another document element", "<List><Root><MainCate name=\"x\"/></Root></List>", false},
      {"an empty root", "<Root/>", true},
  };
  for (const Case &c : cases) {
    // Starts as the opposite of what is expected, so the check fails if parse() leaves it unset.
    bool hasRoot = !c.hasRoot;
    auto root = parse(c.text, &hasRoot);
    EXPECT_EQ(hasRoot, c.hasRoot) << c.name;
    EXPECT_FALSE(root) << c.name;
  }
}

TEST(KQCateDictList, TheEncodingComesFromTheDeclarationAndTheMark) {
  // "城" in GB-free UTF-16LE with a byte-order mark.
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Root><MainCate name=\"城市\"/></Root>";
  std::string bytes = "\xFF\xFE";
  // Low byte first, whatever the order of the machine: 城 is U+57CE and goes in as CE 57, which
  // matches the FF FE mark before it.
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  auto root = parse(bytes);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->pName, "城市");
  auto latin = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Root><MainCate name=\"caf\xE9\"/></Root>");
  ASSERT_TRUE(latin);
  // In ISO-8859-1 the byte E9 is é, U+00E9. Names are held in UTF-8, so it comes out as the two
  // bytes C3 A9.
  EXPECT_EQ(latin->pName, "caf\xC3\xA9");
}

TEST(KQCateDictList, ManyThousandItemsParseAndReleaseWithoutDeepRecursion) {
  std::string text = "<Root><MainCate name=\"m\"><SecondCate name=\"s\">";
  for (int k = 0; k < 20000; ++k)
    text += "<CateItem name=\"n" + std::to_string(k) + "\" cate=\"m\\s\" id=\"i" + std::to_string(k) + "\"/>";
  text += "</SecondCate></MainCate></Root>";
  auto root = parse(text);
  ASSERT_TRUE(root);
  auto items = KQCateDictBrowse::secondCateItems(root.get(), 0, 0);
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), 20000u);
  EXPECT_EQ(items->back()->pName, "n19999");
  // A chain this long released by recursion would take 20,000 frames; the
  // sanitizer build's stack use makes that a crash on a small stack.
  items.reset();
  root.reset();
}

TEST(KQCateDictList, TheSearchMatchesNameOrTypeInEitherCaseEachOnce) {
  KQCateOnlineRig rig;
  auto root = parse(kList);
  ASSERT_TRUE(root);
  struct Case {
    const char *text;
    // Hits come in the order of the tree. The text may match anywhere in the name or the type, and
    // * may stand for nothing: 地*名 finds Abc地名, where the two characters are side by side.
    std::vector<std::string> names;
  } cases[] = {
      {"ab", {"Abc地名", "地铁aB"}},  // either case; listed under two categories, shown once
      {"AB", {"Abc地名", "地铁aB"}},
      {"地", {"Abc地名", "地铁aB"}},
      {"北方", {"Abc地名"}},           // by the type
      {"协议", {"网络"}},
      {"a?c", {"Abc地名"}},            // wildcards in the text
      {"地*名", {"Abc地名"}},
      {"zz", {}},
      {"hidden", {}},                  // not in the tree
  };
  for (const Case &c : cases) EXPECT_EQ(namesOf(KQCateDictBrowse::search(root.get(), c.text)), c.names) << c.text;
  EXPECT_TRUE(KQCateDictBrowse::search(nullptr, "a").empty());
}

TEST(KQCateDictList, LikeMatchesWithWildcards) {
  struct Case {
    const char *value, *pattern;
    // The pattern must cover the whole value, so a? fails on abc with c left over. A * must be
    // able to take more on a second try: in aaab against *a*ab, using the second a for the
    // pattern's last a leaves an a where b is due, so the second * has to take it.
    bool like;
  } cases[] = {{"abc", "*B*", true},   {"abc", "a?c", true}, {"abc", "a?", false}, {"", "**", true},
               {"abc", "*c", true},    {"abc", "*b", false}, {"ÄBC", "*äb*", true}, {"aXbXc", "a*b*c", true},
               {"aaab", "*a*ab", true}, {"ab", "abc", false}};
  for (const Case &c : cases) EXPECT_EQ(KQCateDictBrowse::isLike(c.value, c.pattern), c.like) << c.value << " " << c.pattern;
}

TEST(KQCateDictList, TheVersionReadsAsANumber) {
  struct Case {
    const char *text;
    // Leading white space is skipped, a sign is allowed and reading stops at the first character
    // that is not a digit. Text that does not start with a number gives 0, the same as a real 0.
    // The long run of nines is held at the largest long long instead of wrapping.
    long long value;
  } cases[] = {{"3", 3}, {" 12\n", 12}, {"0", 0}, {"", 0}, {"x1", 0}, {"7abc", 7}, {"-2", -2}, {"+5", 5},
               {"99999999999999999999999", 9223372036854775807LL}};
  for (const Case &c : cases) EXPECT_EQ(KQPrefCateDictTool::versionNumber(asBytes(c.text)), c.value) << c.text;
}

// The fetch on a worker, as the pane starts it; the number of
// requestFinished calls and the tree after them.
struct Fetch {
  int finished = 0;
  std::shared_ptr<KQPrefCateDictTool> tool;
};
Fetch fetch() {
  KQCateTestLoop loop;
  Fetch f;
  f.tool = KQPrefCateDictTool::initWithDelegate([&f] { ++f.finished; }, loop.handOff());
  kq::plat::spawn("cate-list", [tool = f.tool] { tool->requestCateDictList(); });
  EXPECT_TRUE(loop.runUntil([&] { return f.finished > 0; }));
  EXPECT_TRUE(kq::plat::joinWorkers(10000));
  // The wait ends at the first requestFinished. With the worker gone nothing more can be queued,
  // so running what is left counts a possible second call, and none is left holding a reference to
  // the local f after the return.
  loop.drain();
  return f;
}

TEST(KQCateDictTool, TheFetchSavesAndParsesTheList) {
  KQCateOnlineRig rig;
  rig.serve("cate_list.ver", "5\n");
  rig.serve("cate_list.xml", kList);
  Fetch f = fetch();
  EXPECT_EQ(f.finished, 1);
  ASSERT_TRUE(f.tool->getRootNode());
  EXPECT_EQ(f.tool->getRootNode()->pName, "城市");
  auto saved = kq::plat::readFile(rig.cate() + "/cate_list.xml", 1 << 20);
  ASSERT_TRUE(saved);
  EXPECT_EQ(kq::plat::asText(*saved), kList);
  EXPECT_EQ(rig.host.count("/ciku/cate_list.ver"), 1u);
  EXPECT_EQ(rig.host.count("/ciku/cate_list.xml"), 1u);
}

TEST(KQCateDictTool, EveryFailedFetchLeavesAnEmptyTree) {
  // 6 + 5000 + 7 = 5013 bytes, above the 4096 this test gives its rig as the response cap; kList
  // stays below that cap, so the other cases fail for their own reason.
  const std::string big = "<Root>" + std::string(5000, ' ') + "</Root>";
  struct Case {
    const char *name;
    const char *version;  // null: not served
    std::string list;
    kqtest::HostFault listFault;
    bool withHost = true;
    // The list is asked for once unless the version settles the matter: with a version of 0, none,
    // or one that is not a number, or without a host, it must not be requested at all.
    size_t listRequests = 1;
  } cases[] = {
      {"version 0", "0", kList, {}, true, 0},
      {"no version", nullptr, kList, {}, true, 0},
      {"version not a number", "new", kList, {}, true, 0},
      {"no host", "1", kList, {}, false, 0},
      {"list 404", "1", kList, {.notFound = std::string("<html><body>Not Found</body></html>")}},
      {"list dropped", "1", kList, {.drop = true}},
      {"list garbage", "1", kList, {.garbage = true}},
      {"list short", "1", kList, {.lengthExcess = 100}},
      {"list over the cap", "1", big, {}},
      {"list not xml", "1", "hello", {}},
  };
  for (const Case &c : cases) {
    KQCateOnlineRig rig(c.withHost, 4096);
    if (c.version) rig.serve("cate_list.ver", c.version);
    rig.serve("cate_list.xml", c.list);
    rig.host.fault("/ciku/cate_list.xml", c.listFault);
    Fetch f = fetch();
    EXPECT_EQ(f.finished, 1) << c.name;
    EXPECT_FALSE(f.tool->getRootNode()) << c.name;
    EXPECT_EQ(rig.host.count("/ciku/cate_list.xml"), c.listRequests) << c.name;
  }
}

TEST(KQCateDictTool, AnUnreadableSavedListGivesNoTree) {
  KQCateOnlineRig rig;
  // The temporary loop is gone at the end of this statement and its destructor marks it shut down.
  // The hand-off still shares the loop's state, so it stays valid and simply refuses calls;
  // parseXML() is called straight from this thread.
  auto tool = KQPrefCateDictTool::initWithDelegate(nullptr, KQCateTestLoop().handOff());
  EXPECT_FALSE(tool->parseXML(rig.cate() + "/missing.xml"));
  kq::plat::makeDirs(rig.cate() + "/folder.xml");
  EXPECT_FALSE(tool->parseXML(rig.cate() + "/folder.xml"));
  ASSERT_TRUE(kq::plat::writeAtomic(rig.cate() + "/big.xml", "<Root>" + std::string(5 << 20, ' ') + "</Root>"));
  EXPECT_FALSE(tool->parseXML(rig.cate() + "/big.xml"));
  EXPECT_FALSE(tool->getRootNode());
}

}  // namespace
