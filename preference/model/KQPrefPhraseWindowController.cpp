/*
 * Edits the personal phrases as table rows kept beside a dictionary block in memory that a KQPPMgr
 * manager works on. loadPhraseDict fills the block, opens the manager over it and copies its items
 * into rows. A cell edit changes the row and then the manager; comfirm saves the block and posts
 * the change. A row's stored flag tells whether the manager holds it, so incomplete or refused
 * rows can stay in the table alone. Positions count from 0 in rows and from 1 in the manager.
 * Without a manager, edits reach only the table and nothing is saved.
 */
#include "KQPrefPhraseWindowController.h"

#include <sys/stat.h>

#include "KQDictId.h"
#include "KQPrefChangeStep.h"
#include "KQPrefDictFiles.h"
#include "KQPrefPhraseKeyFormatter.h"
#include "KQPrefPhraseValueFormatter.h"
#include "common/KQNotification.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"

using Kind = KQPrefOutlet::Kind;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

constexpr const char *kConfirm = "确认";
constexpr u16 kMaxPos = KQPrefPhraseWindowController::kPositions;

// Why an import or export of the manager failed, as the user can act on it.
std::string causeOf(u32 code) {
  switch (code) {
    case KQ_PPMGR_ERR_INPUT:
      return "无法读取所选文件。";
    case KQ_PPMGR_ERR_TOO_LARGE:
      return "文件超过50 MB，无法导入。";
    case KQ_PPMGR_ERR_DICT:
      return "个性短语文件已损坏。";
    case KQ_PPMGR_ERR_OUTPUT:
      return "文件无法写入。";
    default:
      return "错误 " + std::to_string(code) + "。";
  }
}

// Replaces the first %d only; a format without one comes back as it is.
std::string fill(const char *format, u32 n) {
  std::string text = format;
  const size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

// lstat does not follow links, so a link whose target is gone still counts as existing, and
// loadPhraseDict does not pass over it to the shipped file.
bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

KQPrefPhraseWindowController::KQPrefPhraseWindowController(KQPrefContext &context)
    : KQPrefSheet(context, "KQPrefPhraseWindowController"),
      phraseTableView(addOutlet(Kind::Table, "phraseTableView")),
      addPhraseBtn(addOutlet(Kind::Button, "addPhraseBtn", "addPhrase")),
      deletePhraseBtn(addOutlet(Kind::Button, "deletePhraseBtn", "deletePhrase")),
      clearPhraseBtn(addOutlet(Kind::Button, "clearPhraseBtn", "clearPhrase")),
      importPhraseBtn(addOutlet(Kind::Button, "importPhraseBtn", "importPhrase")),
      exportPhraseBtn(addOutlet(Kind::Button, "exportPhraseBtn", "exportPhrase")),
      okBtn(addOutlet(Kind::Button, "okBtn", "comfirm")) {
  addAction("addPhrase", [this] { addPhrase(); });
  addAction("deletePhrase", [this] { deletePhrase(); });
  addAction("clearPhrase", [this] { clearPhrase(); });
  addAction("importPhrase", [this] { importPhrase(); });
  addAction("exportPhrase", [this] { exportPhrase(); });
  addAction("comfirm", [this] { comfirm(); });
}

KQPrefPhraseWindowController::~KQPrefPhraseWindowController() { release(); }

std::string KQPrefPhraseWindowController::userFile() { return kq::plat::rt().paths.dict() + "/" + kFileName; }

// The manager works on bytes that _stFakeBlock owns, so it is terminated before they are released.
// The handle is set to null so that a second call does not terminate it twice.
void KQPrefPhraseWindowController::release() {
  if (_hPPEngeInst) KQPPMgr_Terminate(_hPPEngeInst);
  _hPPEngeInst = nullptr;
  _stFakeBlock.clear();
  block_ = {};
}

void KQPrefPhraseWindowController::notice(const std::string &message, const std::string &informative) {
  kq::plat::Alert a;
  a.message = message;
  a.informative = informative;
  a.defaultButton = kConfirm;
  a.icon = "KQInput";
  a.parent = window();
  kq::plat::rt().panels.alert(a);
}

void KQPrefPhraseWindowController::windowDidLoad() {
  // loadPhraseDict only appends rows, so the old ones must go first.
  _phraseItemArray.clear();
  loadPhraseDict();
  select(-1);
  if (unreadable_) notice("个性短语文件无法读取，未作改动。", userFile());
}

// Tries the user's file, then the shipped one, then builds an empty dictionary. A file that exists
// but cannot be read, is empty or opens no manager sets unreadable_ and ends the load without
// trying the next source. With no manager savePhraseDict writes nothing, so that file is not
// overwritten.
bool KQPrefPhraseWindowController::loadPhraseDict() {
  release();
  unreadable_ = false;
  std::string path = userFile();
  if (!exists(path)) path = kq::plat::rt().bundle.resource(kFileName);
  if (exists(path)) {
    std::optional<kq::plat::Bytes> bytes = kq::plat::readFile(path, kMaxFile);
    if (!bytes || bytes->empty()) {
      unreadable_ = true;
      return false;
    }
    _stFakeBlock = std::move(*bytes);
    block_ = {_stFakeBlock.data(), u32(_stFakeBlock.size())};
    // The size is first that of the whole buffer, then the dictionary's own, which is also the
    // length savePhraseDict writes. Zero means there is no usable dictionary, and the manager is
    // not opened.
    block_.nSize = KQDictMgr_GetBlockSize(&block_, KQ_DICT_ID_PERSONAL);
  } else {
    // No file anywhere (one is shipped): start an empty dictionary, so that
    // what the user adds can be stored.
    _stFakeBlock.assign(kFreshSize, 0);
    block_ = {_stFakeBlock.data(), u32(_stFakeBlock.size())};
    if (!KQPPMgr_BuildUserDict(&block_)) block_.nSize = 0;
  }
  if (block_.nSize != 0) _hPPEngeInst = KQPPMgr_Initialize(&_pPPEngeInstObj, &block_);
  if (!_hPPEngeInst) {
    release();
    unreadable_ = true;
    return false;
  }
  const u32 total = KQPPMgr_GetItemTotal(_hPPEngeInst);
  for (u32 i = 0; i < total; ++i) {
    Row r;
    // The rows take copies by length, so they do not depend on the block, which later edits change
    // and release frees.
    r.key.assign(reinterpret_cast<const char16_t *>(KQPPMgr_GetItemKeyPtr(_hPPEngeInst, i)),
                 KQPPMgr_GetItemKeyLen(_hPPEngeInst, i));
    r.value.assign(reinterpret_cast<const char16_t *>(KQPPMgr_GetItemPhrasePtr(_hPPEngeInst, i)),
                   KQPPMgr_GetItemPhraseLen(_hPPEngeInst, i));
    // Position 1 of the manager is 0 here; the calls back into it add the 1 again.
    r.position = int(KQPPMgr_GetItemCandPos(_hPPEngeInst, i)) - 1;
    r.stored = true;
    _phraseItemArray.push_back(std::move(r));
  }
  return true;
}

bool KQPrefPhraseWindowController::savePhraseDict() {
  // Without a manager the block is not a dictionary: the user's file stays.
  if (!_hPPEngeInst) return false;
  kq::plat::WriteFailure why;
  if (!KQPrefDictFiles::makePrivateFolder(kq::plat::rt().paths.dict())) {
    notice("个性短语无法保存。", "无法创建 " + kq::plat::rt().paths.dict());
    return false;
  }
  if (!kq::plat::writeAtomic(userFile(), kq::plat::ByteView(block_.pAddress, block_.nSize), &why)) {
    notice("个性短语无法保存。", userFile() + "：" + why.describe());
    return false;
  }
  return true;
}

// The save comes before the post, as a reader woken by the post would otherwise load the old file.
void KQPrefPhraseWindowController::comfirm() {
  savePhraseDict();
  context().changeStep.post(KQ_PREF_FLAG_DICTIONARIES, window());
  endSheet(1);
}

// A row out of range becomes -1, and the delete button is enabled only with a row selected.
void KQPrefPhraseWindowController::select(int row) {
  phraseTableView.selection = row >= 0 && row < numberOfRowsInTableView() ? row : -1;
  deletePhraseBtn.enabled = phraseTableView.selection >= 0;
}

void KQPrefPhraseWindowController::tableViewSelectionDidChange(int selectedRow) { select(selectedRow); }

void KQPrefPhraseWindowController::requestEdit(int row, const char *column) { edit_ = {row, column}; }

// Hands a request over once: until the next requestEdit, further calls get the default one.
KQPrefPhraseWindowController::EditRequest KQPrefPhraseWindowController::takeEditRequest() {
  EditRequest e = edit_;
  edit_ = {};
  return e;
}

// The manager hears nothing of the new row yet; setObjectValue adds it once key and value are both
// filled.
void KQPrefPhraseWindowController::addPhrase() {
  _phraseItemArray.push_back(Row{});
  select(numberOfRowsInTableView() - 1);
  requestEdit(phraseTableView.selection, kKeyColumn);
  switchToMorvelLanguage(1);
}

// The manager finds an entry by key and position, so r must hold the ones it was stored under.
// setObjectValue therefore passes a copy of the old row after an edit. An entry not found counts
// as removed; after another code the row still counts as stored.
void KQPrefPhraseWindowController::unstore(Row &r) {
  if (!r.stored || !_hPPEngeInst) return;
  const u32 code = KQPPMgr_DelItemByKeyAndPos(_hPPEngeInst, reinterpret_cast<const u16 *>(r.key.data()),
                                              u32(r.key.size()), u16(r.position + 1));
  if (code == PP_DICT_OK || code == KQ_PPMGR_NOT_FOUND) r.stored = false;
}

void KQPrefPhraseWindowController::deletePhrase() {
  const int at = phraseTableView.selection;
  if (at < 0 || at >= numberOfRowsInTableView()) return;
  Row &r = _phraseItemArray[size_t(at)];
  unstore(r);
  if (r.stored) return;  // the manager would still offer it
  _phraseItemArray.erase(_phraseItemArray.begin() + at);
  const int rows = numberOfRowsInTableView();
  // The selection keeps its index and so lands on the row that followed. With 3 rows, deleting
  // index 2 selects index 1; deleting the only row gives -1.
  select(at < rows ? at : rows - 1);
}

void KQPrefPhraseWindowController::clearPhrase() {
  kq::plat::Alert a;
  a.message = "是否清除所有个性短语？";
  a.informative = "清除后将不可恢复！";
  a.defaultButton = kConfirm;
  a.alternateButton = "取消";
  a.icon = "KQInput";
  a.parent = window();
  if (kq::plat::rt().panels.alert(a) != kq::plat::kAlertDefault) return;
  // This empties the dictionary in memory; nothing is written to the file until savePhraseDict
  // runs.
  if (_hPPEngeInst) KQPPMgr_EraseAll(_hPPEngeInst);
  _phraseItemArray.clear();
  select(-1);
}

// Hands the chosen file and the path of the user's file to the manager, then loads everything
// again. When a step before the reload fails, the rows stay as they are.
void KQPrefPhraseWindowController::importPhrase() {
  kq::plat::FilePanel panel;
  panel.title = "导入个性短语";
  panel.types = {"txt", "ini"};
  panel.parent = window();
  const std::optional<std::string> source = kq::plat::rt().panels.openFile(panel);
  if (!source) return;
  if (!_hPPEngeInst) {
    notice("导入失败！", "个性短语文件无法读取，未作改动。");
    return;
  }
  if (!KQPrefDictFiles::makePrivateFolder(kq::plat::rt().paths.dict())) {
    notice("导入失败！", "无法创建 " + kq::plat::rt().paths.dict());
    return;
  }
  u32 count = 0;
  const u32 code =
      KQPPMgr_ImportDictByTxt(_hPPEngeInst, source->c_str(), userFile().c_str(), 1, kMaxPos, &count);
  if (code != 0) {
    notice("导入失败！", causeOf(code));
    return;
  }
  // The import does not touch the rows, so they are read back through loadPhraseDict, which also
  // replaces the block and the manager. It appends, hence the clear before it.
  _phraseItemArray.clear();
  loadPhraseDict();
  select(-1);
  notice("导入成功！", fill("一共导入%d个词条。", count));
}

void KQPrefPhraseWindowController::exportPhrase() {
  kq::plat::FilePanel panel;
  panel.title = "导出个性短语";
  panel.types = {"txt", "ini"};
  panel.name = kExportName;
  panel.createFolders = true;
  panel.parent = window();
  const std::optional<std::string> path = kq::plat::rt().panels.saveFile(panel);
  if (!path) return;
  if (!_hPPEngeInst) {
    notice("导出失败！", "个性短语文件无法读取。");
    return;
  }
  u32 count = 0;
  // The manager is the source here, not the table, so a row that is not stored is missing from the
  // exported file.
  const u32 code = KQPPMgr_ExportDictByTxt(_hPPEngeInst, path->c_str(), &count);
  if (code != 0) {
    notice("导出失败！", causeOf(code));
    return;
  }
  notice("导出成功！", fill("一共导出%d个词条。", count));
}

// Selects the first source named kModeName, looking at methods, then modes, then layouts. If no
// source has that name, nothing is selected or posted. A language other than 0 or 1 selects the
// source without posting.
void KQPrefPhraseWindowController::switchToMorvelLanguage(int language) {
  kq::plat::InputSources &sources = kq::plat::rt().sources;
  for (auto kind : {kq::plat::InputSource::Kind::Method, kq::plat::InputSource::Kind::Mode,
                    kq::plat::InputSource::Kind::Layout}) {
    for (const kq::plat::InputSource &s : sources.list(kind)) {
      if (s.localizedName != kModeName) continue;
      sources.select(s.id);
      if (language == 0 || language == 1) {
        KQNotification::PostNotification(KQ_SWITCH_LANGUAGE_NOTIFICATION_NAME,
                                         Dict{{KQ_SWITCH_LANGUAGE_KEY, Value(int64_t(language))}});
      }
      return;
    }
  }
}

// Gives the wished position if it is free, else the lowest free one, else -1. The row itself is
// left out, or it would block its own place. With other rows of the key at 0 and 1, a wish for 1
// gives 2, while a wish for 5 stays 5.
int KQPrefPhraseWindowController::getAvailablePosition(const std::u16string &key, int position,
                                                       int at) const {
  bool taken[kPositions] = {};
  for (int i = 0; i < numberOfRowsInTableView(); ++i) {
    const Row &r = _phraseItemArray[size_t(i)];
    if (i != at && r.key == key && r.position >= 0 && r.position < kPositions) taken[r.position] = true;
  }
  if (position >= 0 && position < kPositions && !taken[position]) return position;
  for (int p = 0; p < kPositions; ++p) {
    if (!taken[p]) return p;
  }
  return -1;
}

// The position does not matter: the same key and value at another position is still a duplicate.
bool KQPrefPhraseWindowController::alreadyExistSameItem(const Row &d, int at) const {
  for (int i = 0; i < numberOfRowsInTableView(); ++i) {
    const Row &r = _phraseItemArray[size_t(i)];
    if (i != at && r.key == d.key && r.value == d.value) return true;
  }
  return false;
}

std::u16string KQPrefPhraseWindowController::objectValue(const std::string &column, int at) const {
  if (at < 0 || at >= numberOfRowsInTableView()) return {};
  const Row &r = _phraseItemArray[size_t(at)];
  if (column == kKeyColumn) return KQPrefPhraseKeyFormatter::display(r.key);
  if (column == kValueColumn) return r.value;
  if (column == kPositionColumn) {
    const std::string text = std::to_string(r.position + 1);
    // Digits are ASCII, so widening char by char gives valid UTF-16.
    return std::u16string(text.begin(), text.end());
  }
  return {};
}

// A position held by another row of the same key is disabled, while the row's own stays enabled.
// Until key and value are both filled, none can be chosen.
std::vector<bool> KQPrefPhraseWindowController::positionItemsEnabled(int at) const {
  std::vector<bool> enabled(kPositions, false);
  if (at < 0 || at >= numberOfRowsInTableView()) return enabled;
  const Row &r = _phraseItemArray[size_t(at)];
  if (r.key.empty() || r.value.empty()) return enabled;
  enabled.assign(kPositions, true);
  for (int i = 0; i < numberOfRowsInTableView(); ++i) {
    const Row &o = _phraseItemArray[size_t(i)];
    if (i != at && o.key == r.key && o.position >= 0 && o.position < kPositions)
      enabled[size_t(o.position)] = false;
  }
  return enabled;
}

// Switches the input language to suit the cell: 1 for a key, 0 for a value, as addPhrase and
// setObjectValue do for the cells they ask to edit.
bool KQPrefPhraseWindowController::shouldEditTableColumn(const std::string &column, int) {
  if (column == kKeyColumn) switchToMorvelLanguage(1);
  if (column == kValueColumn) switchToMorvelLanguage(0);
  return true;
}

// Takes one edited cell: tests the value, changes the row, then brings the manager into line.
// False means that the value was refused and the row is unchanged. True does not mean stored, as
// the row may remain in the table only or be put back after a failed update.
bool KQPrefPhraseWindowController::setObjectValue(const std::string &column, int at,
                                                  const std::u16string &value) {
  if (at < 0 || at >= numberOfRowsInTableView()) return false;
  Row &r = _phraseItemArray[size_t(at)];
  // Kept because the manager still has the entry under the old key and position.
  const Row old = r;
  if (column == kKeyColumn) {
    if (!KQPrefPhraseKeyFormatter::accepts(value)) return false;
    r.key = value;
  } else if (column == kValueColumn) {
    if (!KQPrefPhraseValueFormatter::accepts(value)) return false;
    r.value = value;
  } else if (column == kPositionColumn) {
    int index = -1;
    // The value is a zero-based index of one digit, so "0" is the first position and "8" the
    // ninth.
    if (value.size() == 1 && value[0] >= u'0' && value[0] < u'0' + kPositions) index = value[0] - u'0';
    // Picking the position the row already has succeeds with nothing to do; an invalid index is
    // refused.
    if (index < 0 || index == old.position) return index >= 0;
    r.position = index;
  } else {
    return false;
  }
  select(at);

  if (!r.key.empty() && !r.value.empty() && alreadyExistSameItem(r, at)) {
    kq::plat::Alert a;
    a.message = "个性短语已存在，请重新输入";
    a.informative = "重新输入";
    a.defaultButton = kConfirm;
    a.parent = window();
    kq::plat::rt().panels.alert(a);
    requestEdit(at, kValueColumn);
    switchToMorvelLanguage(0);
    // Its previous entry goes: the row on screen is no longer it.
    Row previous = old;
    // The removal needs the old key, so it works on the copy, and only the resulting flag returns
    // to the row.
    unstore(previous);
    r.stored = previous.stored;
    return true;
  }
  if (!r.key.empty()) {
    // A new key can meet other rows at the same position, so the position is settled again before
    // the manager is told. If it is taken, the row moves to the lowest free one.
    const int free = getAvailablePosition(r.key, r.position, at);
    if (free < 0) {
      Row previous = old;
      unstore(previous);
      r.stored = previous.stored;
      // Told once the row is whole: a tenth value of the key.
      if (!r.value.empty()) notice("此编码的9个候选位置都已占用。", "这一行只留在表中，不会存入个性短语。");
      return true;
    }
    r.position = free;
  }
  if (r.key.empty() || r.value.empty()) {
    // A row with a blank cell lives in the table only.
    Row previous = old;
    unstore(previous);
    r.stored = previous.stored;
    return true;
  }
  if (!_hPPEngeInst) return true;
  const u16 *key = reinterpret_cast<const u16 *>(r.key.data());
  const u16 *text = reinterpret_cast<const u16 *>(r.value.data());
  // A stored entry is looked up by its old key and position and takes the new key, text and
  // position in one call. If the manager does not find it, the code goes on to add it as new.
  if (old.stored) {
    const u32 code =
        KQPPMgr_UpdateItemByKeyAndPos(_hPPEngeInst, reinterpret_cast<const u16 *>(old.key.data()),
                                      u32(old.key.size()), u16(old.position + 1), key, u32(r.key.size()),
                                      text, u16(r.value.size()), u16(r.position + 1), kMaxPos, nullptr);
    if (code == PP_DICT_OK || code == PP_DICT_UNCHANGED) {
      r.stored = true;
      return true;
    }
    if (code != KQ_PPMGR_NOT_FOUND) {
      // The entry stays as it was: so does the row.
      r = old;
      notice(code == PP_DICT_NO_ROOM ? "个性短语已满，无法修改。" : "个性短语无法修改。",
             code == PP_DICT_NO_ROOM ? "导入一个文件可以扩大个性短语的容量。"
                                     : "错误 " + std::to_string(code) + "。");
      return true;
    }
  }
  // Reached by rows not stored yet and by those the update did not find. On failure the row stays
  // on screen with stored false, so its next complete edit tries to add it again.
  const u32 code = KQPPMgr_AddItem(_hPPEngeInst, key, u32(r.key.size()), text, u32(r.value.size()),
                                   u16(r.position + 1), kMaxPos, 0, nullptr);
  r.stored = code == PP_DICT_OK;
  if (!r.stored) {
    notice(code == PP_DICT_NO_ROOM ? "个性短语已满，这一行未能存入。" : "这一行未能存入个性短语。",
           code == PP_DICT_NO_ROOM ? "导入一个文件可以扩大个性短语的容量。"
                                   : "错误 " + std::to_string(code) + "。");
  }
  return true;
}
