// KQInputConvert: pages of the engine's candidate list.
//
// The engine lists candidates in index order and only as far as it is
// asked. A page takes what it needs plus one candidate of look-ahead, which
// tells whether a further page exists; every page shown since the last
// reset keeps its record, so a page revisited is rebuilt without asking the
// engine for anything.
//
// The engine's total counts what it has listed, which may run ahead of what
// it has handed out (it lists a first page of its own after every search),
// and asked for n more it lists only up to its hand-out plus n. So the total
// says what can be read, and the list grows by asking until the total
// reaches what the page needs.
#include <algorithm>

#include "input/convert/KQInputConvert.h"

void KQInputConvert::resetPage() {
  if (cloudObj_) cloudObj_->cancelLastRequest();
  newCandItemFlag_ = true;
  pageCurrent_ = 0;
  candHotItem_ = 0;
  pageList_.clear();
  candList_.clear();
}

const KQInputConvert::PageRange *KQInputConvert::currentRecord() const {
  return pageCurrent_ >= 0 && pageCurrent_ < (int)pageList_.size() ? &pageList_[(size_t)pageCurrent_]
                                                                   : nullptr;
}

int KQInputConvert::pageCandIndex() const {
  const PageRange *record = currentRecord();
  return record ? record->start + candHotItem_ : 0;
}

void KQInputConvert::appendPageTexts(const PageRange &range) {
  for (int i = 0; i < range.count; i++) {
    std::u16string text = getCandItem(range.start + i);
    candList_.push_back(i == 0 ? getCandPrefix() + text : text);
  }
}

const std::vector<std::u16string> &KQInputConvert::getPageItems() {
  candList_.clear();
  if (!hasEngine()) return candList_;
  if (const PageRange *record = currentRecord()) {
    const PageRange again = *record;
    appendPageTexts(again);
    return candList_;
  }
  // URL and e-mail input: the completed address alone first, then three.
  int size = candMaxNum_;
  if (getInputModes().address) size = pageCurrent_ == 0 ? 1 : 3;
  const int start = pageList_.empty() ? 0 : pageList_.back().start + pageList_.back().count;
  PageRange range;
  getNewPage(start, size, &range);
  pageList_.push_back(range);
  return candList_;
}

std::optional<KQCandPage> KQInputConvert::page() {
  const std::u16string keys = getKeyString();
  if (keys.empty()) return std::nullopt;
  KQCandPage page;
  page.items = getPageItems();
  const KQInputModes modes = getInputModes();
  if (page.items.empty()) {
    const bool hint = keys.size() == 1 && (modes.vMode || modes.uMode);
    // Nothing converts: the keys themselves, as the only item.
    if (!hint) return KQCandPage{.items = {keys}, .labels = false};
    page.view = modes.vMode ? KQCandViewState::kVHint : KQCandViewState::kUHint;
  } else if (keys.size() >= 2) {
    page.view = modes.vMode   ? KQCandViewState::kLetters
                : modes.uMode ? KQCandViewState::kUMode
                              : KQCandViewState::kCandidates;
  }
  page.hotItem = getPageHotItemIndex();
  page.prefixLen = (int)getCandPrefix().size();
  page.pageUp = testPageUp();
  page.pageDown = testPageDown();
  page.labels = !isFreeEdit();
  page.cloud = getCloudState();
  return page;
}

bool KQInputConvert::getNewPage(int start, int maxNum, PageRange *range) {
  if (range) *range = PageRange{start, 0};
  if (!hasEngine() || start < 0 || maxNum <= 0) return false;

  // Enough candidates for the page.
  int total = getCandTotal();
  if (start + maxNum > total && newCandItemFlag_) growCands(start + maxNum, &total);
  const int count = total > start ? std::min(total - start, maxNum) : 0;

  // One more, to know whether a next page exists.
  if (start + maxNum >= total && newCandItemFlag_) newCandItemFlag_ = growCands(total + 1, &total);

  // Nothing left to show.
  if (count == 0) return false;

  // The page's texts and its record.
  const PageRange made{start, count};
  appendPageTexts(made);
  if (range) *range = made;
  return true;
}

bool KQInputConvert::growCands(int target, int *total) {
  // Each answer in full raises the hand-out, which never passes the total,
  // so the loop ends; the bound only stops an engine whose total never moves.
  for (int given = 0; *total < target && given <= 0xFFFF;) {
    const int want = target - *total;
    const int got = prepairCands((u16)want);
    *total = getCandTotal();
    if (got < want) return false;
    given += got;
  }
  return *total >= target;
}

bool KQInputConvert::testPageUp() const { return pageCurrent_ > 0; }

bool KQInputConvert::testPageDown() const {
  return pageCurrent_ + 1 < (int)pageList_.size() || newCandItemFlag_;
}

bool KQInputConvert::pageUp() {
  if (!testPageUp()) return false;
  candHotItem_ = 0;
  pageCurrent_--;
  return true;
}

bool KQInputConvert::pageDown() {
  if (!testPageDown()) return false;
  candHotItem_ = 0;
  pageCurrent_++;
  return true;
}

bool KQInputConvert::prevPageItem() {
  if (candHotItem_ > 0) {
    candHotItem_--;
    return true;
  }
  if (pageCurrent_ == 0) return false;
  pageCurrent_--;
  const PageRange *record = currentRecord();
  candHotItem_ = record && record->count > 0 ? record->count - 1 : 0;
  return true;
}

bool KQInputConvert::nextPageItem() {
  if (candList_.empty()) return false;
  if (candHotItem_ + 1 < (int)candList_.size()) {
    candHotItem_++;
    return true;
  }
  return pageDown();
}

// A page index beyond the page's own count would reach into the next page.
std::u16string KQInputConvert::getPageItem(int pageIndex) {
  const PageRange *record = currentRecord();
  if (!record || pageIndex < 0 || pageIndex >= record->count) return std::u16string();
  return getCandItem(record->start + pageIndex);
}

std::u16string KQInputConvert::selPageItem(int pageIndex) {
  const PageRange *record = currentRecord();
  if (!record || pageIndex < 0 || pageIndex >= record->count) return std::u16string();
  return selCandItem(record->start + pageIndex);
}

bool KQInputConvert::delPageItem(int pageIndex) {
  const PageRange *record = currentRecord();
  if (!record || pageIndex < 0 || pageIndex >= record->count) return false;
  if (!delCandItem(record->start + pageIndex)) return false;
  resetPage();
  return true;
}
