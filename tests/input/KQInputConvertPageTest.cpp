// Pages of the conversion layer over a scripted engine with exact totals:
// page sizes, the one-candidate look-ahead, page records and the highlight.
#include <gtest/gtest.h>

#include "KQInputTestSetup.h"
#include "KQScriptedEngine.h"
#include "input/convert/KQInputConvert.h"

namespace {

using Range = KQInputConvert::PageRange;

struct Paged {
  KQScriptedEngine engine;
  std::unique_ptr<KQInputConvert> c;

  explicit Paged(int cands, u32 state = 0) {
    engine.cands = KQScriptedEngine::Numbered(cands);
    engine.state = state;
    c = std::make_unique<KQInputConvert>(kqtest::convertSetup(engine.table()));
    c->processKey('a');
  }
  // The page's texts joined by spaces.
  std::u16string page() {
    std::u16string out;
    for (const auto &t : c->getPageItems()) out += (out.empty() ? u"" : u" ") + t;
    return out;
  }
};

TEST(KQInputConvertPage, PagesAskForWhatTheyShowAndOneMore) {
  const struct {
    const char *name;
    int cands;
    int pageSize;
    std::vector<std::u16string> pages;       // shown by paging down while possible
    std::vector<u16> prepared;            // every count asked of the engine
    std::vector<Range> records;
  } cases[] = {
      {"twelve in pages of five", 12, 5, {u"c0 c1 c2 c3 c4", u"c5 c6 c7 c8 c9", u"c10 c11"},
       {5, 1, 4, 1, 4, 1}, {{0, 5}, {5, 5}, {10, 2}}},
      {"exactly one page", 5, 5, {u"c0 c1 c2 c3 c4"}, {5, 1}, {{0, 5}}},
      {"one more than a page", 6, 5, {u"c0 c1 c2 c3 c4", u"c5"}, {5, 1, 4, 1}, {{0, 5}, {5, 1}}},
      {"pages of nine", 10, 9, {u"c0 c1 c2 c3 c4 c5 c6 c7 c8", u"c9"}, {9, 1, 8, 1}, {{0, 9}, {9, 1}}},
      {"nothing at all", 0, 5, {u""}, {5, 1}, {{0, 0}}},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    Paged p(t.cands);
    p.c->setPageItemMaxNum(t.pageSize);
    std::vector<std::u16string> shown{p.page()};
    while (p.c->testPageDown()) {
      ASSERT_TRUE(p.c->pageDown());
      shown.push_back(p.page());
      ASSERT_LT(shown.size(), 10u);
    }
    EXPECT_EQ(shown, t.pages);
    EXPECT_EQ(p.engine.prepared, t.prepared);
    EXPECT_EQ(p.c->pageRecords(), t.records);
    EXPECT_FALSE(p.c->pageDown());
  }
}

// The page value the bar is given comes from the conversion layer whole:
// its texts, highlight and page marks follow the paging.
TEST(KQInputConvertPage, ThePageValueFollowsThePaging) {
  Paged p(12);
  const std::vector<std::u16string> first = {u"c0", u"c1", u"c2", u"c3", u"c4"};
  EXPECT_EQ(p.c->page(), (KQCandPage{.items = first, .pageDown = true}));
  ASSERT_TRUE(p.c->nextPageItem());
  EXPECT_EQ(p.c->page(), (KQCandPage{.items = first, .hotItem = 1, .pageDown = true}));
  ASSERT_TRUE(p.c->pageDown());
  EXPECT_EQ(p.c->page(),
            (KQCandPage{.items = {u"c5", u"c6", u"c7", u"c8", u"c9"}, .pageUp = true, .pageDown = true}));
  ASSERT_TRUE(p.c->pageDown());
  EXPECT_EQ(p.c->page(), (KQCandPage{.items = {u"c10", u"c11"}, .pageUp = true}));
  ASSERT_TRUE(p.c->pageUp());
  EXPECT_EQ(p.c->page()->items[0], u"c5");

  // Nothing converts: the keys, unlabelled; nothing typed: no page.
  Paged none(0);
  EXPECT_EQ(none.c->page(), (KQCandPage{.items = {u"a"}, .labels = false}));
  none.c->reset();
  EXPECT_EQ(none.c->page(), std::nullopt);
}

TEST(KQInputConvertPage, PageSizeStaysWithinThreeToNine) {
  Paged p(20);
  for (int n : {2, 10, 0, -1}) p.c->setPageItemMaxNum(n);
  EXPECT_EQ(p.page(), u"c0 c1 c2 c3 c4");
  p.c->setPageItemMaxNum(3);
  p.c->resetPage();
  EXPECT_EQ(p.page(), u"c0 c1 c2");
}

TEST(KQInputConvertPage, UrlModeShowsOneThenThree) {
  Paged p(8, KQ_INPUT_STATE_URL);
  p.c->setPageItemMaxNum(7);
  EXPECT_EQ(p.page(), u"c0");
  ASSERT_TRUE(p.c->pageDown());
  EXPECT_EQ(p.page(), u"c1 c2 c3");
  ASSERT_TRUE(p.c->pageDown());
  EXPECT_EQ(p.page(), u"c4 c5 c6");
  ASSERT_TRUE(p.c->pageDown());
  EXPECT_EQ(p.page(), u"c7");
  EXPECT_FALSE(p.c->testPageDown());
  EXPECT_EQ(p.c->pageRecords(), (std::vector<Range>{{0, 1}, {1, 3}, {4, 3}, {7, 1}}));
}

TEST(KQInputConvertPage, AnEmptyPageRecordsItsStart) {
  Paged p(5);
  EXPECT_EQ(p.page(), u"c0 c1 c2 c3 c4");
  EXPECT_FALSE(p.c->testPageDown());
  // Past the end with the look-ahead done: nothing is asked of the engine.
  const size_t asked = p.engine.prepared.size();
  Range r{-1, -1};
  EXPECT_FALSE(p.c->getNewPage(5, 5, &r));
  EXPECT_EQ(r, (Range{5, 0}));
  EXPECT_EQ(p.engine.prepared.size(), asked);
  // Part of a page is still a page.
  EXPECT_TRUE(p.c->getNewPage(3, 5, &r));
  EXPECT_EQ(r, (Range{3, 2}));
  EXPECT_TRUE(p.c->getNewPage(1, 2, nullptr));
}

TEST(KQInputConvertPage, RevisitedPagesAreRebuiltFromTheirRecords) {
  Paged p(12);
  p.c->setPageItemMaxNum(4);
  p.page();
  p.c->pageDown();
  p.page();
  p.c->pageDown();
  EXPECT_EQ(p.page(), u"c8 c9 c10 c11");
  const std::vector<u16> asked = p.engine.prepared;
  ASSERT_TRUE(p.c->pageUp());
  EXPECT_EQ(p.page(), u"c4 c5 c6 c7");
  ASSERT_TRUE(p.c->pageUp());
  EXPECT_EQ(p.page(), u"c0 c1 c2 c3");
  EXPECT_FALSE(p.c->pageUp());
  EXPECT_FALSE(p.c->testPageUp());
  // A page recorded further on exists though the look-ahead is done.
  EXPECT_TRUE(p.c->testPageDown());
  ASSERT_TRUE(p.c->pageDown());
  EXPECT_EQ(p.page(), u"c4 c5 c6 c7");
  EXPECT_EQ(p.engine.prepared, asked);
  EXPECT_EQ(p.c->pageRecords().size(), 3u);
}

TEST(KQInputConvertPage, ThePrefixLeadsEveryPage) {
  Paged p(7);
  p.engine.prefix = u"我";
  EXPECT_EQ(p.page(), u"我c0 c1 c2 c3 c4");
  p.c->pageDown();
  EXPECT_EQ(p.page(), u"我c5 c6");
  // The item operations give the bare candidate.
  EXPECT_EQ(p.c->getPageItem(0), u"c5");
}

TEST(KQInputConvertPage, TheHighlightCrossesPageBoundaries) {
  Paged p(8);
  p.page();
  EXPECT_FALSE(p.c->prevPageItem());  // the first item of the first page
  for (int i = 1; i < 5; i++) {
    ASSERT_TRUE(p.c->nextPageItem());
    EXPECT_EQ(p.c->getPageHotItemIndex(), i);
  }
  // From the last item on to the next page.
  ASSERT_TRUE(p.c->nextPageItem());
  EXPECT_EQ(p.c->currentPage(), 1);
  EXPECT_EQ(p.c->getPageHotItemIndex(), 0);
  EXPECT_EQ(p.page(), u"c5 c6 c7");
  ASSERT_TRUE(p.c->nextPageItem());
  ASSERT_TRUE(p.c->nextPageItem());
  EXPECT_FALSE(p.c->nextPageItem());  // the last item of the last page
  EXPECT_EQ(p.c->getPageHotItemIndex(), 2);

  // And back across the boundary onto the previous page's last item.
  ASSERT_TRUE(p.c->prevPageItem());
  ASSERT_TRUE(p.c->prevPageItem());
  ASSERT_TRUE(p.c->prevPageItem());
  EXPECT_EQ(p.c->currentPage(), 0);
  EXPECT_EQ(p.c->getPageHotItemIndex(), 4);
  EXPECT_EQ(p.page(), u"c0 c1 c2 c3 c4");

  // Page moves start at the page's first item.
  ASSERT_TRUE(p.c->pageDown());
  EXPECT_EQ(p.c->getPageHotItemIndex(), 0);
}

TEST(KQInputConvertPage, AnEmptyPageHasNoNextItem) {
  Paged p(0);
  EXPECT_EQ(p.page(), u"");
  EXPECT_FALSE(p.c->nextPageItem());
  EXPECT_EQ(p.c->getPageItem(0), u"");
}

TEST(KQInputConvertPage, PageItemsStayOnTheirPage) {
  Paged p(8);
  p.engine.cands[6].converted = u"c6!";
  EXPECT_EQ(p.c->getPageItem(0), u"");  // no record yet
  EXPECT_EQ(p.c->selPageItem(0), u"");
  p.page();
  p.c->pageDown();
  p.page();
  EXPECT_EQ(p.c->getPageItem(2), u"c7");
  EXPECT_EQ(p.c->getPageItem(3), u"");
  EXPECT_EQ(p.c->getPageItem(-1), u"");
  EXPECT_EQ(p.c->selPageItem(3), u"");
  EXPECT_TRUE(p.engine.selectedItems.empty());
  EXPECT_EQ(p.c->selPageItem(1), u"c6!");
  EXPECT_EQ(p.engine.selectedItems, (std::vector<u16>{6}));
  // The selection reset the pages.
  EXPECT_EQ(p.c->currentPage(), 0);
  EXPECT_TRUE(p.c->pageRecords().empty());
}

TEST(KQInputConvertPage, EveryKeyStartsFromTheFirstPage) {
  Paged p(12);
  p.page();
  p.c->pageDown();
  p.page();
  p.c->nextPageItem();
  p.c->processKey('b');
  EXPECT_EQ(p.c->currentPage(), 0);
  EXPECT_EQ(p.c->getPageHotItemIndex(), 0);
  EXPECT_EQ(p.c->getPageItemCount(), 0);
  EXPECT_EQ(p.page(), u"c0 c1 c2 c3 c4");
}

}  // namespace
