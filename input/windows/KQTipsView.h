// KQTipsView: the 24-point square a tip draws, naming the mode just
// switched to in the skin's highlight colour on its background.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>

#include "common/KQSkinPlan.h"

class KQTipsView : public QWidget {
 public:
  static constexpr int kSize = 24;

  explicit KQTipsView(QWidget *parent = nullptr);
  void setSkin(const KQSkinPlan &plan);
  void setTips(uint32_t kind);
  uint32_t kind() const { return kind_; }
  QColor textColor() const { return text_; }
  QColor backgroundColor() const { return background_; }
  QColor borderColor() const { return border_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  uint32_t kind_ = 0;
  QColor text_, background_, border_;
};
