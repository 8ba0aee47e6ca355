#include "common/KQVersionUpdate.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>

#include "common/KQEndpoints.h"
#include "common/KQNetwork.h"
#include "common/KQPreference.h"
#include "common/KQUpdateSignature.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Plist.h"
#include "platform/core/Runtime.h"
#include "platform/core/ids.h"
#include "platform/qt/MainThread.h"

using kq::plat::rt;
namespace plist = kq::plat::plist;

namespace {

// A manifest is a few short strings; anything larger is not one.
constexpr size_t kMaxManifestBytes = 64u << 10;

std::optional<std::string> stringAt(const plist::Dict &d, const char *key) {
  auto it = d.find(key);
  if (it == d.end() || !it->second.string()) return std::nullopt;
  return *it->second.string();
}

bool isMD5Text(const std::string &s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A file directly inside Install/, a regular file reached through no link.
bool isInstalledPackage(const std::string &path) {
  const std::string folder = rt().paths.install();
  if (path.size() <= folder.size() + 1 || path.compare(0, folder.size() + 1, folder + "/") != 0) return false;
  if (!KQUpdateSignature::isPackageName(path.substr(folder.size() + 1))) return false;
  return kq::plat::isDirectory(folder) && kq::plat::isRegularFile(path);
}

// The file's MD5 and signature as the manifest gives them for this version.
bool packageMatches(const std::string &path, const std::string &version, const std::optional<std::string> &md5,
                    const std::optional<kq::plat::Bytes> &signature) {
  if (!md5 || !isMD5Text(*md5) || !signature) return false;
  const kq::plat::Settings &settings = rt().settings;
  KQUpdateSignature::Check c =
      KQUpdateSignature::check(path, version, kq::plat::lastPathComponent(path), *signature,
                               settings.updateSigningKey, static_cast<uint64_t>(settings.maxDownloadBytes));
  return c.read && c.md5 == lower(*md5) && c.signatureValid;
}

struct DownloadRecord {
  std::string version, path;
};

// The record counts when both entries are there, the version is plain and
// the file is a package inside Install/.
std::optional<DownloadRecord> readDownloadRecord() {
  IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
  store->updatePreference();
  std::optional<plist::Value> v = store->valueByKey(KQPrefKey::newVersionInfo);
  if (!v || !v->dict()) return std::nullopt;
  std::optional<std::string> version = stringAt(*v->dict(), KQVersionUpdate::kDownloadVersionKey);
  std::optional<std::string> path = stringAt(*v->dict(), KQVersionUpdate::kDownloadFilePathKey);
  if (!version || !path || !KQUpdateSignature::isVersionText(*version) || !isInstalledPackage(*path))
    return std::nullopt;
  return DownloadRecord{*version, *path};
}

void clearInstallFolder() {
  if (!kq::plat::removeTree(rt().paths.install())) kq::plat::warn("could not delete " + rt().paths.install());
}

// Install/ as a folder of our own: used when it is one, made 0700 (with any
// missing parents) when missing; none when something else stands there.
std::optional<std::string> installFolder() {
  const std::string folder = rt().paths.install();
  if (kq::plat::isDirectory(folder)) return folder;
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0) return std::nullopt;
  if (!kq::plat::makeDirs(rt().paths.support)) return std::nullopt;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!kq::plat::isDirectory(folder)) return std::nullopt;
  return folder;
}

}  // namespace

std::shared_ptr<KQVersionUpdate> KQVersionUpdate::initWithDelegate(KQVersionUpdateDelegate *delegate) {
  return std::make_shared<KQVersionUpdate>(Token{}, delegate);
}

KQVersionUpdate::KQVersionUpdate(Token, KQVersionUpdateDelegate *delegate) : delegate_(delegate) {}

KQVersionUpdate::~KQVersionUpdate() = default;

void KQVersionUpdate::forgetDelegate() { delegate_ = nullptr; }

KQVersionInfo KQVersionUpdate::versionInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return versionInfo_;
}

int KQVersionUpdate::compareNewVersion(std::string_view a, std::string_view b) {
  // The value of a part's leading decimal digits, held at the largest value
  // rather than wrapped, so that a long part still compares as large.
  auto part = [](std::string_view p) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') break;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      v = v > (kMax - digit) / 10 ? kMax : v * 10 + digit;
    }
    return v;
  };
  for (;;) {
    const size_t da = a.find('.'), db = b.find('.');
    const uint64_t pa = part(a.substr(0, da)), pb = part(b.substr(0, db));
    if (pa != pb) return pa > pb ? 1 : -1;
    // The shorter text ends the comparison.
    if (da == std::string_view::npos || db == std::string_view::npos) return 0;
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

bool KQVersionUpdate::verifyPackage(const KQVersionInfo &record) {
  if (!record.pFileName || !record.pVersion || !KQUpdateSignature::isVersionText(*record.pVersion)) return false;
  if (!isInstalledPackage(*record.pFileName)) return false;
  return packageMatches(*record.pFileName, *record.pVersion, record.pMD5, record.pSignature);
}

template <class Fn>
void KQVersionUpdate::tell(Call how, Fn fn) {
  std::shared_ptr<KQVersionUpdate> self = shared_from_this();
  auto run = [self, fn] {
    if (self->delegate_) fn(*self->delegate_);
  };
  if (how == Call::Wait)
    kq::plat::MainThread::call(run);
  else
    kq::plat::MainThread::post(run);
}

void KQVersionUpdate::noVersion(bool clear) {
  if (clear) clearInstallFolder();
  tell(Call::Post, [](KQVersionUpdateDelegate &d) { d.checkNoVersion(); });
}

void KQVersionUpdate::findVersion(const KQVersionInfo &info) {
  clearInstallFolder();
  tell(Call::Wait, [info](KQVersionUpdateDelegate &d) { d.checkFindVersion(info); });
}

void KQVersionUpdate::checkNewVersion() {
  // No host, no manifest, or a manifest that is no dictionary: nothing
  // newer, and nothing deleted.
  std::optional<std::string> url = KQEndpoints::updateManifest();
  std::optional<kq::plat::Bytes> body;
  if (url) body = KQNetwork::syncRequestUrl(*url, "GET", nullptr);
  std::optional<plist::Value> manifest;
  if (body) manifest = plist::parse(*body, kMaxManifestBytes);
  if (!manifest || !manifest->dict()) return noVersion(false);
  const plist::Dict &m = *manifest->dict();

  KQVersionInfo info;
  info.pVersion = stringAt(m, "version");
  info.pMessage = stringAt(m, "message");
  info.pFileName = stringAt(m, "filename");
  info.pURL = stringAt(m, "url");
  info.pMD5 = stringAt(m, "md5");
  info.pCmdLine = stringAt(m, "cmdline");
  if (auto it = m.find("signature"); it != m.end() && it->second.data()) info.pSignature = *it->second.data();
  // A version that is no plain dotted text is no version.
  if (!info.pVersion || !KQUpdateSignature::isVersionText(*info.pVersion)) return noVersion(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    versionInfo_ = info;
  }

  const std::string &V = *info.pVersion;
  const std::string O = kq::plat::ids::kVersion;
  std::optional<DownloadRecord> record = readDownloadRecord();
  if (!record) {
    if (compareNewVersion(V, O) > 0) return findVersion(info);
    return noVersion(true);
  }
  const std::string &D = record->version;
  const int vd = compareNewVersion(V, D);
  // A record older than the manifest offers the manifest's version only
  // when that is newer than ours too.
  if (vd > 0) {
    if (compareNewVersion(V, O) > 0) return findVersion(info);
    return noVersion(true);
  }
  if (vd < 0 || compareNewVersion(D, O) <= 0) return noVersion(true);
  if (!packageMatches(record->path, D, info.pMD5, info.pSignature)) return findVersion(info);
  KQVersionInfo downloaded = info;
  downloaded.pVersion = D;
  downloaded.pFileName = record->path;
  tell(Call::Wait, [downloaded](KQVersionUpdateDelegate &d) { d.checkFindDownloadVersion(downloaded); });
}

void KQVersionUpdate::failDownload() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    versionInfo_.dPercent = 0;
  }
  tell(Call::Wait, [](KQVersionUpdateDelegate &d) { d.downloadFail(); });
  std::lock_guard<std::mutex> lock(mutex_);
  downloadFinished_ = true;
}

void KQVersionUpdate::downloadNewVersion() {
  KQVersionInfo info = versionInfo();
  // Nothing is fetched that could never be offered: no key to verify it
  // with, or no signature of the right form.
  if (!rt().settings.updateSigningKey || !info.pSignature ||
      info.pSignature->size() != KQUpdateSignature::kSignatureBytes || !info.pURL || !info.pFileName)
    return failDownload();
  std::optional<std::string> folder = installFolder();
  if (!folder) return failDownload();
  const std::string name = kq::plat::lastPathComponent(*info.pFileName);
  if (!KQUpdateSignature::isPackageName(name)) return failDownload();
  const std::string path = *folder + "/" + name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    versionInfo_.pFileName = path;
    downloadFinished_ = false;
    expectedLength_ = 0;
    receivedLength_ = 0;
  }
  // The download calls back on this thread and returns once it has
  // finished or failed, so there is no loop to run until then.
  if (!KQNetwork::downlownUrl(*info.pURL, path, *this)) return failDownload();
}

void KQVersionUpdate::response(int64_t expected) {
  std::lock_guard<std::mutex> lock(mutex_);
  expectedLength_ = expected;
  receivedLength_ = 0;
  versionInfo_.dPercent = 0;
}

void KQVersionUpdate::data(size_t bytes) {
  KQVersionInfo progress;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    receivedLength_ += static_cast<int64_t>(bytes);
    if (expectedLength_ <= 0) return;
    // Data stops at 90: the rest is the check of the whole file.
    double percent = static_cast<double>(receivedLength_) / static_cast<double>(expectedLength_) * 90.0;
    versionInfo_.dPercent = percent > 90.0 ? 90.0 : percent;
    progress = versionInfo_;
  }
  tell(Call::Post, [progress](KQVersionUpdateDelegate &d) { d.downloadProcess(progress); });
}

void KQVersionUpdate::finished() {
  KQVersionInfo info = versionInfo();
  const std::string path = info.pFileName.value_or("");
  if (!info.pVersion || !packageMatches(path, *info.pVersion, info.pMD5, info.pSignature)) {
    kq::plat::warn("the downloaded package " + path + " does not match its manifest; it is deleted");
    kq::plat::removeFile(path);
    return failed();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    versionInfo_.dPercent = 100;
    info = versionInfo_;
  }
  IKQPreferenceProductor *store = KQPreference::sharedPreferenceProductor();
  store->updatePreference();
  store->setValueByKey(plist::Value(plist::Dict{{kDownloadVersionKey, *info.pVersion}, {kDownloadFilePathKey, path}}),
                       KQPrefKey::newVersionInfo);
  if (!store->savePreference()) kq::plat::warn("could not record the downloaded package in the preferences");
  tell(Call::Wait, [info](KQVersionUpdateDelegate &d) { d.downloadFinished(info); });
  std::lock_guard<std::mutex> lock(mutex_);
  downloadFinished_ = true;
}

void KQVersionUpdate::failed() { failDownload(); }
