// Modal file panels and alerts. The parent is the window the panel is shown
// on (a QWidget; none: application-modal).
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace kq::plat {

struct FilePanel {
  std::string title{};
  std::vector<std::string> types{};  // file name extensions without the dot; empty: any
  std::string directory{};           // where it opens; empty: the last one
  std::string name{};                // save panels: the proposed name
  bool createFolders = false;      // save panels
  QWidget *parent = nullptr;
};

struct Alert {
  std::string message{};
  std::string informative{};
  std::string defaultButton{};    // returns 1
  std::string alternateButton{};  // returns 0; empty: none
  std::string otherButton{};      // returns -1; empty: none
  std::string icon{};             // an image name from the bundle; empty: none
  QWidget *parent = nullptr;
};

inline constexpr int kAlertDefault = 1;
inline constexpr int kAlertAlternate = 0;
inline constexpr int kAlertOther = -1;

class Panels {
 public:
  virtual ~Panels() = default;
  virtual std::optional<std::string> openFile(const FilePanel &panel) = 0;  // none: cancelled
  virtual std::optional<std::string> saveFile(const FilePanel &panel) = 0;
  virtual int alert(const Alert &alert) = 0;
};

}  // namespace kq::plat
