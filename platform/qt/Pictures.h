// Fonts, text measuring and images for the candidate bar, the tips and the
// skin preview.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <optional>
#include <string_view>

#include "platform/core/Geom.h"
#include "platform/core/Paths.h"

namespace kq::plat {

// A font by the name the preference file stores: "Lucida Grande" and
// "LucidaGrande" (the defaults of the original system) are DejaVu Sans,
// "hei" is WenQuanYi Micro Hei; other names go to fontconfig as they are.
// size is in pixels (the original's points at 1:1).
QFont fontFor(std::string_view name, double size);

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual geom::Size size(const QString &text, const QFont &font) = 0;
  virtual double ascent(const QFont &font) = 0;
  virtual double descent(const QFont &font) = 0;
};

class QtMetrics : public TextMetrics {
 public:
  geom::Size size(const QString &text, const QFont &font) override;
  double ascent(const QFont &font) override;
  double descent(const QFont &font) override;
};

// An image of the bundle, resource("images/<name>.png"); none when the name
// is not a plain name or the file is missing or not an image.
std::optional<QImage> bundleImage(const Bundle &bundle, std::string_view name);

// The mask in one colour: the colour where the mask is opaque, scaled by its
// alpha, transparent elsewhere.
QImage fillMask(const QImage &mask, const QColor &color);

// A soft shadow of a shape: the shape's alpha blurred by radius (three box
// passes, close to a Gaussian of that radius) in colour. The result is
// larger than the shape by radius on each side.
QImage shadowOf(const QImage &shape, const QColor &color, int radius);

}  // namespace kq::plat
