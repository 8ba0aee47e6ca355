// What the candidate bar asks of the input controller it serves when the
// user clicks it: a candidate of the page, or the previous or next page.
// Each answers whether it did anything.
#pragma once

class KQCandViewDelegate {
 public:
  virtual ~KQCandViewDelegate() = default;
  virtual bool selPageItem(int index) = 0;
  virtual bool pageUp() = 0;
  virtual bool pageDown() = 0;
};
