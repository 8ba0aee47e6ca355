#include "common/KQPreference.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

std::mutex g_classLock;  // creation of the runtime's store

}  // namespace

KQPreference::KQPreference(Token) {
  folder_ = kq::plat::rt().paths.support;
  path_ = folder_ + "/" + kFileName;
  loadLocked();
  loadDefaultPref();
}

std::shared_ptr<KQPreference> KQPreference::shared() {
  std::lock_guard<std::mutex> lock(g_classLock);
  return kq::plat::rt().service<KQPreference>([] { return std::make_shared<KQPreference>(Token{}); });
}

std::shared_ptr<KQPreference> KQPreference::construct() {
  std::lock_guard<std::mutex> lock(g_classLock);
  if (kq::plat::rt().existingService<KQPreference>()) return nullptr;
  return kq::plat::rt().service<KQPreference>([] { return std::make_shared<KQPreference>(Token{}); });
}

// The runtime keeps the store alive, so the plain pointers stay valid as
// long as it does.
IKQPreferenceProductor *KQPreference::sharedPreferenceProductor() { return shared().get(); }
IKQPreferenceConsumer *KQPreference::sharedPreferenceConsumer() { return shared().get(); }

void KQPreference::loadLocked() {
  user_.clear();
  keepAside_ = false;
  struct stat st;
  if (::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) return;
  auto v = kq::plat::plist::load(path_, kMaxFileBytes);
  if (v && v->dict()) {
    user_ = std::move(*v->dict());
    return;
  }
  // There but unreadable, not a property list, not a dictionary, truncated
  // or too large: the defaults serve, and the file is kept aside before a
  // save could replace it.
  keepAside_ = true;
  kq::plat::warn("the preference file " + path_ + " does not load; the defaults are used");
}

bool KQPreference::updatePreference() {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  return true;
}

bool KQPreference::savePreference() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!kq::plat::makeDirs(folder_)) return false;
  if (keepAside_) {
    // Numbered and never over an earlier copy: a second bad file must not
    // destroy the settings the first one kept.
    const kq::plat::KeptAside aside = kq::plat::keepAside(path_);
    if (aside.result == kq::plat::KeptAside::Result::Failed) {
      kq::plat::warn("could not keep the unreadable preference file aside; it is not replaced");
      return false;
    }
    if (aside.result == kq::plat::KeptAside::Result::Kept)
      kq::plat::warn("the unreadable preference file is kept as " + aside.name);
    keepAside_ = false;
  }
  return kq::plat::writeAtomic(path_, kq::plat::plist::toXml(Value(user_)));
}

bool KQPreference::fileDidNotLoad() {
  std::lock_guard<std::mutex> lock(mutex_);
  return keepAside_;
}

std::optional<Value> KQPreference::valueByKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = user_.find(key); it != user_.end()) return it->second;
  if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
  return std::nullopt;
}

void KQPreference::setValueByKey(const Value *value, std::string_view key) {
  if (!value || key.empty()) {
    static kq::plat::WarnOnce once;
    once("a preference set without a value or a key is ignored");
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  user_.insert_or_assign(std::string(key), *value);
}

// Every key of the table that has a default, in the table's order.
void KQPreference::loadDefaultPref() {
  for (const KQPrefKeySpec &spec : kKQPrefKeys) {
    if (std::optional<Value> v = KQPrefDefaultValue(spec.key))
      defaults_.insert_or_assign(std::string(spec.name), *v);
  }
}

int64_t KQPrefIntegerValue(const std::optional<Value> &value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  if (!value) return 0;
  if (const int64_t *i = value->integer()) return *i;
  if (const bool *b = value->boolean()) return *b ? 1 : 0;
  if (const double *r = value->real()) {
    double t = std::trunc(*r);
    if (std::isnan(t)) return 0;
    if (t >= 9223372036854775807.0) return kMax;
    if (t <= -9223372036854775808.0) return kMin;
    return static_cast<int64_t>(t);
  }
  if (const std::string *s = value->string()) {
    size_t i = 0;
    while (i < s->size() && ((*s)[i] == ' ' || (*s)[i] == '\t' || (*s)[i] == '\n')) ++i;
    bool negative = false;
    if (i < s->size() && ((*s)[i] == '+' || (*s)[i] == '-')) negative = (*s)[i++] == '-';
    // Accumulate negatively so INT64_MIN fits.
    int64_t v = 0;
    bool clamped = false;
    for (; i < s->size() && (*s)[i] >= '0' && (*s)[i] <= '9'; ++i) {
      int digit = (*s)[i] - '0';
      if (v < (kMin + digit) / 10) {
        clamped = true;
        break;
      }
      v = v * 10 - digit;
    }
    if (clamped) return negative ? kMin : kMax;
    if (negative) return v;
    return v == kMin ? kMax : -v;
  }
  return 0;
}
