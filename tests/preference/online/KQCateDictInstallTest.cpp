// A category dictionary from the local download host through the
// dictionary manager's package install: the image it becomes, and every
// damaged package or unwritable destination failing with its cause while
// the earlier file stays byte for byte and no temporary file is left.
#include <gtest/gtest.h>
#include <dirent.h>

#include <string>
#include <vector>

#include "KQCateDictInstall.h"
#include "KQCateOnlineRig.h"
#include "KQCateTestLoop.h"
#include "KQDictMgrTestSupport.h"
#include "KQPrefCateDictDownload.h"
#include "platform/core/Workers.h"

namespace {

using kqtest::CatePackage;
using kqtest::CatePackageFault;

// install() waits until ended is no longer empty, so both final callbacks must set it; progress
// keeps each reported percent in order, since a test looks at the last two.
struct Outcome : KQCateDownloadDelegate {
  void downloadProgress(const std::shared_ptr<KQCateDictItem> &, double percent) override {
    progress.push_back(percent);
  }
  void downloadSuccess(const std::shared_ptr<KQCateDictItem> &) override { ended = "success"; }
  void downloadFail(const std::shared_ptr<KQCateDictItem> &, KQCateFailure why) override {
    ended = "fail";
    cause = why;
  }
  std::vector<double> progress;
  std::string ended;
  KQCateFailure cause = KQCateFailure::kNone;
};

CatePackage sample(uint32_t records, CatePackageFault fault = CatePackageFault::None) {
  CatePackage p;
  p.stringId = "cate-1";
  p.name = u"城市";
  p.records = kqtest::madeUpRecords(records);
  p.fault = fault;
  return p;
}

// Serves the package, downloads and installs it as id "cities".
std::shared_ptr<Outcome> install(KQCateOnlineRig &rig, const CatePackage &p) {
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; a package
  // that could not be written is noted and the download still runs.
  EXPECT_TRUE(kqtest::writeCatePackage(rig.site + "/ciku/pkg.diz", p));
  auto item = std::make_shared<KQCateDictItem>();
  item->pGUID = "cities";
  item->pURL = rig.host.url() + "/ciku/pkg.diz";
  KQCateTestLoop loop;
  auto outcome = std::make_shared<Outcome>();
  auto download = KQPrefCateDictDownload::initWithDelegate(outcome, loop.handOff(), KQCateDictInstall);
  // The worker's copies keep the downloader and the item alive should this function give up
  // waiting first.
  kq::plat::spawn("cate-download", [download, item] { download->downloadCateDict(item); });
  // This thread has to run the hand-offs before it joins: a blocking hand-off holds its worker
  // until the loop here has run it, so joining first could use up the whole limit.
  EXPECT_TRUE(loop.runUntil([&] { return !outcome->ended.empty(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(kq::plat::joinWorkers(10000));
  return outcome;
}

// Counts entries, folders included, whose names do not start with a dot. A folder that cannot be
// opened counts as 0, the same as an empty one.
size_t filesIn(const std::string &folder) {
  size_t n = 0;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

TEST(KQCateDictInstall, TheQuantilesSampleTheRecordCountsSteps) {
  struct Case {
    uint32_t records;
    std::vector<std::pair<uint32_t, uint32_t>> slots;  // {slot, record sampled or ~0 for none}
  } cases[] = {{2000, {{0, 0}, {1, 2}, {2, 4}, {999, 1998}}}, {999, {{0, 0}, {1, ~0u}, {999, ~0u}}}};
  for (const Case &c : cases) {
    KQCateOnlineRig rig;
    auto outcome = install(rig, sample(c.records));
    ASSERT_EQ(outcome->ended, "success") << c.records;
    // The next check indexes size() - 2, which for fewer than two reports would wrap round to a
    // huge index.
    ASSERT_GE(outcome->progress.size(), 2u) << c.records;
    EXPECT_EQ(outcome->progress[outcome->progress.size() - 2], 99) << c.records;
    EXPECT_EQ(outcome->progress.back(), 100) << c.records;
    kqdmtest::Image img(rig.cate() + "/cities.mvdic");
    ASSERT_TRUE(img.opened) << c.records;
    // Each expected value is the record count less the sampled record: with 2000 records slot 1
    // samples record 2 and holds 1998, slot 999 samples record 1998 and holds 2. With 999 records
    // slot 0 holds 999 and the slots marked ~0 must be zero.
    for (auto [slot, record] : c.slots)
      EXPECT_EQ(img.quantile(slot), record == ~0u ? 0u : c.records - record) << c.records << " slot " << slot;
    EXPECT_EQ(filesIn(kq::plat::rt().paths.temp()), 0u);
  }
}

TEST(KQCateDictInstall, ABodyOverFourMiBInstalls) {
  KQCateOnlineRig rig;
  // 4 MiB is 4,194,304 bytes, so 220,000 records pass it as soon as they average 20 bytes each:
  // 4,400,000.
  auto outcome = install(rig, sample(220000));
  ASSERT_EQ(outcome->ended, "success");
  kqdmtest::Image img(rig.cate() + "/cities.mvdic");
  ASSERT_TRUE(img.opened);
  EXPECT_EQ(img.u32At(168), 220000u);
}

TEST(KQCateDictInstall, DamagedPackagesAndUnwritableDestinationsFailAndChangeNothing) {
  struct Case {
    const char *name;
    CatePackageFault fault;
    bool destinationIsFolder;
    KQCateFailure cause;
  } cases[] = {
      {"truncated body", CatePackageFault::TruncatedBody, false, KQCateFailure::kPackage},
      {"corrupt byte", CatePackageFault::CorruptByte, false, KQCateFailure::kPackage},
      {"short header", CatePackageFault::ShortHeader, false, KQCateFailure::kPackage},
      {"record past the body", CatePackageFault::RecordPastBody, false, KQCateFailure::kPackage},
      {"bomb", CatePackageFault::Bomb, false, KQCateFailure::kPackage},
      {"destination a folder", CatePackageFault::None, true, KQCateFailure::kWrite},
  };
  for (const Case &c : cases) {
    KQCateOnlineRig rig;
    kq::plat::makeDirs(rig.cate());
    const std::string earlier = "an earlier dictionary";
    if (c.destinationIsFolder) {
      // A folder takes the file's own name while the package itself is undamaged, so the expected
      // cause is the write.
      kq::plat::makeDirs(rig.cate() + "/cities.mvdic");
    } else {
      ASSERT_TRUE(kq::plat::writeAtomic(rig.cate() + "/cities.mvdic", earlier));
    }
    auto outcome = install(rig, sample(300, c.fault));
    EXPECT_EQ(outcome->ended, "fail") << c.name;
    EXPECT_EQ(outcome->cause, c.cause) << c.name;
    if (!c.destinationIsFolder) {
      auto kept = kq::plat::readFile(rig.cate() + "/cities.mvdic", 1024);
      ASSERT_TRUE(kept) << c.name;
      EXPECT_EQ(kq::plat::asText(*kept), earlier) << c.name;
    }
    EXPECT_EQ(filesIn(kq::plat::rt().paths.temp()), 0u) << c.name;
    // The one entry is the earlier file, or the folder that took its name; a second would be
    // something the failed install left behind.
    EXPECT_EQ(filesIn(rig.cate()), 1u) << c.name;
  }
}

}  // namespace
