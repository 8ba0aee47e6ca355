#include "KQPrefOnlineDictViewController.h"

KQPrefOnlineDictViewController::KQPrefOnlineDictViewController(KQPrefContext &context)
    : KQPrefController(context, "KQPrefOnlineDictViewController"),
      mainCatePopUpBtn(addOutlet(KQPrefOutlet::Kind::PopUp, "mainCatePopUpBtn", "selectMainCate")),
      secondCatePopUpBtn(addOutlet(KQPrefOutlet::Kind::PopUp, "secondCatePopUpBtn", "selectSecondCate")),
      searchCateField(addOutlet(KQPrefOutlet::Kind::Text, "searchCateField", "searchCate")),
      onlineCateDictTableView(addOutlet(KQPrefOutlet::Kind::Table, "onlineCateDictTableView")),
      loadingIndicator(addOutlet(KQPrefOutlet::Kind::Check, "loadingIndicator")) {
  addAction("selectMainCate", [this] { selectMainCate(); });
  addAction("selectSecondCate", [this] { selectSecondCate(); });
  addAction("searchCate", [this] { searchCate(); });
}

void KQPrefOnlineDictViewController::awakeFromNib() {}
void KQPrefOnlineDictViewController::updateTableView() { ++updateCount_; }
void KQPrefOnlineDictViewController::selectMainCate() {}
void KQPrefOnlineDictViewController::selectSecondCate() {}
void KQPrefOnlineDictViewController::searchCate() {}
void KQPrefOnlineDictViewController::clickDownloadDict(int) {}

KQPrefOnlineDictViewController::Row KQPrefOnlineDictViewController::row(int) const { return {}; }
