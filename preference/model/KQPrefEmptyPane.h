// A tab whose pane is not built yet: no controls, nothing to fill.
#pragma once

#include "KQPrefPane.h"

class KQPrefEmptyPane : public KQPrefPane {
 public:
  KQPrefEmptyPane(KQPrefContext &context, std::string className) : KQPrefPane(context, std::move(className)) {}
};
