/*
 * Lays out the skin pane and links it to its controller. The controller receives the window, a
 * callback that runs the font dialog and returns the chosen font or nothing, and, through the
 * binder, a refresh closure that brings the plan pop-up and the preview up to date. The candidate
 * count pop-up is filled once, at construction.
 */
#include "KQPrefSkinView.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>

#include "KQPrefBinder.h"
#include "KQPrefForm.h"
#include "KQPrefSkinPreview.h"
#include "KQPrefSkinViewController.h"

namespace {

// "name" is the family; "display name" the family with its style.
KQPrefSkinViewController::Font fontOf(const QFont &f) {
  QString display = f.family();
  const QString style = QFontDatabase::styleString(f);
  // Family "Sans" with style "Bold" gives "Sans Bold"; an empty style adds no trailing space.
  if (!style.isEmpty()) display += ' ' + style;
  return {f.family().toStdString(), display.toStdString(), f.pointSizeF()};
}

}  // namespace

KQPrefSkinView::KQPrefSkinView(KQPrefSkinViewController &controller, QWidget *parent) : QWidget(parent) {
  setObjectName("KQPrefSkinViewController");
  KQPrefForm form(this);
  auto *plans = new QComboBox(this);
  plans->setObjectName("skinSelectPopUpBtn");
  plans->setMinimumWidth(140);
  form.add("皮肤：", {plans, form.named<QPushButton>("createSkinBtn", "新建"),
                    form.named<QPushButton>("editSkinBtn", "编辑"), form.named<QPushButton>("deleteSkinBtn", "删除")});
  auto *preview = new KQPrefSkinPreview("skinScrollView", this);
  form.add("预览：", {preview});
  auto *count = new QComboBox(this);
  count->setObjectName("candNumPopUpBtn");
  for (const std::string &n : controller.candNumPopUpBtn.items) count->addItem(QString::fromStdString(n));
  form.add("候选词个数：", {count});
  auto *font = new QLabel(this);
  font->setObjectName("fontLab");
  font->setMinimumWidth(180);
  form.add("候选词字体：", {font, form.named<QPushButton>("fontSelectBtn", "选择字体…")});
  form.finish();

  // A pane without a parent is its own window.
  controller.setWindow(parent ? parent->window() : this);
  controller.setFontPanel([this](const KQPrefSkinViewController::Font &initial) {
    QFont start(QString::fromStdString(initial.name));
    // Qt rejects a point size of zero or less, so such a size leaves the default in place.
    if (initial.pointSize > 0) start.setPointSizeF(initial.pointSize);
    QFontDialog dialog(start, window());
    dialog.setObjectName("KQPrefFontPanel");
    dialog.setWindowTitle("字体");
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // Both returns must have the same type for the lambda's return type to be deduced, so a plain
    // nullopt would not compile here.
    if (dialog.exec() != QDialog::Accepted) return std::optional<KQPrefSkinViewController::Font>();
    return std::optional(fontOf(dialog.selectedFont()));
  });
  auto refresh = [plans, preview, &controller, shown = -1]() mutable {
    // The plans change with new and delete: the pop-up follows them.
    const std::vector<std::string> &items = controller.skinSelectPopUpBtn.items;
    bool same = plans->count() == int(items.size());
    // The count is compared first, which keeps the index within items: with 3 entries shown and 2
    // plans, same is already false and the loop never starts.
    for (int i = 0; same && i < plans->count(); ++i) same = plans->itemText(i).toStdString() == items[size_t(i)];
    if (!same) {
      plans->clear();
      for (const std::string &name : items) plans->addItem(QString::fromStdString(name));
    }
    // Clearing and refilling move the current index, so the selection is set after them.
    plans->setCurrentIndex(controller.skinSelectPopUpBtn.selection);
    // Past this point work is done only for a new preview revision; the pop-up above is checked on
    // each refresh.
    if (shown == controller.previewRevision()) return;
    shown = controller.previewRevision();
    const KQCandFont candFont = controller.previewFont();
    preview->show(controller.previewPlan(), &candFont, controller.previewCandidates());
  };
  new KQPrefBinder(controller, this, refresh);
  setFixedSize(sizeHint());
}
