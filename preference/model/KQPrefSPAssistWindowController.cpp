/*
 * Runs a sheet around two parallel lists, the table pop-up's items and itemGUIDs_, where the same
 * index means the same table. windowDidLoad fills both from the saved records; adding and deleting
 * then change both lists, the records and the table files. The switches, the chosen table and the
 * match mode stay in their outlets until comfirm reads them. The record list is read afresh
 * through records() before each change, so the sheet holds no copy that could go stale.
 */
#include "KQPrefSPAssistWindowController.h"

#include "KQDictId.h"
#include "KQDictMgr.h"
#include "KQPrefChangeStep.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"

using kq::plat::plist::Dict;
using kq::plat::plist::Value;
using Kind = KQPrefOutlet::Kind;
namespace files = KQPrefDictFiles;

namespace {

// In the order of the engine's assist match values: 0 first, 1 last, 2
// every character.
const std::vector<std::string> kMatchTitles{"首字匹配", "末字匹配", "逐字匹配"};

// An unusable source does not come here, because addSPAssistCode has its own message for it. A
// code without a case shows its number.
std::string causeOf(unsigned code) {
  switch (code) {
    case KQ_DICTMGR_ERR_INPUT:
      return "无法读取所选文件。";
    case KQ_DICTMGR_ERR_TOO_LARGE:
      return "文件过大，无法导入。";
    case KQ_DICTMGR_ERR_OUTPUT:
    case KQ_DICTMGR_ERR_MEMORY:
    case KQ_DICTMGR_ERR_BUILD:
      return "辅助码文件无法写入。";
    default:
      return "辅助码表无法生成（错误 " + std::to_string(code) + "）。";
  }
}

// A missing value and one that is not a string both read as empty, which windowDidLoad and comfirm
// take as no imported table chosen.
std::string stringOf(const std::optional<Value> &v) { return v && v->string() ? *v->string() : std::string(); }

}  // namespace

KQPrefSPAssistWindowController::KQPrefSPAssistWindowController(KQPrefContext &context)
    : KQPrefSheet(context, "KQPrefSPAssistWindowController"),
      enableSPSuperJianpinBtn(addOutlet(Kind::Check, "enableSPSuperJianpinBtn", "changeEnableSPSuperJianpin")),
      enableSPAssistBtn(addOutlet(Kind::Check, "enableSPAssistBtn", "changeEnableSPAssist")),
      spAssistCodePopUpBtn(addOutlet(Kind::PopUp, "spAssistCodePopUpBtn", "editSPAssistCode")),
      spAssistCodeAddBtn(addOutlet(Kind::Button, "spAssistCodeAddBtn", "addSPAssistCode")),
      spAssistCodeDelBtn(addOutlet(Kind::Button, "spAssistCodeDelBtn", "delSPAssistCode")),
      spAssistMatchPopUpBtn(addOutlet(Kind::PopUp, "spAssistMatchPopUpBtn", "editSPAssistMatch")),
      okBtn(addOutlet(Kind::Button, "okBtn", "comfirm")) {
  // This action and editSPAssistMatch do nothing, since their outlets already hold the new value
  // and comfirm reads it there.
  addAction("changeEnableSPSuperJianpin", [] {});
  addAction("changeEnableSPAssist", [this] { changeEnableSPAssist(); });
  addAction("editSPAssistCode", [this] { editSPAssistCode(); });
  addAction("addSPAssistCode", [this] { addSPAssistCode(); });
  addAction("delSPAssistCode", [this] { delSPAssistCode(); });
  addAction("editSPAssistMatch", [] {});
  addAction("comfirm", [this] { comfirm(); });
  spAssistMatchPopUpBtn.items = kMatchTitles;
}

files::Records KQPrefSPAssistWindowController::records() {
  return files::recordsOf(context().changeStep.value(KQPrefKey::SPAssist));
}

// Both lists grow only here, which keeps them equally long. Code that clears or erases must treat
// both alike.
void KQPrefSPAssistWindowController::addItem(const std::string &title, const std::string &guid) {
  spAssistCodePopUpBtn.items.push_back(title);
  itemGUIDs_.push_back(guid);
}

// Without a store the sheet shows the built-in item alone, with assist off.
void KQPrefSPAssistWindowController::windowDidLoad() {
  KQPrefChangeStep &step = context().changeStep;
  spAssistCodePopUpBtn.items.clear();
  itemGUIDs_.clear();
  addItem(kBuiltInTitle, "");
  spAssistCodePopUpBtn.selection = 0;
  spAssistMatchPopUpBtn.selection = 0;
  bool assist = false;
  if (step.store()) {
    enableSPSuperJianpinBtn.state = KQPrefIntegerValue(step.value(KQPrefKey::EnableSPSuperJianpin)) != 0;
    const std::string chosen = stringOf(step.value(KQPrefKey::SPAssistCodeID));
    for (const Dict &d : records()) {
      addItem(files::textOf(d, files::kName), files::textOf(d, files::kGUID));
      // The test for empty keeps an unset id from matching a record whose GUID reads as empty.
      // With the GUIDs "", a and b, and b saved, the size is 3 once b is added, so the selection
      // becomes 2.
      if (!chosen.empty() && itemGUIDs_.back() == chosen) spAssistCodePopUpBtn.selection = int(itemGUIDs_.size()) - 1;
    }
    const int64_t match = KQPrefIntegerValue(step.value(KQPrefKey::SPAssistMatch));
    // A saved mode outside 0 to 2 shows as 0. The range is tested on the 64-bit value, before the
    // cast could cut a huge number into range.
    spAssistMatchPopUpBtn.selection = match >= 0 && match < int64_t(kMatchTitles.size()) ? int(match) : 0;
    assist = KQPrefIntegerValue(step.value(KQPrefKey::EnableSPAssist)) != 0;
  }
  enableSPAssistBtn.state = assist ? 1 : 0;
  setAssistControls(assist);
}

// Deletion also needs a selection above 0, as the built-in item has no record, so the selection
// must be set before this is called.
void KQPrefSPAssistWindowController::setAssistControls(bool on) {
  spAssistCodePopUpBtn.enabled = on;
  spAssistCodeAddBtn.enabled = on;
  spAssistMatchPopUpBtn.enabled = on;
  spAssistCodeDelBtn.enabled = on && spAssistCodePopUpBtn.selection > 0;
}

void KQPrefSPAssistWindowController::changeEnableSPAssist() { setAssistControls(enableSPAssistBtn.state == 1); }

void KQPrefSPAssistWindowController::editSPAssistCode() {
  spAssistCodeDelBtn.enabled = spAssistCodePopUpBtn.selection > 0 && enableSPAssistBtn.state == 1;
}

// The table file is built first and recorded second, so no record is saved for a file that failed
// to build. If the store is absent or the save fails after that, the new file is removed again.
void KQPrefSPAssistWindowController::addSPAssistCode() {
  kq::plat::FilePanel panel;
  panel.title = "导入双拼辅助码";
  panel.types = {"txt"};
  panel.parent = window();
  const std::optional<std::string> source = kq::plat::rt().panels.openFile(panel);
  if (!source) return;
  KQPrefChangeStep &step = context().changeStep;
  const std::string folder = files::assistFolder();
  files::Records fresh = records();
  // This value stays when the folder cannot be made, and is then reported below as a write
  // failure.
  unsigned code = KQ_DICTMGR_ERR_OUTPUT;
  std::string output;
  if (files::makePrivateFolder(folder)) {
    const std::string id = files::newId(folder, fresh, draw_);
    output = folder + "/" + id + ".mvdic";
    u32 count = 0;
    code = KQDictMgr_ImportDictByTxt(source->c_str(), output.c_str(), KQ_DICT_ID_SP_ASSIST, &count);
    if (code == KQ_DICTMGR_OK) {
      if (!step.store()) {
        kq::plat::removeFile(output);
        return;
      }
      const std::string stem = files::stemOf(*source);
      std::string name = stem;
      auto taken = [&fresh](const std::string &n) {
        for (const Dict &d : fresh) {
          if (files::textOf(d, files::kName) == n) return true;
        }
        return false;
      };
      // If "codes" and "codes(1)" are taken, a second import of codes.txt tries both and settles
      // on "codes(2)".
      for (int n = 1; taken(name); ++n) name = stem + "(" + std::to_string(n) + ")";
      fresh.push_back(Dict{{files::kGUID, Value(id)}, {files::kName, Value(name)}});
      // A change step can hold a value for a later save. The list is therefore dropped together
      // with the file, or it could still name a table that is gone.
      if (!step.apply(KQPrefKey::SPAssist, files::arrayOf(fresh), window())) {
        step.drop(KQPrefKey::SPAssist);
        kq::plat::removeFile(output);
        alert("双拼辅助码导入失败！", "辅助码记录无法保存，导入的文件已删除。");
        return;
      }
      // The lists change only after the save succeeded. editSPAssistCode is called by hand to
      // enable deletion for the new selection; the table becomes the saved choice only through
      // comfirm.
      addItem(name, id);
      spAssistCodePopUpBtn.selection = int(itemGUIDs_.size()) - 1;
      editSPAssistCode();
      return;
    }
  }
  if (code == KQ_DICTMGR_ERR_UNUSABLE) {
    alert("双拼辅助码导入无法完成，文件仅支持Unicode编码格式！");
  } else {
    alert("双拼辅助码导入失败！", causeOf(code));
  }
}

// The order is file, record, item. The store is checked before the file is touched, and a GUID
// without a file still loses its record and item.
void KQPrefSPAssistWindowController::delSPAssistCode() {
  const int at = spAssistCodePopUpBtn.selection;
  if (at <= 0 || at >= int(itemGUIDs_.size())) return;
  KQPrefChangeStep &step = context().changeStep;
  if (!step.store()) return;
  const std::string guid = itemGUIDs_[size_t(at)];
  files::Records fresh = records();
  // A file that will not go keeps its record, so nothing is left unlisted.
  if (const auto file = files::fileFor(files::assistFolder(), guid); file && !kq::plat::removeFile(*file)) {
    alert("无法删除辅助码表", "文件 " + *file + " 无法删除，辅助码表保留。");
    return;
  }
  const int record = files::indexOfGUID(fresh, guid);
  if (record >= 0) {
    fresh.erase(fresh.begin() + record);
    step.apply(KQPrefKey::SPAssist, files::arrayOf(fresh), window());
  }
  // With items 0 to 3, deleting 1 selects the former item 2, now at 1; deleting 3 gives min(3, 2)
  // = 2.
  spAssistCodePopUpBtn.items.erase(spAssistCodePopUpBtn.items.begin() + at);
  itemGUIDs_.erase(itemGUIDs_.begin() + at);
  // The item now at that place, else the new last (item 0 when none is left).
  spAssistCodePopUpBtn.selection = std::min(at, int(itemGUIDs_.size()) - 1);
  editSPAssistCode();
}

// Item 0 saves an empty id. An imported table is saved only while its GUID is still among the
// records; otherwise the earlier id stays. The sheet ends with 1 even without a store, when
// nothing is written.
void KQPrefSPAssistWindowController::comfirm() {
  KQPrefChangeStep &step = context().changeStep;
  if (step.store()) {
    const std::string was = stringOf(step.value(KQPrefKey::SPAssistCodeID));
    std::string chosen = was;
    const int at = spAssistCodePopUpBtn.selection;
    if (at <= 0) {
      chosen.clear();
    } else if (at < int(itemGUIDs_.size()) && files::indexOfGUID(records(), itemGUIDs_[size_t(at)]) >= 0) {
      chosen = itemGUIDs_[size_t(at)];
    }
    const KQPrefChangeStep::Set jianpin{KQPrefKey::EnableSPSuperJianpin, Value(enableSPSuperJianpinBtn.state == 1)};
    // A pop-up without a selection may hold a negative index, which is stored as mode 0.
    const KQPrefChangeStep::Set match{KQPrefKey::SPAssistMatch, Value(int64_t(std::max(spAssistMatchPopUpBtn.selection, 0)))};
    const KQPrefChangeStep::Set assist{KQPrefKey::EnableSPAssist, Value(enableSPAssistBtn.state == 1)};
    // The table's key carries flag 2 as well: written only when it changes,
    // so an unchanged table posts 8 alone.
    if (chosen != was) {
      step.apply({jianpin, {KQPrefKey::SPAssistCodeID, Value(chosen)}, match, assist}, window());
    } else {
      step.apply({jianpin, match, assist}, window());
    }
  }
  endSheet(1);
}
