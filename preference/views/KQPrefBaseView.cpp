#include "KQPrefBaseView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "KQPrefBaseViewController.h"
#include "KQPrefBinder.h"

namespace {

template <class W>
W *named(const char *name, const QString &title, QWidget *parent) {
  auto *w = new W(title, parent);
  w->setObjectName(name);
  return w;
}

// Radios are not grouped: the controller keeps a pair exclusive, and Tab
// then stops at both.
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

KQPrefBaseView::KQPrefBaseView(KQPrefBaseViewController &controller, QWidget *parent) : QWidget(parent) {
  setObjectName("KQPrefBaseViewController");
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

  // Made in reading order, which is the Tab order.
  QRadioButton *quan = radio("enableQuanPinBtn", "全拼", this);
  QRadioButton *shuang = radio("enableShuangPinBtn", "双拼", this);
  auto *scheme = new QComboBox(this);
  scheme->setObjectName("shuangPinStylePopUpBtn");
  scheme->addItems({"智能ABC", "微软双拼", "自然码", "紫光双拼", "小鹤双拼", "拼音加加", "双拼方案九"});
  add("输入方式：", row({quan, shuang, scheme, named<QPushButton>("shuangPinAssistEditBtn", "辅助码…", this)}));
  add("初始状态：", row({radio("enableInitCHBtn", "中文", this), radio("enableInitENBtn", "英文", this)}));
  add("", row({radio("enableBanJiaoBtn", "半角", this), radio("enableQuanJiaoBtn", "全角", this)}));
  add("", row({radio("enableJianTiBtn", "简体", this), radio("enableFanTiBtn", "繁体", this)}));
  add("标点：", row({named<QCheckBox>("enableUseEnSymbolUnderCHBtn", "中文状态下使用英文标点", this)}));
  add("", row({named<QCheckBox>("enableUseFanTiYinHaoUnderJianTiBtn", "简体状态下使用「」『』引号", this)}));
  add("模糊音：", row({named<QCheckBox>("enableFuzzyBtn", "启用模糊音", this),
                       named<QPushButton>("fuzzyEditBtn", "设置…", this)}));
  add("其他：", row({named<QCheckBox>("enableSpaceBetweenCHENBtn", "中英文之间自动加空格", this)}));
  add("", row({named<QCheckBox>("enableCorrentErrorBtn", "拼音纠错", this)}));
  add("", row({named<QCheckBox>("enableAdjustFreqBtn", "根据输入调整词频", this)}));
  add("静默模式：", row({named<QCheckBox>("enableAutoEnModeBtn", "在指定程序中以英文开始", this),
                         named<QPushButton>("editAutoEnModeBtn", "程序列表…", this)}));
  add("个性短语：", row({named<QCheckBox>("enablePhraseBtn", "启用个性短语", this),
                         named<QPushButton>("editPhraseBtn", "编辑…", this)}));
  grid->setColumnStretch(1, 1);

  controller.setWindow(parent ? parent->window() : this);
  new KQPrefBinder(controller, this);
  setFixedSize(sizeHint());
}
