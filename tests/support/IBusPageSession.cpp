/*
 * Types keys through one client of a private daemon and reads the page shown out of the recorded
 * signals. start() has to succeed first, because it creates the bus and the context that the other
 * methods dereference. Signals are discarded before and after typing so that one page cannot leak
 * into the next.
 */
#include "IBusPageSession.h"

#include "platform/testing/TestSupport.h"

namespace kqtest {

// Empties the record; without a lookup signal the page is empty.
std::vector<std::string> lastPage(IBusTestContext &ctx) {
  std::vector<std::string> page;
  for (const IBusSignal &s : ctx.take()) {
    if (s.kind == "lookup") page = s.candidates;
  }
  return page;
}

IBusPageSession::IBusPageSession() : daemon_(stagedPrefix() + "/share/ibus/component") {}

IBusPageSession::~IBusPageSession() = default;

bool IBusPageSession::start() {
  if (!daemon_.start()) return false;
  bus_ = std::make_unique<IBusTestBus>();
  ctx_ = std::make_unique<IBusTestContext>(*bus_, "gtk3-im:gedit", kPanelCaps);
  ctx_->focusIn();
  if (!ctx_->setEngine("kqpinyin") || !ctx_->waitFor("properties", std::chrono::seconds(30))) return false;
  ctx_->take();
  return true;
}

std::vector<std::string> IBusPageSession::pageOf(const std::string &keys) {
  ctx_->take();
  ctx_->type(keys);
  const std::vector<std::string> page = lastPage(*ctx_);
  ctx_->key(0xff1b, 1, 0);  // Escape
  ctx_->take();
  return page;
}

void IBusPageSession::nextFocus(milliseconds settle) {
  iterateFor(settle);
  ctx_->focusOut();
  ctx_->focusIn();
  iterateFor(std::chrono::milliseconds(300));
  ctx_->take();
}

}  // namespace kqtest
