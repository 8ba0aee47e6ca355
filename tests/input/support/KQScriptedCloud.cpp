// A scripted cloud client for front-end tests.
#include "KQScriptedCloud.h"

namespace {

// Keeps nothing but a pointer to the factory, so the factory must outlive each client it makes.
class ScriptedCloud : public KQCloudPlace {
 public:
  explicit ScriptedCloud(KQScriptedCloudFactory *script) : s_(script) {}

  std::optional<Answer> syncRequestCloud(const std::u16string &input, uint32_t caret, uint32_t fuzzy,
                                         uint32_t correction, uint32_t scheme) override {
    s_->queries.push_back({input, caret, fuzzy, correction, scheme});
    // Only a query without a scripted answer changes the state; with one, the state stays as the
    // test or layer left it.
    if (!s_->answer) s_->state = KQCloudState::kPending;
    return s_->answer;
  }
  bool cancelLastRequest() override {
    s_->cancels++;
    s_->state = KQCloudState::kNone;
    return true;
  }
  KQCloudState getCloudState() override { return s_->state; }
  void setCloudState(KQCloudState state) override {
    // stateSets records just these calls, not the changes made by a query or a cancel.
    s_->stateSets.push_back(state);
    s_->state = state;
  }

 private:
  KQScriptedCloudFactory *s_;
};

}  // namespace

std::unique_ptr<KQCloudPlace> KQScriptedCloudFactory::make() {
  if (failMake) return nullptr;
  // Refused requests aren't counted.
  made++;
  return std::make_unique<ScriptedCloud>(this);
}
