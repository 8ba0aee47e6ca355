// One running copy per program: the copy that owns its bus name (the bundle
// id) is the primary and answers Activate(i mode) → b on
// /com/moxetta/inputmethod/Application; a later copy finds it there.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>

namespace kq::plat {

inline constexpr const char *kApplicationPath = "/com/moxetta/inputmethod/Application";
inline constexpr const char *kApplicationInterface = "com.moxetta.inputmethod.Application";

class SingleInstance : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.moxetta.inputmethod.Application")

 public:
  enum class Claim { Primary, Secondary, NoBus };

  explicit SingleInstance(QDBusConnection connection = QDBusConnection::sessionBus());
  ~SingleInstance() override;

  // Asks for the name without queueing; the primary exports Activate.
  Claim claim(const QString &busName);
  // What the primary does when asked to come to the front.
  void onActivate(std::function<bool(int mode)> fn) { activate_ = std::move(fn); }
  // Asks the primary under busName to come to the front; none when nobody
  // answers within the time.
  static std::optional<bool> activate(const QString &busName, int mode, int timeoutMs = 2000,
                                      QDBusConnection connection = QDBusConnection::sessionBus());

 public Q_SLOTS:
  Q_SCRIPTABLE bool Activate(int mode);

 private:
  QDBusConnection connection_;
  QString name_;
  std::function<bool(int)> activate_;
};

}  // namespace kq::plat
