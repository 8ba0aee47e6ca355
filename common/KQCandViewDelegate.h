// What the candidate bar asks of the input controller it serves when the
// user clicks it: a candidate of the page, or the previous or next page
// (each answers whether it did anything); and the page to draw again when
// something besides a key changed it, a cloud answer (none when nothing is
// composed).
#pragma once

#include <optional>

#include "common/KQCandPage.h"

class KQCandViewDelegate {
 public:
  virtual ~KQCandViewDelegate() = default;
  virtual bool selPageItem(int index) = 0;
  virtual bool pageUp() = 0;
  virtual bool pageDown() = 0;
  virtual std::optional<KQCandPage> currentPage() { return std::nullopt; }
};
