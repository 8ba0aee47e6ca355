// The version update service against the local download host: the check's
// table, the download with its progress and checks, and what the service
// refuses to trust. Delegate calls arrive on the main thread, whose events
// the tests run while they wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <string>
#include <vector>

#include "FakeHosts.h"
#include "KQUpdateSite.h"
#include "common/KQPreference.h"
#include "common/KQVersionUpdate.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"
#include "platform/qt/MainThread.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace kq::plat;
using kqtest::UpdateSite;

// Every call the service makes, in order, as text.
class Recorder : public KQVersionUpdateDelegate {
 public:
  // A field the manifest did not supply appears as "?", so a missing value shows in the compared
  // text instead of failing on an empty optional.
  void checkFindVersion(const KQVersionInfo &i) override { add("checkFindVersion " + i.pVersion.value_or("?")); }
  void checkFindDownloadVersion(const KQVersionInfo &i) override {
    add("checkFindDownloadVersion " + i.pVersion.value_or("?") + " " + i.pFileName.value_or("?"));
  }
  void checkNoVersion() override { add("checkNoVersion"); }
  // Progress is kept apart from calls because the number of reports depends on how the data
  // arrives. The tests can then compare calls with an exact list.
  void downloadProcess(const KQVersionInfo &i) override {
    progress.push_back(i.dPercent);
    onMain = onMain && MainThread::isMainThread();
  }
  void downloadFinished(const KQVersionInfo &i) override {
    add("downloadFinished " + i.pVersion.value_or("?") + " " + i.pFileName.value_or("?"));
    finishedPercent = i.dPercent;
  }
  void downloadFail() override { add("downloadFail"); }

  std::vector<std::string> calls;
  std::vector<double> progress;
  // Stays at -1 unless downloadFinished arrives.
  double finishedPercent = -1;
  // Turns false at the first call off the main thread and stays so, whatever comes after.
  bool onMain = true;

 private:
  void add(std::string call) {
    onMain = onMain && MainThread::isMainThread();
    calls.push_back(std::move(call));
  }
};

// One test's world: a download host over its own folder, a data folder,
// the build settings pointing at the host with the test key.
class Rig {
 public:
  // Leaving out the key or the host keeps that setting at its default, which is how tests get a
  // service without a signing key or without a download host.
  explicit Rig(bool withKey = true, bool withHost = true)
      : site(kqtest::freshFolder("site")), host(site.folder()), data(kqtest::freshFolder("data")) {
    // The host is started before its address is read for the settings.
    EXPECT_TRUE(host.start());
    Settings s;
    if (withHost) s.downloadHost = host.url();
    if (withKey) s.updateSigningKey = kqtest::updateKeys().publicKey;
    runtime = std::make_unique<ScopedRuntime>(
        Runtime::Parts{.paths = Paths::underRoot(data), .settings = s, .http = std::make_shared<CurlHttp>()});
    // The service is made after the runtime, so it finds this rig's paths, settings and HTTP
    // client. It is given the address of a member, which the destructor has to take back.
    service = KQVersionUpdate::initWithDelegate(&recorder);
  }
  // A worker may still hold a reference to the service and so keep it alive past this rig.
  // Detaching first ensures it does not call a recorder that is gone.
  ~Rig() { service->forgetDelegate(); }

  // Read from the current runtime, so the path is right only while this rig's runtime is the one
  // in place.
  std::string install() const { return rt().paths.install(); }

  // Runs one of the service's operations on a worker, as the about program
  // does, while the main thread takes its calls.
  void onWorker(void (KQVersionUpdate::*op)()) {
    // The lambda copies the shared pointer, so the service lives until the operation returns.
    spawn("test", [s = service, op] { (s.get()->*op)(); });
    // Waits up to 30 seconds for the workers to end while running the main thread's events.
    // Blocking here instead would keep the delegate calls from arriving.
    EXPECT_TRUE(kqtest::spinUntil([] { return runningWorkers() == 0; }, std::chrono::seconds(30)));
    // The condition is never true, so this runs events for the full 20 ms and delivers calls the
    // worker posted just before it ended.
    kqtest::spinUntil([] { return false; }, std::chrono::milliseconds(20));  // posted calls
  }
  void check() { onWorker(&KQVersionUpdate::checkNewVersion); }
  void download() { onWorker(&KQVersionUpdate::downloadNewVersion); }

  // A manifest for pkg/<name> holding content, published.
  plist::Dict release(const std::string &version, const std::string &name, const std::string &content) {
    // The file is stored under its plain last name while the manifest keeps the name as given. The
    // manifest is returned so that a test can alter it and publish it again.
    site.package(kq::plat::lastPathComponent(name), content);
    plist::Dict m = site.manifestFor(version, name, host.url());
    site.publish(m);
    return m;
  }

  // A download record in the preferences.
  void record(const std::string &version, const std::string &path) {
    IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
    store->setValueByKey(plist::Value(plist::Dict{{"downloadVersion", version}, {"downloadFilePath", path}}),
                         KQPrefKey::newVersionInfo);
    // A failed ASSERT in a helper returns from the helper only; the test goes on with the failure
    // noted.
    ASSERT_TRUE(store->savePreference());
  }
  std::optional<plist::Value> recorded() {
    IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
    // Reloads first, so the answer is what was really saved to the file and not a value still only
    // in memory.
    store->updatePreference();
    return store->valueByKey(KQPrefKey::newVersionInfo);
  }
  // The package downloaded once, verified, recorded.
  void downloaded(const std::string &version, const std::string &name, const std::string &content) {
    // Leaves the same state as a finished download, a file in Install/ and a record of its path,
    // without sending a request.
    makeDirs(install(), 0700);
    ASSERT_TRUE(writeAtomic(install() + "/" + name, content));
    record(version, install() + "/" + name);
  }

  // The order of these members matters. The host is built over the site's folder, so the site
  // comes first. Members are destroyed in reverse, so the rig lets go of the service before the
  // recorder and the runtime.
  UpdateSite site;
  kqtest::DownloadHost host;
  std::string data;
  std::unique_ptr<ScopedRuntime> runtime;
  Recorder recorder;
  std::shared_ptr<KQVersionUpdate> service;
};

// Makes content that is the same on each run but not uniform: byte k is seed + 7k, cut to eight
// bits. With seed 'a' it starts 97, 104, 111.
std::string bytes(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>(seed + k * 7);
  return s;
}

// Only the parts both versions have are compared, so 1.2 equals 1.2.1. A part counts up to its
// first character that is no digit, and an empty one is 0: 1..2 against 1.0.1 compares 1 with 1, 0
// with 0, then 2 with 1.
TEST(KQVersionUpdate, VersionsCompareByTheirSharedParts) {
  const std::string thirty(30, '9');
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"1.1.27", "1.1.27", 0},        {"1.1.28", "1.1.27", 1},       {"1.1.27", "1.2", -1},
      {"1.2", "1.2.1", 0},            {"1.2.1", "1.2", 0},           {"1.10", "1.9", 1},
      {"1.1.27.1", "1.1.27", 0},      {"2", "1.99.99", 1},           {"1.2a", "1.2", 0},
      {"1.x", "1.0", 0},              {"", "0", 0},                  {"01.002", "1.2", 0},
      {"1..2", "1.0.1", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(KQVersionUpdate::compareNewVersion(c.a, c.b), c.expected);
    // Swapping the arguments must flip the sign, which covers the other direction of each row.
    EXPECT_EQ(KQVersionUpdate::compareNewVersion(c.b, c.a), -c.expected);
  }
  // A part too long for any integer is held at the largest, never wrapped.
  EXPECT_EQ(KQVersionUpdate::compareNewVersion("1." + thirty, "1.18446744073709551614"), 1);
  // Both second parts are beyond the limit, so both are held at the same largest value and compare
  // as equal.
  EXPECT_EQ(KQVersionUpdate::compareNewVersion("1." + thirty, "1." + thirty + "9"), 0);
  // The second part is ten times 2^64. Wrapped to 64 bits it would be 0 and lose to 9; held at the
  // largest value it wins.
  EXPECT_EQ(KQVersionUpdate::compareNewVersion("1.184467440737095516160", "1.9"), 1);
}

TEST(KQVersionUpdate, ANewerVersionDownloadsWithRisingProgressAndIsRecorded) {
  Rig r;
  // 262,144 bytes, enough for the transfer to report progress more than once, as the test requires
  // below.
  const std::string content = bytes(256 << 10, 'a');
  r.release("1.2.0", "kqinput_1.2.0_amd64.deb", content);
  r.check();
  EXPECT_EQ(r.recorder.calls, std::vector<std::string>{"checkFindVersion 1.2.0"});
  // The check alone fills in the manifest's fields, before anything is downloaded.
  KQVersionInfo info = r.service->versionInfo();
  EXPECT_EQ(info.pMessage, "a test release");
  EXPECT_EQ(info.pCmdLine, "rm -rf ~") << "kept, never run";

  r.download();
  const std::string path = r.install() + "/kqinput_1.2.0_amd64.deb";
  EXPECT_EQ(r.recorder.calls,
            (std::vector<std::string>{"checkFindVersion 1.2.0", "downloadFinished 1.2.0 " + path}));
  EXPECT_TRUE(r.recorder.onMain);
  EXPECT_EQ(r.recorder.finishedPercent, 100);
  // Asserted because front() and back() below need a list that is not empty.
  ASSERT_GE(r.recorder.progress.size(), 2u);
  for (size_t k = 1; k < r.recorder.progress.size(); ++k) {
    // Equal neighbours are allowed: progress may stand still but not fall.
    EXPECT_GE(r.recorder.progress[k], r.recorder.progress[k - 1]);
  }
  EXPECT_GT(r.recorder.progress.front(), 0);
  EXPECT_EQ(r.recorder.progress.back(), 90) << "data alone reaches 90, the check the rest";
  auto file = readFile(path, 1 << 20);
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(asText(*file)), content);
  struct stat st;
  // lstat does not follow links, so the mode is that of Install/ itself. It must be open to its
  // owner only.
  ASSERT_EQ(::lstat(r.install().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The record holds the version and the full path of the file, and a later check decides by it
  // whether to fetch again.
  EXPECT_EQ(r.recorded(), plist::Value(plist::Dict{{"downloadVersion", "1.2.0"}, {"downloadFilePath", path}}));
}

// When the recorded version matches the manifest and the file still passes its digest and
// signature, the check reports a finished download instead of a new version.
TEST(KQVersionUpdate, AVerifiedDownloadIsOfferedWithoutFetchingItAgain) {
  Rig r;
  const std::string content = bytes(4096, 'p');
  r.release("1.2.0", "p.pkg", content);
  r.downloaded("1.2.0", "p.pkg", content);
  r.check();
  EXPECT_EQ(r.recorder.calls,
            std::vector<std::string>{"checkFindDownloadVersion 1.2.0 " + r.install() + "/p.pkg"});
  // The manifest was requested once and the package not at all, so the file on disk was enough.
  EXPECT_EQ(r.host.count("/pkg/p.pkg"), 0u);
  EXPECT_EQ(r.host.count(UpdateSite::kManifestPath), 1u);
}

TEST(KQVersionUpdate, ARecordedFileThatNoLongerVerifiesIsDeletedAndFetchedAgain) {
  const std::string content = bytes(4096, 'p');
  struct Case {
    const char *name;
    // The spoiled content replaces only the last of 4096 bytes, so the size still matches and just
    // the digest can tell.
    std::string onDisk;
    bool otherKey;
  } cases[] = {
      {"digest differs", content.substr(0, 4095) + "!", false},
      {"signed by another key", content, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.site.package("p.pkg", content);
    // With the other key the digest is right but the signature does not verify under the key in
    // the settings, so a matching digest alone is not enough.
    r.site.publish(r.site.manifestFor("1.2.0", "p.pkg", r.host.url(),
                                      c.otherKey ? kqtest::otherUpdateKeys() : kqtest::updateKeys()));
    r.downloaded("1.2.0", "p.pkg", c.onDisk);
    r.check();
    EXPECT_EQ(r.recorder.calls, std::vector<std::string>{"checkFindVersion 1.2.0"});
    EXPECT_FALSE(isDirectory(r.install())) << "Install/ is deleted";
  }
}

// The decision of the check for each download record and manifest version,
// the own version being 1.1.27.
TEST(KQVersionUpdate, TheCheckDecidesByTheManifestTheRecordAndTheOwnVersion) {
  const std::string content = bytes(1024, 'r');
  struct Case {
    const char *name;
    const char *manifest;
    const char *record;  // nullptr: none
    const char *expected;
    // Whether Install/ should still exist after the check. It is false in these rows: a readable
    // manifest that leads to no verified download lets the check clear the folder.
    bool installLeft;
  } cases[] = {
      {"newer, no record", "1.2.0", nullptr, "checkFindVersion 1.2.0", false},
      {"the same as ours, no record", "1.1.27", nullptr, "checkNoVersion", false},
      {"a fourth part is not compared", "1.1.27.1", nullptr, "checkNoVersion", false},
      {"older, no record", "1.0.9", nullptr, "checkNoVersion", false},
      {"newer than the record", "1.3.0", "1.2.0", "checkFindVersion 1.3.0", false},
      // The mend: the record is stale and the manifest no newer than ours.
      {"newer than a stale record but not than ours", "1.1.20", "1.1.10", "checkNoVersion", false},
      {"the record is newer", "1.2.0", "1.3.0", "checkNoVersion", false},
      {"the record equals ours", "1.1.27", "1.1.27", "checkNoVersion", false},
  };
  // For example, with manifest 1.3.0 and record 1.2.0 the newer one is offered. With manifest
  // 1.2.0 and record 1.3.0 nothing is, although 1.2.0 is above our own 1.1.27.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.release(c.manifest, "p.pkg", content);
    if (c.record)
      r.downloaded(c.record, "p.pkg", content);
    else
      makeDirs(r.install() + "/old", 0700);  // whatever an earlier run left
    r.check();
    EXPECT_EQ(r.recorder.calls, std::vector<std::string>{c.expected});
    // Both starts end alike: the recorded package and the leftover folder are removed together
    // with Install/.
    EXPECT_EQ(isDirectory(r.install()), c.installLeft);
  }
}

// An answer that gives no plain version says nothing about what is on disk. Unlike a readable
// manifest that offers nothing, it must leave Install/ untouched.
TEST(KQVersionUpdate, AManifestThatIsNoneOrNotPlainIsNothingNewerAndDeletesNothing) {
  struct Case {
    const char *name;
    std::optional<std::string> body;  // none: no manifest at all
  } cases[] = {
      {"no manifest", std::nullopt},
      {"not a property list", std::string("version=1.2.0\n")},
      {"an array", std::string("<plist version=\"1.0\"><array><string>1.2.0</string></array></plist>")},
      {"no version", std::string("<plist version=\"1.0\"><dict><key>url</key><string>x</string></dict></plist>")},
      {"a version that is not text",
       std::string("<plist version=\"1.0\"><dict><key>version</key><integer>2</integer></dict></plist>")},
      {"a version with a space", std::string("<plist version=\"1.0\"><dict><key>version</key>"
                                             "<string>1.2.0 beta</string></dict></plist>")},
      {"a version too long",
       "<plist version=\"1.0\"><dict><key>version</key><string>" + std::string(33, '9') + "</string></dict></plist>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    // Without a body nothing is published, so the host has no manifest to give.
    if (c.body) r.site.publishBytes(*c.body);
    makeDirs(r.install() + "/old", 0700);
    r.check();
    EXPECT_EQ(r.recorder.calls, std::vector<std::string>{"checkNoVersion"});
    EXPECT_TRUE(isDirectory(r.install() + "/old"));
  }
}

// The site has a newer release on offer, so a service that reached the host in some other way
// would report it. Zero requests shows that it did not try.
TEST(KQVersionUpdate, WithoutAHostTheCheckFindsNothingAtOnce) {
  Rig r(true, false);
  r.release("1.2.0", "p.pkg", "x");
  r.check();
  EXPECT_EQ(r.recorder.calls, std::vector<std::string>{"checkNoVersion"});
  EXPECT_EQ(r.host.requests(), 0u);
}

// Each fault of the package or its manifest: the file is deleted, the
// download fails and nothing is recorded.
TEST(KQVersionUpdate, APackageThatDoesNotVerifyIsDeletedAndNotRecorded) {
  const std::string content = bytes(8192, 'k');
  struct Case {
    const char *name;
    // Changes the manifest, the package on the site or both, after a correct release has been
    // made.
    std::function<void(plist::Dict &, Rig &)> spoil;
  } cases[] = {
      {"md5 mismatch", [](plist::Dict &m, Rig &) { m["md5"] = std::string(32, '0'); }},
      {"no md5", [](plist::Dict &m, Rig &) { m.erase("md5"); }},
      {"signed by another key",
       [&](plist::Dict &m, Rig &r) {
         // Same version, name and content, signed with a key other than the one in the settings.
         m["signature"] = *r.site.manifestFor("1.2.0", "p.pkg", "", kqtest::otherUpdateKeys())["signature"].data();
       }},
      {"one byte changed (md5 of the change)",
       [&](plist::Dict &m, Rig &r) {
         std::string changed = content;
         // Flips the lowest bit of one byte, so the length stays the same.
         changed[4000] ^= 1;
         r.site.package("p.pkg", changed);
         // The digest is taken again from the changed package, so the md5 check passes and only
         // the old signature can catch the change.
         m["md5"] = *r.site.manifestFor("1.2.0", "p.pkg", "")["md5"].string();
       }},
      {"a signature over another version",
       [&](plist::Dict &m, Rig &r) {
         // The signature covers the version, so one made for 1.1.0 cannot be used to pass the same
         // package off as 1.2.0.
         m["signature"] = *r.site.manifestFor("1.1.0", "p.pkg", "")["signature"].data();
       }},
      {"a signature over another name",
       [&](plist::Dict &m, Rig &r) {
         // The content is identical under both names, so what fails here is the name within the
         // signed data.
         r.site.package("q.pkg", content);
         m["signature"] = *r.site.manifestFor("1.2.0", "q.pkg", "")["signature"].data();
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    plist::Dict m = r.release("1.2.0", "p.pkg", content);
    c.spoil(m, r);
    // Replaces the good manifest that release() published, before the check reads it.
    r.site.publish(m);
    r.check();
    r.download();
    // The check still offers the version, because it does not judge the package; the fault comes
    // out in the download.
    EXPECT_EQ(r.recorder.calls, (std::vector<std::string>{"checkFindVersion 1.2.0", "downloadFail"}));
    // The package was fetched exactly once, so these faults are found after the transfer and a
    // failure is not retried.
    EXPECT_EQ(r.host.count("/pkg/p.pkg"), 1u);
    EXPECT_FALSE(isRegularFile(r.install() + "/p.pkg"));
    EXPECT_FALSE(r.recorded());
  }
}

// The signature must be data of the right length, and there must be a key to test it with. 63
// bytes are one too few, and 64 characters of text have the length but the wrong type.
TEST(KQVersionUpdate, WhatCannotBeVerifiedIsNeverFetched) {
  struct Case {
    const char *name;
    bool key;
    std::function<void(plist::Dict &)> spoil;
  } cases[] = {
      {"no signing key", false, [](plist::Dict &) {}},
      {"no signature", true, [](plist::Dict &m) { m.erase("signature"); }},
      {"a signature of 63 bytes", true, [](plist::Dict &m) { m["signature"] = Bytes(63, 1); }},
      {"a signature as text", true, [](plist::Dict &m) { m["signature"] = std::string(64, 'a'); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r(c.key);
    plist::Dict m = r.release("1.2.0", "p.pkg", "package");
    c.spoil(m);
    r.site.publish(m);
    r.check();
    r.download();
    EXPECT_EQ(r.recorder.calls, (std::vector<std::string>{"checkFindVersion 1.2.0", "downloadFail"}));
    // The refusal comes before the request, unlike the faults that need the file's contents to be
    // found.
    EXPECT_EQ(r.host.count("/pkg/p.pkg"), 0u);
  }
}

// Folders in the name are dropped, so a/b/p.pkg and ../../p.pkg both save as p.pkg, and a/ gives
// a. What remains is refused if it is empty, starts with a dot or a dash, or contains a space.
TEST(KQVersionUpdate, OnlyThePlainLastPartOfTheFileNameIsUsed) {
  struct Case {
    const char *filename;
    const char *saved;  // nullptr: refused before any request
  } cases[] = {
      {"a/b/p.pkg", "p.pkg"},
      {"../../p.pkg", "p.pkg"},
      {"..", nullptr},
      {"a/..", nullptr},
      {".", nullptr},
      {"", nullptr},
      {"a/", "a"},
      {".hidden", nullptr},
      {"-rf", nullptr},
      {"p q.pkg", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.filename);
    Rig r;
    plist::Dict m = r.release("1.2.0", "p.pkg", "package");
    m["filename"] = std::string(c.filename);
    // The signature covers the saved name, so the manifest needs a signature made for it. With the
    // one for p.pkg the row a/ would fail in verification instead of testing the name.
    if (c.saved) {
      r.site.package(c.saved, "package");
      plist::Dict right = r.site.manifestFor("1.2.0", c.saved, r.host.url());
      m["url"] = right["url"];
      m["signature"] = right["signature"];
    }
    r.site.publish(m);
    r.check();
    r.download();
    if (c.saved) {
      EXPECT_EQ(r.recorder.calls, (std::vector<std::string>{"checkFindVersion 1.2.0", "downloadFinished 1.2.0 " +
                                                                                      r.install() + "/" + c.saved}));
    } else {
      EXPECT_EQ(r.recorder.calls, (std::vector<std::string>{"checkFindVersion 1.2.0", "downloadFail"}));
      // A package does wait at this path, so a count of 0 means the name was refused first.
      EXPECT_EQ(r.host.count("/pkg/p.pkg"), 0u);
    }
  }
}

// A percentage needs the total size. Without a length the reports are left out, not guessed, and
// the first figure is the 100 that comes with the finish.
TEST(KQVersionUpdate, WithoutALengthNoProgressIsReportedUntilTheEnd) {
  Rig r;
  r.release("1.2.0", "p.pkg", bytes(128 << 10, 'n'));
  r.host.fault("/pkg/p.pkg", kqtest::HostFault{.noLength = true});
  r.check();
  r.download();
  // The find and the finish, with no failure between them.
  EXPECT_EQ(r.recorder.calls.size(), 2u);
  EXPECT_EQ(r.recorder.calls.back(), "downloadFinished 1.2.0 " + r.install() + "/p.pkg");
  EXPECT_TRUE(r.recorder.progress.empty());
  EXPECT_EQ(r.recorder.finishedPercent, 100);
}

TEST(KQVersionUpdate, ABrokenTransferFailsAndLeavesNoFile) {
  struct Case {
    const char *name;
    // With lengthExcess the host announces 100 bytes more than it sends, so the 4096-byte body
    // ends short of the promised 4196.
    kqtest::HostFault fault;
  } cases[] = {
      {"a length longer than the body", kqtest::HostFault{.lengthExcess = 100}},
      {"dropped", kqtest::HostFault{.drop = true}},
      {"not found", kqtest::HostFault{.notFound = std::string("gone")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.release("1.2.0", "p.pkg", bytes(4096, 'b'));
    // The fault is tied to the package's path alone, so the check still gets its manifest.
    r.host.fault("/pkg/p.pkg", c.fault);
    r.check();
    r.download();
    EXPECT_EQ(r.recorder.calls, (std::vector<std::string>{"checkFindVersion 1.2.0", "downloadFail"}));
    // Whatever part of the file had arrived must be gone, so that it cannot be taken for a package
    // later.
    EXPECT_FALSE(isRegularFile(r.install() + "/p.pkg"));
    EXPECT_FALSE(r.recorded());
  }
}

TEST(KQVersionUpdate, AnInstallFolderThatIsNoFolderOfOursFailsTheDownload) {
  Rig r;
  r.release("1.2.0", "p.pkg", "package");
  r.check();
  // Something stands where the folder goes after the check cleared it.
  const std::string elsewhere = kqtest::freshFolder("elsewhere");
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "a file" : "a link to a folder");
    // Both passes use one rig, so the earlier calls are cleared to let each pass compare its own
    // list.
    r.recorder.calls.clear();
    // Also clears away what the pass before put in this place.
    removeTree(r.install());
    // The support folder has to exist before a file or a link can be put at the Install/ path.
    makeDirs(rt().paths.support);
    if (kind == 0)
      ASSERT_TRUE(writeAtomic(r.install(), std::string("x")));
    else
      ASSERT_EQ(::symlink(elsewhere.c_str(), r.install().c_str()), 0);
    r.download();
    EXPECT_EQ(r.recorder.calls, std::vector<std::string>{"downloadFail"});
    EXPECT_EQ(r.host.count("/pkg/p.pkg"), 0u);
    // The link leads to a real, writable folder, so a download that followed it would have left
    // its package there.
    EXPECT_FALSE(isRegularFile(elsewhere + "/p.pkg"));
  }
}

// The record comes from a file any program of the user writes: a path that
// leaves Install/, or goes through a link, is no record, and what it names
// is left alone.
TEST(KQVersionUpdate, ARecordedPathOutsideTheInstallFolderOrThroughALinkIsNotTrusted) {
  const std::string content = bytes(2048, 'o');
  const std::string elsewhere = kqtest::freshFolder("elsewhere");
  // The same bytes as the released package, so the file would pass verification; only where it
  // lies rules it out.
  ASSERT_TRUE(writeAtomic(elsewhere + "/p.pkg", content));
  struct Case {
    const char *name;
    std::function<std::string(Rig &)> place;  // makes the file, gives the recorded path
  } cases[] = {
      {"another folder", [&](Rig &) { return elsewhere + "/p.pkg"; }},
      {"up and out of Install/", [&](Rig &r) {
         makeDirs(r.install(), 0700);
         // The text begins with the Install/ path, so comparing prefixes alone would accept it.
         // substr(1) drops the leading slash of the other folder, as one is already there.
         return r.install() + "/../../../" + elsewhere.substr(1) + "/p.pkg";
       }},
      {"a link inside Install/", [&](Rig &r) {
         makeDirs(r.install(), 0700);
         // Install/ is a real folder here and only the last part of the path is a link.
         EXPECT_EQ(::symlink((elsewhere + "/p.pkg").c_str(), (r.install() + "/p.pkg").c_str()), 0);
         return r.install() + "/p.pkg";
       }},
      {"Install/ a link", [&](Rig &r) {
         makeDirs(rt().paths.support);
         // Here the last part is a real file and the folder above it is the link, so checking the
         // file alone would miss it.
         EXPECT_EQ(::symlink(elsewhere.c_str(), r.install().c_str()), 0);
         return r.install() + "/p.pkg";
       }},
      {"a folder inside Install/", [&](Rig &r) {
         // The path is in the right place, but a folder stands where the package should be.
         makeDirs(r.install() + "/p.pkg", 0700);
         return r.install() + "/p.pkg";
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.release("1.2.0", "p.pkg", content);
    // place() first builds the files and then gives the path to record, so the record always names
    // something this row has set up.
    r.record("1.2.0", c.place(r));
    r.check();
    // The outcome is the same as with no record: the version is offered for download.
    EXPECT_EQ(r.recorder.calls, std::vector<std::string>{"checkFindVersion 1.2.0"});
    EXPECT_TRUE(isRegularFile(elsewhere + "/p.pkg"));
  }
}

// verifyPackage is static and works from the record it is given, so the install can repeat the
// check without the service that made the download.
TEST(KQVersionUpdate, APackageIsVerifiedAgainForTheInstall) {
  Rig r;
  const std::string content = bytes(4096, 'i');
  r.release("1.2.0", "p.pkg", content);
  r.check();
  r.download();
  ASSERT_EQ(r.recorder.calls.size(), 2u);
  // After the download pFileName is the full path of the saved file, which the write below relies
  // on.
  KQVersionInfo record = r.service->versionInfo();
  EXPECT_TRUE(KQVersionUpdate::verifyPackage(record));
  KQVersionInfo otherVersion = record;
  // The file is untouched, but the signature was made for 1.2.0 and does not fit the new version.
  otherVersion.pVersion = "1.3.0";
  EXPECT_FALSE(KQVersionUpdate::verifyPackage(otherVersion));
  KQVersionInfo noSignature = record;
  noSignature.pSignature.reset();
  EXPECT_FALSE(KQVersionUpdate::verifyPackage(noSignature));
  std::string changed = content;
  changed[0] ^= 1;
  // The record stays as it was and only the file changes. The result turns to false because the
  // contents are read again on each call.
  ASSERT_TRUE(writeAtomic(*record.pFileName, changed));
  EXPECT_FALSE(KQVersionUpdate::verifyPackage(record));
}

}  // namespace
