// A skin preview: the candidate bar view in a scroll area, fed as the
// skin pane and the plan editor feed it (first candidate highlighted, a
// next page only, labels, no cloud mark).
#pragma once

#include <QScrollArea>
#include <string>
#include <vector>

#include "common/KQSkinPlan.h"

class KQCandView;

class KQPrefSkinPreview : public QScrollArea {
 public:
  KQPrefSkinPreview(const char *name, QWidget *parent);

  // candidates empty: the bar keeps its own page.
  void show(const KQSkinPlan &plan, const KQCandFont *font, const std::vector<std::string> &candidates);
  KQCandView *bar() const { return bar_; }

 protected:
  // Paints the frame (see the constructor).
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  KQCandView *bar_;
};
