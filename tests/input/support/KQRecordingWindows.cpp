/*
 * Logs what the candidate and tips windows are asked to do, so tests can check the calls
 * afterwards.
 */
#include "KQRecordingWindows.h"

void KQRecordingCandWindow::setSender(kq::plat::ims::Client *client, KQCandViewDelegate *c) {
  sender = client;
  controller = c;
}

bool KQRecordingCandWindow::showWindow(bool exactCaret, bool maxWindowLevel, kq::plat::ims::Client *client) {
  // The caret is stored as it was at this call; a null client gives a default rectangle.
  shows.push_back({exactCaret, maxWindowLevel, client, client ? client->lineRect(0) : kq::plat::geom::Rect{}});
  sender = client;
  visible = true;
  return true;
}

void KQRecordingCandWindow::hideWindow() {
  hides++;
  visible = false;
}

const KQRecordingCandWindow::Page &KQRecordingCandWindow::page() const {
  // Static, so the returned reference stays valid when there are no pages.
  static const Page none;
  return pages.empty() ? none : pages.back();
}

void KQRecordingTipsWindow::showTips(uint32_t kind, kq::plat::ims::Client *client) {
  if (client) client->lineRect(0);
  tips.push_back({kind, client});
}

std::vector<uint32_t> KQRecordingTipsWindow::kinds() const {
  std::vector<uint32_t> k;
  for (const Tip &t : tips) k.push_back(t.kind);
  return k;
}
