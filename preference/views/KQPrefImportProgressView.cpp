/*
 * Builds a label and a bar; the binder fills the label from its outlet, and the bar follows in the
 * extra callback.
 */
#include "KQPrefImportProgressView.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "KQPrefBinder.h"
#include "KQPrefImportProgressWindowController.h"

KQPrefImportProgressView::KQPrefImportProgressView(KQPrefImportProgressWindowController &controller,
                                                   QWidget *parent)
    : KQPrefSheetDialog(controller, parent) {
  setWindowTitle("导入分类词库");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto *message = new QLabel(this);
  message->setObjectName("messageField");
  layout->addWidget(message);
  auto *bar = new QProgressBar(this);
  bar->setObjectName("progressIndicator");
  bar->setRange(0, 100);
  layout->addWidget(bar);
  // The binder has no case for a progress bar beyond enabling it, so the outlet's state is copied
  // here as a value from 0 to 100.
  new KQPrefBinder(controller, this,
                   [bar, &controller] { bar->setValue(controller.progressIndicator.state); });
  resize(sizeHint().expandedTo(QSize(380, 110)));
}
