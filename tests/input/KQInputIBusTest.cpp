// The input controllers behind the IBus context table, in process: the
// bound on contexts with the released controller's save, and the menu as
// IBus properties.
#include <gtest/gtest.h>

#include "KQControllerRig.h"
#include "KQInputTestSetup.h"
#include "input/app/KQTools.h"
#include "platform/ims/ibus/IBusContexts.h"

using namespace kq::plat;
using namespace kq::plat::ims;

namespace {

// Stands in for the IBus side of the context table and keeps just what the tests check: committed
// texts joined into one string, and the item count of each property registration. Table wires it
// beneath real controllers, so a key typed at a controller travels through its context's client
// and ends up here as a commit. The other output calls are dropped. The registration test further
// down skips the table and reads a log of source calls instead.
class NullOutput : public IBusOutput {
 public:
  void commitText(const QString &t) override { commits += t; }
  void deleteSurrounding(int, unsigned) override {}
  void updatePreedit(const QString &, unsigned, bool) override {}
  void registerProperties(const std::vector<MenuItem> &items) override { menus.push_back(items.size()); }
  void updateLookupTable(const QStringList &, const QStringList &, unsigned, bool) override {}
  void updateAuxiliaryText(const QString &, bool) override {}
  QString commits;
  std::vector<size_t> menus;
};

// The controllers of a whole front end behind the IBus context table.
struct Table {
  KQControllerRig rig;
  FakeScreens screens{{{{0, 0, 1024, 768}, {0, 0, 1024, 768}, 1}}};
  NullOutput out;
  // Members are built in declaration order, so the rig and the screens have to stand above the
  // table that is constructed from them; on destruction the table goes first.
  IBusContexts contexts{KQInputController::factory(rig.shared), screens};
  Table() { contexts.setOutput(&out); }
};

}  // namespace

TEST(KQInputIBus, AThirtyThirdContextReleasesTheFirstWhichSaves) {
  Table t;
  KQControllerRig &rig = t.rig;
  IBusContexts &contexts = t.contexts;
  NullOutput &out = t.out;
  contexts.focusIn("/ic/1", "gtk3-im:gedit");
  auto *first = dynamic_cast<KQInputController *>(contexts.controllerOf("/ic/1"));
  ASSERT_NE(first, nullptr);
  KQTypeKeys(*first, *contexts.clientOf("/ic/1"), "nihao");
  ASSERT_TRUE(first->selPageItem(0));
  EXPECT_EQ(out.commits, QString::fromUtf16(u"你好"));
  const std::string dict = kqtest::userDictFile(rig.root);
  // Read after the commit and before more contexts open, so a later difference comes from the
  // release and not from the typing.
  const std::string before = kqtest::readWholeFile(dict);
  // Adds contexts 2 to 33. With the first that makes 33, one over the 32 that are kept, so the
  // oldest one is dropped.
  for (int i = 2; i <= 33; ++i) contexts.focusIn("/ic/" + std::to_string(i), "");
  EXPECT_EQ(contexts.size(), 32u);
  EXPECT_EQ(contexts.controllerOf("/ic/1"), nullptr);
  EXPECT_NE(kqtest::readWholeFile(dict), before) << "the released controller saved what it learned";
}

TEST(KQInputIBus, TheMenuIsThePropertiesAndActivatingOneLaunches) {
  Table t;
  KQControllerRig &rig = t.rig;
  IBusContexts &contexts = t.contexts;
  NullOutput &out = t.out;
  contexts.focusIn("/ic/1", "");
  EXPECT_EQ(out.menus, (std::vector<size_t>{2})) << "settings and about; no feedback without an address";
  // The property name goes back through the context table to the controller, and the rig's
  // launcher records the start instead of running a program.
  contexts.propertyActivate("kq.menu.1");
  ASSERT_EQ(rig.launcher->calls.size(), 1u);
  EXPECT_EQ(rig.launcher->calls[0].target, kqtest::stagedPrefix() + "/lib/kqinput/KQInputPreference");
  EXPECT_TRUE(rig.launcher->calls[0].args.empty());
}

TEST(KQTools, RegistersTheMethodThenTheMode) {
  auto sources = std::make_shared<FakeInputSources>();
  ScopedRuntime r({.bundle = Bundle::at(kqtest::stagedPrefix()), .sources = sources});
  EXPECT_TRUE(KQTools::registerInputSource());
  // The whole log is compared, so both an extra call and a swapped order fail: the method has to
  // be enabled before its mode.
  EXPECT_EQ(sources->log, (std::vector<std::string>{"register " + kqtest::stagedPrefix(),
                                                    "enable com.moxetta.inputmethod.KQInput",
                                                    "enable com.moxetta.inputmethod.KQInput.Pinyin"}));
  EXPECT_TRUE(KQTools::inputSourceEnabled(KQTools::kModeName));
  EXPECT_TRUE(KQTools::unregisterInputSource());
  EXPECT_EQ(sources->log.back(), "disable com.moxetta.inputmethod.KQInput");
  // Disabling is logged for the method alone, and the method then reads as not enabled.
  EXPECT_FALSE(KQTools::inputSourceEnabled(KQTools::kMethodName));
  EXPECT_FALSE(KQTools::existInputSource("nothing"));
}
