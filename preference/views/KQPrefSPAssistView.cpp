/*
 * Lays out the sheet's switches, pop-ups and buttons, and gives the binder a callback that refills
 * both pop-ups from the controller's outlets. No state is kept in the class itself: the callback
 * holds the two combo boxes and the controller.
 */
#include "KQPrefSPAssistView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "KQPrefBinder.h"
#include "KQPrefPopUp.h"
#include "KQPrefSPAssistWindowController.h"

KQPrefSPAssistView::KQPrefSPAssistView(KQPrefSPAssistWindowController &controller, QWidget *parent)
    : KQPrefSheetDialog(controller, parent) {
  setWindowTitle("双拼辅助码");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 16);
  auto *jianpin = new QCheckBox("启用双拼超级简拼", this);
  jianpin->setObjectName("enableSPSuperJianpinBtn");
  auto *assist = new QCheckBox("启用双拼辅助码", this);
  assist->setObjectName("enableSPAssistBtn");
  layout->addWidget(jianpin);
  layout->addWidget(assist);

  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  auto *table = new QComboBox(this);
  table->setObjectName("spAssistCodePopUpBtn");
  table->setMinimumWidth(180);
  auto *add = new QPushButton("导入…", this);
  add->setObjectName("spAssistCodeAddBtn");
  auto *remove = new QPushButton("删除", this);
  remove->setObjectName("spAssistCodeDelBtn");
  auto *match = new QComboBox(this);
  match->setObjectName("spAssistMatchPopUpBtn");
  grid->addWidget(new QLabel("辅助码表：", this), 0, 0, Qt::AlignRight);
  grid->addWidget(table, 0, 1);
  grid->addWidget(add, 0, 2);
  grid->addWidget(remove, 0, 3);
  grid->addWidget(new QLabel("匹配方式：", this), 1, 0, Qt::AlignRight);
  grid->addWidget(match, 1, 1);
  layout->addLayout(grid);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *ok = new QPushButton("确定", this);
  ok->setObjectName("okBtn");
  ok->setDefault(true);
  // Only OK should answer Enter, so the import and delete buttons give up the auto-default that
  // push buttons have in a dialog.
  add->setAutoDefault(false);
  remove->setAutoDefault(false);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  // The combo boxes are captured as pointers and the controller by reference, so the controller
  // must live as long as this callback can run.
  new KQPrefBinder(controller, this, [table, match, &controller] {
    KQPrefPopUp::fill(table, controller.spAssistCodePopUpBtn);
    KQPrefPopUp::fill(match, controller.spAssistMatchPopUpBtn);
  });
  // Never opens smaller than 460 by 200, and grows on either side if the hint asks for more.
  resize(sizeHint().expandedTo(QSize(460, 200)));
}
