/*
 * Builds the Qt view for a preference pane or sheet by comparing the controller's className() with
 * two constant tables and calling the factory of the matching row. The factories are instances of
 * two templates, each fixed to one view and one controller type, so the string in a row is what
 * justifies the downcast. A pane that matches no row gets a blank widget of fixed size, whereas a
 * sheet that matches none gives a null pointer, which the caller has to test.
 */
#include "KQPrefViews.h"

#include <QWidget>
#include <string_view>

#include "KQPrefBaseView.h"
#include "KQPrefBaseViewController.h"
#include "KQPrefDictView.h"
#include "KQPrefDictViewController.h"
#include "KQPrefFuzzyView.h"
#include "KQPrefFuzzyWindowController.h"
#include "KQPrefImportProgressView.h"
#include "KQPrefImportProgressWindowController.h"
#include "KQPrefPhraseView.h"
#include "KQPrefPhraseWindowController.h"
#include "KQPrefSPAssistView.h"
#include "KQPrefSPAssistWindowController.h"
#include "KQPrefKeyView.h"
#include "KQPrefKeyViewController.h"
#include "KQPrefSheetDialog.h"
#include "KQPrefSkinPlanView.h"
#include "KQPrefSkinPlanWindowController.h"
#include "KQPrefSkinView.h"
#include "KQPrefSkinViewController.h"
#include "KQPrefSlientModeAppView.h"
#include "KQPrefSlientModeAppWindowController.h"

namespace {

struct PaneView {
  std::string_view className;
  QWidget *(*make)(KQPrefPane &, QWidget *);
};
struct SheetView {
  std::string_view className;
  KQPrefSheetDialog *(*make)(KQPrefSheet &, QWidget *);
};

// The cast is not checked at run time. A row that pairs a class name with the wrong Controller can
// still compile, and then has undefined behaviour once that view is made.
template <class View, class Controller>
QWidget *pane(KQPrefPane &p, QWidget *parent) {
  return new View(static_cast<Controller &>(p), parent);
}
template <class View, class Controller>
KQPrefSheetDialog *sheet(KQPrefSheet &s, QWidget *parent) {
  return new View(static_cast<Controller &>(s), parent);
}

// A name must equal the className() result character for character; a misspelt one shows up as the
// blank widget, not as an error.
constexpr PaneView kPanes[] = {
    {"KQPrefBaseViewController", &pane<KQPrefBaseView, KQPrefBaseViewController>},
    {"KQPrefDictViewController", &pane<KQPrefDictView, KQPrefDictViewController>},
    {"KQPrefKeyViewController", &pane<KQPrefKeyView, KQPrefKeyViewController>},
    {"KQPrefSkinViewController", &pane<KQPrefSkinView, KQPrefSkinViewController>},
};
constexpr SheetView kSheets[] = {
    {"KQPrefFuzzyWindowController", &sheet<KQPrefFuzzyView, KQPrefFuzzyWindowController>},
    {"KQPrefSlientModeAppWindowController", &sheet<KQPrefSlientModeAppView, KQPrefSlientModeAppWindowController>},
    {"KQPrefSPAssistWindowController", &sheet<KQPrefSPAssistView, KQPrefSPAssistWindowController>},
    {"KQPrefPhraseWindowController", &sheet<KQPrefPhraseView, KQPrefPhraseWindowController>},
    {"KQPrefImportProgressWindowController",
     &sheet<KQPrefImportProgressView, KQPrefImportProgressWindowController>},
    {"KQPrefSkinPlanWindowController", &sheet<KQPrefSkinPlanView, KQPrefSkinPlanWindowController>},
};

// A tab whose pane is still to come.
constexpr int kEmptyWidth = 560, kEmptyHeight = 320;

}  // namespace

namespace KQPrefViews {

QWidget *makePane(KQPrefPane &p, QWidget *parent) {
  for (const PaneView &v : kPanes) {
    if (v.className == p.className()) return v.make(p, parent);
  }
  // A non-null parent owns this widget; with a null parent the caller has to delete it.
  auto *empty = new QWidget(parent);
  empty->setObjectName(QString::fromStdString(p.className()));
  empty->setFixedSize(kEmptyWidth, kEmptyHeight);
  return empty;
}

std::unique_ptr<KQPrefSheetDialog> makeSheet(KQPrefSheet &s, QWidget *parent) {
  for (const SheetView &v : kSheets) {
    // The unique_ptr owns the dialog even when the view hands parent on to Qt, so it must be
    // released before that parent is destroyed, or the dialog is deleted twice.
    if (v.className == s.className()) return std::unique_ptr<KQPrefSheetDialog>(v.make(s, parent));
  }
  return nullptr;
}

}  // namespace KQPrefViews
