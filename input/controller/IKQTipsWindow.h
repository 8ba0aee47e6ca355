// The tips window as the input controllers and the option holder drive it:
// a small square naming the mode just switched to, shown at the client's
// caret (asked of the client while showing; the client is not kept),
// fading by itself, hidden by the next key. One per process; main thread
// only.
#pragma once

#include <cstdint>

#include "common/KQSkinPlan.h"
#include "platform/ims/Client.h"

// The tip kinds.
enum : uint32_t {
  KQTipChinese = 0,      // 中
  KQTipEnglish = 1,      // EN
  KQTipFullWidth = 2,    // 全
  KQTipHalfWidth = 3,    // 半
  KQTipSimplified = 4,   // 简
  KQTipTraditional = 5,  // 繁
  KQTipChinesePunc = 6,  // ，。
  KQTipEnglishPunc = 7,  // ,.
};

class IKQTipsWindow {
 public:
  virtual ~IKQTipsWindow() = default;
  virtual void setSkin(const KQSkinPlan &plan) = 0;
  virtual void showTips(uint32_t kind, kq::plat::ims::Client *client) = 0;
  // Orders the tip out at once.
  virtual void hideTips() = 0;
};
