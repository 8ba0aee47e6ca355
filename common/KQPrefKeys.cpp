/*
 * Turns the constexpr key table into property-list values and finds a key from its stored name.
 * KQPrefDefaultValue looks up a key's row and makes a value according to the default's kind; for
 * the built kind it calls the function the row points to, one of the three builders here. A
 * compile-time check ties row order to enumerator numbers, which the lookup by index relies on.
 */
#include "common/KQPrefKeys.h"

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

// Each colour is spread over three entries whose keys end in the channel letter, so a background
// of {4, 53, 107} gives BGColorR 4, BGColorG 53 and BGColorB 107, stored as reals. Alpha is fixed
// at 1.0.
Value SkinPlan(int64_t guid, const char *name, const int bg[3], const int normal[3], const int hot[3]) {
  Dict d{{std::string(KQPrefEntry::kGUID), Value(guid)},
         {std::string(KQPrefEntry::kName), Value(name)},
         {std::string(KQPrefEntry::kBGAlpha), Value(1.0)}};
  const char *rgb[3] = {"R", "G", "B"};
  for (int k = 0; k < 3; ++k) {
    d[std::string(KQPrefEntry::kBGColor) + rgb[k]] = Value(double(bg[k]));
    d[std::string(KQPrefEntry::kNorCandColor) + rgb[k]] = Value(double(normal[k]));
    d[std::string(KQPrefEntry::kHotCandColor) + rgb[k]] = Value(double(hot[k]));
  }
  return Value(std::move(d));
}

Value SilentApp(const char *bundleId, bool enabled, const char *name, const char *icon) {
  return Value(Dict{{std::string(KQPrefEntry::kBundleID), Value(bundleId)},
                    {std::string(KQPrefEntry::kEnabled), Value(enabled)},
                    {std::string(KQPrefEntry::kName), Value(name)},
                    {std::string(KQPrefEntry::kIcon), Value(icon)}});
}

// The table is made from one list, so each row sits at its key's number.
constexpr bool InKeyOrder() {
  for (size_t i = 0; i < kKQPrefKeyCount; i++) {
    if (static_cast<size_t>(kKQPrefKeys[i].key) != i) return false;
  }
  return true;
}
// KQPrefSpec indexes the table by enumerator without a search, so a row out of place would hand
// out another key's name, type and default. The build stops instead.
static_assert(InKeyOrder());

}  // namespace

Value KQPrefDefaultSkinPlans() {
  const int white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, gray[3] = {198, 198, 198};
  const int plain0[3] = {76, 76, 76}, hot0[3] = {0, 128, 255};
  const int bg2[3] = {4, 53, 107}, bg3[3] = {97, 167, 244}, nor3[3] = {217, 235, 255};
  const int nor4[3] = {27, 121, 227}, hot4[3] = {255, 71, 0};
  return Value(Array{
      SkinPlan(0, "简约白", white, plain0, hot0),
      SkinPlan(1, "简约黑", black, gray, white),
      SkinPlan(2, "宝石蓝", bg2, gray, white),
      SkinPlan(3, "简约蓝", bg3, nor3, white),
      SkinPlan(4, "清新橙", white, nor4, hot4),
  });
}

Value KQPrefDefaultCandFont() {
  return Value(Dict{{std::string(KQPrefEntry::kCandFontCHName), Value("LucidaGrande")},
                    {std::string(KQPrefEntry::kCandFontSize), Value(16)}});
}

// The programs of the same roles on Linux, by the name a GTK program reports
// to IBus (its process name): terminals start in English, the file manager
// and the IDEs are listed but off. Icons are names of the desktop's theme.
Value KQPrefDefaultSilentApps() {
  return Value(Array{
      SilentApp("gnome-terminal-server", true, "终端", "org.gnome.Terminal"),
      SilentApp("xfce4-terminal", true, "Xfce 终端", "org.xfce.terminal"),
      SilentApp("mate-terminal", true, "MATE 终端", "mate-terminal"),
      SilentApp("tilix", true, "Tilix", "com.gexperts.Tilix"),
      SilentApp("nautilus", false, "文件", "org.gnome.Nautilus"),
      SilentApp("gnome-builder", false, "Builder", "org.gnome.Builder"),
      SilentApp("eclipse", false, "Eclipse", "eclipse"),
  });
}

// Compares whole names, case included, row by row.
std::optional<KQPrefKey> KQPrefKeyNamed(std::string_view name) {
  for (const KQPrefKeySpec &s : kKQPrefKeys) {
    if (s.name == name) return s.key;
  }
  return std::nullopt;
}

std::optional<Value> KQPrefDefaultValue(KQPrefKey key) {
  const KQPrefDefault &d = KQPrefSpec(key).value;
  switch (d.kind) {
    // No value differs from a zero one: CateDict gives none, while FuzzyValue gives the integer 0.
    case KQPrefDefault::Kind::None:
      return std::nullopt;
    case KQPrefDefault::Kind::Integer:
      return Value(d.number);
    case KQPrefDefault::Kind::Boolean:
      return Value(d.number != 0);
    case KQPrefDefault::Kind::String:
      return Value(d.text);
    case KQPrefDefault::Kind::HotKey:
      // For SwitchJianfan this gives KeyCode 17 and KeyFlags 262144, the mask 0x40000 widened to a
      // signed 64-bit integer.
      return Value(Dict{{std::string(KQPrefEntry::kKeyCode), Value(d.number)},
                        {std::string(KQPrefEntry::kKeyFlags), Value((int64_t)d.flags)}});
    case KQPrefDefault::Kind::Built:
      // The builder runs again on each call, so the records are made anew for each caller.
      return d.build ? std::optional<Value>(d.build()) : std::nullopt;
  }
  return std::nullopt;
}
