/*
 * Prints panel requests and answers them from queues, first in, first out, passing on to the real
 * panels when a queue is empty.
 */
#include "KQPrefScriptPanels.h"

#include <cstdio>

std::optional<std::string> KQPrefScriptPanels::openFile(const kq::plat::FilePanel &panel) {
  std::string types;
  for (const std::string &t : panel.types) types += (types.empty() ? "" : ",") + t;
  std::printf("open: %s [%s]\n", panel.directory.c_str(), types.c_str());
  // Flushed now, because the real panel may block before the line is seen.
  std::fflush(stdout);
  if (opens_.empty()) return real_->openFile(panel);
  // A queued empty optional is also an answer and is returned as it stands.
  std::optional<std::string> answer = std::move(opens_.front());
  opens_.pop_front();
  return answer;
}

std::optional<std::string> KQPrefScriptPanels::saveFile(const kq::plat::FilePanel &panel) {
  return real_->saveFile(panel);
}

int KQPrefScriptPanels::alert(const kq::plat::Alert &a) {
  std::printf("alert: %s | %s | icon %s\n", a.message.c_str(), a.informative.c_str(), a.icon.c_str());
  std::fflush(stdout);
  if (alerts_.empty()) return real_->alert(a);
  const int answer = alerts_.front();
  alerts_.pop_front();
  return answer;
}
