// The tour: every tab and sheet of the real program on an X server at
// three scales, each picture saved in the build's snapshots folder with its
// scale in the name. No whole picture is compared; probes check the
// selected tab is marked, Chinese text is drawn in WenQuanYi Micro Hei, a
// box that is on looks unlike one that is off, and every control lies
// inside its window with its text uncut.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <map>
#include <sstream>

#include "FakeHosts.h"
#include "KQPrefProcess.h"
#include "platform/core/Files.h"
#include "platform/core/Plist.h"
#include "platform/testing/TestSupport.h"

namespace {

using std::chrono::seconds;

const std::string kProgram = KQ_PREFERENCE;
const std::string kShots = KQ_SNAPSHOTS;

struct Control {
  std::string name, cls;
  int x = 0, y = 0, w = 0, h = 0;
  bool inside = false, uncut = false;
  int checked = -1;
  std::string fonts, text;
};
struct Window {
  std::string name;
  double scale = 1;
  std::map<std::string, Control> controls;
  std::string shot;
};

// The program's report lines, by window; each report follows its shot.
std::vector<Window> parse(const std::string &output) {
  std::vector<Window> windows;
  std::istringstream in(output);
  std::string line, lastShot;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "shot") {
      words >> lastShot;
    } else if (verb == "window") {
      Window w;
      int width, height;
      std::string scaleWord;
      words >> w.name >> width >> height >> scaleWord >> w.scale;
      w.shot = lastShot;
      windows.push_back(w);
    } else if (verb == "control" && !windows.empty()) {
      Control c;
      std::string k;
      int inside, uncut, enabled;
      words >> c.name >> c.cls >> c.x >> c.y >> c.w >> c.h >> k >> inside >> k >> uncut >> k >> c.checked >> k >>
          enabled >> k >> c.fonts >> k;
      std::getline(words, c.text);
      if (!c.text.empty() && c.text[0] == ' ') c.text.erase(0, 1);
      c.inside = inside;
      c.uncut = uncut;
      windows.back().controls[c.name] = c;
    }
  }
  return windows;
}

// The mean colour of a control's part in the picture (logical
// coordinates, scaled): all of it, or its left part leftSquares of its
// height wide.
QColor meanOf(const QImage &image, const Control &c, double scale, double leftSquares = 0) {
  const int w = leftSquares > 0 ? int(c.h * leftSquares) : c.w;
  const QRect r(int(c.x * scale), int(c.y * scale), int(w * scale), int(c.h * scale));
  long sum[3] = {0, 0, 0}, n = 0;
  for (int y = r.top(); y <= r.bottom() && y < image.height(); ++y)
    for (int x = r.left(); x <= r.right() && x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      sum[0] += p.red();
      sum[1] += p.green();
      sum[2] += p.blue();
      ++n;
    }
  return n ? QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n)) : QColor();
}

int distance(const QColor &a, const QColor &b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

const char *const kTour =
    "wait tab_set checked 1\nsleep 300\nshot tab_set\nreport\n"
    "set enableFuzzyBtn 1\nclick fuzzyEditBtn\nwait KQPrefFuzzyWindowController shown\nsleep 300\n"
    "shot fuzzy\nreport\nkey Escape\nwait KQPrefFuzzyWindowController hidden\n"
    "click editAutoEnModeBtn\nwait KQPrefSlientModeAppWindowController shown\nsleep 300\n"
    "shot silent\nreport\nkey Escape\nwait KQPrefSlientModeAppWindowController hidden\n"
    "click editPhraseBtn\nwait KQPrefPhraseWindowController shown\nsleep 300\n"
    "shot phrase\nreport\nkey Escape\nwait KQPrefPhraseWindowController hidden\n"
    "click enableShuangPinBtn\nclick shuangPinAssistEditBtn\nwait KQPrefSPAssistWindowController shown\n"
    "sleep 300\nshot assist\nreport\nkey Escape\nwait KQPrefSPAssistWindowController hidden\nclick enableQuanPinBtn\n"
    "click tab_key\nwait KQPrefKeyViewController shown\nsleep 300\nshot tab_key\nreport\n"
    "click tab_skin\nwait KQPrefSkinViewController shown\nsleep 300\nshot tab_skin\nreport\n"
    "click createSkinBtn\nwait KQPrefSkinPlanWindowController shown\nsleep 300\nshot skin_plan\nreport\n"
    "click skinBGColorWell\nwait KQPrefColorPanel shown\nsleep 300\nshot color_panel\nreport\n"
    "key Escape\nwait KQPrefColorPanel hidden\nkey Escape\nwait KQPrefSkinPlanWindowController hidden\n"
    "click fontSelectBtn\nwait KQPrefFontPanel shown\nsleep 300\nshot font_panel\nreport\n"
    "key Escape\nwait KQPrefFontPanel hidden\n"
    "click tab_dict\nwait KQPrefDictViewController shown\nsleep 300\nshot tab_dict\nreport\n"
    "click moreCateDictBtn\nsleep 750\nshot tab_dict_turning\nwait moreCateDictBtn enabled 1\n"
    "wait KQPrefOnlineDictViewController shown\nwait loadingIndicator hidden\nsleep 300\nshot tab_dict_online\n"
    "report\n"
    "quit\n";

// The online pane's list from a local download host, and build settings
// that name it.
const char *const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<Root><MainCate name="城市信息"><SecondCate name="地名">
  <CateItem name="全国省市区县地名" cate="城市信息\地名" phraseCount="3418" createDate="2014-03-05" type="diz"
            url="pkg/places.diz" id="places" version="1"/>
  <CateItem name="北京地铁站名" cate="城市信息\交通" phraseCount="342" createDate="2014-02-11" type="diz"
            url="pkg/metro.diz" id="metro" version="1"/>
</SecondCate></MainCate></Root>)";

std::string onlineSettings(const kqtest::DownloadHost &host) {
  const std::string file = kqtest::freshFolder("settings") + "/KQBuildSettings.plist";
  kq::plat::writeAtomic(file, kq::plat::plist::toXml(kq::plat::plist::Dict{{"DownloadHost", host.url()}}));
  return file;
}

TEST(KQPrefTour, EveryTabAndSheetAtThreeScales) {
  const std::string site = kqtest::freshFolder("site");
  kq::plat::makeDirs(site + "/ciku");
  kq::plat::writeAtomic(site + "/ciku/cate_list.ver", "1");
  kq::plat::writeAtomic(site + "/ciku/cate_list.xml", kList);
  kqtest::LocalHost::Options options;
  options.lifetimeMs = 600000;  // the whole tour
  kqtest::DownloadHost host(site, options);
  ASSERT_TRUE(host.start());
  const std::string settings = onlineSettings(host);
  for (const char *scale : {"1", "1.5", "2"}) {
    SCOPED_TRACE(std::string("scale ") + scale);
    KQPrefProcess p({kProgram, "--ui-script", KQPrefScript(kTour), "--shots", kShots},
                    {std::string("QT_SCALE_FACTOR=") + scale, "QT_QPA_PLATFORM=xcb", "KQINPUT_SETTINGS=" + settings});
    ASSERT_EQ(p.waitExit(seconds(120)), 0) << p.output();
    const std::vector<Window> windows = parse(p.output());
    ASSERT_EQ(windows.size(), 12u) << p.output();
    for (const Window &w : windows) {
      SCOPED_TRACE(w.shot);
      EXPECT_NE(w.shot.find(std::string("-") + scale + "x.png"), std::string::npos) << "its scale in the name";
      const QImage image(QString::fromStdString(w.shot));
      ASSERT_FALSE(image.isNull());
      EXPECT_DOUBLE_EQ(w.scale, std::stod(scale));
      for (const auto &[name, c] : w.controls) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(c.inside) << "inside its window";
        if (c.cls != "QTableWidget") {
          EXPECT_TRUE(c.uncut) << "its text uncut: " << c.text << " " << c.w << "x" << c.h;
        }
      }
      // The selected tab is marked: its button unlike the others.
      if (w.name == "window") {
        int marked = 0;
        std::string selected;
        for (const char *tab : {"tab_set", "tab_key", "tab_skin", "tab_dict"}) {
          const Control &b = w.controls.at(std::string(tab) + "_button");
          if (b.checked == 1) {
            ++marked;
            selected = b.name;
          }
        }
        ASSERT_EQ(marked, 1);
        // Their left edges, where no icon or title is drawn.
        const QColor on = meanOf(image, w.controls.at(selected), w.scale, 0.1);
        for (const char *tab : {"tab_set", "tab_key", "tab_skin", "tab_dict"}) {
          const std::string b = std::string(tab) + "_button";
          if (b != selected) {
            EXPECT_GT(distance(on, meanOf(image, w.controls.at(b), w.scale, 0.1)), 12) << b;
          }
        }
      }
    }
    // The general pane: Chinese in WenQuanYi Micro Hei; a box that is on
    // is unlike one that is off.
    const Window &general = windows[0];
    const Control &on = general.controls.at("enableCorrentErrorBtn");
    const Control &off = general.controls.at("enableUseEnSymbolUnderCHBtn");
    EXPECT_EQ(on.checked, 1);
    EXPECT_EQ(off.checked, 0);
    EXPECT_NE(on.fonts.find("WenQuanYi_Micro_Hei"), std::string::npos) << on.fonts;
    const QImage image(QString::fromStdString(general.shot));
    EXPECT_GT(distance(meanOf(image, on, general.scale, 1), meanOf(image, off, general.scale, 1)), 12);
    EXPECT_EQ(general.controls.size(), 25u) << "the four tabs and the pane's 21 controls";
    // The online pane lists the host's dictionaries, each with its button.
    const Window &online = windows.back();
    ASSERT_TRUE(online.controls.count("online_cate_dict_op_0")) << p.output();
    EXPECT_EQ(online.controls.at("online_cate_dict_op_0").text, "下载");
    EXPECT_TRUE(online.controls.count("online_cate_dict_op_1"));
  }
}

}  // namespace
