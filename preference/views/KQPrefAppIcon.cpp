/*
 * Turns an icon string into a QIcon by trying one source after another; an empty string gives a
 * null icon.
 */
#include "KQPrefAppIcon.h"

#include <QImage>
#include <QPixmap>

#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/qt/Pictures.h"

namespace KQPrefAppIcon {

QIcon load(const std::string &icon) {
  if (icon.empty()) return {};
  if (auto image = kq::plat::bundleImage(kq::plat::rt().bundle, icon)) return QIcon(QPixmap::fromImage(*image));
  if (icon.front() == '/') {
    if (auto bytes = kq::plat::readFile(icon, kMaxFileBytes)) {
      QImage image;
      if (image.loadFromData(bytes->data(), int(bytes->size()))) return QIcon(QPixmap::fromImage(image));
    }
    // A leading slash rules out the theme, so an unreadable or undecodable file ends here with
    // none.
    return {};
  }
  return QIcon::fromTheme(QString::fromStdString(icon));
}

}  // namespace KQPrefAppIcon
