// The fuzzy Pinyin sheet: one box per pair, each a bit of FuzzyValue, read
// when the sheet opens and written on OK (bits without a box are cleared).
#pragma once

#include <array>

#include "KQPrefSheet.h"

class KQPrefFuzzyWindowController : public KQPrefSheet {
 public:
  struct Pair {
    const char *outlet;
    int bit;
  };
  static constexpr std::array<Pair, 11> kPairs{{{"enableZToZH", 0},
                                                {"enableCToCH", 1},
                                                {"enableSToSH", 2},
                                                {"enableFToH", 3},
                                                {"enableLToN", 4},
                                                {"enableRToL", 5},
                                                {"enableANToANG", 8},
                                                {"enableENToENG", 9},
                                                {"enableINToING", 10},
                                                {"enableIANToIANG", 11},
                                                {"enableUANToUANG", 12}}};

  explicit KQPrefFuzzyWindowController(KQPrefContext &context);

  void windowDidLoad() override;
  // The boxes' action: nothing, they are read on OK.
  void changeFuzzy() {}
  void comfirm();

  KQPrefOutlet &okBtn;

 private:
  std::array<KQPrefOutlet *, kPairs.size()> boxes_{};
};
