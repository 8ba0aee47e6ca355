// The process-wide objects every input controller shares: the option
// holder, the conversion layer (so one key string for all clients), the
// punctuation mapping, the two windows, and the preference-change bits
// collected since the last activation. The program makes one; each
// controller keeps it alive, so a controller's release can always save
// through the conversion layer.
#pragma once

#include <cstdint>
#include <memory>

class KQInputOption;
class KQInputConvert;
class KQInputSymbol;
class IKQCandWindow;
class IKQTipsWindow;

struct KQInputShared {
  std::shared_ptr<KQInputOption> option;
  std::shared_ptr<KQInputConvert> convert;
  std::shared_ptr<KQInputSymbol> symbol;
  std::shared_ptr<IKQCandWindow> cand;  // null: nothing is shown
  std::shared_ptr<IKQTipsWindow> tips;  // null: no tips
  uint32_t prefFlags = 0;               // applied and cleared at the next activation

  // Points the option holder at the others, so that its groups reach them.
  void connectOption();
};
