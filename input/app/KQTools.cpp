/*
 * Resolves localized names to entries in the runtime's input-source registry and switches them by
 * id, looking each name up afresh on every call.
 */
#include "input/app/KQTools.h"

#include <optional>

#include "platform/core/Runtime.h"

using kq::plat::InputSource;
using kq::plat::rt;

namespace {

// Methods are searched before modes, so a name borne by both yields the method.
std::optional<InputSource> byName(const std::string &name) {
  for (auto kind : {InputSource::Kind::Method, InputSource::Kind::Mode}) {
    for (InputSource &s : rt().sources.list(kind)) {
      if (s.localizedName == name) return s;
    }
  }
  return std::nullopt;
}

}  // namespace

bool KQTools::registerInputSource() {
  rt().sources.registerBundle(rt().bundle.root);
  std::optional<InputSource> method = byName(kMethodName), mode = byName(kModeName);
  // If either is missing, neither is enabled here.
  if (!method || !mode) return false;
  // Two stored results, not one && chain, so the mode is still tried when enabling the method
  // fails.
  const bool first = rt().sources.enable(method->id);
  const bool second = rt().sources.enable(mode->id);
  return first && second;
}

bool KQTools::unregisterInputSource() {
  rt().sources.registerBundle(rt().bundle.root);
  // Unlike registration, a missing mode does not keep the method from being disabled.
  const bool mode = disableInputSource(kModeName);
  const bool method = disableInputSource(kMethodName);
  return mode && method;
}

bool KQTools::enableInputSource(const std::string &localizedName) {
  std::optional<InputSource> s = byName(localizedName);
  return s && rt().sources.enable(s->id);
}

bool KQTools::disableInputSource(const std::string &localizedName) {
  std::optional<InputSource> s = byName(localizedName);
  return s && rt().sources.disable(s->id);
}

bool KQTools::existInputSource(const std::string &localizedName) { return byName(localizedName).has_value(); }

bool KQTools::inputSourceEnabled(const std::string &localizedName) {
  std::optional<InputSource> s = byName(localizedName);
  return s && s->enabled;
}
