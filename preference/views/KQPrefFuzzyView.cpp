/*
 * Builds the sheet from the controller's kPairs, giving each box the pair's outlet name so that
 * the binder can tie it. OK is not connected here either: its click can reach the controller only
 * through the binder and the name _okBtn.
 */
#include "KQPrefFuzzyView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "KQPrefBinder.h"
#include "KQPrefFuzzyWindowController.h"

KQPrefFuzzyView::KQPrefFuzzyView(KQPrefFuzzyWindowController &controller, QWidget *parent)
    : KQPrefSheetDialog(controller, parent) {
  setWindowTitle("模糊音设置");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  layout->addWidget(new QLabel("选中的两个音输入时视为相同：", this));
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(32);
  // Initials in the first column, finals in the second, in bit order.
  const char *titles[] = {"z = zh", "c = ch", "s = sh", "f = h", "l = n", "r = l",
                          "an = ang", "en = eng", "in = ing", "ian = iang", "uan = uang"};
  int initials = 0, finals = 0;
  for (size_t i = 0; i < KQPrefFuzzyWindowController::kPairs.size(); ++i) {
    const auto &pair = KQPrefFuzzyWindowController::kPairs[i];
    auto *box = new QCheckBox(titles[i], this);
    box->setObjectName(pair.outlet);
    // Each column counts its own rows, so the first pair with bit 8 or above starts at row 0,
    // beside the first initial.
    if (pair.bit < 8) grid->addWidget(box, initials++, 0);
    else grid->addWidget(box, finals++, 1);
  }
  layout->addLayout(grid);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *ok = new QPushButton("确定", this);
  ok->setObjectName("_okBtn");
  ok->setDefault(true);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  new KQPrefBinder(controller, this);
  setFixedSize(sizeHint());
}
