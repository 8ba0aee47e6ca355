// The engine glue through a private ibus-daemon, with the stand-in engine
// program: contexts, keys, preedit, commits, properties and focus changes
// as IBus really delivers them.
#include <gtest/gtest.h>

#include "IBusTestKit.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;

namespace {

// Writes the component description from which the daemon learns of the engine, and returns its
// folder. KQ_ECHO_ENGINE is pasted between string literals, so the build must define it as a
// quoted path. The engine name in the XML has to match the one the test passes to setEngine.
std::string componentFolder() {
  std::string folder = freshFolder("component");
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><component><name>com.moxetta.inputmethod.KQInput</name>"
                    "<description>test</description><exec>" KQ_ECHO_ENGINE "</exec><version>1</version>"
                    "<author>t</author><license>GPL-3.0-or-later</license><homepage></homepage><textdomain>t</textdomain>"
                    "<engines><engine><name>kqpinyin</name><language>zh_CN</language><license>GPL</license>"
                    "<author>t</author><icon></icon><layout>us</layout><longname>echo</longname>"
                    "<description>echo</description><rank>99</rank><symbol>e</symbol></engine></engines></component>";
  // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
  // function that returns one.
  EXPECT_TRUE(kq::plat::writeAtomic(folder + "/echo.xml", xml));
  return folder;
}

std::vector<std::string> kinds(const std::vector<IBusSignal> &signals) {
  std::vector<std::string> out;
  for (const IBusSignal &s : signals) out.push_back(s.kind);
  return out;
}

}  // namespace

TEST(IBusGlue, KeysPreeditCommitsAndFocusThroughTheDaemon) {
  IBusDaemon daemon(componentFolder());
  ASSERT_TRUE(daemon.start());
  IBusTestBus bus;
  ASSERT_TRUE(bus.connected());
  IBusTestContext a(bus, "gtk3-im:gedit"), b(bus, "QIBusInputContext");
  a.focusIn();
  ASSERT_TRUE(a.setEngine("kqpinyin"));
  // Typing waits until the engine's properties have reached A, which shows that the engine program
  // is running and answering for this context.
  ASSERT_TRUE(iterateUntil([&] {
    for (const IBusSignal &s : a.signals) {
      if (s.kind == "properties") return true;
    }
    return false;
  }, std::chrono::seconds(10)));
  a.take();

  std::vector<bool> answers = a.type("ni");
  EXPECT_EQ(answers, (std::vector<bool>{true, true}));
  std::vector<IBusSignal> s = a.take();
  ASSERT_FALSE(s.empty());
  // Each letter can bring its own preedit, first "n" and then "ni", so the last one is checked.
  const IBusSignal *last = nullptr;
  for (const IBusSignal &x : s) {
    if (x.kind == "preedit") last = &x;
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->text, "ni");
  EXPECT_EQ(last->cursor, 2u);
  EXPECT_TRUE(last->visible);
  EXPECT_TRUE(last->underlined);

  // Focusing B drops A's composition without a commit.
  a.focusOut();
  b.focusIn();
  ASSERT_TRUE(iterateUntil([&] { return b.engine() == "kqpinyin"; }, std::chrono::seconds(5)));
  // A commit that doesn't happen gives nothing to wait for, so a fixed pause leaves a stray one
  // time to arrive.
  iterateFor(std::chrono::milliseconds(300));
  EXPECT_EQ(a.committed(), "");
  a.take();
  b.take();
  b.type("hao ");
  EXPECT_EQ(b.committed(), "HAO");
  EXPECT_EQ(a.committed(), "");
  // Space has emptied the keys by now, and echoKey turns down a character that is not a letter.
  EXPECT_EQ(b.type("1"), (std::vector<bool>{false})) << "not consumed";
  (void)kinds;
}
