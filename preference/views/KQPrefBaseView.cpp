/*
 * Builds the pane's rows in one constructor and leaves all behaviour to the controller. Each
 * widget's object name is the key by which the binder finds its outlet, so renaming one here
 * silently unties it. The controller must outlive the view, since the binder calls it again on
 * destruction.
 */
#include "KQPrefBaseView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "KQPrefBaseViewController.h"
#include "KQPrefBinder.h"
#include "KQPrefForm.h"

KQPrefBaseView::KQPrefBaseView(KQPrefBaseViewController &controller, QWidget *parent) : QWidget(parent) {
  setObjectName("KQPrefBaseViewController");
  KQPrefForm form(this);
  QRadioButton *quan = form.radio("enableQuanPinBtn", "全拼");
  QRadioButton *shuang = form.radio("enableShuangPinBtn", "双拼");
  auto *scheme = new QComboBox(this);
  scheme->setObjectName("shuangPinStylePopUpBtn");
  // The position in this list is what reaches the outlet as its selection: 自然码 is 2. Reordering
  // the items would change what a stored choice means.
  scheme->addItems({"智能ABC", "微软双拼", "自然码", "紫光双拼", "小鹤双拼", "拼音加加", "双拼方案九"});
  form.add("输入方式：", {quan, shuang, scheme, form.named<QPushButton>("shuangPinAssistEditBtn", "辅助码…")});
  form.add("初始状态：", {form.radio("enableInitCHBtn", "中文"), form.radio("enableInitENBtn", "英文")});
  form.add("", {form.radio("enableBanJiaoBtn", "半角"), form.radio("enableQuanJiaoBtn", "全角")});
  form.add("", {form.radio("enableJianTiBtn", "简体"), form.radio("enableFanTiBtn", "繁体")});
  form.add("标点：", {form.named<QCheckBox>("enableUseEnSymbolUnderCHBtn", "中文状态下使用英文标点")});
  form.add("", {form.named<QCheckBox>("enableUseFanTiYinHaoUnderJianTiBtn", "简体状态下使用「」『』引号")});
  form.add("模糊音：", {form.named<QCheckBox>("enableFuzzyBtn", "启用模糊音"),
                       form.named<QPushButton>("fuzzyEditBtn", "设置…")});
  form.add("其他：", {form.named<QCheckBox>("enableSpaceBetweenCHENBtn", "中英文之间自动加空格")});
  form.add("", {form.named<QCheckBox>("enableCorrentErrorBtn", "拼音纠错")});
  form.add("", {form.named<QCheckBox>("enableAdjustFreqBtn", "根据输入调整词频")});
  form.add("静默模式：", {form.named<QCheckBox>("enableAutoEnModeBtn", "在指定程序中以英文开始"),
                         form.named<QPushButton>("editAutoEnModeBtn", "程序列表…")});
  form.add("个性短语：", {form.named<QCheckBox>("enablePhraseBtn", "启用个性短语"),
                         form.named<QPushButton>("editPhraseBtn", "编辑…")});
  form.finish();

  // Without a parent the view is its own window.
  controller.setWindow(parent ? parent->window() : this);
  // The binder looks its widgets up at once, so they must all exist by now; as a child of the view
  // it is deleted with it.
  new KQPrefBinder(controller, this);
  setFixedSize(sizeHint());
}
