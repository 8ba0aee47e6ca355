// The local category dictionary pane, the front of the dictionary tab: the
// CateDict records (name, type, count, date), a text import that makes
// Dict/Cate/<id>.mvdic and its record, and a deletion of file and record;
// each posts 2 so that kqinput reloads its dictionaries. Every change
// rereads CateDict and changes it by GUID, so a dictionary the online pane
// installed meanwhile stays.
#pragma once

#include <string>

#include "KQPrefController.h"
#include "KQPrefDictFiles.h"

class KQPrefLocalDictViewController : public KQPrefController {
 public:
  static constexpr const char *kNameColumn = "local_cate_dict_name";
  static constexpr const char *kTypeColumn = "local_cate_dict_type";
  static constexpr const char *kCountColumn = "local_cate_dict_count";
  static constexpr const char *kDateColumn = "local_cate_dict_date";

  explicit KQPrefLocalDictViewController(KQPrefContext &context);

  void updateView();
  void addCateDict();
  void deleteCateDict();

  int numberOfRowsInTableView() const { return int(_localCateDictItemArray.size()); }
  std::string objectValue(const std::string &column, int row) const;
  void tableViewSelectionDidChange(int selectedRow);

  const KQPrefDictFiles::Records &records() const { return _localCateDictItemArray; }
  // Where new ids come from (tests repeat a value).
  void setDraw(KQPrefDictFiles::Draw draw) { draw_ = std::move(draw); }

  KQPrefOutlet &loaclCateDictTableView;
  KQPrefOutlet &addCateDictBtn;
  KQPrefOutlet &deleteCateBtn;

 private:
  // Runs the text import of source into output; its result code.
  unsigned import(const std::string &source, const std::string &output, unsigned *count);
  void importFailed(unsigned code);
  void select(int row);

  KQPrefDictFiles::Records _localCateDictItemArray;
  KQPrefDictFiles::Draw draw_;
};
