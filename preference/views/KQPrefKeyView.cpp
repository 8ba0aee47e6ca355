/*
 * Lays out the key settings, three hot-key fields and the layout pop-up, then ties them to the
 * controller. Buttons go through the binder by object name alone. The hot-key fields talk to the
 * controller's recorders directly, and the pop-up's items come from its outlet, so both are
 * brought up to date in the binder's extra callback.
 */
#include "KQPrefKeyView.h"

#include <QCheckBox>
#include <QComboBox>

#include "KQPrefBinder.h"
#include "KQPrefForm.h"
#include "KQPrefHotKeyField.h"
#include "KQPrefKeyViewController.h"

KQPrefKeyView::KQPrefKeyView(KQPrefKeyViewController &controller, QWidget *parent) : QWidget(parent) {
  setObjectName("KQPrefKeyViewController");
  KQPrefForm form(this);

  // Three radios form one choice and the check box is a separate option; the form does not keep
  // the radios exclusive, so the controller must.
  form.add("中英文切换：", {form.radio("enableUseShiftCHENBtn", "Shift"), form.radio("enableUseCtrlCHENBtn", "Ctrl"),
                           form.radio("enableUseNoneCHENBtn", "无"),
                           form.named<QCheckBox>("enableCommitWhenSwitchToENBtn", "切换时上屏已输入的字母")});
  form.add("翻页：", {form.named<QCheckBox>("enableUseCommaPeriodPageBtn", ", ."),
                     form.named<QCheckBox>("enableUseMinusEqualPageBtn", "- ="),
                     form.named<QCheckBox>("enableUseBracketsPageBtn", "[ ]"),
                     form.named<QCheckBox>("enableUseTabShiftTabPageBtn", "Tab Shift+Tab"),
                     form.named<QCheckBox>("enableUsePageUpDownPageBtn", "↑ ↓")});
  form.add("以词定字：", {form.named<QCheckBox>("enableUseCommaPeriodFixWordBtn", ", ."),
                         form.named<QCheckBox>("enableUseMinusEqualFixWordBtn", "- ="),
                         form.named<QCheckBox>("enableUseBracketsFixWordBtn", "[ ]")});
  form.add("二、三候选：", {form.radio("enableUseShiftSel23ItemBtn", "左右Shift"),
                           form.radio("enableUseCtrlSel23ItemBtn", "左右Ctrl"),
                           form.radio("enableUseFenSplitSel23ItemBtn", "; '"),
                           form.radio("enableUseNoneSel23ItemBtn", "无")});
  form.add("删除候选词：", {form.radio("enableUseCtrlNumDeleteWordBtn", "Ctrl+数字"),
                           form.radio("enableUseCtrlShiftNumDeleteWordBtn", "Ctrl+Shift+数字"),
                           form.radio("enableUseNoneDeleteWordBtn", "无")});
  // Each field keeps a reference to its recorder inside the controller, which therefore has to
  // outlive the pane.
  auto *jianFan = new KQPrefHotKeyField(controller.switchJianFanTiHotKeyControl, this);
  auto *symbol = new KQPrefHotKeyField(controller.switchCHENSymbolHotKeyControl, this);
  auto *halfFull = new KQPrefHotKeyField(controller.switchQuanBanJiaoHotKeyControl, this);
  form.add("快捷键：", {form.named<QCheckBox>("enableSwitchJianFanTiHotKeyBtn", "简繁切换"), jianFan});
  form.add("", {form.named<QCheckBox>("enableSwitchCHENSymbolHotKeyBtn", "中英文标点切换"), symbol});
  form.add("", {form.named<QCheckBox>("enableSwitchQuanBanJiaoHotKeyBtn", "全半角切换"), halfFull});
  auto *layout = new QComboBox(this);
  layout->setObjectName("KeyboardLayoutPopUpBtn");
  layout->setIconSize(QSize(16, 16));
  form.add("键盘布局：", {layout});
  form.finish();

  controller.setWindow(parent ? parent->window() : this);
  // The pop-up's items are the pane's, fixed once it is filled.
  auto fillLayouts = [layout, &controller] {
    // Only the number of items is compared, so repeated refreshes keep the pop-up as it is, and
    // renamed items in an equal number would not show.
    if (layout->count() == int(controller.KeyboardLayoutPopUpBtn.items.size())) return;
    layout->clear();
    for (size_t i = 0; i < controller.KeyboardLayoutPopUpBtn.items.size(); ++i) {
      layout->addItem(QString::fromStdString(controller.KeyboardLayoutPopUpBtn.items[i]));
      // layoutIds runs parallel to the items and needs an entry for each, as it is indexed without
      // a check.
      layout->setItemData(int(i), QString::fromStdString(controller.layoutIds()[i]), Qt::ToolTipRole);
    }
    // An index set while the pop-up was empty does not hold, so the selection is applied again
    // once the items exist.
    layout->setCurrentIndex(controller.KeyboardLayoutPopUpBtn.selection);
  };
  // Filled before the binder is made, so that its first refresh finds items to select from.
  fillLayouts();
  // Copies the widget pointers and fillLayouts, since the callback runs long after this
  // constructor's locals are gone.
  new KQPrefBinder(controller, this, [=] {
    fillLayouts();
    jianFan->refresh();
    symbol->refresh();
    halfFull->refresh();
  });
  // Taken last, when the filled pop-up counts towards the size.
  setFixedSize(sizeHint());
}
