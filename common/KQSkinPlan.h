// Skin plan and candidate font records of the preference file, read into
// plain values for the candidate bar, the tips and the skin pane. The file
// is the user's and may hold anything: a record that is not a dictionary is
// refused, colour components are clamped to 0..255 and the opacity to 0..1,
// so no value of the file reaches a drawing call unchecked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Plist.h"

struct KQSkinColor {
  double r = 0, g = 0, b = 0;  // 0..255
  bool operator==(const KQSkinColor &) const = default;
};

struct KQSkinPlan {
  int64_t guid = 0;
  std::string name;
  double bgAlpha = 1;         // 0..1, opacity of the background
  KQSkinColor bgColor;        // background
  KQSkinColor norCandColor;   // ordinary candidates
  KQSkinColor hotCandColor;   // the highlighted candidate
  bool operator==(const KQSkinPlan &) const = default;

  // A plan from its record; none when the record is not a dictionary. A
  // missing or unreadable component reads 0, a missing opacity 1.
  static std::optional<KQSkinPlan> fromRecord(const kq::plat::plist::Value &record);
};

struct KQCandFont {
  std::optional<std::string> name;  // CandFontCHName; none keeps the bar's font
  int64_t size = 16;                // CandFontSize in points, as stored (the bar clamps it)
  bool operator==(const KQCandFont &) const = default;

  // The font from its record; a record that is not a dictionary gives the
  // defaults with no name.
  static KQCandFont fromRecord(const std::optional<kq::plat::plist::Value> &record);
};
