/*
 * Carries values both ways between widgets and outlets, matching them by object name. The
 * constructor connects user signals, registers refresh as the controller's observer and runs it
 * once, so widgets must exist and be named beforehand.
 */
#include "KQPrefBinder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>

#include "KQPrefController.h"

KQPrefBinder::KQPrefBinder(KQPrefController &controller, QWidget *root, std::function<void()> extra)
    : QObject(root), controller_(controller), root_(root), extra_(std::move(extra)) {
  for (const KQPrefOutlet &o : controller_.outlets()) {
    QWidget *w = root_->findChild<QWidget *>(QString::fromStdString(o.name));
    // These get no connection here, yet refresh still updates those that have a widget.
    if (!w || o.action.empty() || o.kind == KQPrefOutlet::Kind::Table) continue;
    const std::string name = o.name;
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
      connect(button, &QAbstractButton::clicked, this, [this, name](bool checked) {
        KQPrefOutlet *out = controller_.outlet(name);
        // A radio that is not auto-exclusive unchecks itself on a second click, so its checked
        // argument is ignored.
        if (out->kind == KQPrefOutlet::Kind::Radio) out->state = 1;
        else if (out->kind == KQPrefOutlet::Kind::Check) out->state = checked ? 1 : 0;
        controller_.send(out->action);
      });
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
      // activated comes only from a user's choice, so setCurrentIndex in refresh cannot send the
      // action again.
      connect(combo, &QComboBox::activated, this, [this, name](int index) {
        KQPrefOutlet *out = controller_.outlet(name);
        out->selection = index;
        controller_.send(out->action);
      });
    }
  }
  controller_.observe([this] { refresh(); });
  refresh();
}

// The observer captures this and must not outlive it.
KQPrefBinder::~KQPrefBinder() { controller_.observe({}); }

void KQPrefBinder::refresh() {
  for (const KQPrefOutlet &o : controller_.outlets()) {
    QWidget *w = root_->findChild<QWidget *>(QString::fromStdString(o.name));
    if (!w) continue;
    w->setEnabled(o.enabled);
    // Keeps listeners to toggled or currentIndexChanged from taking a redraw for user input.
    const QSignalBlocker quiet(w);
    if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isCheckable()) {
      button->setChecked(o.state == 1);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
      combo->setCurrentIndex(o.selection);
    } else if (auto *label = qobject_cast<QLabel *>(w); label && o.kind == KQPrefOutlet::Kind::Text) {
      label->setText(QString::fromStdString(o.title));
    }
  }
  if (extra_) extra_();
}
