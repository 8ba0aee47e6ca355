// The personal phrase editor: the phrases of Dict/KQInputSpecPhrase_v1.mvdic
// (else the shipped copy) as rows of key, value and candidate position,
// edited in the file's image in memory through the personal phrase manager
// and written (through a temporary file) when the user confirms, which
// posts 2 so that kqinput rereads it. Import merges a text file into the
// file at once; export writes the rows as text. Editing a key switches the
// input method to English, a value to Chinese.
//
// A row is in the dictionary only once key and value are both filled; each
// row remembers whether the manager holds its key and position, so that a
// row kept only in the table (a duplicate, a tenth value, a full file)
// never edits or deletes another row's entry. A file that is not a phrase
// dictionary leaves the editor without a manager: nothing is written.
#pragma once

#include <string>
#include <vector>

#include "KQPPMgr.h"
#include "KQPrefSheet.h"
#include "platform/core/Bytes.h"

class KQPrefPhraseWindowController : public KQPrefSheet {
 public:
  static constexpr const char *kKeyColumn = "phrase_key";
  static constexpr const char *kValueColumn = "phrase_value";
  static constexpr const char *kPositionColumn = "phrase_position";
  static constexpr const char *kFileName = "KQInputSpecPhrase_v1.mvdic";
  static constexpr const char *kExportName = "砚舟输入法个性短语导出.txt";
  static constexpr const char *kModeName = "砚舟拼音";
  static constexpr int kPositions = 9;  // rows hold 0 to 8, the manager 1 to 9
  // kqinput reads no larger phrase file.
  static constexpr size_t kMaxFile = size_t(64) << 20;
  // A fresh dictionary when none is found anywhere.
  static constexpr size_t kFreshSize = size_t(2) << 20;

  struct Row {
    std::u16string key, value;
    int position = 0;
    bool stored = false;  // the manager holds key at position + 1
  };

  explicit KQPrefPhraseWindowController(KQPrefContext &context);
  ~KQPrefPhraseWindowController() override;

  void windowDidLoad() override;
  void addPhrase();
  void deletePhrase();
  void clearPhrase();
  void importPhrase();
  void exportPhrase();
  void comfirm();

  bool loadPhraseDict();
  bool savePhraseDict();
  // 0 Chinese, 1 English.
  void switchToMorvelLanguage(int language);
  // position when no other row of key has it, else the lowest free one; -1
  // when the nine are taken.
  int getAvailablePosition(const std::u16string &key, int position, int row) const;
  bool alreadyExistSameItem(const Row &row, int at) const;

  // The table's data source and delegate.
  int numberOfRowsInTableView() const { return int(_phraseItemArray.size()); }
  const Row &row(int at) const { return _phraseItemArray[size_t(at)]; }
  // Key and value as the formatters show them; the position as "1" to "9".
  std::u16string objectValue(const std::string &column, int row) const;
  // Which of the pop-up's nine items the row may choose.
  std::vector<bool> positionItemsEnabled(int row) const;
  // A cell's new text (key, value) or the pop-up's index as text
  // (position). A text its column's formatter refuses changes nothing:
  // false.
  bool setObjectValue(const std::string &column, int row, const std::u16string &value);
  void tableViewSelectionDidChange(int selectedRow);
  // Editing may always start; it switches the language for the column.
  bool shouldEditTableColumn(const std::string &column, int row);

  // The cell the view is to start editing at its next redraw (row -1: none);
  // taking it clears it.
  struct EditRequest {
    int row = -1;
    std::string column;
  };
  EditRequest takeEditRequest();

  bool hasManager() const { return _hPPEngeInst != nullptr; }
  // The file OK writes and import merges into.
  static std::string userFile();

  KQPrefOutlet &phraseTableView;
  KQPrefOutlet &addPhraseBtn;
  KQPrefOutlet &deletePhraseBtn;
  KQPrefOutlet &clearPhraseBtn;
  KQPrefOutlet &importPhraseBtn;
  KQPrefOutlet &exportPhraseBtn;
  KQPrefOutlet &okBtn;

 private:
  void release();
  void select(int row);
  void requestEdit(int row, const char *column);
  void notice(const std::string &message, const std::string &informative = {});
  // Drops the manager's entry of the row (when it has one).
  void unstore(Row &row);

  std::vector<Row> _phraseItemArray;
  kq::plat::Bytes _stFakeBlock;
  _KQ_BLOCK block_{};
  _KQ_PPMGR _pPPEngeInstObj{};
  _KQ_PPMGR *_hPPEngeInst = nullptr;
  bool unreadable_ = false;  // a file is there that is no phrase dictionary
  EditRequest edit_;
};
