// The online pane under a test runtime against the local download host:
// the list in the pop-ups and rows, the search, the rows against CateDict,
// and a download from click to record: its progress, its row states, its
// flag, and every failure ending in "重试" with nothing of the user's
// changed. The workers hand over to the test's thread (KQCateTestLoop).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "KQCatePackage.h"
#include "KQCateTestLoop.h"
#include "KQPrefDictViewController.h"
#include "KQPrefTestRig.h"
#include "common/KQPrefKeys.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Workers.h"
#include "FakeHosts.h"
#include "platform/testing/TestSupport.h"

namespace {

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;
using Online = KQPrefOnlineDictViewController;
using Row = Online::Row;
namespace files = KQPrefDictFiles;

// The two entries with id abc carry different names, so a search can show them as two rows of one
// dictionary. The three items of 编程 cannot be downloaded: a url that climbs out of the folder, an
// id that cannot name a file, and no url at all.
const char *const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root>
  <MainCate name="城市">
    <SecondCate name="北方">
      <CateItem name="Abc地名" cate="城市\北方" phraseCount="300" createDate="2014-03-05" type="diz"
                url="pkg/abc.diz" id="abc" version="2"/>
      <CateItem name="地铁aB" cate="地铁站" phraseCount="300" url="pkg/metro.diz" id="metro"/>
    </SecondCate>
    <SecondCate name="南方">
      <CateItem name="港口" cate="城市\南方" url="pkg/port.diz" id="port"/>
      <CateItem name="Abc地名again" cate="城市\北方" url="pkg/abc.diz" id="abc"/>
    </SecondCate>
  </MainCate>
  <MainCate name="计算机">
    <SecondCate name="编程">
      <CateItem name="越界" cate="计算机\编程" url="../../etc/passwd" id="escape"/>
      <CateItem name="坏名" cate="计算机\编程" url="pkg/abc.diz" id="../abc"/>
      <CateItem name="无址" cate="计算机\编程" id="nourl"/>
    </SecondCate>
  </MainCate>
</Root>)";

kqtest::CatePackage package(uint32_t records = 300) {
  kqtest::CatePackage p;
  p.stringId = "cate-1";
  p.name = u"城市";
  p.records = kqtest::madeUpRecords(records);
  return p;
}

Value cate(const std::string &guid, const std::string &name) {
  return Value(Dict{{"GUID", Value(guid)}, {"Name", Value(name)}, {"Type", Value("--")},
                    {"Count", Value("3")},   {"Date", Value("2014-01-01")}, {"Version", Value("1")}});
}

std::vector<std::string> namesIn(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code a missing folder gives an empty list instead of an exception. Entries come
  // in no set order, hence the sort.
  for (const auto &e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A download host over a folder of its own, the program's runtime with its
// DownloadHost and the real HTTP client, and the tab made on request.
struct World {
  // The host has to be running before the rig is made, since its url goes into the rig's options.
  // It runs even with withHost false, when the pane is given an empty address, so that a test can
  // show that no request came.
  explicit World(bool withHost = true) {
    kq::plat::makeDirs(site + "/ciku/pkg");
    host.start();
    rig = std::make_unique<KQPrefTestRig>(KQPrefTestRig::Options{
        .downloadHost = withHost ? host.url() : "", .http = std::make_shared<kq::plat::CurlHttp>()});
    (*rig->runtime)->service<KQCateHandOff>([this] { return new KQCateHandOff(loop.handOff()); });
  }
  // The order matters. The pane goes first so that nothing is handed to it; shutdown() then wakes
  // workers waiting in a hand-off and marks the runtime's own hand-offs shut; only then can the
  // join end soon. All of it needs the runtime, which the rig still holds until the members are
  // destroyed.
  ~World() {
    tab.reset();
    loop.shutdown();
    EXPECT_TRUE(kq::plat::joinWorkers(5000));
  }

  void serve(const std::string &name, std::string_view content) const {
    kq::plat::writeAtomic(site + "/ciku/" + name, content);
  }
  void serveList(std::string_view list = kList) const {
    serve("cate_list.ver", "7");
    serve("cate_list.xml", list);
  }
  void servePackage(const std::string &name, const kqtest::CatePackage &p = package()) const {
    ASSERT_TRUE(kqtest::writeCatePackage(site + "/ciku/pkg/" + name, p));
  }

  // The tab made, its online pane's fetch ended.
  Online &open() {
    // Bringing up the tab starts the fetch, so the list must be served before open() is called.
    tab = std::make_unique<KQPrefDictViewController>(*rig->context);
    tab->viewCreated();
    // The end of the fetch comes as a hand-off, so the indicator turns to 0 only while this thread
    // runs the loop.
    EXPECT_TRUE(loop.runUntil([&] { return pane().loadingIndicator.state == 0; }));
    return pane();
  }
  Online &pane() { return tab->onlinePane(); }

  // Clicks the row's control and runs hand-offs until no download is left.
  void download(int row) {
    pane().clickDownloadDict(row);
    // A click that was refused leaves the count at 0 and the wait ends at once, so the caller has
    // to look at the row to learn how it went.
    EXPECT_TRUE(loop.runUntil([&] { return pane().downloadCount() == 0; }, std::chrono::seconds(60)));
  }

  std::vector<std::string> rowNames() {
    std::vector<std::string> out;
    for (int r = 0; r < pane().numberOfRowsInTableView(); ++r) out.push_back(pane().row(r).name);
    return out;
  }
  files::Records stored() const {
    auto file = rig->read();
    // No file and a file without CateDict both count as no records.
    if (!file) return {};
    auto it = file->find("CateDict");
    return files::recordsOf(it == file->end() ? std::nullopt : std::optional<Value>(it->second));
  }
  std::string cateDir() const { return rig->root + "/KQInput/Dict/Cate"; }
  std::string tempDir() const { return kq::plat::rt().paths.temp(); }

  // Members are built in this order and destroyed in reverse: host needs site, and the rig with
  // its HTTP client goes before the host it talks to.
  std::string site = kqtest::freshFolder("site");
  kqtest::DownloadHost host{site};
  std::unique_ptr<KQPrefTestRig> rig;
  KQCateTestLoop loop;
  std::unique_ptr<KQPrefDictViewController> tab;
};

TEST(KQPrefOnlineDictViewController, TheListFillsThePopUpsAndShowsTheFirstCategory) {
  World w;
  w.serveList();
  Online &pane = w.open();
  EXPECT_EQ(pane.mainCatePopUpBtn.items, (std::vector<std::string>{"城市", "计算机"}));
  EXPECT_EQ(pane.secondCatePopUpBtn.items, (std::vector<std::string>{"北方", "南方"}));
  ASSERT_EQ(w.rowNames(), (std::vector<std::string>{"Abc地名", "地铁aB"}));
  const Row first = pane.row(0);
  EXPECT_EQ(first.type, "北方") << "the cate from after its first backslash";
  EXPECT_EQ(pane.row(1).type, "地铁站") << "without a backslash, whole";
  EXPECT_EQ(first.count, "300");
  EXPECT_EQ(first.date, "2014-03-05");
  EXPECT_EQ(first.control, Row::Control::Button);
  EXPECT_EQ(first.title, "下载");
  EXPECT_TRUE(first.enabled);

  pane.mainCatePopUpBtn.selection = 1;
  ASSERT_TRUE(pane.send("selectMainCate"));
  EXPECT_EQ(pane.secondCatePopUpBtn.items, (std::vector<std::string>{"编程"}));
  EXPECT_EQ(w.rowNames(), (std::vector<std::string>{"越界", "坏名", "无址"}));
  pane.mainCatePopUpBtn.selection = 0;
  ASSERT_TRUE(pane.send("selectMainCate"));
  pane.secondCatePopUpBtn.selection = 1;
  ASSERT_TRUE(pane.send("selectSecondCate"));
  EXPECT_EQ(w.rowNames(), (std::vector<std::string>{"港口", "Abc地名again"}));
}

TEST(KQPrefOnlineDictViewController, TheSearchFindsEitherCaseAndClearingItShowsTheCategory) {
  World w;
  w.serveList();
  Online &pane = w.open();
  // The second category is chosen so that the last case, with the text cleared, must return to it
  // and not merely to the first.
  pane.secondCatePopUpBtn.selection = 1;
  ASSERT_TRUE(pane.send("selectSecondCate"));
  struct Case {
    std::string text;
    // A search covers the whole tree, not just the category shown, and reads the type from the
    // cate attribute: 南方 finds 港口 but not Abc地名again, which sits under 南方 with the cate 城市\北方. The
    // two abc entries differ in name, so both are kept.
    std::vector<std::string> rows;
  } cases[] = {
      {"ab", {"Abc地名", "地铁aB", "Abc地名again"}},
      {"AB", {"Abc地名", "地铁aB", "Abc地名again"}},
      {"南方", {"港口"}},
      {"a?c", {"Abc地名", "Abc地名again"}},
      {"none", {}},
      {"", {"港口", "Abc地名again"}},
  };
  for (const Case &c : cases) {
    pane.searchCateField.title = c.text;
    ASSERT_TRUE(pane.send("searchCate"));
    EXPECT_EQ(w.rowNames(), c.rows) << c.text;
    EXPECT_TRUE(pane.onlineCateDictTableView.enabled) << c.text;
  }
}

TEST(KQPrefOnlineDictViewController, EveryFailedFetchLeavesTheGivenPaneEmptyWithoutAnError) {
  enum class Fault { None, NotFound, Drop, Garbage };
  struct Case {
    const char *name;
    bool withHost;
    std::string version;
    Fault fault;
    std::string list;
  } cases[] = {
      {"no DownloadHost", false, "7", Fault::None, kList},
      {"version 0", true, "0", Fault::None, kList},
      {"list 404", true, "7", Fault::NotFound, kList},
      {"list dropped", true, "7", Fault::Drop, kList},
      {"garbage", true, "7", Fault::Garbage, kList},
      {"not XML", true, "7", Fault::None, "<Root><MainCate name='a'>"},
      {"a DTD", true, "7", Fault::None, "<!DOCTYPE Root [<!ENTITY a 'b'>]><Root><MainCate name='&a;'/></Root>"},
      {"over the cap", true, "7", Fault::None, "<Root>" + std::string(5 << 20, ' ') + "</Root>"},
  };
  for (const Case &c : cases) {
    World w(c.withHost);
    w.serve("cate_list.ver", c.version);
    w.serve("cate_list.xml", c.list);
    kqtest::HostFault fault;
    fault.notFound = c.fault == Fault::NotFound ? std::optional<std::string>("gone") : std::nullopt;
    fault.drop = c.fault == Fault::Drop;
    fault.garbage = c.fault == Fault::Garbage;
    // Only the list is made to fail; the version is served as usual, so with a host and version 7
    // the fetch gets as far as the list.
    w.host.fault("/ciku/cate_list.xml", fault);
    Online &pane = w.open();
    EXPECT_EQ(pane.loadingIndicator.state, 0) << c.name;
    EXPECT_TRUE(pane.mainCatePopUpBtn.items.empty()) << c.name;
    EXPECT_TRUE(pane.secondCatePopUpBtn.items.empty()) << c.name;
    EXPECT_EQ(pane.numberOfRowsInTableView(), 0) << c.name;
    EXPECT_TRUE(pane.onlineCateDictTableView.enabled) << c.name;
    EXPECT_TRUE(w.rig->panels->alerts.empty()) << c.name;
    if (!c.withHost) {
      // The host is up but the pane was not given its address, so a single request would mean the
      // address came from somewhere else.
      EXPECT_EQ(w.host.requests(), 0u) << c.name;
    }
  }
}

TEST(KQPrefOnlineDictViewController, RowsFollowCateDictAcrossTheLocalPane) {
  World w;
  w.serveList();
  // Only the record is written, with a name unlike the list's and no abc.mvdic beside it: a row
  // counts as installed by its GUID in CateDict, not by its name or a file.
  w.rig->writeBehind("CateDict", Value(Array{cate("abc", "城市")}));
  Online &pane = w.open();
  EXPECT_EQ(pane.row(0).title, "已安装");
  EXPECT_FALSE(pane.row(0).enabled);
  EXPECT_EQ(pane.row(1).title, "下载");

  // Deleted in the local pane, then the turn back shows "下载".
  KQPrefLocalDictViewController &local = w.tab->localPane();
  local.updateView();
  local.loaclCateDictTableView.selection = 0;
  ASSERT_TRUE(local.send("deleteCateDict"));
  ASSERT_TRUE(w.tab->send("moreCateDict"));
  // The turn between the panes is timed by the rig's clock, so the clock must be moved on before
  // asking which pane shows.
  w.rig->clock->advance(2);
  ASSERT_FALSE(w.tab->localVisible());
  EXPECT_EQ(pane.row(0).title, "下载");
  EXPECT_TRUE(pane.row(0).enabled);

  // Installed here, it shows in the local list after the turn back.
  w.servePackage("metro.diz");
  w.download(1);
  EXPECT_EQ(pane.row(1).title, "已安装");
  ASSERT_TRUE(w.tab->send("moreCateDict"));
  w.rig->clock->advance(2);
  ASSERT_TRUE(w.tab->localVisible());
  ASSERT_EQ(local.numberOfRowsInTableView(), 1);
  EXPECT_EQ(local.objectValue(KQPrefLocalDictViewController::kNameColumn, 0), "地铁aB");
}

TEST(KQPrefOnlineDictViewController, ADownloadShowsItsProgressThenInstallsAndPostsTwo) {
  World w;
  w.serveList();
  w.servePackage("abc.diz", package(20000));
  Online &pane = w.open();
  // Posts are counted from here, so those made while the pane opened do not matter.
  const size_t postsBefore = w.rig->posts.size();
  pane.clickDownloadDict(0);
  // No hand-off has run since the click, so the click itself must switch the row to its bar.
  EXPECT_EQ(pane.row(0).control, Row::Control::Progress);
  EXPECT_EQ(pane.row(0).percent, 0);
  pane.clickDownloadDict(0);  // a second click meanwhile starts nothing
  std::vector<double> seen;
  // runUntil() tests this after each single hand-off, so a percent cannot be passed over between
  // two of them. The same percent may be seen twice, which is_sorted allows.
  ASSERT_TRUE(w.loop.runUntil(
      [&] {
        if (pane.row(0).control == Row::Control::Progress) seen.push_back(pane.row(0).percent);
        return pane.downloadCount() == 0;
      },
      std::chrono::seconds(60)));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_NE(std::find(seen.begin(), seen.end(), 90.0), seen.end()) << "90 at the end of the transfer";
  EXPECT_NE(std::find(seen.begin(), seen.end(), 99.0), seen.end()) << "then through the install";
  EXPECT_EQ(seen.back(), 100) << "full before the row turns installed";

  const Row done = pane.row(0);
  EXPECT_EQ(done.control, Row::Control::Button);
  EXPECT_EQ(done.title, "已安装");
  EXPECT_FALSE(done.enabled);
  EXPECT_EQ(w.host.count("/ciku/pkg/abc.diz"), 1u);
  EXPECT_TRUE(kq::plat::isRegularFile(w.cateDir() + "/abc.mvdic"));
  const files::Records records = w.stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(files::textOf(records[0], "GUID"), "abc");
  EXPECT_EQ(files::textOf(records[0], "Name"), "Abc地名");
  EXPECT_EQ(files::textOf(records[0], "Type"), "北方");
  EXPECT_EQ(files::textOf(records[0], "Version"), "2");
  ASSERT_EQ(w.rig->posts.size(), postsBefore + 1);
  EXPECT_EQ(w.rig->posts.back(), kKQPrefFlagDicts);
  EXPECT_TRUE(namesIn(w.tempDir()).empty());
}

TEST(KQPrefOnlineDictViewController, WithoutALengthTheBarStaysAtZeroUntilInstalled) {
  World w;
  w.serveList();
  w.servePackage("abc.diz", package(5000));
  w.host.fault("/ciku/pkg/abc.diz", {.chunkBytes = 4096, .chunkGapMs = 2});
  Online &pane = w.open();
  pane.clickDownloadDict(0);
  std::vector<double> seen;
  ASSERT_TRUE(w.loop.runUntil(
      [&] {
        if (pane.row(0).control == Row::Control::Progress) seen.push_back(pane.row(0).percent);
        return pane.downloadCount() == 0;
      },
      std::chrono::seconds(60)));
  ASSERT_FALSE(seen.empty());
  // The row goes from 0 straight to installed: 90, 99 and 100, which show when the length is
  // known, must not appear without one.
  EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 0);
  EXPECT_EQ(pane.row(0).title, "已安装");
}

TEST(KQPrefOnlineDictViewController, TwoRowsOfOneIdStartOneTransfer) {
  World w;
  w.serveList();
  w.servePackage("abc.diz");
  w.host.fault("/ciku/pkg/abc.diz", {.chunkBytes = 4096, .chunkGapMs = 20});
  Online &pane = w.open();
  // The two rows of id abc are in different second categories; only a search puts them in view
  // together.
  pane.searchCateField.title = "abc";
  ASSERT_TRUE(pane.send("searchCate"));
  ASSERT_EQ(w.rowNames(), (std::vector<std::string>{"Abc地名", "Abc地名again"}));
  pane.clickDownloadDict(0);
  EXPECT_EQ(pane.row(1).control, Row::Control::Progress) << "the other row of the id shows the transfer";
  // No hand-off has run since the first click, so the transfer still counts as running when the
  // second row is clicked.
  pane.clickDownloadDict(1);
  ASSERT_TRUE(w.loop.runUntil([&] { return pane.downloadCount() == 0; }, std::chrono::seconds(60)));
  EXPECT_EQ(w.host.count("/ciku/pkg/abc.diz"), 1u);
  EXPECT_EQ(w.stored().size(), 1u);
  EXPECT_EQ(pane.row(0).title, "已安装");
  EXPECT_EQ(pane.row(1).title, "已安装");
}

TEST(KQPrefOnlineDictViewController, AFailedDownloadEndsInRetryWithItsCauseAndChangesNothing) {
  struct Case {
    const char *name;
    kqtest::HostFault fault;
    // fault breaks the transfer and damage the package itself. A damaged package still arrives
    // whole as far as HTTP can tell, which is why its cause is kPackage and not kTransfer.
    kqtest::CatePackageFault damage;
    KQCateFailure cause;
  } cases[] = {
      {"dropped", {.drop = true}, kqtest::CatePackageFault::None, KQCateFailure::kTransfer},
      {"404", {.notFound = std::string("gone")}, kqtest::CatePackageFault::None, KQCateFailure::kTransfer},
      {"truncated transfer", {.lengthExcess = 500}, kqtest::CatePackageFault::None, KQCateFailure::kTransfer},
      {"truncated package", {}, kqtest::CatePackageFault::TruncatedBody, KQCateFailure::kPackage},
      {"corrupted package", {}, kqtest::CatePackageFault::CorruptByte, KQCateFailure::kPackage},
  };
  for (const Case &c : cases) {
    World w;
    w.serveList();
    kqtest::CatePackage p = package();
    p.fault = c.damage;
    w.servePackage("abc.diz", p);
    w.host.fault("/ciku/pkg/abc.diz", c.fault);
    // An earlier file of the id, which no record lists.
    ASSERT_TRUE(kq::plat::makeDirs(w.cateDir()));
    // The file alone does not make the row installed, so it can still be clicked, and a failed
    // install must leave these bytes as they are.
    ASSERT_TRUE(kq::plat::writeAtomic(w.cateDir() + "/abc.mvdic", "earlier"));
    Online &pane = w.open();
    w.download(0);
    const Row r = pane.row(0);
    EXPECT_EQ(r.title, "重试") << c.name;
    EXPECT_TRUE(r.enabled) << c.name;
    EXPECT_EQ(r.tip, Online::causeText(c.cause)) << c.name;
    // The comparison above would also hold if both texts were empty; the user must be given a
    // cause.
    EXPECT_FALSE(r.tip.empty()) << c.name;
    auto earlier = kq::plat::readFile(w.cateDir() + "/abc.mvdic", 1024);
    ASSERT_TRUE(earlier) << c.name;
    EXPECT_EQ(kq::plat::asText(*earlier), "earlier") << c.name;
    EXPECT_TRUE(w.stored().empty()) << c.name;
    EXPECT_TRUE(namesIn(w.tempDir()).empty()) << c.name;
  }
}

TEST(KQPrefOnlineDictViewController, AnUnsafeIdOrUrlFailsAtOnceWithoutARequest) {
  World w;
  w.serveList();
  // 坏名 points at this package, so its address is good and only the id ../abc can be the reason for
  // refusing it.
  w.servePackage("abc.diz");
  Online &pane = w.open();
  pane.mainCatePopUpBtn.selection = 1;
  ASSERT_TRUE(pane.send("selectMainCate"));
  // Opening the pane has already made requests for the version and the list, so the count is taken
  // after it.
  const size_t requests = w.host.requests();
  for (int r = 0; r < 3; ++r) {
    pane.clickDownloadDict(r);
    // No hand-off runs in this loop, so the refusal has to be complete when the click returns.
    EXPECT_EQ(pane.downloadCount(), 0u) << r;
    EXPECT_EQ(pane.row(r).title, "重试") << r;
    EXPECT_EQ(pane.row(r).tip, Online::causeText(KQCateFailure::kUnsafe)) << r;
  }
  EXPECT_EQ(w.host.requests(), requests);
  // The list fetch saves cate_list.xml in this same folder, so that file is allowed and no other.
  EXPECT_TRUE(namesIn(w.cateDir()).empty() || namesIn(w.cateDir()) == std::vector<std::string>{"cate_list.xml"});
  EXPECT_TRUE(w.stored().empty());
}

TEST(KQPrefOnlineDictViewController, AFiftyFirstDictionaryIsRefusedWithTheLocalAlert) {
  World w;
  w.serveList();
  w.servePackage("abc.diz");
  Array fifty;
  // Fifty different GUIDs, none of them in the list, so abc is not yet installed and would be
  // number fifty-one.
  for (int k = 0; k < 50; ++k) fifty.push_back(cate("local" + std::to_string(k), "d"));
  w.rig->writeBehind("CateDict", Value(fifty));
  Online &pane = w.open();
  // The alert comes up during the click, so its answer must be ready beforehand.
  w.rig->panels->answerAlert(1);
  pane.clickDownloadDict(0);
  EXPECT_EQ(pane.downloadCount(), 0u);
  ASSERT_EQ(w.rig->panels->alerts.size(), 1u);
  EXPECT_EQ(w.rig->panels->alerts[0].informative, "最多可使用50个分类词库");
  EXPECT_EQ(pane.row(0).title, "重试");
  EXPECT_EQ(w.host.count("/ciku/pkg/abc.diz"), 0u);
  EXPECT_EQ(w.stored().size(), 50u);
}

TEST(KQPrefOnlineDictViewController, QuittingMidDownloadEndsCleanly) {
  auto w = std::make_unique<World>();
  w->serveList();
  w->servePackage("abc.diz");
  w->host.fault("/ciku/pkg/abc.diz", {.blackHole = true});
  w->open().clickDownloadDict(0);
  // The version, the list and the package make three requests, so from here on the download is
  // under way and waiting on the host.
  ASSERT_TRUE(w->host.waitForRequests(3, 10000));
  // The pane goes first, as the window does at quit; the workers then end
  // within the platform's bound and reach nothing.
  w->tab.reset();
  const auto start = std::chrono::steady_clock::now();
  // This makes the stuck transfer abort and refuses later hand-offs; without it the join would
  // wait on a host that sends nothing.
  w->loop.shutdown();
  EXPECT_TRUE(kq::plat::joinWorkers(2000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(kq::plat::isRegularFile(w->cateDir() + "/abc.mvdic"));
  EXPECT_TRUE(w->stored().empty());
  w.reset();
}

}  // namespace
