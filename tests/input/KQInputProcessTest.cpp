// kqinput as a process: registration in every branch, and the engine as a
// private ibus-daemon starts it (one copy per bus, its menu, its ends).
// Each case runs in its own dbus-run-session with its own daemon, whose
// environment (offscreen Qt, the fresh folders of this process) kqinput
// inherits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "IBusTestKit.h"
#include "platform/core/Files.h"
#include "platform/core/InputSourceRegistry.h"
#include "platform/core/Paths.h"
#include "platform/ims/ibus/Registration.h"
#include "platform/testing/TestSupport.h"

using namespace kqtest;
using std::chrono::seconds;

namespace {

const std::string kKQInput = KQ_KQINPUT;
const std::string kStagedComponents = stagedPrefix() + "/share/ibus/component";

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string readText(const std::string &path) {
  std::optional<kq::plat::Bytes> b = kq::plat::readFile(path, 1 << 20);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

std::vector<kq::plat::InputSource> registered(kq::plat::InputSource::Kind kind) {
  kq::plat::InputSourceRegistry reg(kq::plat::Paths::fromEnvironment(), kq::plat::Bundle::at(stagedPrefix()));
  return reg.list(kind);
}

// Starts a daemon on the staged component and the engine in a focused
// context.
struct Served {
  IBusDaemon daemon{kStagedComponents};
  std::unique_ptr<IBusTestBus> bus;
  std::unique_ptr<IBusTestContext> ctx;
  bool up() {
    if (!daemon.start()) return false;
    bus = std::make_unique<IBusTestBus>();
    ctx = std::make_unique<IBusTestContext>(*bus, "gtk3-im:gedit");
    ctx->focusIn();
    return ctx->setEngine("kqpinyin");
  }
  pid_t engine() {
    std::vector<pid_t> all = processesOf(kKQInput, daemon.pid());
    return all.size() == 1 ? all[0] : -1;
  }
};

}  // namespace

TEST(KQInputRegister, WithTheStagedFolderNothingIsWritten) {
  const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "input sources: YES")) << r.output;
  EXPECT_TRUE(has(r.output, "the component is in " + kStagedComponents)) << r.output;
  auto methods = registered(kq::plat::InputSource::Kind::Method);
  auto modes = registered(kq::plat::InputSource::Kind::Mode);
  ASSERT_EQ(methods.size(), 1u);
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_TRUE(methods[0].enabled && modes[0].enabled);
  EXPECT_EQ(modes[0].engine, "kqpinyin");
}

TEST(KQInputRegister, AnEmptyWritableFolderGetsTheComponentAndADaemonOnItServes) {
  const std::string folder = freshFolder("components");
  const kqtest::Run r = runProgram({kKQInput, "anything"}, {"IBUS_COMPONENT_PATH=" + folder});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "wrote " + folder + "/kqinput.xml")) << r.output;
  EXPECT_EQ(readText(folder + "/kqinput.xml"), kq::plat::ims::componentXml(kq::plat::Bundle::at(stagedPrefix())));
  struct stat st;
  ASSERT_EQ(::stat((folder + "/kqinput.xml").c_str(), &st), 0);

  IBusDaemon daemon(folder);
  ASSERT_TRUE(daemon.start());
  IBusTestBus bus;
  IBusTestContext ctx(bus, "gtk3-im:gedit");
  ctx.focusIn();
  ASSERT_TRUE(ctx.setEngine("kqpinyin"));
  EXPECT_TRUE(ctx.waitFor("properties", seconds(30)));
}

TEST(KQInputRegister, AFolderThatCannotBeMadeIsNamedForTheDaemon) {
  const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=/proc/kqinput-none/component"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "IBUS_COMPONENT_PATH=/usr/share/ibus/component:" + stagedPrefix() + "/share/ibus/component"))
      << r.output;
}

TEST(KQInputRegister, PreloadEnginesGainsTheEngineOnce) {
  const kqtest::Run set = runProgram({"gsettings", "set", "org.freedesktop.ibus.general", "preload-engines", "['xkb:us::eng']"});
  ASSERT_EQ(set.code, 0) << set.output;
  for (int i = 0; i < 2; ++i) {
    const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
    EXPECT_EQ(r.code, 0) << r.output;
  }
  const kqtest::Run get = runProgram({"gsettings", "get", "org.freedesktop.ibus.general", "preload-engines"});
  EXPECT_EQ(get.output, "['xkb:us::eng', 'kqpinyin']\n");
}

TEST(KQInputRegister, WithoutTheBundlesSourcesItSaysNoAndStillExits0) {
  // The program alone in a prefix of its own, without share/kqinput.
  const std::string prefix = freshFolder("prefix");
  kq::plat::makeDirs(prefix + "/bin");
  std::optional<kq::plat::Bytes> exe = kq::plat::readFile(kKQInput, 1u << 30);
  ASSERT_TRUE(exe);
  ASSERT_TRUE(kq::plat::writeAtomic(prefix + "/bin/kqinput", *exe));
  ASSERT_EQ(::chmod((prefix + "/bin/kqinput").c_str(), 0755), 0);
  const kqtest::Run r = runProgram({prefix + "/bin/kqinput", "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "input sources: NO")) << r.output;
}

TEST(KQInputRegister, ARunningDaemonWithoutTheEngineIsLeftRunning) {
  const std::string folder = freshFolder("components");
  IBusDaemon daemon(folder);
  ASSERT_TRUE(daemon.start());
  const kqtest::Run r = runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + folder});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(has(r.output, "run `ibus restart`")) << r.output;
  EXPECT_TRUE(daemon.running());
}

TEST(KQInputProcess, TheEngineRegistersItsMenu) {
  Served s;
  ASSERT_TRUE(s.up());
  ASSERT_TRUE(iterateUntil([&] {
    for (const IBusSignal &sig : s.ctx->signals) {
      if (sig.kind == "properties" && !sig.properties.empty()) return true;
    }
    return false;
  }, seconds(30)));
  const IBusSignal *props = nullptr;
  for (const IBusSignal &sig : s.ctx->signals) {
    if (sig.kind == "properties" && !sig.properties.empty()) props = &sig;
  }
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->properties, (std::vector<std::pair<std::string, std::string>>{
                                   {"kq.menu.1", "偏好设置"}, {"kq.menu.2", "意见反馈"}, {"kq.menu.3", "关于"}}));
}

TEST(KQInputProcess, ASecondCopyOnTheSameBusExits0WhileTheFirstServesOn) {
  Served s;
  ASSERT_TRUE(s.up());
  const pid_t first = s.engine();
  ASSERT_GT(first, 0);
  const kqtest::Run second = runProgram({kKQInput});
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_EQ(s.engine(), first);
  s.ctx->focusOut();
  s.ctx->take();
  s.ctx->focusIn();
  EXPECT_TRUE(s.ctx->waitFor("properties", seconds(20))) << "the first still serves";
}

TEST(KQInputProcess, WithoutABusOrWithoutTheGLibLoopItExits1) {
  const kqtest::Run noBus = runProgram({kKQInput}, {"IBUS_ADDRESS_FILE=" + freshFolder("none") + "/address", "IBUS_ADDRESS="});
  EXPECT_EQ(noBus.code, 1) << noBus.output;
  EXPECT_TRUE(has(noBus.output, "kqinput: no IBus daemon answers")) << noBus.output;
  const kqtest::Run noGLib = runProgram({kKQInput}, {"QT_NO_GLIB=1"});
  EXPECT_EQ(noGLib.code, 1) << noGLib.output;
  EXPECT_TRUE(has(noGLib.output, "does not run GLib's main context")) << noGLib.output;
}

// libibus keeps one address per process, so one daemon per case.
TEST(KQInputProcess, SigtermEndsItCleanly) {
  Served s;
  ASSERT_TRUE(s.up());
  const pid_t engine = s.engine();
  ASSERT_GT(engine, 0);
  ASSERT_EQ(::kill(engine, SIGTERM), 0);
  EXPECT_TRUE(waitGone(engine, seconds(30)));
}

TEST(KQInputProcess, TheDaemonsExitEndsItCleanly) {
  Served s;
  ASSERT_TRUE(s.up());
  const pid_t engine = s.engine();
  ASSERT_GT(engine, 0);
  EXPECT_TRUE(s.bus->exitDaemon());
  EXPECT_TRUE(waitGone(engine, seconds(30)));
}

TEST(KQInputProcess, SelectingThePinyinModeInAnotherProcessSwitchesIBus) {
  ASSERT_EQ(runProgram({kKQInput, "--register"}, {"IBUS_COMPONENT_PATH=" + kStagedComponents}).code, 0);
  IBusDaemon daemon(kStagedComponents);
  ASSERT_TRUE(daemon.start());
  IBusTestBus bus;
  const kqtest::Run select = runProgram({KQ_IBUS_CLIENT, "select-source 砚舟拼音"});
  EXPECT_EQ(select.code, 0) << select.output;
  EXPECT_TRUE(iterateUntil([&] { return bus.globalEngine() == "kqpinyin"; }, seconds(30))) << bus.globalEngine();
}
