#include "ui/pages/battery_page.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/battery_history.h"
#include "core/fsx.h"
#include "support/battery_fixture.h"
#include "support/page_fixture.h"
#include "support/page_probe.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/texts.h"
#include "ui/pages/history_chart.h"

namespace vl {
namespace {

using test::laptopBattery;
using test::part;

const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// Object-name stems of the five tiles' labels, in tile order.
const char* const kTiles[5] = {"level", "health", "cycles", "temp", "power"};

DayPoint day(const char* date, double full, double design) {
  DayPoint p;
  p.date = date;
  p.fullWh = full;
  p.designWh = design;
  return p;
}

TEST(BatteryBadge, HidesWhenEmptyAndStylesWhenShown) {
  test::ensureApp();
  QWidget parent;
  auto* badge = new QLabel(&parent);
  setBadge(badge, QStringLiteral("Hot"), QColor(0xD1242F), QColor(0xFFEBE9));
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->text(), QStringLiteral("Hot"));
  EXPECT_EQ(badge->styleSheet(),
            QStringLiteral("font-size:11px; font-weight:600; padding:1px 8px; border-radius:8px; "
                           "color:#d1242f; background:#ffebe9;"));
  setBadge(badge, QString(), QColor(), QColor());
  EXPECT_TRUE(badge->isHidden());
  setBadge(nullptr, QStringLiteral("x"), QColor(), QColor());  // no label: nothing happens
}

// A page on a day history in a fresh folder, on a clock the test sets.
class BatteryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    input = test::englishInput();
    build();
  }
  void TearDown() override {
    page.reset();
    test::flushDeletes();
  }

  // A new page, as every build of the window makes, which reads the day
  // history at once.
  void build(int batteryHours = 24) {
    BatteryPage::Deps d;
    d.historyPath = historyPath();
    d.wallMs = [this] { return nowS * 1000; };
    page = std::make_unique<BatteryPage>(d, input, batteryHours);
  }
  std::string historyPath() const { return dir.file("pin.csv"); }

  void show(const Battery& b, std::function<void(View&)> f = {}) {
    auto v = std::make_shared<View>();
    v->snapshot.battery = b;
    if (f) f(*v);
    input.view = v;
    page->refresh(input);
  }
  void refresh() { page->refresh(input); }

  void writeHistory(const std::vector<DayPoint>& points) {
    std::ofstream out(historyPath(), std::ios::trunc);
    out << History::fileHeader();
    for (const DayPoint& p : points) out << History::formatRow(p) << "\n";
  }

  QLabel* label(const QString& name) const { return page->findChild<QLabel*>(name); }
  QPushButton* button(const char* name) const { return part<QPushButton>(*page, name); }
  QString value(int i) const { return label(QLatin1String(kTiles[i]) + "Value")->text(); }
  QString sub(int i) const { return label(QLatin1String(kTiles[i]) + "Sub")->text(); }
  QWidget* tile(int i) const { return label(QLatin1String(kTiles[i]) + "Value")->parentWidget(); }
  QProgressBar* levelBar() const { return part<QProgressBar>(*page, "levelBar"); }
  HistoryChart* chart() const { return part<HistoryChart>(*page, "healthChart"); }
  QWidget* calPanel() const { return part<QWidget>(*page, "calPanel"); }
  QBoxLayout* bottomRow() const { return part<QBoxLayout>(*page, "batteryBottomRow"); }

  test::TempDir dir;
  std::int64_t nowS = 1800000000;
  PageInput input;
  std::unique_ptr<BatteryPage> page;
};

TEST_F(BatteryPageTest, NothingFilledBeforeAView) {
  ASSERT_NE(label("verdictTitle"), nullptr);
  refresh();
  EXPECT_TRUE(label("verdictTitle")->text().isEmpty());
  EXPECT_EQ(value(0), kDash);
  // The calibration card is filled without a view.
  EXPECT_EQ(label("calTitle")->text(), T("bat.cal.ok"));
  EXPECT_TRUE(label("calNote")->isHidden());
  EXPECT_TRUE(button("calCancel")->isHidden());
  EXPECT_TRUE(button("calStart")->isHidden());
}

// A day history kept unread is said under the health tile in one plain
// line, and the line goes once the file can be read.
TEST_F(BatteryPageTest, UnreadableHistoryIsSaidOnThePage) {
  ASSERT_EQ(::mkfifo(historyPath().c_str(), 0600), 0);
  // A minute after the build's own reload.
  page->reloadHealth(nowS + 60);
  QLabel* note = label("healthFileNote");
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(note->text(), T("file.unread").arg("pin.csv"));
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  ASSERT_TRUE(fsx::removeFile(historyPath()));
  ASSERT_TRUE(fsx::writeAll(historyPath(), History::fileHeader()));
  page->reloadHealth(nowS + 120);
  EXPECT_TRUE(note->isHidden());
}

TEST_F(BatteryPageTest, MachineWithoutBattery) {
  show(Battery{});
  EXPECT_EQ(label("batterySubLine")->text(), T("nobattery"));
  EXPECT_EQ(label("verdictTitle")->text(), T("bat.v.none"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(value(i), kDash) << i;
  EXPECT_EQ(sub(0), T("nobattery"));
  EXPECT_TRUE(levelBar()->isHidden());
  EXPECT_TRUE(button("healthDaysButton")->isHidden());
  EXPECT_TRUE(label("healthBadge")->isHidden());
  EXPECT_TRUE(label("tempBadge")->isHidden());
  EXPECT_EQ(label("adviceLabel")->text(), T("bat.adv.none"));
  EXPECT_EQ(label("batteryDot")->styleSheet(),
            "background:" + input.palette.muted.name() + "; border-radius:5px;");
  EXPECT_FALSE(button("calStart")->isEnabled());
}

// Without a battery the page claims nothing about one: no calibration
// verdict either way and no word that the battery is fine, in both
// languages, with the drift mark set or not, even when the view still says
// a calibration is suggested.
TEST_F(BatteryPageTest, NoBatteryNoCalibrationVerdictNorBatteryIsFine) {
  for (Lang lang : {Lang::Vi, Lang::En}) {
    for (bool mark : {false, true}) {
      SCOPED_TRACE(std::string(lang == Lang::Vi ? "vi" : "en") + (mark ? " mark" : " no mark"));
      setLang(lang);
      input.lang = lang;
      input.view.reset();
      build();
      page->show();
      show(Battery{}, [mark](View& v) {
        v.drift = mark;
        v.calibrationSuggested = mark;
      });
      QStringList shown;
      for (QLabel* l : page->findChildren<QLabel*>()) {
        if (l->isVisibleTo(page.get())) shown << l->text();
      }
      for (const char* key : {"bat.cal.ok", "bat.cal.advise", "cal.why", "bat.adv.ok"}) {
        EXPECT_FALSE(shown.contains(T(key))) << key;
      }
      EXPECT_TRUE(label("calTitle")->isHidden());
      EXPECT_EQ(label("adviceLabel")->text(), T("bat.adv.none"));
      EXPECT_FALSE(label("adviceLabel")->text().isEmpty());
      EXPECT_TRUE(shown.contains(T("bat.v.none")));
      EXPECT_TRUE(button("calStart")->isHidden());
      EXPECT_FALSE(button("calStart")->isEnabled());

      // A battery that comes back has its calibration line again.
      show(laptopBattery(), [mark](View& v) { v.calibrationSuggested = mark; });
      EXPECT_FALSE(label("calTitle")->isHidden());
      EXPECT_EQ(label("calTitle")->text(), T(mark ? "bat.cal.advise" : "bat.cal.ok"));
      page->hide();
    }
  }
  setLang(Lang::En);
}

TEST_F(BatteryPageTest, BatteryFillsTheTilesAndAGoneBatteryClearsThem) {
  show(laptopBattery());
  EXPECT_EQ(value(0), QStringLiteral("60%"));
  EXPECT_EQ(levelBar()->value(), 60);
  EXPECT_FALSE(levelBar()->isHidden());
  EXPECT_EQ(value(1), QStringLiteral("90%"));
  EXPECT_EQ(label("healthBadge")->text(), T("bat.badge.good"));
  EXPECT_FALSE(label("healthBadge")->isHidden());
  EXPECT_EQ(value(2), QStringLiteral("123"));
  EXPECT_EQ(sub(2), T("bat.cycles.sub"));
  EXPECT_EQ(value(3), QString::fromUtf8("31 \xC2\xB0" "C"));
  EXPECT_EQ(value(4), T("bat.p.batt"));
  EXPECT_FALSE(button("healthDaysButton")->isHidden());
  EXPECT_TRUE(button("calStart")->isEnabled());
  EXPECT_TRUE(button("calStart")->isHidden());  // no calibration starts from the window

  show(Battery{});
  EXPECT_EQ(value(1), kDash);
  EXPECT_TRUE(sub(1).isEmpty());
  EXPECT_TRUE(sub(2).isEmpty());
  EXPECT_TRUE(label("healthBadge")->isHidden());
  EXPECT_EQ(levelBar()->value(), 0);
  EXPECT_TRUE(levelBar()->isHidden());
}

TEST_F(BatteryPageTest, TilesFollowTheNarrowMode) {
  auto* grid = part<QGridLayout>(*page, "batteryGrid");
  ASSERT_NE(grid, nullptr);
  ASSERT_NE(bottomRow(), nullptr);
  struct Place {
    int row, column, rowSpan, columnSpan;
  };
  auto placeOf = [&](int i) {
    Place p{};
    const int index = grid->indexOf(tile(i));
    EXPECT_GE(index, 0);
    grid->getItemPosition(index, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
    return p;
  };
  const Place wide[5] = {{0, 0, 2, 1}, {0, 1, 1, 3}, {1, 1, 1, 1}, {1, 2, 1, 1}, {1, 3, 1, 1}};
  const Place narrow[5] = {{0, 0, 1, 2}, {1, 0, 1, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {3, 0, 1, 2}};
  for (bool n : {true, false, true}) {
    page->setNarrow(n);
    for (int i = 0; i < 5; ++i) {
      const Place want = n ? narrow[i] : wide[i];
      const Place got = placeOf(i);
      EXPECT_EQ(got.row, want.row) << n << i;
      EXPECT_EQ(got.column, want.column) << n << i;
      EXPECT_EQ(got.rowSpan, want.rowSpan) << n << i;
      EXPECT_EQ(got.columnSpan, want.columnSpan) << n << i;
    }
    EXPECT_EQ(grid->count(), 5);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(grid->columnStretch(c), n ? (c < 2 ? 1 : 0) : 2) << n << c;
    EXPECT_EQ(bottomRow()->direction(), n ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  }
}

TEST_F(BatteryPageTest, CalibrationCardFollowsTheView) {
  QPushButton* steps = button("calStepsButton");
  ASSERT_TRUE(calPanel()->isHidden());
  show(laptopBattery(), [](View& v) { v.calibration.step = 3; });
  EXPECT_FALSE(calPanel()->isHidden());  // opened for the running calibration
  EXPECT_EQ(steps->text(), T("bat.cal.hide"));
  EXPECT_FALSE(button("calCancel")->isHidden());
  EXPECT_TRUE(button("calStart")->isHidden());
  EXPECT_EQ(label("calTitle")->text(), T("bat.cal.run"));
  EXPECT_EQ(label("calStep3")->styleSheet(),
            "color:" + input.palette.accent.name() + "; font-weight:600;");
  EXPECT_TRUE(label("calNote")->isHidden());

  show(laptopBattery(), [](View& v) {
    v.calibration.step = 6;
    v.calibration.abortReason = 1;
  });
  EXPECT_TRUE(button("calCancel")->isHidden());
  EXPECT_FALSE(label("calNote")->isHidden());
  EXPECT_EQ(label("calNote")->text(), T("cal.aborted") + " " + T("cal.abort.1"));
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(label(QStringLiteral("calStep%1").arg(i))->styleSheet().isEmpty()) << i;

  // The steps button closes and opens the panel.
  steps->click();
  EXPECT_TRUE(calPanel()->isHidden());
  EXPECT_EQ(steps->text(), T("bat.cal.steps"));
  steps->click();
  EXPECT_FALSE(calPanel()->isHidden());
  EXPECT_EQ(steps->text(), T("bat.cal.hide"));
}

// What the page cannot do itself it asks of the window, once per click.
TEST_F(BatteryPageTest, ButtonsAskTheWindow) {
  show(laptopBattery());  // the start button works only with a battery
  const struct {
    const char* button;
    void (BatteryPage::*signal)();
  } cases[] = {
      {"calStart", &BatteryPage::calibrationStartRequested},
      {"calCancel", &BatteryPage::calibrationCancelRequested},
      {"powerButton", &BatteryPage::powerSettingsRequested},
  };
  for (const auto& c : cases) {
    QSignalSpy spy(page.get(), c.signal);
    button(c.button)->click();
    EXPECT_EQ(spy.count(), 1) << c.button;
  }
}

// The trace's range chips: 1 and 24 hours, the week not offered yet; the
// chosen one is told to the window, which keeps it across rebuilds.
TEST_F(BatteryPageTest, HourChipsTellTheChosenWindow) {
  QPushButton* h1 = button("chip1h");
  QPushButton* h24 = button("chip24h");
  ASSERT_NE(h1, nullptr);
  ASSERT_NE(h24, nullptr);
  EXPECT_FALSE(button("chip7d")->isEnabled());
  EXPECT_FALSE(h1->isChecked());  // 24 hours at first
  EXPECT_TRUE(h24->isChecked());
  QSignalSpy spy(page.get(), &BatteryPage::batteryHoursChosen);
  h1->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
  EXPECT_TRUE(h1->isChecked());
  EXPECT_FALSE(h24->isChecked());
  h24->click();
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), 24);

  build(1);
  EXPECT_TRUE(button("chip1h")->isChecked());
  EXPECT_FALSE(button("chip24h")->isChecked());
}

TEST_F(BatteryPageTest, HealthHistoryReloadAndToggle) {
  writeHistory({day("2024-01-01", 50, 50), day("2024-03-01", 48, 50)});
  build();
  ASSERT_NE(chart(), nullptr);
  EXPECT_EQ(chart()->points.size(), 2u);
  EXPECT_TRUE(page->healthTrend().valid);
  EXPECT_EQ(page->healthLoadedAt(), nowS);

  // Within the minute the file is not read again.
  writeHistory({day("2024-01-01", 50, 50)});
  nowS += 59;
  refresh();
  EXPECT_EQ(chart()->points.size(), 2u);
  nowS += 1;
  refresh();
  EXPECT_EQ(chart()->points.size(), 1u);
  EXPECT_FALSE(page->healthTrend().valid);

  // A clock set back counts as due.
  writeHistory({day("2024-01-01", 50, 50), day("2024-02-01", 49, 50), day("2024-03-01", 48, 50)});
  nowS -= 3600;
  refresh();
  EXPECT_EQ(chart()->points.size(), 3u);

  // Opening reloads at once; closing does not.
  QPushButton* days = button("healthDaysButton");
  ASSERT_TRUE(chart()->isHidden());
  writeHistory({day("2024-01-01", 50, 50)});
  days->click();
  EXPECT_FALSE(chart()->isHidden());
  EXPECT_EQ(days->text(), T("bat.health.hide"));
  EXPECT_EQ(chart()->points.size(), 1u);
  writeHistory({});
  days->click();
  EXPECT_TRUE(chart()->isHidden());
  EXPECT_EQ(days->text(), T("bat.health.days"));
  EXPECT_EQ(chart()->points.size(), 1u);
}

// The minute check reads the file again only when it changed on disk, or
// when the window says it changed it.
TEST_F(BatteryPageTest, HealthHistoryUnchangedFileIsNotParsedAgain) {
  writeHistory({day("2024-01-01", 50, 50), day("2024-03-01", 48, 50)});
  build();
  ASSERT_EQ(chart()->points.size(), 2u);
  chart()->points.clear();  // a reload would bring the two back
  nowS += 60;
  refresh();
  EXPECT_TRUE(chart()->points.empty());
  writeHistory({day("2024-01-01", 50, 50), day("2024-02-01", 49, 50), day("2024-03-01", 48, 50)});
  nowS += 60;
  refresh();
  EXPECT_EQ(chart()->points.size(), 3u);
  // Told of a change, the next refresh reads the file at once, even within
  // the minute and with the same size and time.
  chart()->points.clear();
  page->historyChanged();
  refresh();
  EXPECT_EQ(chart()->points.size(), 3u);
  // A new page loads at once.
  build();
  EXPECT_EQ(chart()->points.size(), 3u);
}

// A new palette reaches the health chart with the next refresh, also while
// the minute check skips the unchanged file; its points stay.
TEST_F(BatteryPageTest, HealthChartTakesANewPaletteAtOnce) {
  writeHistory({day("2024-01-01", 50, 50), day("2024-03-01", 48, 50)});
  build();
  ASSERT_FALSE(chart()->palette.dark);
  for (bool dark : {true, false}) {
    nowS += 5;  // within the minute
    input.palette = palette(dark, Skin::Default);
    refresh();
    EXPECT_EQ(chart()->palette.dark, dark) << dark;
    EXPECT_EQ(chart()->palette.accent, input.palette.accent) << dark;
    EXPECT_EQ(chart()->points.size(), 2u) << dark;
  }
  nowS += 120;  // an unchanged file later on keeps the palette too
  input.palette = palette(true, Skin::Temple);
  refresh();
  EXPECT_TRUE(chart()->palette.dark);
  EXPECT_EQ(chart()->palette.accent, input.palette.accent);
}

TEST_F(BatteryPageTest, HealthTrendReachesTheHealthLine) {
  writeHistory({day("2024-01-01", 60, 60), day("2024-07-01", 54, 60)});
  build();
  show(laptopBattery());
  ASSERT_TRUE(page->healthTrend().valid);
  EXPECT_EQ(sub(1), QStringLiteral("54.0 / 60.0 Wh versus design") +
                        T("bat.health.drop").arg(QString::number(page->healthTrend().drop),
                                                 QString::number(page->healthTrend().months)));
}

TEST_F(BatteryPageTest, PowerSettingsButtonLeftOutWithoutAPane) {
  QPushButton* b = button("powerButton");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), T("open.power"));
  EXPECT_EQ(b->isHidden(), !powerSettingsUrl().isValid());
}

}  // namespace
}  // namespace vl
