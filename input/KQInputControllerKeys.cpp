// KQInputController: the key events of the client.
#include "KQInputController.h"

#include "KQInputConvert.h"
#include "KQInputOption.h"

uint64_t KQInputController::recognizedEvents(Client &) {
  uint64_t mask = kq::plat::ims::kKeyDownMask | kq::plat::ims::kFlagsChangedMask;
  if (isEditMode()) mask |= kq::plat::ims::kLeftMouseDownMask | kq::plat::ims::kLeftMouseUpMask;
  return mask;
}

bool KQInputController::isRequiredKey(char16_t c) {
  return c == u';' && _option->pinyinType != 0 && isEditMode() && [](int s) { return s == 4 || s == 6 || s == 9; }(
                                                                      KQInputOption::schemeOf(_option->shuangpinType));
}

// Keys are handled by the key-handling rules; until they exist every key
// reaches the client.
bool KQInputController::handleEvent(const Event &, Client &) { return false; }
