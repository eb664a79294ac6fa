// How the window feeds the overview and the status bar beside it, and answers
// what the overview asks for.

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/fsx.h"
#include "core/kv_file.h"
#include "engine/verdict.h"
#include "support/temp_dir.h"
#include "support/page_probe.h"
#include "support/window_env.h"
#include "ui/common/palette.h"
#include "ui/common/perf_chart.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"
#include "ui/pages/overview_page.h"
#include "ui/window/main_window.h"
#include "ui/window/series_store.h"

namespace vl {
namespace {

using test::part;

const QString kDash = QString::fromUtf8("\xE2\x80\x94");

std::shared_ptr<View> baseView() {
  auto v = std::make_shared<View>();
  Snapshot::Load& l = v->snapshot.load;
  l.cpuPercent.set(30.0, Source::OsCounters);
  l.ramUsed.set(8000000000ULL, Source::OsCounters);
  l.ramTotal.set(16000000000ULL, Source::OsCounters);
  l.diskFree.set(100000000000ULL, Source::OsCounters);
  l.diskTotal.set(400000000000ULL, Source::OsCounters);
  return v;
}

// The shared surroundings, with English stored as the language once, before
// the first window reads its settings.
void englishWindowEnv() {
  static const bool stored = [] {
    test::windowEnv();
    QSettings().setValue("lang", "en");
    return true;
  }();
  (void)stored;
}

class OverviewWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    englishWindowEnv();
    setLang(Lang::En);
    setAppIconSources([](std::uint32_t) { return std::string(); },
                      [](const QString&) { return QIcon(); });
    WindowDeps deps = test::windowDeps();
    deps.selfReader = [this](SelfUsage& u) { return selfReader(u); };
    deps.stale = [this] { return staleNow; };
    w = std::make_unique<MainWindow>(std::move(deps));
  }
  void TearDown() override {
    w.reset();
    setAppIconSources({}, {});
    setLang(Lang::En);
  }

  void show(std::shared_ptr<View> v) {
    w->takeView(std::move(v));
    w->refresh();
  }
  QString status() const { return w->statusText()->text(); }
  OverviewPage& page() const { return *w->overviewPage(); }
  QString pageText(const char* name) const { return part<QLabel>(page(), name)->text(); }

  std::unique_ptr<MainWindow> w;
  std::function<bool(SelfUsage&)> selfReader = [](SelfUsage&) { return false; };
  bool staleNow = false;
};

TEST_F(OverviewWiringTest, BeforeTheFirstView) {
  w->refresh();
  EXPECT_EQ(status(), T("stale") + ": " + T("stale.sub"));
  EXPECT_TRUE(w->statusDot()->styleSheet().contains(w->currentPalette().warn.name()));
  EXPECT_TRUE(page().quoteKey().endsWith("echung")) << page().quoteKey().toStdString();
  EXPECT_EQ(pageText("tileValue4"), kDash);
  // The chips start on the series' range.
  EXPECT_TRUE(part<QPushButton>(page(), "perfChip24")->isChecked());
  EXPECT_FALSE(part<QPushButton>(page(), "perfChip1")->isChecked());
}

// The status bar says the verdict; the overview's quote follows its mood.
TEST_F(OverviewWiringTest, StatusLineDotAndQuoteMood) {
  struct Case {
    const char* name;
    Level level;
    double cpu;
    std::uint64_t ramUsed;  // of 16 GB
    bool alert;
    QString text;  // empty: the verdict's sentence
    const char* category;
    QColor Palette::*dot;
  } cases[] = {
      {"fine with every note", Level::Good, 30, 8000000000ULL, false,
       T("sum.cpu") + ", " + T("sum.ram") + ", " + T("sum.noalert") + ".", "on", &Palette::ok},
      {"cpu at 50 is busy", Level::Good, 50, 8000000000ULL, false,
       T("sum.ram") + ", " + T("sum.noalert") + ".", "ban", &Palette::ok},
      {"fine without notes", Level::Good, 90, 15000000000ULL, true, QString(), "ban",
       &Palette::ok},
      {"worth a look", Level::Check, 20, 1000, false, QString(), "canh", &Palette::warn},
      {"hot", Level::Hot, 20, 1000, false, QString(), "canh", &Palette::bad},
  };
  for (const Case& c : cases) {
    auto v = baseView();
    v->verdict.level = c.level;
    v->verdict.reason = c.level == Level::Good ? reason::Fine : 1;
    v->verdict.value = 95.0;
    v->snapshot.load.cpuPercent.set(c.cpu, Source::OsCounters);
    v->snapshot.load.ramUsed.set(c.ramUsed, Source::OsCounters);
    if (c.alert) v->activeAlerts.push_back(Alert{});
    show(v);
    const QString title = c.level == Level::Good  ? T("ov.fine")
                          : c.level == Level::Hot ? T("ov.hot")
                                                  : T("ov.look");
    const QString text = c.text.isEmpty()
                             ? QString::fromStdString(sentenceFor(v->verdict, Lang::En))
                             : c.text;
    EXPECT_EQ(status(), title + ": " + text) << c.name;
    EXPECT_TRUE(page().quoteKey().endsWith(QString("e") + c.category)) << c.name;
    EXPECT_TRUE(w->statusDot()->styleSheet().contains((w->currentPalette().*c.dot).name())) << c.name;
  }
  // A stale window goes back to the waiting line and the general mood.
  staleNow = true;
  w->checkStale();
  w->refresh();
  EXPECT_EQ(status(), T("stale") + ": " + T("stale.sub"));
  EXPECT_TRUE(page().quoteKey().endsWith("echung"));
}

// While a file's last three saves failed, a machine that is fine reads as
// saving that fails, named by file: the writer's through the view, the
// window's own settings files through their saves. A verdict worth a look
// keeps its line; when the saves work again the line comes back.
TEST_F(OverviewWiringTest, StatusLineSaysWhichFilesCannotBeSaved) {
  test::TempDir dir;
  ASSERT_TRUE(fsx::writeAll(dir.file("in-the-way"), "a file where a folder belongs"));
  const std::string blocked = dir.file("in-the-way/noise.ini");
  KvFile ini("noise", 1);
  struct Case {
    const char* name;
    std::vector<std::string> writerFailing;
    int windowSaves;  // failed saves of "noise.ini" so far
    Level level;
    QString line;  // empty: the verdict's own line
  };
  const Case cases[] = {
      {"the writer's file", {"may.ini"}, 0, Level::Good, T("save.fails").arg("may.ini")},
      {"two of the window's saves are not yet news", {}, 2, Level::Good, QString()},
      {"both", {"pin.csv", "may.ini"}, 3, Level::Good, T("save.fails").arg("may.ini, noise.ini, pin.csv")},
      {"a verdict worth a look", {"may.ini"}, 3, Level::Check, QString()},
  };
  int failed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (; failed < c.windowSaves; ++failed) ASSERT_FALSE(ini.save(blocked).ok());
    auto v = baseView();
    v->verdict.level = c.level;
    v->verdict.reason = c.level == Level::Good ? reason::Fine : 1;
    v->verdict.value = 95.0;
    v->failingFiles = c.writerFailing;
    show(v);
    if (c.line.isEmpty()) {
      EXPECT_FALSE(status().contains(T("save.fails").section(':', 0, 0))) << status().toStdString();
    } else {
      EXPECT_EQ(status(), c.line);
      EXPECT_TRUE(w->statusDot()->styleSheet().contains(w->currentPalette().warn.name()));
    }
  }
  ASSERT_TRUE(fsx::removeFile(dir.file("in-the-way")));
  ASSERT_TRUE(ini.save(blocked).ok());
  show(baseView());
  EXPECT_TRUE(status().startsWith(T("ov.fine") + ": ")) << status().toStdString();
  EXPECT_TRUE(w->statusDot()->styleSheet().contains(w->currentPalette().ok.name()));
}

TEST_F(OverviewWiringTest, VerdictNamingAnAppIsPlainText) {
  auto v = baseView();
  v->verdict.level = Level::Hot;
  v->verdict.reason = 1;
  v->verdict.value = 97.0;
  v->verdict.app = "<b>Evil</b>";
  show(v);
  EXPECT_EQ(w->statusText()->textFormat(), Qt::PlainText);
}

// The own-usage tile shows what the window's series measured.
TEST_F(OverviewWiringTest, OwnUsageTileWeighsThePrivateFootprint) {
  // 100 MB resident, mostly shared libraries; 23 MB of it the program's own.
  const std::string root = std::string(VL_FIXTURES) + "/sysroot/self_memory";
  selfReader = [root](SelfUsage& u) { return readSelfUsage(u, root); };
  show(baseView());
  EXPECT_DOUBLE_EQ(w->series().selfMb(), 23.0);
  EXPECT_EQ(pageText("tileSub4"), T("ov.selfram").arg(num(23.0, 0)));
  EXPECT_EQ(pageText("selfTag"), T("ov.tag.light"));
}

// A chip sets the series' range and the chart is fed that range at once.
TEST_F(OverviewWiringTest, ChipsChooseTheRange) {
  part<QPushButton>(page(), "perfChip1")->click();
  EXPECT_EQ(w->series().perfHours(), 1);
  EXPECT_EQ(page().perfChart()->to() - page().perfChart()->from(), 3600);
  part<QPushButton>(page(), "perfChip6")->click();
  EXPECT_EQ(w->series().perfHours(), 6);
  EXPECT_EQ(page().perfChart()->to() - page().perfChart()->from(), 6 * 3600);
}

TEST_F(OverviewWiringTest, RebuildForAnotherLanguage) {
  show(baseView());
  page().toggleKhandha(1);
  part<QPushButton>(page(), "perfChip6")->click();
  const QString before = page().quoteKey();
  ASSERT_TRUE(before.contains('e'));
  setLang(Lang::Vi);
  w->buildUi();  // the refresh at its end fills the new page
  EXPECT_NE(page().quoteKey(), before);
  EXPECT_TRUE(page().quoteKey().contains('v'));
  EXPECT_FALSE(pageText("quote").isEmpty());
  EXPECT_EQ(pageText("todayTitle"), T("ov.today"));
  // The expanded card survives and is marked again; the range stays.
  EXPECT_EQ(page().selectedKhandha(), 1);
  QWidget* card = part<QLabel>(page(), "khandhaName1")->parentWidget();
  EXPECT_TRUE(card->property("open").toBool());
  EXPECT_FALSE(part<QLabel>(page(), "detailValue0")->parentWidget()->isHidden());
  EXPECT_TRUE(part<QPushButton>(page(), "perfChip6")->isChecked());
}

TEST_F(OverviewWiringTest, NarrowWindowArrangesTheOverview) {
  auto* bottom = part<QBoxLayout>(page(), "bottomRow");
  w->resize(859, 700);
  w->applyNarrow();
  EXPECT_EQ(bottom->direction(), QBoxLayout::TopToBottom);
  EXPECT_EQ(page().perfChart()->minimumHeight(), 300);
  w->resize(860, 700);
  w->applyNarrow();
  EXPECT_EQ(bottom->direction(), QBoxLayout::LeftToRight);
  EXPECT_EQ(page().perfChart()->minimumHeight(), 190);
}

// Views that arrive while another page is on screen wait; the overview shows
// the latest as soon as it comes on screen.
TEST_F(OverviewWiringTest, HiddenOverviewCatchesUpWhenShown) {
  w->show();
  w->goTo(MainWindow::kMachineIndex);
  w->takeView(baseView());
  EXPECT_EQ(pageText("tileValue2"), kDash);
  w->goTo(MainWindow::kOverviewIndex);
  EXPECT_EQ(pageText("tileValue2"), "8.0 / 16.0 GB");
}

}  // namespace
}  // namespace vl
