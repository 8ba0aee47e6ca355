/*
 * Measures text, picks fonts and builds tinted or blurred images. bundleImage loads a PNG whose
 * alpha can then serve fillMask or shadowOf; both work on converted copies, so the caller's image
 * stays unchanged. shadowOf copies the alpha into a float plane padded by the radius, runs boxBlur
 * over it, and colours the result.
 */
#include "platform/qt/Pictures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/core/Files.h"

namespace kq::plat {

namespace {

// 8 * 2^20 = 8388608 bytes, passed to readFile as its limit.
constexpr size_t kMaxImageBytes = 8u << 20;

// One horizontal then vertical box pass over an alpha plane.
void boxBlur(std::vector<float> &a, int w, int h, int r) {
  // A running sum keeps the cost independent of r, and pixels past an edge repeat the edge value.
  // With r = 1 the row 0, 0, 1, 0 becomes 0, 1/3, 1/3, 1/3.
  if (r <= 0) return;
  std::vector<float> tmp(a.size());
  const float norm = 1.0f / float(2 * r + 1);
  for (int y = 0; y < h; ++y) {
    float sum = 0;
    for (int x = -r; x <= r; ++x) sum += a[y * w + std::clamp(x, 0, w - 1)];
    for (int x = 0; x < w; ++x) {
      tmp[y * w + x] = sum * norm;
      sum += a[y * w + std::min(x + r + 1, w - 1)] - a[y * w + std::max(x - r, 0)];
    }
  }
  // The column pass reads tmp and writes a, since the sum still needs unblurred values behind the
  // current row.
  for (int x = 0; x < w; ++x) {
    float sum = 0;
    for (int y = -r; y <= r; ++y) sum += tmp[std::clamp(y, 0, h - 1) * w + x];
    for (int y = 0; y < h; ++y) {
      a[y * w + x] = sum * norm;
      sum += tmp[std::min(y + r + 1, h - 1) * w + x] - tmp[std::max(y - r, 0) * w + x];
    }
  }
}

}  // namespace

QFont fontFor(std::string_view name, double size) {
  QString family;
  if (name == "Lucida Grande" || name == "LucidaGrande")
    family = QStringLiteral("DejaVu Sans");
  else if (name == "hei")
    family = QStringLiteral("WenQuanYi Micro Hei");
  else
    family = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  QFont f(family);
  // Rounds to the nearest pixel, 12.5 to 13, and keeps at least 1 because Qt rejects a pixel size
  // of 0 or less.
  f.setPixelSize(std::max(1, static_cast<int>(size + 0.5)));
  return f;
}

geom::Size QtMetrics::size(const QString &text, const QFont &font) {
  QFontMetricsF m(font);
  return {m.horizontalAdvance(text), m.height()};
}
double QtMetrics::ascent(const QFont &font) { return QFontMetricsF(font).ascent(); }
double QtMetrics::descent(const QFont &font) { return QFontMetricsF(font).descent(); }

std::optional<QImage> bundleImage(const Bundle &bundle, std::string_view name) {
  // The name becomes part of a path, so it is checked before the path is built.
  if (!isSafeStem(name)) return std::nullopt;
  auto bytes = readFile(bundle.resource("images/" + std::string(name) + ".png"), kMaxImageBytes);
  if (!bytes) return std::nullopt;
  QImage image;
  if (!image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG")) return std::nullopt;
  return image;
}

QImage fillMask(const QImage &mask, const QColor &color) {
  QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  // SourceIn keeps the fill colour scaled by the alpha already in out, so the mask's own colours
  // vanish.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(out.rect(), color);
  return out;
}

QImage shadowOf(const QImage &shape, const QColor &color, int radius) {
  radius = std::max(0, radius);
  // Room for the blur to spread: a 20 by 10 shape with radius 6 gives 32 by 22.
  const int w = shape.width() + 2 * radius, h = shape.height() + 2 * radius;
  QImage src = shape.convertToFormat(QImage::Format_ARGB32);
  std::vector<float> a(static_cast<size_t>(w) * h, 0.0f);
  for (int y = 0; y < shape.height(); ++y) {
    const QRgb *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
    for (int x = 0; x < shape.width(); ++x) a[(y + radius) * w + x + radius] = qAlpha(line[x]) / 255.0f;
  }
  // Three box passes of a third of the radius each approach a Gaussian.
  int box = std::max(1, radius / 3);
  // With radius 6 each box has radius 2, so three passes reach 6 pixels, just the padding.
  if (radius > 0)
    for (int k = 0; k < 3; ++k) boxBlur(a, w, h, box);
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float alpha = std::clamp(a[y * w + x], 0.0f, 1.0f) * float(color.alphaF());
      int A = static_cast<int>(alpha * 255.0f + 0.5f);
      // The format is premultiplied, so channels are scaled by A: red 200 at A 128 stores 100.
      line[x] = qRgba(color.red() * A / 255, color.green() * A / 255, color.blue() * A / 255, A);
    }
  }
  return out;
}

}  // namespace kq::plat
