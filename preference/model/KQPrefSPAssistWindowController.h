// The shuangpin assist sheet: super abbreviation and assist codes on or
// off, which assist table kqinput uses (item 0 the built-in one, then the
// imported SPAssist records), the match mode, and the import and deletion
// of tables under Dict/SPAssist. Imports and deletions are saved at once
// without a post; OK writes the four keys and posts 8, or 10 when the table
// changed so that kqinput also reloads its dictionaries. Items are found
// by their record's GUID, never by title.
#pragma once

#include <string>
#include <vector>

#include "KQPrefDictFiles.h"
#include "KQPrefSheet.h"

class KQPrefSPAssistWindowController : public KQPrefSheet {
 public:
  static constexpr const char *kBuiltInTitle = "内置辅助码";

  explicit KQPrefSPAssistWindowController(KQPrefContext &context);

  void windowDidLoad() override;
  void changeEnableSPAssist();
  void editSPAssistCode();
  void addSPAssistCode();
  void delSPAssistCode();
  void comfirm();

  // The GUID each table pop-up item stands for ("" for item 0).
  const std::vector<std::string> &itemGUIDs() const { return itemGUIDs_; }
  void setDraw(KQPrefDictFiles::Draw draw) { draw_ = std::move(draw); }

  KQPrefOutlet &enableSPSuperJianpinBtn;
  KQPrefOutlet &enableSPAssistBtn;
  KQPrefOutlet &spAssistCodePopUpBtn;
  KQPrefOutlet &spAssistCodeAddBtn;
  KQPrefOutlet &spAssistCodeDelBtn;
  KQPrefOutlet &spAssistMatchPopUpBtn;
  KQPrefOutlet &okBtn;

 private:
  void setAssistControls(bool on);
  void addItem(const std::string &title, const std::string &guid);
  KQPrefDictFiles::Records records();

  std::vector<std::string> itemGUIDs_;
  KQPrefDictFiles::Draw draw_;
};
