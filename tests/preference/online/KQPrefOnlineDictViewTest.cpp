// The online pane's Qt view offscreen over its controller and the local
// download host: each row's control is the one its state calls for, the
// retry button's tooltip names the cause, and the op column is wide enough
// for the style's buttons.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "FakeHosts.h"
#include "KQCateTestLoop.h"
#include "KQPrefOnlineDictView.h"
#include "KQPrefOnlineDictViewController.h"
#include "KQPrefTestRig.h"
#include "platform/core/CurlHttp.h"
#include "platform/core/Files.h"
#include "platform/core/Workers.h"
#include "platform/testing/TestSupport.h"

namespace {

using Online = KQPrefOnlineDictViewController;

TEST(KQPrefOnlineDictView, EachRowShowsTheControlOfItsState) {
  const std::string site = kqtest::freshFolder("site");
  kq::plat::makeDirs(site + "/ciku/pkg");
  kq::plat::writeAtomic(site + "/ciku/cate_list.ver", "1");
  kq::plat::writeAtomic(site + "/ciku/cate_list.xml", R"(<Root><MainCate name="城市"><SecondCate name="北方">
    <CateItem name="坏名" cate="城市\北方" url="pkg/a.diz" id="../a"/>
    <CateItem name="地名" cate="城市\北方" url="pkg/b.diz" id="b"/>
    <CateItem name="地铁" cate="城市\北方" url="pkg/c.diz" id="c"/>
  </SecondCate></MainCate></Root>)");
  kq::plat::writeAtomic(site + "/ciku/pkg/b.diz", "held");
  kqtest::DownloadHost host(site);
  host.fault("/ciku/pkg/b.diz", {.blackHole = true});
  ASSERT_TRUE(host.start());
  KQPrefTestRig rig(KQPrefTestRig::Options{.downloadHost = host.url(), .http = std::make_shared<kq::plat::CurlHttp>()});
  KQCateTestLoop loop;
  (*rig.runtime)->service<KQCateHandOff>([&loop] { return new KQCateHandOff(loop.handOff()); });
  {
    Online pane(*rig.context);
    KQPrefOnlineDictView view(pane, nullptr);
    view.resize(640, 400);
    view.show();
    pane.awakeFromNib();
    ASSERT_TRUE(loop.runUntil([&] { return pane.loadingIndicator.state == 0; }));
    auto *table = view.findChild<QTableWidget *>("onlineCateDictTableView");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(view.findChild<QComboBox *>("mainCatePopUpBtn")->currentText(), "城市");

    auto button = [&](int row) { return qobject_cast<QPushButton *>(table->cellWidget(row, 4)); };
    ASSERT_TRUE(button(0));
    EXPECT_EQ(button(0)->text(), "下载");
    EXPECT_TRUE(button(0)->toolTip().isEmpty());
    EXPECT_GE(table->columnWidth(4), button(0)->sizeHint().width());

    button(0)->click();  // an id that cannot name a file: at once, no request
    ASSERT_TRUE(button(0));
    EXPECT_EQ(button(0)->text(), "重试");
    EXPECT_EQ(button(0)->toolTip().toStdString(), Online::causeText(KQCateFailure::kUnsafe));
    EXPECT_EQ(host.count("/ciku/pkg/a.diz"), 0u);

    button(1)->click();  // held by the host: a progress bar at 0
    auto *bar = qobject_cast<QProgressBar *>(table->cellWidget(1, 4));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(button(2)->text(), "下载");
    ASSERT_TRUE(host.waitForRequests(3, 10000));
  }
  // The pane and its view went first; the held transfer ends at shutdown.
  loop.shutdown();
  EXPECT_TRUE(kq::plat::joinWorkers(2000));
}

}  // namespace
