#include "KQPrefKeyView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include "KQPrefBinder.h"
#include "KQPrefHotKeyField.h"
#include "KQPrefKeyViewController.h"

namespace {

template <class W>
W *named(const char *name, const QString &title, QWidget *parent) {
  auto *w = new W(title, parent);
  w->setObjectName(name);
  return w;
}

// Radios are not grouped: the controller keeps a group exclusive.
QRadioButton *radio(const char *name, const QString &title, QWidget *parent) {
  auto *r = named<QRadioButton>(name, title, parent);
  r->setAutoExclusive(false);
  return r;
}

QHBoxLayout *row(std::initializer_list<QWidget *> widgets) {
  auto *h = new QHBoxLayout;
  h->setSpacing(12);
  for (QWidget *w : widgets) h->addWidget(w);
  h->addStretch(1);
  return h;
}

}  // namespace

KQPrefKeyView::KQPrefKeyView(KQPrefKeyViewController &controller, QWidget *parent) : QWidget(parent) {
  setObjectName("KQPrefKeyViewController");
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(24, 20, 24, 20);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  int line = 0;
  auto add = [&](const QString &label, QHBoxLayout *controls) {
    if (!label.isEmpty()) {
      auto *l = new QLabel(label, this);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->addWidget(l, line, 0);
    }
    grid->addLayout(controls, line++, 1);
  };

  add("中英文切换：", row({radio("enableUseShiftCHENBtn", "Shift", this), radio("enableUseCtrlCHENBtn", "Ctrl", this),
                           radio("enableUseNoneCHENBtn", "无", this),
                           named<QCheckBox>("enableCommitWhenSwitchToENBtn", "切换时上屏已输入的字母", this)}));
  add("翻页：", row({named<QCheckBox>("enableUseCommaPeriodPageBtn", ", .", this),
                     named<QCheckBox>("enableUseMinusEqualPageBtn", "- =", this),
                     named<QCheckBox>("enableUseBracketsPageBtn", "[ ]", this),
                     named<QCheckBox>("enableUseTabShiftTabPageBtn", "Tab Shift+Tab", this),
                     named<QCheckBox>("enableUsePageUpDownPageBtn", "↑ ↓", this)}));
  add("以词定字：", row({named<QCheckBox>("enableUseCommaPeriodFixWordBtn", ", .", this),
                         named<QCheckBox>("enableUseMinusEqualFixWordBtn", "- =", this),
                         named<QCheckBox>("enableUseBracketsFixWordBtn", "[ ]", this)}));
  add("二、三候选：", row({radio("enableUseShiftSel23ItemBtn", "左右Shift", this),
                           radio("enableUseCtrlSel23ItemBtn", "左右Ctrl", this),
                           radio("enableUseFenSplitSel23ItemBtn", "; '", this),
                           radio("enableUseNoneSel23ItemBtn", "无", this)}));
  add("删除候选词：", row({radio("enableUseCtrlNumDeleteWordBtn", "Ctrl+数字", this),
                           radio("enableUseCtrlShiftNumDeleteWordBtn", "Ctrl+Shift+数字", this),
                           radio("enableUseNoneDeleteWordBtn", "无", this)}));
  auto *jianFan = new KQPrefHotKeyField(controller.switchJianFanTiHotKeyControl, this);
  auto *symbol = new KQPrefHotKeyField(controller.switchCHENSymbolHotKeyControl, this);
  auto *halfFull = new KQPrefHotKeyField(controller.switchQuanBanJiaoHotKeyControl, this);
  add("快捷键：", row({named<QCheckBox>("enableSwitchJianFanTiHotKeyBtn", "简繁切换", this), jianFan}));
  add("", row({named<QCheckBox>("enableSwitchCHENSymbolHotKeyBtn", "中英文标点切换", this), symbol}));
  add("", row({named<QCheckBox>("enableSwitchQuanBanJiaoHotKeyBtn", "全半角切换", this), halfFull}));
  auto *layout = new QComboBox(this);
  layout->setObjectName("KeyboardLayoutPopUpBtn");
  layout->setIconSize(QSize(16, 16));
  add("键盘布局：", row({layout}));
  grid->setColumnStretch(1, 1);

  controller.setWindow(parent ? parent->window() : this);
  // The pop-up's items are the pane's, fixed once it is filled.
  auto fillLayouts = [layout, &controller] {
    if (layout->count() == int(controller.KeyboardLayoutPopUpBtn.items.size())) return;
    layout->clear();
    for (size_t i = 0; i < controller.KeyboardLayoutPopUpBtn.items.size(); ++i) {
      layout->addItem(QString::fromStdString(controller.KeyboardLayoutPopUpBtn.items[i]));
      layout->setItemData(int(i), QString::fromStdString(controller.layoutIds()[i]), Qt::ToolTipRole);
    }
    layout->setCurrentIndex(controller.KeyboardLayoutPopUpBtn.selection);
  };
  fillLayouts();
  new KQPrefBinder(controller, this, [=] {
    fillLayouts();
    jianFan->refresh();
    symbol->refresh();
    halfFull->refresh();
  });
  setFixedSize(sizeHint());
}
