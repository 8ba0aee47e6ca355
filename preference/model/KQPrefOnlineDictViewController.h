// The online category dictionary pane, the back of the dictionary tab: two
// category pop-ups, a search field, the list of offered dictionaries with a
// control per row (download, progress, installed, retry) and a spinner
// while the list loads. Here it fetches nothing and lists nothing; its
// outlets, actions and row form are the ones the view binds.
#pragma once

#include <string>

#include "KQPrefController.h"

class KQPrefOnlineDictViewController : public KQPrefController {
 public:
  static constexpr const char *kNameColumn = "online_cate_dict_name";
  static constexpr const char *kTypeColumn = "online_cate_dict_type";
  static constexpr const char *kCountColumn = "online_cate_dict_count";
  static constexpr const char *kDateColumn = "online_cate_dict_date";
  static constexpr const char *kOpColumn = "online_cate_dict_op";

  // What a row shows: its texts and the control over its op cell.
  struct Row {
    std::string name, type, count, date;
    enum class Control { Button, Progress } control = Control::Button;
    std::string title;    // the button's ("下载", "已安装", "重试")
    bool enabled = true;  // the button's
    double percent = 0;   // the progress bar's, 0 to 100
  };

  explicit KQPrefOnlineDictViewController(KQPrefContext &context);

  // The tab's call when it makes the pane (the list fetch starts here).
  void awakeFromNib();
  // The tab's call when the pane is shown: rows against CateDict again.
  void updateView() { updateTableView(); }
  void updateTableView();
  void selectMainCate();
  void selectSecondCate();
  // searchCateField's title is the text searched.
  void searchCate();
  // The row's control was clicked.
  void clickDownloadDict(int row);

  int numberOfRowsInTableView() const { return 0; }
  Row row(int index) const;
  int updateCount() const { return updateCount_; }

  KQPrefOutlet &mainCatePopUpBtn;
  KQPrefOutlet &secondCatePopUpBtn;
  KQPrefOutlet &searchCateField;
  KQPrefOutlet &onlineCateDictTableView;
  KQPrefOutlet &loadingIndicator;  // state 1 while it spins

 private:
  int updateCount_ = 0;
};
