#include "KQPrefSkinPreview.h"

#include "common/KQCandView.h"

namespace {
constexpr int kWidth = 440, kHeight = 72;
}

KQPrefSkinPreview::KQPrefSkinPreview(const char *name, QWidget *parent)
    : QScrollArea(parent), bar_(new KQCandView) {
  setObjectName(name);
  bar_->setObjectName(QString(name) + "Bar");
  setWidget(bar_);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFixedSize(kWidth, kHeight);
}

void KQPrefSkinPreview::show(const KQSkinPlan &plan, const KQCandFont *font,
                             const std::vector<std::string> &candidates) {
  if (font) bar_->setSkinAndFont(plan, *font);
  else bar_->setSkin(plan);
  if (!candidates.empty()) {
    KQCandPage page;
    for (const std::string &c : candidates) page.items.push_back(QString::fromStdString(c).toStdU16String());
    page.pageDown = true;
    bar_->setCandidates(page);
  }
  bar_->resize(int(bar_->getBoundSize().width), int(bar_->getBoundSize().height));
  viewport()->update();
}
