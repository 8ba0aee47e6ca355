#include "common/KQPreference.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/KQUtil.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Runtime.h"

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

std::mutex g_classLock;  // creation of the runtime's store

Value hotKey(int64_t code, int64_t flags) { return Value(Dict{{"KeyCode", Value(code)}, {"KeyFlags", Value(flags)}}); }

Value skinPlan(int64_t guid, const char *name, int bg[3], int normal[3], int hot[3]) {
  Dict d{{"GUID", Value(guid)}, {"Name", Value(name)}, {"BGAlpha", Value(1.0)}};
  const char *rgb[3] = {"R", "G", "B"};
  for (int k = 0; k < 3; ++k) {
    d[std::string("BGColor") + rgb[k]] = Value(double(bg[k]));
    d[std::string("NorCandColor") + rgb[k]] = Value(double(normal[k]));
    d[std::string("HotCandColor") + rgb[k]] = Value(double(hot[k]));
  }
  return Value(std::move(d));
}

Value silentApp(const char *bundleId, bool enabled, const char *name, const char *icon) {
  return Value(Dict{{"BundleID", Value(bundleId)}, {"Enabled", Value(enabled)}, {"Name", Value(name)},
                    {"Icon", Value(icon)}});
}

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

void KQPreference::loadDefaultPref() {
  Dict &d = defaults_;
  d["SwitchChiEngInput"] = Value(1);
  d["CommitChiResult"] = Value(true);
  d["UseEngSymbolUnderChi"] = Value(false);
  d["UseFanSymbolUndeJian"] = Value(false);
  d["UseSpaceBetweenCHEN"] = Value(false);
  d["TurnPage"] = Value(7);
  d["Sel23Item"] = Value(2);
  d["CommitWordByPhrase"] = Value(0);
  d["QuickDelPhrase"] = Value(2);
  d["KeyboardLayout"] = Value("com.apple.keylayout.US");
  d["EnableSwitchJianfan"] = Value(true);
  d["SwitchJianfan"] = hotKey(17, 0x40000);
  d["EnableSwitchSymbol"] = Value(true);
  d["SwitchSymbol"] = hotKey(47, 0x40000);
  d["EnableSwitchHalfFull"] = Value(false);
  d["SwitchHalfFull"] = hotKey(49, 0x20000);
  d["EnableSlientMode"] = Value(true);
  d["InitLanguage"] = Value(0);
  d["InitFullWidthSymbol"] = Value(0);
  d["InitTradInput"] = Value(0);
  d["PinyinType"] = Value(0);
  d["ShuangPinType"] = Value(7);
  d["EnableFuzzy"] = Value(false);
  d["FuzzyValue"] = Value(0);
  d["PinyinCorrect"] = Value(true);
  d["AdjustFreq"] = Value(true);
  d["EnableSpecPhrase"] = Value(true);
  d["EnableSPSuperJianpin"] = Value(true);
  d["EnableSPAssist"] = Value(false);
  d["SPAssistMatch"] = Value(0);
  d["CandMaxNum"] = Value(5);
  d["SPAssistCodeID"] = Value("");
  d["SkinCurPlan"] = Value(0);

  int white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, gray[3] = {198, 198, 198};
  int plain0[3] = {76, 76, 76}, hot0[3] = {0, 128, 255};
  int bg2[3] = {4, 53, 107}, bg3[3] = {97, 167, 244}, nor3[3] = {217, 235, 255};
  int nor4[3] = {27, 121, 227}, hot4[3] = {255, 71, 0};
  d["SkinPlan"] = Value(Array{
      skinPlan(0, "简约白", white, plain0, hot0),
      skinPlan(1, "简约黑", black, gray, white),
      skinPlan(2, "宝石蓝", bg2, gray, white),
      skinPlan(3, "简约蓝", bg3, nor3, white),
      skinPlan(4, "清新橙", white, nor4, hot4),
  });
  d["CandFont"] = Value(Dict{{"CandFontCHName", Value("LucidaGrande")}, {"CandFontSize", Value(16)}});

  // Last, after the version test.
  bool newer = KQUtil::IsGreaterThenSys9();
  d["SlientModeAppList"] = Value(Array{
      silentApp("com.apple.Terminal", true, "终端",
                "/Applications/Utilities/Terminal.app/Contents/Resources/Terminal.icns"),
      silentApp("com.apple.finder", false, "Finder",
                "/System/Library/CoreServices/Finder.app/Contents/Resources/Finder.icns"),
      silentApp("com.apple.dt.Xcode", false, "Xcode", "Xcode"),
      silentApp("org.eclipse.eclipse", false, "Eclipse", "Eclipse"),
      newer ? silentApp("com.apple.Spotlight", false, "Spotlight",
                        "/System/Library/CoreServices/Spotlight.app/Contents/Resources/AppIcon.icns")
            : silentApp("com.apple.systemuiserver", false, "Spotlight",
                        "/System/Library/CoreServices/Spotlight.app/Contents/Resources/Spotlight.icns"),
  });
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
