/*
 * Turns dictionary records into plain structs, replacing bad fields one by one instead of failing.
 * Both readers look up each key separately, so one wrong entry leaves the others intact. Plan
 * numbers pass through RealOf and then a clamp, while the guid and font size use the shared
 * preference integer rule.
 */
#include "common/KQSkinPlan.h"

#include <algorithm>
#include <cmath>

#include "common/KQPreference.h"

using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

// A number of the record as a real: integers, reals and booleans count;
// anything else, NaN included, is the fallback.
double RealOf(const Dict &d, std::string_view key, double fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  const Value &v = it->second;
  double x = fallback;
  if (const double *r = v.real()) x = *r;
  if (const int64_t *i = v.integer()) x = (double)*i;
  if (const bool *b = v.boolean()) x = *b ? 1 : 0;
  // NaN must stop here because std::clamp would return it unchanged; infinities pass and the
  // callers' clamps bound them.
  return std::isnan(x) ? fallback : x;
}

KQSkinColor ColorOf(const Dict &d, std::string_view prefix) {
  const std::string p(prefix);
  // With prefix P, red is read from key PR; a stored 300 becomes 255 and -5 becomes 0.
  auto component = [&](const char *c) { return std::clamp(RealOf(d, p + c, 0), 0.0, 255.0); };
  return {component("R"), component("G"), component("B")};
}

}  // namespace

std::optional<KQSkinPlan> KQSkinPlan::fromRecord(const Value &record) {
  const Dict *d = record.dict();
  if (!d) return std::nullopt;
  KQSkinPlan plan;
  auto guid = d->find(KQPrefEntry::kGUID);
  plan.guid = KQPrefIntegerValue(guid == d->end() ? std::nullopt : std::optional<Value>(guid->second));
  auto name = d->find(KQPrefEntry::kName);
  if (name != d->end() && name->second.string()) plan.name = *name->second.string();
  plan.bgAlpha = std::clamp(RealOf(*d, KQPrefEntry::kBGAlpha, 1), 0.0, 1.0);
  plan.bgColor = ColorOf(*d, KQPrefEntry::kBGColor);
  plan.norCandColor = ColorOf(*d, KQPrefEntry::kNorCandColor);
  plan.hotCandColor = ColorOf(*d, KQPrefEntry::kHotCandColor);
  return plan;
}

KQCandFont KQCandFont::fromRecord(const std::optional<Value> &record) {
  KQCandFont font;
  const Dict *d = record ? record->dict() : nullptr;
  if (!d) return font;
  auto name = d->find(KQPrefEntry::kCandFontCHName);
  if (name != d->end() && name->second.string()) font.name = *name->second.string();
  auto size = d->find(KQPrefEntry::kCandFontSize);
  // Only a missing size keeps 16; one that is present but not numeric reads 0.
  if (size != d->end()) font.size = KQPrefIntegerValue(size->second);
  return font;
}
