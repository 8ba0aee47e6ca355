// One category dictionary's download on a worker against the local download
// host, with the install as a function: the progress the pane hears, the
// causes of failure, what is left on disk, and quitting mid-transfer. The
// same cases run in the ThreadSanitizer tree.
#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <string>
#include <vector>

#include "KQCateOnlineRig.h"
#include "KQCateTestLoop.h"
#include "KQPrefCateDictDownload.h"
#include "platform/core/Workers.h"

namespace {

using kq::plat::rt;

// What the pane hears, in order; checked to arrive on the test's thread.
class Heard : public KQCateDownloadDelegate {
 public:
  void downloadProgress(const std::shared_ptr<KQCateDictItem> &, double percent) override {
    progress.push_back(percent);
  }
  void downloadSuccess(const std::shared_ptr<KQCateDictItem> &) override { ended.push_back("success"); }
  void downloadFail(const std::shared_ptr<KQCateDictItem> &, KQCateFailure why) override {
    ended.push_back("fail");
    cause = why;
  }
  // These fields have no lock. They rely on the delegate's calls going through the loop's
  // hand-off, so that the test's thread both writes and reads them.
  std::vector<double> progress;
  // Both endings share one list, so comparing it with a single element also catches a second
  // ending or a success followed by a failure.
  std::vector<std::string> ended;
  KQCateFailure cause = KQCateFailure::kNone;
};

// The install stand-in: records what it was given, reports progress, then
// copies the package into place or fails with its cause.
struct FakeInstall {
  // Atomic because the worker increments it while the test's thread may read it.
  std::atomic<int> calls{0};
  std::string package;  // written on the worker, read after it joined
  // Set before the worker is spawned and only read afterwards, so it needs no lock.
  KQCateFailure result = KQCateFailure::kNone;

  KQCateInstall fn() {
    // The function keeps a bare pointer to this object, so the object must outlive the worker; the
    // tests join the workers before it goes out of scope.
    return [this](const std::string &from, const std::string &to, const std::function<void(double)> &progress) {
      ++calls;
      package = from;
      // Progress is a fraction of the install, not a percentage. Full progress is reported even
      // when a failure follows, which lets the failure cases check that the pane's bar still stays
      // below 100.
      progress(0.5);
      progress(1.0);
      if (result != KQCateFailure::kNone) return result;
      auto bytes = kq::plat::readFile(from, 64 << 20);
      return bytes && kq::plat::writeAtomic(to, kq::plat::ByteView(*bytes)) ? KQCateFailure::kNone
                                                                            : KQCateFailure::kWrite;
    };
  }
};

std::shared_ptr<KQCateDictItem> item(const KQCateOnlineRig &rig, const std::string &guid, const std::string &path) {
  auto it = std::make_shared<KQCateDictItem>();
  it->pName = "n";
  it->pGUID = guid;
  // An empty path yields an empty URL instead of the bare folder's address, which is how the
  // refusal test asks for a missing URL.
  it->pURL = path.empty() ? "" : rig.host.url() + "/ciku/" + path;
  return it;
}

size_t filesIn(const std::string &folder) {
  size_t n = 0;
  // A folder that cannot be opened counts as empty. Names beginning with a dot are skipped, which
  // leaves out the entries for the folder itself and its parent.
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// Runs one download on a worker while the test's thread takes its calls.
void run(KQCateTestLoop &loop, const std::shared_ptr<Heard> &heard, FakeInstall &install,
         const std::shared_ptr<KQCateDictItem> &it) {
  auto download = KQPrefCateDictDownload::initWithDelegate(heard, loop.handOff(), install.fn());
  // The capture holds shared ownership of the download and the item until the worker is done.
  kq::plat::spawn("cate-download", [download, it] { download->downloadCateDict(it); });
  // These are expectations and not assertions, so a timeout here still goes on to the join.
  // Returning early would leave the worker using the caller's loop and install. The final drain
  // delivers calls queued after the first ending, so a surplus one shows up in the caller's
  // checks.
  EXPECT_TRUE(loop.runUntil([&] { return !heard->ended.empty(); }));
  EXPECT_TRUE(kq::plat::joinWorkers(10000));
  loop.drain();
}

std::string bytes(size_t n) {
  std::string s(n, '\0');
  // The bytes run 7, 38, 69 and so on, repeating only after 256, so a lost or shifted piece
  // changes the content unless it is a multiple of 256 long.
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>(k * 31 + 7);
  return s;
}

TEST(KQCateDictDownload, AKnownLengthRisesTo90ThroughTheInstallTo99AndEndsFull) {
  KQCateOnlineRig rig;
  const std::string body = bytes(3 << 20);
  rig.serve("pkg.diz", body);
  KQCateTestLoop loop;
  auto heard = std::make_shared<Heard>();
  FakeInstall install;
  run(loop, heard, install, item(rig, "cities", "pkg.diz"));
  EXPECT_EQ(heard->ended, (std::vector<std::string>{"success"}));
  // The least possible sequence is 0, 90, 99, 100: the start, the end of the transfer, the end of
  // the install and completion.
  ASSERT_GE(heard->progress.size(), 4u);
  EXPECT_EQ(heard->progress.front(), 0);
  // Strictly rising, so a repeated value fails as well as a falling one.
  for (size_t k = 1; k < heard->progress.size(); ++k) EXPECT_GT(heard->progress[k], heard->progress[k - 1]);
  EXPECT_NE(std::find(heard->progress.begin(), heard->progress.end(), 90.0), heard->progress.end());
  EXPECT_NE(std::find(heard->progress.begin(), heard->progress.end(), 99.0), heard->progress.end());
  EXPECT_EQ(heard->progress.back(), 100) << "full before success";
  // The package went through a private temporary, never named by the id.
  EXPECT_EQ(install.package.rfind(rt().paths.temp() + "/", 0), 0u) << install.package;
  EXPECT_EQ(install.package.find("cities"), std::string::npos);
  auto installed = kq::plat::readFile(rig.cate() + "/cities.mvdic", 64 << 20);
  ASSERT_TRUE(installed);
  EXPECT_EQ(kq::plat::asText(*installed), body);
  EXPECT_EQ(filesIn(rt().paths.temp()), 0u);
}

TEST(KQCateDictDownload, WithoutALengthTheBarStaysAtZero) {
  KQCateOnlineRig rig;
  rig.serve("pkg.diz", bytes(200000));
  // At 16384 bytes a chunk, the 200000 bytes take 13 chunks, and the response carries no total
  // from which a percentage could be worked out.
  rig.host.fault("/ciku/pkg.diz", {.chunkBytes = 16384, .chunkGapMs = 5});
  KQCateTestLoop loop;
  auto heard = std::make_shared<Heard>();
  FakeInstall install;
  run(loop, heard, install, item(rig, "cities", "pkg.diz"));
  EXPECT_EQ(heard->ended, (std::vector<std::string>{"success"}));
  // Only the opening 0 is heard: the install's own 0.5 and 1.0 do not move the bar either, and
  // success arrives without a 100 before it.
  EXPECT_EQ(heard->progress, (std::vector<double>{0}));
  EXPECT_EQ(filesIn(rt().paths.temp()), 0u);
}

TEST(KQCateDictDownload, AFailedTransferOrInstallEndsInFailureWithItsCause) {
  struct Case {
    const char *name;
    kqtest::HostFault fault;
    KQCateFailure install;
    KQCateFailure cause;
    int installs;
  } cases[] = {
      {"dropped", {.drop = true}, KQCateFailure::kNone, KQCateFailure::kTransfer, 0},
      {"404", {.notFound = std::string("gone")}, KQCateFailure::kNone, KQCateFailure::kTransfer, 0},
      {"truncated", {.lengthExcess = 1000}, KQCateFailure::kNone, KQCateFailure::kTransfer, 0},
      {"garbage", {.garbage = true}, KQCateFailure::kNone, KQCateFailure::kTransfer, 0},
      {"damaged package", {}, KQCateFailure::kPackage, KQCateFailure::kPackage, 1},
      {"unwritable", {}, KQCateFailure::kWrite, KQCateFailure::kWrite, 1},
  };
  for (const Case &c : cases) {
    KQCateOnlineRig rig;
    rig.serve("pkg.diz", bytes(100000));
    rig.host.fault("/ciku/pkg.diz", c.fault);
    kq::plat::makeDirs(rig.cate());
    // An earlier dictionary is put in place so that the checks below can tell a failure that
    // leaves it alone from one that truncates, replaces or removes it.
    ASSERT_TRUE(kq::plat::writeAtomic(rig.cate() + "/cities.mvdic", "earlier"));
    KQCateTestLoop loop;
    auto heard = std::make_shared<Heard>();
    FakeInstall install;
    install.result = c.install;
    run(loop, heard, install, item(rig, "cities", "pkg.diz"));
    EXPECT_EQ(heard->ended, (std::vector<std::string>{"fail"})) << c.name;
    EXPECT_EQ(heard->cause, c.cause) << c.name;
    EXPECT_EQ(install.calls, c.installs) << c.name;
    for (double percent : heard->progress) EXPECT_LT(percent, 100) << c.name << ": never full when it failed";
    auto earlier = kq::plat::readFile(rig.cate() + "/cities.mvdic", 1024);
    ASSERT_TRUE(earlier) << c.name;
    EXPECT_EQ(kq::plat::asText(*earlier), "earlier") << c.name;
    EXPECT_EQ(filesIn(rt().paths.temp()), 0u) << c.name;
  }
}

TEST(KQCateDictDownload, AnUnsafeIdOrUrlFailsAtOnceWithoutTraffic) {
  struct Case {
    // The id becomes the installed file's name, so a separator or a parent reference would lead
    // out of the category folder. The other rows try an empty id, an empty URL and an id of 65
    // characters.
    std::string guid, path;
  } cases[] = {{"../cities", "pkg.diz"}, {"a/b", "pkg.diz"}, {"", "pkg.diz"}, {"cities", ""},
               {std::string(65, 'a'), "pkg.diz"}};
  for (const Case &c : cases) {
    // A fresh host for each row starts the request count at 0, so a single request made before the
    // refusal would show.
    KQCateOnlineRig rig;
    rig.serve("pkg.diz", bytes(1000));
    KQCateTestLoop loop;
    auto heard = std::make_shared<Heard>();
    FakeInstall install;
    run(loop, heard, install, item(rig, c.guid, c.path));
    EXPECT_EQ(heard->ended, (std::vector<std::string>{"fail"})) << c.guid;
    EXPECT_EQ(heard->cause, KQCateFailure::kUnsafe) << c.guid;
    EXPECT_EQ(rig.host.requests(), 0u) << c.guid;
    EXPECT_EQ(install.calls, 0) << c.guid;
  }
}

TEST(KQCateDictDownload, QuittingMidTransferEndsTheWorkerWithoutACallback) {
  KQCateOnlineRig rig;
  rig.serve("pkg.diz", bytes(1000));
  rig.host.fault("/ciku/pkg.diz", {.blackHole = true});
  // Declared outside the inner scope so that both outlive the loop and can be examined after it is
  // gone.
  auto heard = std::make_shared<Heard>();
  FakeInstall install;
  {
    KQCateTestLoop loop;
    auto download = KQPrefCateDictDownload::initWithDelegate(heard, loop.handOff(), install.fn());
    kq::plat::spawn("cate-download", [download, it = item(rig, "cities", "pkg.diz")] { download->downloadCateDict(it); });
    // Waiting until the host has seen the request ensures that the shutdown falls within a
    // transfer, not before it starts.
    ASSERT_TRUE(rig.host.waitForRequests(1, 10000));
    // Calls already queued are delivered first; the loop is then shut down before the join,
    // because the worker may still try to hand over a call that nobody would take.
    loop.drain();
    loop.shutdown();
    // The transfer aborts and the refused hand-off returns at once.
    EXPECT_TRUE(kq::plat::joinWorkers(5000));
  }
  EXPECT_TRUE(heard->ended.empty());
  EXPECT_EQ(install.calls, 0);
  EXPECT_EQ(filesIn(rt().paths.temp()), 0u);
  EXPECT_FALSE(kq::plat::isRegularFile(rig.cate() + "/cities.mvdic"));
}

}  // namespace
