// KQInputConvert: the input method's only owner of the input engine.
//
// One per process, shared by every input controller, so there is one key
// string and one candidate list whatever client is active. It makes the
// engine in memory of its own, hands it every dictionary image and owns
// them, writes the learned dictionaries back, cuts the engine's flat
// candidate list into pages for the candidate bar, fills the engine's cloud
// place through a KQCloudPlace, and turns the engine's UTF-16 buffers into
// strings. Every engine call goes through the operation table.
//
// Main thread only. The engine keeps pointers into the instance memory and
// into every image, so an image is freed only after the engine has been
// given its successor or told to drop it. Without an engine (its memory or
// its creation failed) every operation gives its neutral result.
#ifndef KQINPUTCONVERT_H
#define KQINPUTCONVERT_H

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KQCloudPlace.h"
#include "KQEngine.h"

class KQUserDictFile;

class KQInputConvert {
 public:
  struct Setup {
    const _KQ_ENGINE_INTERFACE *engine = nullptr;  // null: the built-in engine
    KQCloudPlaceFactory *cloud = nullptr;          // null: no cloud place; not owned
  };

  // A run of candidate indexes in the engine's list shown as one page.
  struct PageRange {
    int start = 0;
    int count = 0;
    bool operator==(const PageRange &) const = default;
  };

  static constexpr int kTextMax = 128;       // keys, compositions, candidates
  static constexpr int kPhraseMax = 4096;    // the converted phrase of a selection
  static constexpr int kSaveAfter = 200;     // counted actions an unforced save waits for
  static constexpr int kCategoryMax = 50;    // category dictionaries read
  static constexpr int kCategorySlots = 64;

  KQInputConvert();
  explicit KQInputConvert(const Setup &setup);
  ~KQInputConvert();
  KQInputConvert(const KQInputConvert &) = delete;
  KQInputConvert &operator=(const KQInputConvert &) = delete;

  bool hasEngine() const { return _kqHandle != nullptr; }

  // ---- Options ----
  void setPageItemMaxNum(int n);
  bool setOptions(const _KQ_ENGINE_OPTION *option);
  void getOptions(_KQ_ENGINE_OPTION *option);
  void setScheme(int schemeId);
  void setTradMode(bool on);
  bool isTradMode();
  void setSeparatedSpace(bool on) { _separatedSpace = on; }
  bool isSeparatedSpace() const { return _separatedSpace; }

  // ---- Keys and input ----
  void reset();
  void resetContext();
  bool processKey(u16 key);
  std::u16string getKeyString();
  u32 getInputState();
  bool isFreeEdit();
  bool moveCaret(u32 direction);
  void rollbackLastCommit();

  // ---- Candidates ----
  int prepairCands(u16 n);  // newly handed out; -1 without engine
  int getCandTotal();       // handed out so far; -1 without engine
  std::u16string getCandItem(int index);
  int getCandIndex(const std::u16string &text);
  std::u16string getCandPrefix();
  std::u16string selCandItem(int index);  // the committed text, or empty while input remains
  bool delCandItem(int index);
  std::u16string commitComp();
  std::u16string getCompString();
  int getCompCaretPos() const { return _compCaretPos; }
  bool setCandRangeWordOnly();
  bool isCandRangeWordOnly();

  // ---- Pages ----
  void resetPage();
  const std::vector<std::u16string> &getPageItems();
  bool getNewPage(int start, int maxNum, PageRange *range);
  int getPageHotItemIndex() const { return _candHotItem; }
  int getPageItemCount() const { return (int)_candList.size(); }
  bool testPageUp() const;
  bool testPageDown() const;
  bool pageUp();
  bool pageDown();
  bool prevPageItem();
  bool nextPageItem();
  std::u16string getPageItem(int pageIndex);
  std::u16string selPageItem(int pageIndex);
  bool delPageItem(int pageIndex);
  int currentPage() const { return _pageCurrent; }
  const std::vector<PageRange> &pageRecords() const { return _pageList; }

  // ---- Cloud place ----
  KQCloudState getCloudState();
  std::optional<std::u16string> requestCloud();

  // ---- Assist mode ----
  bool isASTActive();
  bool entryAST();
  bool exitAST();
  std::u16string getASTString();

  // ---- Learning ----
  int commitTimes() const { return _commitTimes; }

  // Inserts a space at every boundary between a Latin and a Chinese run of
  // the n units in text, in place, when the result stays below capacity m;
  // returns the new length (n when nothing changed).
  static int insertSpace(u16 *text, int n, int m);

 private:
  // Engine text of one candidate. With sideEffects, an empty cloud place
  // asks the cloud and a filled one sets the cloud mark.
  std::u16string candText(int index, bool sideEffects);
  std::u16string spaced(const u16 *text, int n, int capacity) const;
  void appendPageTexts(const PageRange &range);
  int pageCandIndex() const;  // the highlighted candidate of the current page
  const PageRange *currentRecord() const;
  void keepCloudPlaceOff(_KQ_ENGINE_OPTION *option) const;

  _KQ_ENGINE_INTERFACE _kqEngine;
  std::unique_ptr<u64[]> _kqEngineInst;
  KQ_ENGINE_HANDLE _kqHandle = nullptr;

  std::unique_ptr<KQUserDictFile> _kqUserDict;  // the user block lives in its image

  KQCloudPlaceFactory *_cloudFactory = nullptr;
  bool _cloudConfigured = false;
  std::unique_ptr<KQCloudPlace> _cloudObj;

  int _commitTimes = 0;
  int _compCaretPos = 0;
  int _candMaxNum = 5;
  int _candHotItem = 0;
  int _pageCurrent = 0;
  bool _newCandItemFlag = true;
  bool _separatedSpace = false;
  std::vector<std::u16string> _candList;
  std::vector<PageRange> _pageList;
};

#endif
