/*
 * Builds the controls once and from then on copies the model's state into them. refresh() is the
 * one way in; what goes back to the model is the install click and the closing of the window.
 * Without a model refresh() returns at once and a click does nothing, so bind() has to come before
 * the first state change.
 */
#include "about/KQAboutWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/Runtime.h"
#include "platform/qt/Pictures.h"

KQAboutWindow::KQAboutWindow() {
  setWindowTitle(QStringLiteral("关于砚舟输入法"));
  setObjectName("window");

  icon_ = new QLabel(this);
  if (auto image = kq::plat::bundleImage(kq::plat::rt().bundle, "KQInput"))
    icon_->setPixmap(QPixmap::fromImage(image->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  // The size is fixed even when no image is found, so the text beside it keeps its place.
  icon_->setFixedSize(64, 64);

  auto *name = new QLabel(QStringLiteral("砚舟输入法"), this);
  QFont big = name->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  name->setFont(big);

  version_ = new QLabel(this);
  version_->setObjectName("versionTextField");
  result_ = new QLabel(this);
  result_->setObjectName("checkResultText");
  result_->setWordWrap(true);

  // A bar with no range is Qt's busy indicator.
  check_ = new QProgressBar(this);
  check_->setObjectName("checkIndicator");
  check_->setRange(0, 0);
  check_->setTextVisible(false);
  check_->setFixedHeight(8);
  download_ = new QProgressBar(this);
  download_->setObjectName("downloadIndicator");
  download_->setRange(0, 100);
  download_->setTextVisible(false);

  install_ = new QPushButton(QStringLiteral("立即安装"), this);
  install_->setObjectName("installNowBtn");
  connect(install_, &QPushButton::clicked, this, [this] {
    if (model_) model_->installNow();
  });

  auto *text = new QVBoxLayout;
  text->addWidget(name);
  text->addWidget(version_);
  text->addWidget(result_);
  text->addWidget(check_);
  text->addWidget(download_);
  text->addStretch(1);
  auto *row = new QHBoxLayout;
  row->addWidget(icon_, 0, Qt::AlignTop);
  row->addLayout(text, 1);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(install_);
  auto *all = new QVBoxLayout(this);
  all->addLayout(row);
  all->addLayout(buttons);
  setMinimumWidth(360);
}

void KQAboutWindow::refresh() {
  if (!model_) return;
  const KQAboutWindowState &s = model_->state();
  version_->setText(QString::fromStdString(s.versionText));
  result_->setText(QString::fromStdString(s.resultText));
  result_->setVisible(s.resultVisible);
  check_->setVisible(s.checkRunning);
  download_->setVisible(s.downloadVisible);
  // Adding 0.5 before the cast rounds to the nearest whole percent: 41.5 becomes 42, 41.4 stays
  // 41.
  download_->setValue(static_cast<int>(s.downloadValue + 0.5));
  install_->setVisible(s.installVisible);
  // The window is shown or hidden only when it differs from the state, so a progress update does
  // not show it again.
  if (s.windowVisible && !isVisible()) show();
  if (!s.windowVisible && isVisible()) hide();
}

void KQAboutWindow::bringToFront() {
  // A hidden window is left alone; refresh() has to show it first.
  if (!isVisible()) return;
  raise();
  activateWindow();
}

void KQAboutWindow::closeEvent(QCloseEvent *event) {
  event->accept();
  // The model marks the window hidden in its state, so a later refresh does not bring it back.
  if (model_) model_->windowWillClose();
}
