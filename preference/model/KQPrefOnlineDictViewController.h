// The online category dictionary pane, the back of the dictionary tab: two
// category pop-ups, a search field, the list of offered dictionaries with a
// control per row (download, progress, installed, retry) and a spinner
// while the list loads. The list is fetched on a worker when the pane is
// made; each download runs on a worker of its own. Workers reach the pane
// through a go-between that the pane's end disconnects, so nothing handed
// over late touches a destroyed pane. Downloads are kept by id: two rows of
// one id share one transfer and one state.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KQCateDownloadDelegate.h"
#include "KQCateHandOff.h"
#include "KQPrefController.h"

class KQCateDictNode;
class KQPrefCateDictTool;

class KQPrefOnlineDictViewController : public KQPrefController {
 public:
  static constexpr const char *kNameColumn = "online_cate_dict_name";
  static constexpr const char *kTypeColumn = "online_cate_dict_type";
  static constexpr const char *kCountColumn = "online_cate_dict_count";
  static constexpr const char *kDateColumn = "online_cate_dict_date";
  static constexpr const char *kOpColumn = "online_cate_dict_op";
  static constexpr const char *kDownloadTitle = "下载";
  static constexpr const char *kInstalledTitle = "已安装";
  static constexpr const char *kRetryTitle = "重试";

  // What a row shows: its texts and the control over its op cell.
  struct Row {
    std::string name, type, count, date;
    enum class Control { Button, Progress } control = Control::Button;
    std::string title;    // the button's ("下载", "已安装", "重试")
    bool enabled = true;  // the button's
    double percent = 0;   // the progress bar's, 0 to 100
    std::string tip;      // the retry button's: why the last try failed
  };

  explicit KQPrefOnlineDictViewController(KQPrefContext &context);
  ~KQPrefOnlineDictViewController() override;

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

  int numberOfRowsInTableView() const { return int(_cateDictItemArray.size()); }
  Row row(int index) const;
  int updateCount() const { return updateCount_; }
  // Whether CateDict, as last read, has a dictionary of this id.
  bool isInLocal(const std::string &guid) const;
  // Downloads not yet ended.
  size_t downloadCount() const { return downloads_.size(); }
  // The row's retry tip for a cause.
  static std::string causeText(KQCateFailure why);

  KQPrefOutlet &mainCatePopUpBtn;
  KQPrefOutlet &secondCatePopUpBtn;
  KQPrefOutlet &searchCateField;
  KQPrefOutlet &onlineCateDictTableView;
  KQPrefOutlet &loadingIndicator;  // state 1 while it spins

 private:
  class Bridge;
  friend class Bridge;

  const KQCateDictNode *rootNode() const;
  void showItems(std::vector<std::shared_ptr<KQCateDictItem>> items);
  void requestFinished();
  void downloadProgress(const std::shared_ptr<KQCateDictItem> &item, double percent);
  void downloadSuccess(const std::shared_ptr<KQCateDictItem> &item);
  void downloadFail(const std::shared_ptr<KQCateDictItem> &item, KQCateFailure why);
  void failed(const std::string &guid, KQCateFailure why);

  std::shared_ptr<Bridge> bridge_;
  std::shared_ptr<KQPrefCateDictTool> tool_;
  bool listed_ = false;  // the fetch has ended: the tree may be read
  std::vector<std::shared_ptr<KQCateDictItem>> _cateDictItemArray;
  std::vector<std::string> local_;               // CateDict's GUIDs at the last refresh
  std::map<std::string, double> downloads_;      // id -> percent
  std::map<std::string, KQCateFailure> failed_;  // id -> why its last try failed
  int updateCount_ = 0;
};
