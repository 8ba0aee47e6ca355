// The silent-mode sheet: the programs in which kqinput starts in English
// (SlientModeAppList), each with its box, icon and name. Programs are added
// from their desktop entries (recorded by the name the program reports to
// IBus), removed and switched on or off here; the list is written on OK
// only. Closing the sheet otherwise keeps the file as it was.
#pragma once

#include <string>
#include <vector>

#include "KQPrefSheet.h"
#include "platform/core/Plist.h"

class KQPrefSlientModeAppWindowController : public KQPrefSheet {
 public:
  static constexpr const char *kEnabledColumn = "slient_app_enabled";
  static constexpr const char *kIconColumn = "slient_app_icon";
  static constexpr const char *kNameColumn = "slient_app_name";

  // What a row shows.
  struct Row {
    bool enabled = false;
    std::string icon;  // a bundle image name, a file path or a theme icon name
    std::string name;
  };

  explicit KQPrefSlientModeAppWindowController(KQPrefContext &context);

  void windowDidLoad() override;
  void addApp();
  void deleteApp();
  void comfirm();
  // The box cell's action: the box of the selected row was clicked.
  void setEnabled();

  // The table's data source and delegate.
  int numberOfRowsInTableView() const { return int(_appItemArray.size()); }
  Row objectValue(int row) const;
  // Only the box column takes a value: the record's Enabled flips.
  void setObjectValue(const std::string &column, int row);
  void tableViewSelectionDidChange(int selectedRow);

  // Where the open panel starts: the user's applications folder, else the
  // first system one.
  static std::string applicationsFolder();

  const std::vector<kq::plat::plist::Dict> &records() const { return _appItemArray; }

  KQPrefOutlet &appTableView;
  KQPrefOutlet &addAppBtn;
  KQPrefOutlet &deleteAppBtn;
  KQPrefOutlet &okBtn;

 private:
  std::vector<kq::plat::plist::Dict> _appItemArray;
};
