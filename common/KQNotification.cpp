/*
 * Routes observers and posts through one choice of centre made from the notification's name, so an
 * observer and a post with the same name meet in the same place.
 */
#include "common/KQNotification.h"

#include "platform/core/Runtime.h"

namespace {

// The cloud notice never leaves the input method.
kq::plat::Notify &centreFor(const std::string &name) {
  return name == KQ_CLOUD_UI_UPDATE_NOTIFICATION_NAME ? kq::plat::rt().local : kq::plat::rt().bus;
}

}  // namespace

void KQNotification::AddObserver(const void *observer, Selector selector, const std::string &name) {
  centreFor(name).observe(name, observer, std::move(selector));
}

// No name is given, so the observer is taken out of both centres.
void KQNotification::RemoveObserver(const void *observer) {
  kq::plat::rt().bus.removeObserver(observer);
  kq::plat::rt().local.removeObserver(observer);
}

bool KQNotification::PostNotification(const std::string &name, const kq::plat::plist::Dict &userInfo) {
  return centreFor(name).post(name, userInfo);
}
