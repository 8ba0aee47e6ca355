/*
 * Edits a working copy of the program list: windowDidLoad fills _appItemArray from the settings
 * store, the add, delete and box actions change only that vector, and comfirm writes it back as
 * one array. A row number is an index into the vector, so whatever changes its length then calls
 * tableViewSelectionDidChange, which keeps the selection in range and the delete button in step
 * with it.
 */
#include "KQPrefSlientModeAppWindowController.h"

#include "KQPrefChangeStep.h"
#include "platform/core/DesktopEntry.h"
#include "platform/core/Files.h"
#include "platform/core/Runtime.h"

using kq::plat::plist::Array;
using kq::plat::plist::Dict;
using kq::plat::plist::Value;

namespace {

// A missing key and a value that is not a string both give an empty string, so an incomplete
// record still shows as a row.
std::string textOf(const Dict &record, std::string_view key) {
  auto it = record.find(key);
  const std::string *s = it == record.end() ? nullptr : it->second.string();
  return s ? *s : std::string();
}

}  // namespace

KQPrefSlientModeAppWindowController::KQPrefSlientModeAppWindowController(KQPrefContext &context)
    : KQPrefSheet(context, "KQPrefSlientModeAppWindowController"),
      appTableView(addOutlet(KQPrefOutlet::Kind::Table, "appTableView", "setEnabled")),
      addAppBtn(addOutlet(KQPrefOutlet::Kind::Button, "addAppBtn", "addApp")),
      deleteAppBtn(addOutlet(KQPrefOutlet::Kind::Button, "deleteAppBtn", "deleteApp")),
      okBtn(addOutlet(KQPrefOutlet::Kind::Button, "okBtn", "comfirm")) {
  // These names are the action strings the outlets above carry, so a rename has to be made in both
  // places.
  addAction("addApp", [this] { addApp(); });
  addAction("deleteApp", [this] { deleteApp(); });
  addAction("comfirm", [this] { comfirm(); });
  addAction("setEnabled", [this] { setEnabled(); });
}

void KQPrefSlientModeAppWindowController::windowDidLoad() {
  // Without this, a second load would append the stored records to the rows left from the first,
  // unconfirmed edits included.
  _appItemArray.clear();
  if (auto list = context().changeStep.value(KQPrefKey::SlientModeAppList); list && list->array()) {
    // Records only; anything else in the list is not a program.
    for (const Value &v : *list->array()) {
      // An entry skipped here also leaves the stored list at the next comfirm, which writes back
      // only this vector.
      if (const Dict *d = v.dict()) _appItemArray.push_back(*d);
    }
  }
  appTableView.selection = -1;
  deleteAppBtn.enabled = false;
}

std::string KQPrefSlientModeAppWindowController::applicationsFolder() {
  const std::string mine = kq::plat::userApplicationsFolder();
  return kq::plat::isDirectory(mine) ? mine : kq::plat::systemApplicationsFolder();
}

void KQPrefSlientModeAppWindowController::addApp() {
  kq::plat::FilePanel panel;
  panel.title = "选择应用程序";
  panel.types = {"desktop"};
  panel.directory = applicationsFolder();
  panel.parent = window();
  std::optional<std::string> path = kq::plat::rt().panels.openFile(panel);
  if (!path) return;
  std::optional<kq::plat::DesktopEntry> entry = kq::plat::readDesktopEntry(*path);
  if (!entry) {
    alert("无法添加该应用程序", "所选文件不是应用程序的桌面项，或没有名称。");
    return;
  }
  _appItemArray.push_back(Dict{{std::string(KQPrefEntry::kBundleID), Value(entry->program)},
                               {std::string(KQPrefEntry::kEnabled), Value(true)},
                               {std::string(KQPrefEntry::kName), Value(entry->name)},
                               {std::string(KQPrefEntry::kIcon), Value(entry->icon)}});
  // The new record is the last row, so its index is known only after the push_back.
  tableViewSelectionDidChange(numberOfRowsInTableView() - 1);
}

void KQPrefSlientModeAppWindowController::deleteApp() {
  const int row = appTableView.selection;
  if (row < 0 || row >= numberOfRowsInTableView()) return;
  _appItemArray.erase(_appItemArray.begin() + row);
  // Counted after the erase: of three rows, deleting row 2 selects min(2, 1) = 1, deleting row 0
  // keeps 0, and deleting a sole row gives -1.
  const int rows = numberOfRowsInTableView();
  // The selection stays on the row's place, or on the new last row.
  tableViewSelectionDidChange(rows == 0 ? -1 : std::min(row, rows - 1));
}

void KQPrefSlientModeAppWindowController::setEnabled() {
  if (appTableView.selection >= 0) setObjectValue(kEnabledColumn, appTableView.selection);
}

void KQPrefSlientModeAppWindowController::comfirm() {
  // Without a store nothing is written, but the sheet still ends with code 1.
  if (context().changeStep.store()) {
    Array list;
    for (const Dict &d : _appItemArray) list.emplace_back(d);
    context().changeStep.apply(KQPrefKey::SlientModeAppList, Value(std::move(list)), window());
  }
  endSheet(1);
}

KQPrefSlientModeAppWindowController::Row KQPrefSlientModeAppWindowController::objectValue(int row) const {
  if (row < 0 || row >= numberOfRowsInTableView()) return {};
  const Dict &d = _appItemArray[size_t(row)];
  Row r;
  auto enabled = d.find(KQPrefEntry::kEnabled);
  // A record without the Enabled key counts as off; with it, a nonzero integer value counts as on.
  r.enabled = enabled != d.end() && KQPrefIntegerValue(enabled->second) != 0;
  r.icon = textOf(d, KQPrefEntry::kIcon);
  r.name = textOf(d, KQPrefEntry::kName);
  return r;
}

void KQPrefSlientModeAppWindowController::setObjectValue(const std::string &column, int row) {
  if (column != kEnabledColumn || row < 0 || row >= numberOfRowsInTableView()) return;
  // The whole record is copied and one key replaced, so keys this sheet does not know survive the
  // edit.
  Dict copy = _appItemArray[size_t(row)];
  copy.insert_or_assign(std::string(KQPrefEntry::kEnabled), Value(!objectValue(row).enabled));
  _appItemArray[size_t(row)] = std::move(copy);
}

void KQPrefSlientModeAppWindowController::tableViewSelectionDidChange(int selectedRow) {
  // An index outside the rows becomes -1, the value for no selection, which deleteApp and
  // setEnabled both ignore.
  appTableView.selection = selectedRow >= 0 && selectedRow < numberOfRowsInTableView() ? selectedRow : -1;
  deleteAppBtn.enabled = appTableView.selection >= 0;
}
