#include "common/KQSkinPlan.h"

#include <algorithm>
#include <cmath>

#include "common/KQPreference.h"

using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

// A number of the record as a real: integers, reals and booleans count;
// anything else, NaN included, is the fallback.
double RealOf(const Dict &d, const char *key, double fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  const Value &v = it->second;
  double x = fallback;
  if (const double *r = v.real()) x = *r;
  if (const int64_t *i = v.integer()) x = (double)*i;
  if (const bool *b = v.boolean()) x = *b ? 1 : 0;
  return std::isnan(x) ? fallback : x;
}

KQSkinColor ColorOf(const Dict &d, const char *prefix) {
  const std::string p(prefix);
  auto component = [&](const char *c) { return std::clamp(RealOf(d, (p + c).c_str(), 0), 0.0, 255.0); };
  return {component("R"), component("G"), component("B")};
}

}  // namespace

std::optional<KQSkinPlan> KQSkinPlan::fromRecord(const Value &record) {
  const Dict *d = record.dict();
  if (!d) return std::nullopt;
  KQSkinPlan plan;
  auto guid = d->find("GUID");
  plan.guid = KQPrefIntegerValue(guid == d->end() ? std::nullopt : std::optional<Value>(guid->second));
  auto name = d->find("Name");
  if (name != d->end() && name->second.string()) plan.name = *name->second.string();
  plan.bgAlpha = std::clamp(RealOf(*d, "BGAlpha", 1), 0.0, 1.0);
  plan.bgColor = ColorOf(*d, "BGColor");
  plan.norCandColor = ColorOf(*d, "NorCandColor");
  plan.hotCandColor = ColorOf(*d, "HotCandColor");
  return plan;
}

KQCandFont KQCandFont::fromRecord(const std::optional<Value> &record) {
  KQCandFont font;
  const Dict *d = record ? record->dict() : nullptr;
  if (!d) return font;
  auto name = d->find("CandFontCHName");
  if (name != d->end() && name->second.string()) font.name = *name->second.string();
  auto size = d->find("CandFontSize");
  if (size != d->end()) font.size = KQPrefIntegerValue(size->second);
  return font;
}
