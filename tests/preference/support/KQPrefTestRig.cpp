/*
 * Builds a test runtime around fakes and records what the controllers under it do. The change step
 * and the context are made after the runtime, and an observer on the local bus then notes each
 * preference post together with the file's content at that moment. Sheets run synchronously
 * through queued handlers.
 */
#include "KQPrefTestRig.h"

#include "common/KQNotification.h"
#include "platform/core/Files.h"
#include "platform/testing/TestSupport.h"

using namespace kq::plat;

int KQPrefScriptedSheets::runSheet(KQPrefSheet &sheet, KQPrefController &) {
  ran.push_back(sheet.className());
  sheet.windowDidLoad();
  if (!handlers_.empty()) {
    // Taken off the queue before it runs, so a handler that opens another sheet gets the next one.
    auto handler = std::move(handlers_.front());
    handlers_.pop_front();
    handler(sheet);
  }
  const int code = sheet.ended() ? sheet.returnCode() : 0;
  codes.push_back(code);
  return code;
}

KQPrefTestRig::KQPrefTestRig(Options options) : root(kqtest::freshFolder("pref")) {
  Runtime::Parts parts;
  parts.paths = Paths::underRoot(root);
  parts.settings = Settings{};
  parts.settings->downloadHost = options.downloadHost;
  parts.http = options.http;
  parts.bus = options.bus ? std::shared_ptr<Notify>(bus) : standInBus();
  parts.local = bus;
  parts.panels = panels;
  parts.clock = clock;
  parts.sources = sources;
  runtime = std::make_unique<ScopedRuntime>(std::move(parts));
  if (options.store) {
    changeStep = std::make_unique<KQPrefChangeStep>();
  } else {
    changeStep = std::make_unique<KQPrefChangeStep>([] { return nullptr; });
  }
  context = std::make_unique<KQPrefContext>(KQPrefContext{*changeStep, sheets});
  bus->observe(KQ_PREFERENCE_CHANGED_NOTIFICATION_NAME, this, [this](const plist::Dict &info) {
    auto flag = info.find(KQ_PREF_FLAG_KEY);
    // -1 marks a post without an integer flag. posts and fileAtPost grow together, so equal
    // indexes describe the same post.
    posts.push_back(flag != info.end() && flag->second.integer() ? *flag->second.integer() : -1);
    fileAtPost.push_back(read());
  });
}

KQPrefTestRig::~KQPrefTestRig() {
  // The observer captures this, so it goes first. The context refers to the change step and is
  // therefore released before it, and the runtime goes last.
  bus->removeObserver(this);
  context.reset();
  changeStep.reset();
  runtime.reset();
}

std::string KQPrefTestRig::file() const { return root + "/KQInput/" + KQPreference::kFileName; }

std::optional<plist::Dict> KQPrefTestRig::read() const {
  auto v = plist::load(file(), KQPreference::kMaxFileBytes);
  if (!v || !v->dict()) return std::nullopt;
  return *v->dict();
}

void KQPrefTestRig::writeFile(const plist::Dict &d) const {
  makeDirs(root + "/KQInput");
  writeAtomic(file(), plist::toXml(plist::Value(d)));
}

void KQPrefTestRig::writeBehind(std::string_view key, plist::Value value) const {
  // A missing or unreadable file counts as empty; otherwise the other keys are kept.
  plist::Dict d = read().value_or(plist::Dict{});
  d.insert_or_assign(std::string(key), std::move(value));
  writeFile(d);
}
