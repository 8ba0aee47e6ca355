/*
 * Fetches the category tree on a worker, fills the two pop-ups and the table from it, and turns
 * finished downloads into CateDict records. A choice runs downwards: main category, second
 * category, showItems, updateTableView. That last step derives the state of the shown items from
 * local_ and downloads_, so downloads_ and CateDict must be up to date before it runs. Workers
 * report through the Bridge, which passes a call on only while the pane lives. A click enters the
 * id in downloads_; the success or failure call takes it out again and refreshes the rows.
 */
#include "KQPrefOnlineDictViewController.h"

#include <algorithm>

#include "KQCateDictBrowse.h"
#include "KQCateDictInstall.h"
#include "KQPrefCateDictDownload.h"
#include "KQPrefCateDictTool.h"
#include "KQPrefChangeStep.h"
#include "KQPrefDictFiles.h"
#include "common/KQDictLimits.h"
#include "common/KQEndpoints.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"
#include "platform/core/Workers.h"

using kq::plat::plist::Dict;
using kq::plat::plist::Value;
namespace files = KQPrefDictFiles;

namespace {

// Shared by the alert and by causeText, which adds the full stop.
const std::string kFullText =
    "最多可使用" + std::to_string(KQDictLimits::kCategoryMax) + "个分类词库";

// The hand-off the program (or a test) registered with its runtime; none
// when there is no loop to reach.
std::shared_ptr<KQCateHandOff> registeredHandOff() {
  return kq::plat::rt().existingService<KQCateHandOff>();
}

}  // namespace

// What the workers call back into: held by them, and cut from the pane when
// the pane goes. Runs on the main thread only, as the hand-offs deliver.
class KQPrefOnlineDictViewController::Bridge : public KQCateDownloadDelegate {
 public:
  explicit Bridge(KQPrefOnlineDictViewController *owner) : pane(owner) {}
  void downloadProgress(const std::shared_ptr<KQCateDictItem> &item, double percent) override {
    if (pane) pane->downloadProgress(item, percent);
  }
  void downloadSuccess(const std::shared_ptr<KQCateDictItem> &item) override {
    if (pane) pane->downloadSuccess(item);
  }
  void downloadFail(const std::shared_ptr<KQCateDictItem> &item, KQCateFailure why) override {
    if (pane) pane->downloadFail(item, why);
  }
  void requestFinished() {
    if (pane) pane->requestFinished();
  }
  KQPrefOnlineDictViewController *pane;
};

KQPrefOnlineDictViewController::KQPrefOnlineDictViewController(KQPrefContext &context)
    : KQPrefController(context, "KQPrefOnlineDictViewController"),
      mainCatePopUpBtn(addOutlet(KQPrefOutlet::Kind::PopUp, "mainCatePopUpBtn", "selectMainCate")),
      secondCatePopUpBtn(addOutlet(KQPrefOutlet::Kind::PopUp, "secondCatePopUpBtn", "selectSecondCate")),
      searchCateField(addOutlet(KQPrefOutlet::Kind::Text, "searchCateField", "searchCate")),
      onlineCateDictTableView(addOutlet(KQPrefOutlet::Kind::Table, "onlineCateDictTableView")),
      loadingIndicator(addOutlet(KQPrefOutlet::Kind::Check, "loadingIndicator")),
      bridge_(std::make_shared<Bridge>(this)) {
  addAction("selectMainCate", [this] { selectMainCate(); });
  addAction("selectSecondCate", [this] { selectSecondCate(); });
  addAction("searchCate", [this] { searchCate(); });
}

// A worker can hold the bridge longer than the pane lives; from here on its calls end at the null
// check.
KQPrefOnlineDictViewController::~KQPrefOnlineDictViewController() { bridge_->pane = nullptr; }

void KQPrefOnlineDictViewController::awakeFromNib() {
  std::shared_ptr<KQCateHandOff> handOff = registeredHandOff();
  // Without an address or a loop to report to, the fetch fails at once,
  // without traffic.
  if (!handOff || !KQEndpoints::categoryListVersion()) {
    requestFinished();
    return;
  }
  loadingIndicator.state = 1;
  // The callback captures the bridge and not this, because the worker below holds the tool too and
  // can keep it beyond the pane's end.
  tool_ = KQPrefCateDictTool::initWithDelegate([bridge = bridge_] { bridge->requestFinished(); }, *handOff);
  kq::plat::spawn("cate-list", [tool = tool_] { tool->requestCateDictList(); });
}

// Null until listed_ is set, so the main thread does not read the tree while the worker is still
// fetching it. Also null when no fetch was started, as there is no tool then.
const KQCateDictNode *KQPrefOnlineDictViewController::rootNode() const {
  return listed_ && tool_ ? tool_->getRootNode() : nullptr;
}

// Also the way out when no fetch could start. listed_ must be set before the names are asked for,
// since rootNode gives null until then. With no names the selection is -1.
void KQPrefOnlineDictViewController::requestFinished() {
  listed_ = true;
  loadingIndicator.state = 0;
  mainCatePopUpBtn.items = KQCateDictBrowse::names(rootNode());
  mainCatePopUpBtn.selection = mainCatePopUpBtn.items.empty() ? -1 : 0;
  selectMainCate();
}

// A new main category puts the second pop-up back to its first entry, as the old index belongs to
// another list, and then runs selectSecondCate so that the table follows.
void KQPrefOnlineDictViewController::selectMainCate() {
  const KQCateDictNode *main = KQCateDictBrowse::mainCate(rootNode(), mainCatePopUpBtn.selection);
  secondCatePopUpBtn.items = KQCateDictBrowse::names(main ? main->pChildNode.get() : nullptr);
  secondCatePopUpBtn.selection = secondCatePopUpBtn.items.empty() ? -1 : 0;
  selectSecondCate();
}

void KQPrefOnlineDictViewController::selectSecondCate() {
  // A category picked shows that category, not the search.
  searchCateField.title.clear();
  // Selections that lead to no category give an empty table, not the rows of the previous one.
  showItems(KQCateDictBrowse::secondCateItems(rootNode(), mainCatePopUpBtn.selection, secondCatePopUpBtn.selection)
                .value_or(KQCateDictBrowse::Items{}));
}

void KQPrefOnlineDictViewController::searchCate() {
  const std::string &text = searchCateField.title;
  // An emptied search field brings back the category still selected in the pop-ups.
  if (text.empty()) {
    showItems(KQCateDictBrowse::secondCateItems(rootNode(), mainCatePopUpBtn.selection, secondCatePopUpBtn.selection)
                  .value_or(KQCateDictBrowse::Items{}));
    return;
  }
  showItems(KQCateDictBrowse::search(rootNode(), text));
}

// The selected row is dropped because its index would point at an unrelated dictionary in the new
// list.
void KQPrefOnlineDictViewController::showItems(std::vector<std::shared_ptr<KQCateDictItem>> items) {
  _cateDictItemArray = std::move(items);
  onlineCateDictTableView.selection = -1;
  updateTableView();
}

bool KQPrefOnlineDictViewController::isInLocal(const std::string &guid) const {
  return std::find(local_.begin(), local_.end(), guid) != local_.end();
}

// Rereads the GUIDs of CateDict and sets the state of each shown item again. A running download
// wins over an installed record. Without a store local_ stays empty, so no row counts as
// installed. The state is written into the shared items, which is why changes to downloads_ or
// CateDict are followed by this call.
void KQPrefOnlineDictViewController::updateTableView() {
  local_.clear();
  if (context().changeStep.store()) {
    for (const Dict &d : files::recordsOf(context().changeStep.value(KQPrefKey::CateDict)))
      local_.push_back(files::textOf(d, files::kGUID));
  }
  for (const auto &item : _cateDictItemArray) {
    const auto running = downloads_.find(item->pGUID);
    if (running != downloads_.end()) {
      item->nState = KQCateDictItem::kDownloading;
      item->dPercent = running->second;
    } else {
      item->nState = isInLocal(item->pGUID) ? KQCateDictItem::kInstalled : KQCateDictItem::kNotInstalled;
      item->dPercent = 0;
    }
  }
  ++updateCount_;
  changed();
}

std::string KQPrefOnlineDictViewController::causeText(KQCateFailure why) {
  switch (why) {
    case KQCateFailure::kTransfer:
      return "下载未完成，请重试。";
    case KQCateFailure::kPackage:
      return "下载的词库已损坏。";
    case KQCateFailure::kWrite:
      return "词库文件无法写入。";
    case KQCateFailure::kFull:
      return kFullText + "。";
    case KQCateFailure::kUnsafe:
      return "词库列表没有给出可用的地址。";
    case KQCateFailure::kNone:
      break;
  }
  return {};
}

// An index out of range gives a default Row. The tests below are in order of precedence: a running
// transfer, an installed record, a past failure. So a dictionary that failed here but has since
// got its record elsewhere shows as installed, not as a retry.
KQPrefOnlineDictViewController::Row KQPrefOnlineDictViewController::row(int index) const {
  Row r;
  if (index < 0 || index >= numberOfRowsInTableView()) return r;
  const KQCateDictItem &item = *_cateDictItemArray[size_t(index)];
  r.name = item.pName;
  r.type = item.pType;
  r.count = item.pCount;
  r.date = item.pDate;
  if (item.nState == KQCateDictItem::kDownloading) {
    r.control = Row::Control::Progress;
    r.percent = item.dPercent;
  } else if (item.nState == KQCateDictItem::kInstalled) {
    r.title = kInstalledTitle;
    r.enabled = false;
  } else if (const auto f = failed_.find(item.pGUID); f != failed_.end()) {
    r.title = kRetryTitle;
    r.tip = causeText(f->second);
  } else {
    r.title = kDownloadTitle;
  }
  return r;
}

// Ends a try that did not succeed. Erasing an id that is not in downloads_ does nothing, so
// clickDownloadDict also uses this to refuse a download before it starts, and the row then offers
// a retry with its cause.
void KQPrefOnlineDictViewController::failed(const std::string &guid, KQCateFailure why) {
  downloads_.erase(guid);
  failed_[guid] = why;
  updateTableView();
}

void KQPrefOnlineDictViewController::clickDownloadDict(int index) {
  if (index < 0 || index >= numberOfRowsInTableView()) return;
  const std::shared_ptr<KQCateDictItem> item = _cateDictItemArray[size_t(index)];
  const std::string guid = item->pGUID;
  // One id has one transfer at a time, and an installed one is not fetched again. isInLocal
  // answers from the last refresh, not from the store.
  if (downloads_.count(guid) || isInLocal(guid)) return;
  if (!item->isDownloadable()) return failed(guid, KQCateFailure::kUnsafe);
  std::shared_ptr<KQCateHandOff> handOff = registeredHandOff();
  if (!handOff || !context().changeStep.store()) return failed(guid, KQCateFailure::kWrite);
  // Those running count: each may add a record.
  const size_t records = files::recordsOf(context().changeStep.value(KQPrefKey::CateDict)).size();
  // With a limit of 10, say, 8 records and 1 running download let another start, while 8 records
  // and 2 running ones do not.
  if (records + downloads_.size() >= size_t(KQDictLimits::kCategoryMax)) {
    alert("下载失败！", kFullText);
    return failed(guid, KQCateFailure::kFull);
  }
  // A new try forgets the cause of the last one. The entry in downloads_ makes a second click on
  // the same id return early and turns the row into a progress bar at the refresh below.
  failed_.erase(guid);
  downloads_[guid] = 0;
  auto download = KQPrefCateDictDownload::initWithDelegate(bridge_, *handOff, KQCateDictInstall);
  kq::plat::spawn("cate-download", [download, item] { download->downloadCateDict(item); });
  updateTableView();
}

// A report for an id no longer in downloads_ is dropped. The shown items are matched by id, not by
// pointer, as two rows can share one. Just the percentage changes, so CateDict is not read again
// here.
void KQPrefOnlineDictViewController::downloadProgress(const std::shared_ptr<KQCateDictItem> &item, double percent) {
  const auto running = downloads_.find(item->pGUID);
  if (running == downloads_.end()) return;
  running->second = percent;
  for (const auto &shown : _cateDictItemArray) {
    if (shown->pGUID == item->pGUID) shown->dPercent = percent;
  }
  changed();
}

// Adds or replaces the record of a downloaded dictionary. The id leaves downloads_ first, or the
// refresh at the end would still show the row as running.
void KQPrefOnlineDictViewController::downloadSuccess(const std::shared_ptr<KQCateDictItem> &item) {
  const std::string guid = item->pGUID;
  downloads_.erase(guid);
  KQPrefChangeStep &step = context().changeStep;
  const std::optional<std::string> file = files::fileFor(files::cateFolder(), guid);
  // Read again: the local pane may have changed the list meanwhile.
  files::Records fresh = files::recordsOf(step.value(KQPrefKey::CateDict));
  const Dict record{{files::kGUID, Value(guid)},        {files::kName, Value(item->pName)},
                    {"Type", Value(item->pType)},       {"Count", Value(item->pCount)},
                    {"Date", Value(item->pDate)},       {"Version", Value(item->pVersion)}};
  // A record with this GUID is replaced in its place. The list does not grow then, so the limit is
  // tested only for a new one.
  const int at = files::indexOfGUID(fresh, guid);
  if (at >= 0) {
    fresh[size_t(at)] = record;
  } else if (int(fresh.size()) >= KQDictLimits::kCategoryMax) {
    // The limit was tested at the click, but the list can have grown since. No record names this
    // file, so it goes.
    if (file) kq::plat::removeFile(*file);
    return failed(guid, KQCateFailure::kFull);
  } else {
    fresh.push_back(record);
  }
  if (!step.apply(KQPrefKey::CateDict, files::arrayOf(fresh), window())) {
    step.drop(KQPrefKey::CateDict);
    // Only a file no record names goes: an earlier record keeps its file.
    if (at < 0 && file) kq::plat::removeFile(*file);
    return failed(guid, KQCateFailure::kWrite);
  }
  failed_.erase(guid);
  updateTableView();
}

void KQPrefOnlineDictViewController::downloadFail(const std::shared_ptr<KQCateDictItem> &item, KQCateFailure why) {
  failed(item->pGUID, why);
}
