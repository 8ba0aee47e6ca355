/*
 * Names the dictionary being imported when built, then turns each reported share of the work into
 * a whole percent for the indicator.
 */
#include "KQPrefImportProgressWindowController.h"

#include <algorithm>
#include <cmath>

KQPrefImportProgressWindowController::KQPrefImportProgressWindowController(KQPrefContext &context,
                                                                           const std::string &name)
    : KQPrefSheet(context, "KQPrefImportProgressWindowController"),
      messageField(addOutlet(KQPrefOutlet::Kind::Text, "messageField")),
      progressIndicator(addOutlet(KQPrefOutlet::Kind::Text, "progressIndicator")) {
  messageField.title = "正在导入“" + name + "”…";
}

void KQPrefImportProgressWindowController::setProgress(double share) {
  const int percent = int(std::lround(std::clamp(share, 0.0, 1.0) * 100));
  // Polling repeats percents, so only a new one is announced: 0.426 and 0.431 both give 43.
  if (percent == progressIndicator.state) return;
  progressIndicator.state = percent;
  changed();
}
