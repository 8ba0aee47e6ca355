/*
 * Tests how the preference window switches between tabs: panes made on demand, the window resized
 * to fit them, and the neighbour step that wraps round. A fixture builds the delegate on a rig
 * whose clock the tests advance by hand, so a resize moves on without real waiting. It gives one
 * pane class a tall size and the others a short one, and records the window frame whenever the
 * delegate notifies it. While the window is hidden a switch completes at once; once it is set
 * visible, the new pane appears and is filled when the resize ends.
 */
#include <gtest/gtest.h>

#include "AppDelegate.h"
#include "KQPrefBaseViewController.h"
#include "KQPrefPane.h"
#include "KQPrefTestRig.h"

namespace {

constexpr double kBar = 64;  // the toolbar's height

// The tests declare the rig before the Frame, so it outlives the delegate built on its context.
// The observer captures this, so a Frame must stay where it was made.
struct Frame {
  explicit Frame(KQPrefTestRig &rig) : delegate(*rig.context) {
    delegate.setPaneSize([](KQPrefPane &pane) {
      return pane.className() == "KQPrefBaseViewController" ? AppDelegate::Size{420, 480}
                                                            : AppDelegate::Size{560, 320};
    });
    delegate.observe([this] { frames.push_back(delegate.windowFrame()); });
    // The window starts as the bar alone with content height 0, so the first pane, tab_set, makes
    // it 64 - 0 + 480 = 544 high.
    delegate.setWindowFrame({300, 200, 200, kBar}, {200, 0});
  }
  AppDelegate delegate;
  std::vector<AppDelegate::Frame> frames;
};

TEST(AppDelegate, TheToolbarHasTheFourTabsInOrder) {
  EXPECT_EQ(AppDelegate::toolbarSelectableItemIdentifiers(),
            (std::vector<std::string>{"tab_set", "tab_key", "tab_skin", "tab_dict"}));
  EXPECT_TRUE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

// A pane is made at its first selection and filled once; selecting it
// again only shows it.
TEST(AppDelegate, APaneIsMadeOnceAndUpdateViewRunsOnce) {
  KQPrefTestRig rig;
  Frame f(rig);
  f.delegate.awakeFromNib();
  EXPECT_EQ(f.delegate.selectedItemIdentifier(), "tab_set");
  KQPrefPane *general = f.delegate.pane("tab_set");
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(f.delegate.contentPane(), general);
  EXPECT_EQ(general->updateViewCount(), 1);
  EXPECT_EQ(f.delegate.pane("tab_key"), nullptr);
  ASSERT_TRUE(f.delegate.changeTabPane("tab_key"));
  ASSERT_TRUE(f.delegate.changeTabPane("tab_set"));
  EXPECT_EQ(f.delegate.pane("tab_set"), general);
  EXPECT_EQ(general->updateViewCount(), 1);
  EXPECT_EQ(f.delegate.pane("tab_key")->className(), "KQPrefKeyViewController");
  EXPECT_FALSE(f.delegate.changeTabPane("tab_none"));
}

// Shown on screen, a switch animates: the window is empty meanwhile, the
// left and top edges never move, and the height is the window's less the
// old content plus the new pane.
TEST(AppDelegate, TallToShortKeepsTheTopEdge) {
  KQPrefTestRig rig;
  Frame f(rig);
  f.delegate.awakeFromNib();
  EXPECT_EQ(f.delegate.windowFrame(), (AppDelegate::Frame{300, 200, 420, kBar + 480}));
  f.delegate.setWindowVisible(true);
  f.frames.clear();
  ASSERT_TRUE(f.delegate.changeTabPane("tab_key"));
  EXPECT_EQ(f.delegate.contentPane(), nullptr) << "nothing shows while it resizes";
  for (int i = 0; i < 30 && f.delegate.resizing(); ++i) rig.clock->advance(1.0 / 60);
  EXPECT_FALSE(f.delegate.resizing());
  ASSERT_GT(f.frames.size(), 5u) << "animated";
  // y is the top edge, so it stays at 200 while the height may only fall, from 544 to 384.
  double lastHeight = kBar + 480;
  for (const AppDelegate::Frame &fr : f.frames) {
    EXPECT_EQ(fr.x, 300);
    EXPECT_EQ(fr.y, 200);
    EXPECT_LE(fr.height, lastHeight);
    lastHeight = fr.height;
  }
  EXPECT_EQ(f.delegate.windowFrame(), (AppDelegate::Frame{300, 200, 560, kBar + 320}));
  EXPECT_EQ(f.delegate.contentPane(), f.delegate.pane("tab_key"));
  EXPECT_EQ(f.delegate.contentSize().height, 320);
}

// A switch during a resize ends that resize first: its pane is filled.
TEST(AppDelegate, ASwitchDuringAResizeFinishesItFirst) {
  KQPrefTestRig rig;
  Frame f(rig);
  f.delegate.changeTabPane("tab_key");
  f.delegate.setWindowVisible(true);
  f.delegate.changeTabPane("tab_set");
  // One thirtieth of a second leaves the resize unfinished, which the rest of the test depends on.
  rig.clock->advance(1.0 / 30);
  ASSERT_TRUE(f.delegate.resizing());
  EXPECT_EQ(f.delegate.pane("tab_set")->updateViewCount(), 0) << "filled once shown";
  f.delegate.changeTabPane("tab_key");
  EXPECT_EQ(f.delegate.pane("tab_set")->updateViewCount(), 1);
  for (int i = 0; i < 30; ++i) rig.clock->advance(1.0 / 60);
  EXPECT_EQ(f.delegate.contentPane(), f.delegate.pane("tab_key"));
  EXPECT_EQ(f.delegate.windowFrame(), (AppDelegate::Frame{300, 200, 560, kBar + 320}));
  EXPECT_EQ(f.delegate.pane("tab_set")->updateViewCount(), 1);
}

TEST(AppDelegate, NeighbourTabsGoRoundTheEnds) {
  KQPrefTestRig rig;
  Frame f(rig);
  f.delegate.awakeFromNib();
  std::vector<std::string> seen;
  // Four steps forward come back to tab_set; the first step back from there wraps to tab_dict.
  for (int step : {1, 1, 1, 1, -1, -1}) {
    f.delegate.selectNeighbourTab(step);
    seen.push_back(f.delegate.selectedItemIdentifier());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"tab_key", "tab_skin", "tab_dict", "tab_set", "tab_dict", "tab_skin"}));
}

}  // namespace
