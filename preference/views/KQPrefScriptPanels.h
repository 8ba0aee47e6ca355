// The ui scripts' panels (test hook builds only): every alert and open
// panel is printed ("alert: …", "open: …"); one the script answered ahead
// returns that answer, any other is shown for real.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Panels.h"

class KQPrefScriptPanels : public kq::plat::Panels {
 public:
  explicit KQPrefScriptPanels(std::shared_ptr<kq::plat::Panels> real) : real_(std::move(real)) {}

  void answerAlert(int result) { alerts_.push_back(result); }
  void answerOpen(std::optional<std::string> path) { opens_.push_back(std::move(path)); }

  std::optional<std::string> openFile(const kq::plat::FilePanel &panel) override;
  std::optional<std::string> saveFile(const kq::plat::FilePanel &panel) override;
  int alert(const kq::plat::Alert &alert) override;

 private:
  std::shared_ptr<kq::plat::Panels> real_;
  std::deque<int> alerts_;
  std::deque<std::optional<std::string>> opens_;
};
