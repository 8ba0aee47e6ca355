/*
 * Builds the plan editor's widgets and wires them to the controller, which holds the edited state.
 * Edits go out as field writes, a slider action or colour changes. The refresh closure, handed to
 * the binder, copies the controller's state back into the wells, the slider and the preview. A
 * well's button keeps no colour value of its own: a click reads the current colour from the
 * controller.
 */
#include "KQPrefSkinPlanView.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include "KQPrefBinder.h"
#include "KQPrefForm.h"
#include "KQPrefSkinPlanWindowController.h"
#include "KQPrefSkinPreview.h"

using Well = KQPrefSkinPlanWindowController::Well;

namespace {

constexpr QSize kSwatch(36, 16);

// QColor takes channels from 0 to 255 here, and the casts cut off any fraction; the way back,
// through editColor, uses channels from 0 to 1.
QColor colorOf(const KQSkinColor &c) { return QColor(int(c.r), int(c.g), int(c.b)); }

void paintWell(QPushButton *well, const QColor &color) {
  QPixmap swatch(kSwatch);
  swatch.fill(color);
  QPainter p(&swatch);
  p.setPen(QColor(0, 0, 0, 96));
  // A one-pixel pen outlines a rectangle one pixel beyond its size, so the 36 by 16 swatch needs a
  // 35 by 15 rectangle to keep the right and bottom edges inside.
  p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
  well->setIcon(QIcon(swatch));
  well->setIconSize(kSwatch);
}

}  // namespace

KQPrefSkinPlanView::KQPrefSkinPlanView(KQPrefSkinPlanWindowController &controller, QWidget *parent)
    : KQPrefSheetDialog(controller, parent) {
  setWindowTitle("编辑皮肤");
  KQPrefForm form(this);
  auto *name = new QLineEdit(this);
  name->setObjectName("skinPlanNameText");
  name->setMinimumWidth(200);
  name->setMaxLength(64);
  name->setText(QString::fromStdString(controller.skinPlanNameText.title));
  form.add("名称：", {name});
  struct Row {
    Well well;
    const char *outlet;
    const char *label;
  };
  const Row rows[] = {{Well::BG, "skinBGColorWell", "背景颜色："},
                      {Well::NorCand, "skinNorCandColorWell", "候选词颜色："},
                      {Well::HotCand, "skinHotCandColorWell", "当前候选颜色："}};
  std::vector<std::pair<Well, QPushButton *>> wells;
  for (const Row &r : rows) {
    auto *well = new QPushButton(this);
    well->setObjectName(r.outlet);
    form.add(r.label, {well});
    wells.emplace_back(r.well, well);
  }
  auto *alpha = new QSlider(Qt::Horizontal, this);
  alpha->setObjectName("skinAlphaSlid");
  alpha->setRange(0, KQPrefSkinPlanWindowController::kSliderMax);
  alpha->setMinimumWidth(200);
  form.add("背景透明度：", {alpha});
  auto *preview = new KQPrefSkinPreview("skinScrollView", this);
  form.add("预览：", {preview});
  auto *ok = form.named<QPushButton>("okBtn", "确定");
  ok->setDefault(true);
  form.add("", {form.named<QPushButton>("randomBtn", "随机"), form.named<QPushButton>("cancelBtn", "取消"), ok});
  form.finish();

  // textEdited fires for typing, not for setText. The refresh below leaves the name alone, so this
  // field is filled once, at construction.
  connect(name, &QLineEdit::textEdited, this,
          [&controller](const QString &text) { controller.skinPlanNameText.title = text.toStdString(); });
  connect(alpha, &QSlider::valueChanged, this, [&controller](int value) {
    controller.skinAlphaSlid.state = value;
    controller.send(controller.skinAlphaSlid.action);
  });
  for (auto [well, button] : wells) {
    connect(button, &QPushButton::clicked, this, [this, &controller, well = well] {
      const QColor before = colorOf(controller.wellColor(well));
      QColorDialog dialog(before, this);
      dialog.setObjectName("KQPrefColorPanel");
      dialog.setOption(QColorDialog::DontUseNativeDialog);
      auto apply = [&controller, well](const QColor &c) {
        controller.editColor(well, c.redF(), c.greenF(), c.blueF());
        controller.changed();
      };
      connect(&dialog, &QColorDialog::currentColorChanged, &dialog, apply);
      // Each colour tried in the dialog has already been applied, so a cancel has to apply the
      // starting colour again.
      if (dialog.exec() == QDialog::Accepted) apply(dialog.selectedColor());
      else apply(before);
    });
  }
  auto refresh = [&controller, wells, alpha, preview, shown = -1]() mutable {
    for (auto [well, button] : wells) paintWell(button, colorOf(controller.wellColor(well)));
    {
      // setValue would otherwise emit valueChanged and send the slider's action back to the
      // controller during a refresh.
      const QSignalBlocker quiet(alpha);
      alpha->setValue(controller.skinAlphaSlid.state);
    }
    // The preview is redrawn only when its revision moves; shown lives in the closure between
    // calls, hence mutable.
    if (shown == controller.previewRevision()) return;
    shown = controller.previewRevision();
    preview->show(controller.previewPlan(), nullptr, {});
  };
  new KQPrefBinder(controller, this, refresh);
  setFixedSize(sizeHint());
}
