// The local category dictionary pane, the front of the dictionary tab: the
// CateDict records (name, type, count, date), a text import that makes
// Dict/Cate/<id>.mvdic and its record, and a deletion of file and record;
// each posts 2 so that kqinput reloads its dictionaries. A button clears
// the web and mail addresses kqinput learned, after a question, and posts
// 2 as well so that kqinput takes the cleared files. Every change
// rereads CateDict and changes it by GUID, so a dictionary the online pane
// installed meanwhile stays.
//
// The import runs on a worker under a progress sheet (a large file would
// freeze the window); the pane polls it on the runtime clock and adds the
// record on the main thread once it is over. Without timers it runs inline.
// A pane gone before its import ends leaves no file behind.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Clock.h"

#include "KQPrefController.h"
#include "KQPrefDictFiles.h"

class KQPrefLocalDictViewController : public KQPrefController {
 public:
  static constexpr const char *kNameColumn = "local_cate_dict_name";
  static constexpr const char *kTypeColumn = "local_cate_dict_type";
  static constexpr const char *kCountColumn = "local_cate_dict_count";
  static constexpr const char *kDateColumn = "local_cate_dict_date";

  static constexpr double kPollSecs = 0.05;

  explicit KQPrefLocalDictViewController(KQPrefContext &context);
  ~KQPrefLocalDictViewController() override;

  void updateView();
  void addCateDict();
  void deleteCateDict();
  // Asks, then clears the learned addresses (KQPrefAddressFiles).
  void clearAddresses();

  int numberOfRowsInTableView() const { return int(_localCateDictItemArray.size()); }
  std::string objectValue(const std::string &column, int row) const;
  void tableViewSelectionDidChange(int selectedRow);

  const KQPrefDictFiles::Records &records() const { return _localCateDictItemArray; }
  // An import is under way (the add button is disabled meanwhile).
  bool importing() const { return job_ != nullptr; }
  // Where new ids come from (tests repeat a value).
  void setDraw(KQPrefDictFiles::Draw draw) { draw_ = std::move(draw); }

  KQPrefOutlet &loaclCateDictTableView;
  KQPrefOutlet &addCateDictBtn;
  KQPrefOutlet &deleteCateBtn;
  KQPrefOutlet &clearAddressBtn;

  static constexpr const char *kClearQuestion = "是否清除学习过的网址和邮箱？";
  static constexpr const char *kClearFailed = "清除失败！";

 private:
  struct Job;
  void poll();
  // The import is over: its record, or the alert of its failure.
  void finishImport(const Job &job);
  void importFailed(unsigned code);
  void select(int row);

  KQPrefDictFiles::Records _localCateDictItemArray;
  KQPrefDictFiles::Draw draw_;
  std::shared_ptr<Job> job_;
  kq::plat::TimerId pollTimer_ = 0;
  class KQPrefImportProgressWindowController *progress_ = nullptr;
};
