// KQInputConvert: the input method's only owner of the input engine.
//
// One per process, shared by every input controller, so there is one key
// string and one candidate list whatever client is active. It makes the
// engine in memory of its own, hands it every dictionary image and owns
// them, writes the learned dictionaries back, cuts the engine's flat
// candidate list into pages for the candidate bar, fills the engine's cloud
// place through a KQCloudPlace, and turns the engine's UTF-16 buffers into
// strings. The engine itself is a KQEngineSession, which makes every call
// through the operation table.
//
// Main thread only. The engine keeps pointers into the instance memory and
// into every image, so an image is freed only after the engine has been
// given its successor or told to drop it. Without an engine (its memory or
// its creation failed) every operation gives its neutral result.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KQDictFiles.h"
#include "KQEngineSession.h"
#include "KQLearnedFile.h"
#include "KQUserDictFile.h"
#include "common/KQCandPage.h"
#include "common/KQDictLimits.h"
#include "input/convert/KQCloudPlace.h"
#include "input/convert/KQLearningSaver.h"
#include "platform/core/Paths.h"

class KQInputConvert {
 public:
  struct Setup {
    const _KQ_ENGINE_INTERFACE *engine = nullptr;  // null: the built-in engine
    KQCloudPlaceFactory *cloud = nullptr;          // null: no cloud place; not owned
    std::optional<kq::plat::Paths> paths;          // none: the runtime's
    std::optional<kq::plat::Bundle> bundle;        // none: the runtime's
    std::optional<double> saveDelaySecs;           // none: the runtime's settings (30 s)
  };

  // A run of candidate indexes in the engine's list shown as one page.
  struct PageRange {
    int start = 0;
    int count = 0;
    bool operator==(const PageRange &) const = default;
  };

  static constexpr int kTextMax = 128;     // keys, compositions, candidates
  static constexpr int kPhraseMax = 4096;  // the converted phrase of a selection
  static constexpr int kSaveAfter = 200;   // counted actions an unforced save waits for
  static constexpr int kCategoryMax = KQDictLimits::kCategoryMax;
  static constexpr int kCategorySlots = 64;
  static constexpr size_t kFileMax = KQDictLimits::kFileMax;

  KQInputConvert();
  explicit KQInputConvert(const Setup &setup);
  ~KQInputConvert();
  KQInputConvert(const KQInputConvert &) = delete;
  KQInputConvert &operator=(const KQInputConvert &) = delete;

  bool hasEngine() const { return session_.ready(); }

  // ---- Options ----
  void setPageItemMaxNum(int n);
  // The options given change, the others keep the engine's values; the
  // cloud place stays off while no cloud service is set up.
  bool setOptions(const KQEngineOptions &options);
  KQEngineOptions getOptions();
  void setScheme(int schemeId);
  void setTradMode(bool on);
  bool isTradMode();
  void setSeparatedSpace(bool on) { separatedSpace_ = on; }
  bool isSeparatedSpace() const { return separatedSpace_; }

  // ---- Keys and input ----
  void reset();
  void resetContext();
  bool processKey(u16 key);
  std::u16string getKeyString();
  KQInputModes getInputModes();
  bool isFreeEdit();
  bool moveCaret(u32 direction);
  void rollbackLastCommit();

  // ---- Candidates ----
  int prepairCands(u16 n);  // newly handed out; -1 without engine
  int getCandTotal();       // listed so far, each readable; -1 without engine
  std::u16string getCandItem(int index);
  int getCandIndex(const std::u16string &text);
  std::u16string getCandPrefix();
  std::u16string selCandItem(int index);  // the committed text, or empty while input remains
  bool delCandItem(int index);
  std::u16string commitComp();
  std::u16string getCompString();
  int getCompCaretPos() const { return compCaretPos_; }
  bool setCandRangeWordOnly();
  bool isCandRangeWordOnly();

  // ---- Pages ----
  void resetPage();
  const std::vector<std::u16string> &getPageItems();
  bool getNewPage(int start, int maxNum, PageRange *range);
  int getPageHotItemIndex() const { return candHotItem_; }
  int getPageItemCount() const { return (int)candList_.size(); }
  bool testPageUp() const;
  bool testPageDown() const;
  bool pageUp();
  bool pageDown();
  bool prevPageItem();
  bool nextPageItem();
  std::u16string getPageItem(int pageIndex);
  std::u16string selPageItem(int pageIndex);
  bool delPageItem(int pageIndex);
  int currentPage() const { return pageCurrent_; }
  const std::vector<PageRange> &pageRecords() const { return pageList_; }
  // The current page as the bar shows it (its texts read as getPageItems
  // reads them), with what it shows besides: the hint of a lone "v" or "u",
  // letter labels in "v" mode, the keys themselves as the only item when
  // nothing converts, the page marks and the cloud mark. None when nothing
  // is composed.
  std::optional<KQCandPage> page();

  // ---- Cloud place ----
  KQCloudState getCloudState();
  std::optional<std::u16string> requestCloud();

  // ---- Assist mode ----
  bool isASTActive();
  bool entryAST();
  bool exitAST();
  std::u16string getASTString();

  // ---- Dictionaries ----
  // Hands the engine the personal phrases, the first 50 category files of
  // the list and the assist table, and frees the images they replace; a
  // learned file another program rewrote meanwhile comes in as well.
  bool updateCateDicts(const std::vector<std::string> &cateNames, const std::string &assistName);
  // Writes the user, URL and e-mail images after more than 200 counted
  // actions, or when forced after at least one.
  void save(bool forced);
  // Writes them now when anything may have been learned since the last
  // save (focus-out, a context's end). A timer does the same once typing
  // pauses after learning (KQLearningSaver).
  void saveLearned() { saver_.saveNow(); }
  bool learningUnsaved() const { return saver_.pending(); }
  // One write of the three images, merged with what another program saved
  // meanwhile (a merge waits while keys are typed: the engine's input would
  // be reset); what failed, for the saver to report.
  KQLearningSaver::Outcome writeLearned();
  // Saves now when another program rewrote a file the engine learns into.
  void takeRewrittenFiles();
  // Reads a dictionary file by its name relative to Dict/ (the bundle's copy
  // when Dict/ has none). Only the fixed names and "Cate//<stem>.mvdic" or
  // "SPAssist//<stem>.mvdic" with a safe stem are read.
  bool loadPhraseDict(const std::string &name, std::vector<u8> *dict);
  // Loads the dictionary of that name into *block and hands it to the engine
  // under kind, or takes that kind away when it cannot be loaded.
  void updateOneDict(u32 kind, u32 dictId, const std::string &name, std::vector<u8> *block);
  // Writes one of the written images (user, URL, e-mail) into Dict/.
  bool savePhraseDict(const std::string &name, const std::vector<u8> &dict);
  // The folder temporaries and merges work in (the support folder's tmp/).
  const std::string &tempDir() const { return tempDir_; }
  bool checkDictDir();
  const std::string &dictDir() const { return dictDir_; }
  // How the user dictionary file was found at creation.
  KQUserDictFile::Load userDictState() const { return userLoad_; }

  // ---- Learning ----
  int commitTimes() const { return commitTimes_; }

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
  // Asks the engine until its total reaches target; false when it has no
  // more. The total is kept up to date in *total.
  bool growCands(int target, int *total);
  int pageCandIndex() const;  // the highlighted candidate of the current page
  const PageRange *currentRecord() const;
  void keepCloudPlaceOff(KQEngineOptions *options) const;
  void loadUserDict();
  // A file the engine learns into: the user's copy through *file, else the
  // bundle's.
  bool loadLearnedDict(const std::string &name, KQLearnedFile *file, std::vector<u8> *image);
  // Something the engine may have learned from: counted, and a save is due.
  void noteLearning();
  std::optional<std::string> dictRelativePath(const std::string &name) const;
  // The image of the table's file of that dict id.
  std::vector<u8> &fileBlock(u32 dictId);

  std::string dictDir_;
  std::string tempDir_;
  kq::plat::Bundle bundle_;

  // The engine points into every image below.
  std::unique_ptr<KQUserDictFile> kqUserDict_;  // the user block is its image
  KQUserDictFile::Load userLoad_ = KQUserDictFile::Load::New;
  std::vector<std::vector<u8>> kqFileBlocks_;  // one per row of KQDictFiles::sessionFiles()
  // The user's copies of the rows the engine learns into; null for the others.
  std::vector<std::unique_ptr<KQLearnedFile>> learnedFiles_;
  std::array<std::vector<u8>, kCategorySlots> kqCateBlocks_;
  u32 cateBlocksNum_ = 0;

  KQCloudPlaceFactory *cloudFactory_ = nullptr;
  bool cloudConfigured_ = false;
  std::unique_ptr<KQCloudPlace> cloudObj_;

  int commitTimes_ = 0;
  KQLearningSaver saver_;
  int compCaretPos_ = 0;
  int candMaxNum_ = 5;
  int candHotItem_ = 0;
  int pageCurrent_ = 0;
  bool newCandItemFlag_ = true;
  bool separatedSpace_ = false;
  std::vector<std::u16string> candList_;
  std::vector<PageRange> pageList_;

  // Last, so that it goes first: the engine points into every image above.
  KQEngineSession session_;
};
