#include "ui/pages/machine_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QTableWidget>

#include <memory>
#include <optional>
#include <string>

#include "platform/security_probe.h"
#include "support/page_fixture.h"
#include "support/page_probe.h"
#include "support/qt_app.h"
#include "ui/common/palette.h"
#include "ui/common/style_sheet.h"
#include "ui/common/texts.h"
#include "ui/common/tidy_wrap.h"
#include "ui/pages/app_icons.h"

namespace vl {
namespace {

using test::part;

std::shared_ptr<View> baseView() {
  return test::loadView(12.0, 4000000000ULL, 16000000000ULL, 100000000000ULL, 500000000000ULL);
}

// A page on its own, on fixed clocks and a disk-check record the test sets.
class MachinePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    input = test::englishInput();
    build();
  }
  void TearDown() override {
    page.reset();
  }
  void build() {
    MachinePage::Deps d;
    d.bootTime = [this] { return boot; };
    d.wallMs = [this] { return now * 1000; };
    d.lastCheck = [this](MaintEntry& last) {
      if (!check) return false;
      last = *check;
      return true;
    };
    d.diskCheckAvailable = [this] { return checkable; };
    page = std::make_unique<MachinePage>(d);
    for (const char* name : {"machineHeadline", "cpuValue", "cpuSub", "memValue", "memSub",
                             "diskValue", "diskSub", "osValue", "osSub", "securityLine"})
      ASSERT_NE(label(name), nullptr) << name;
  }
  void show(std::shared_ptr<View> v) {
    input.view = std::move(v);
    page->refresh(input);
  }
  QLabel* label(const char* name) const { return part<QLabel>(*page, name); }
  QString text(const char* name) const { return label(name)->text(); }

  std::int64_t now = 1800000000;
  std::int64_t boot = 0;
  std::optional<MaintEntry> check;
  bool checkable = true;  // a disk check can run here
  test::NoAppIcons noIcons;  // set before the page, undone after it
  PageInput input;
  std::unique_ptr<MachinePage> page;
};

// --- Texts worked out from readings ------------------------------------------

TEST(MachineTexts, HeadlineByFirstRuleThatHolds) {
  struct Case {
    double cpu, mem, disk;
    const char* want;
  } cases[] = {
      {10, 95, 95, "may.diskhigh"},  {10, 95, 50, "may.ramhigh"}, {70, 50, 50, "may.busy"},
      {69.9, 89.9, 89.9, "may.ok"},  {-1, -1, -1, "may.ok"},      {99, 90, 10, "may.ramhigh"},
      {10, 10, 90, "may.diskhigh"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(machineHeadlineKey(c.cpu, c.mem, c.disk), c.want)
        << c.cpu << " " << c.mem << " " << c.disk;
}

TEST(MachineTexts, CpuNameLosesMarksAndTheWordCpu) {
  EXPECT_EQ(cleanCpuName("Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz"),
            QStringLiteral("Intel Core i7-8550U @ 1.80GHz"));
  EXPECT_EQ(cleanCpuName("AMD Ryzen(tm)  7   5800X(r)"), QStringLiteral("AMD Ryzen 7 5800X"));
  // Only the exact cases are marks.
  EXPECT_EQ(cleanCpuName("Chip(Tm) CPUX"), QStringLiteral("Chip(Tm) CPUX"));
}

TEST(MachineTexts, UptimeUnits) {
  test::ensureApp();
  setLang(Lang::En);
  const std::int64_t boot = 1000000;
  struct Case {
    std::int64_t seconds;
    QString span;
  } cases[] = {
      {1, T("may.up.m").arg("1")},
      {59, T("may.up.m").arg("1")},
      {3599, T("may.up.m").arg("59")},
      {3600, T("may.up.hm").arg("1", "0")},
      {86399, T("may.up.hm").arg("23", "59")},
      {90000, T("may.up.dh").arg("1", "1")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uptimeText(boot, boot + c.seconds), T("may.up").arg(c.span)) << c.seconds;
  EXPECT_TRUE(uptimeText(0, 5000).isEmpty());
  EXPECT_TRUE(uptimeText(5000, 5000).isEmpty());
  EXPECT_TRUE(uptimeText(6000, 5000).isEmpty());  // clock set back before the boot
}

TEST(MachineTexts, SecurityItems) {
  test::ensureApp();
  setLang(Lang::En);
  QStringList items;
  appendOnOff(items, 0, "may.enc");
  EXPECT_TRUE(items.isEmpty());
  appendOnOff(items, 2, "may.fw");
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0], T("may.fw") + ": " + T("may.on"));
  appendOnOff(items, 1, "may.sip");
  appendOnOff(items, 7, "may.enc");  // anything but 2 reads as off
  EXPECT_EQ(items[1], T("may.sip") + ": " + T("may.off"));
  EXPECT_EQ(items[2], T("may.enc") + ": " + T("may.off"));
}

// --- Headline and tiles ----------------------------------------------------------

TEST_F(MachinePageTest, TilesFromTheLatestView) {
  auto v = baseView();
  auto info = std::make_shared<StaticInfo>();
  info->cpuName.set("Intel(R) Core(TM) i5 CPU 750", Source::SystemInfo);
  info->physicalCores.set(4, Source::SystemInfo);
  info->logicalCores.set(8, Source::SystemInfo);
  info->os = "Debian GNU/Linux";
  info->osVersion = "12";
  v->staticInfo = info;
  show(v);

  EXPECT_EQ(text("machineHeadline"), T("may.ok"));
  EXPECT_EQ(label("cpuValue")->toolTip(), QStringLiteral("Intel(R) Core(TM) i5 CPU 750"));
  EXPECT_TRUE(QStringLiteral("Intel Core i5 750").startsWith(text("cpuValue").remove(QChar(0x2026))));
  EXPECT_EQ(text("cpuSub"), T("may.cpusub").arg("4", "8", "12"));
  EXPECT_EQ(text("memValue"), QStringLiteral("16.0 GB"));
  EXPECT_EQ(text("memSub"), T("may.memsub").arg("25", "12.0"));
  EXPECT_EQ(text("diskValue"), T("ov.diskused").arg("80"));
  EXPECT_EQ(text("diskSub"), T("may.disksub").arg("100", T("may.health.none")));
  EXPECT_EQ(text("osValue"), QStringLiteral("Debian GNU/Linux 12"));
  EXPECT_TRUE(text("osSub").isEmpty());  // boot time unknown
}

// The lines `label` draws its text in, at its present width.
QStringList drawnLines(const QLabel* label) {
  const int width = label->contentsRect().width();
  const auto* tidy = dynamic_cast<const TidyWrapLabel*>(label);
  const QString shown = tidy ? tidy->shownText(width) : label->text();
  QTextLayout layout(shown, label->font());
  QTextOption option;
  option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << shown.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines;
}

// At the window's opening size (1100 wide, so 900 for the page), at 1280 and
// at 700 (the narrow arrangement, 638 for the page), in both languages, no
// tile's value or sub line is cut at the tile's edge, no line ends with a
// number apart from its unit or word, and no last line is a lone word.
TEST_F(MachinePageTest, TilesCutNothingAtTheWindowsSizes) {
  const struct {
    int pageWidth;
    bool narrow;
  } sizes[] = {{900, false}, {1080, false}, {638, true}};
  for (Lang lang : {Lang::Vi, Lang::En}) {
    setLang(lang);
    input.lang = lang;
    qApp->setStyleSheet(styleSheet(input.palette));
    build();
    boot = now - 39 * 60;
    auto v = test::loadView(41, 4000000000ULL, 25800000000ULL, 72000000000ULL, 266000000000ULL);
    auto info = std::make_shared<StaticInfo>();
    info->cpuName.set("AMD EPYC", Source::SystemInfo);
    info->physicalCores.set(15, Source::SystemInfo);
    info->logicalCores.set(15, Source::SystemInfo);
    info->os = "Debian GNU/Linux";
    info->osVersion = "12";
    v->staticInfo = info;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.get());
    show(v);
    for (const auto& size : sizes) {
      page->setNarrow(size.narrow);
      host.resize(size.pageWidth, 700);
      host.show();
      QApplication::processEvents();
      page->refresh();
      QApplication::processEvents();
      for (const char* name : {"cpuValue", "cpuSub", "memValue", "memSub", "diskValue", "diskSub",
                               "osValue", "osSub"}) {
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(size.pageWidth) +
                     (lang == Lang::Vi ? " vi" : " en"));
        const QLabel* l = label(name);
        const QStringList lines = drawnLines(l);
        const QFontMetrics fm(l->font());
        int height = 0;
        for (const QString& line : lines) {
          EXPECT_LE(fm.horizontalAdvance(line), l->contentsRect().width()) << line.toStdString();
          height += fm.lineSpacing();
        }
        EXPECT_LE(height - fm.leading(), l->contentsRect().height() + 1) << lines.join('|').toStdString();
        for (int i = 1; i < lines.size(); ++i) {
          EXPECT_FALSE(lines[i - 1].back().isDigit() && lines[i].front().isLetter())
              << "number apart from its unit: " << lines.join('|').toStdString();
        }
        if (lines.size() > 1) {
          EXPECT_TRUE(lines.back().contains(QChar(0x00A0)) || lines.back().contains(QLatin1Char(' ')))
              << "lone last word: " << lines.join('|').toStdString();
        }
      }
    }
    layout->removeWidget(page.get());
    page->setParent(nullptr);
  }
  qApp->setStyleSheet(QString());
  setLang(Lang::En);
}

// The probe's answers reach the line as soon as it reports them.
TEST_F(MachinePageTest, SecurityLineFollowsTheProbe) {
  show(baseView());
  // The probe has no answers yet: no security line.
  EXPECT_TRUE(label("securityLine")->isHidden());
  SecurityProbe* probe = page->securityProbe();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->parent(), page.get());  // it goes with its page

  probe->firewall = 2;
  emit probe->changed();
  EXPECT_FALSE(label("securityLine")->isHidden());
  EXPECT_EQ(text("securityLine"), T("may.fw") + ": " + T("may.on"));
  probe->sip = 1;
  emit probe->changed();
  EXPECT_EQ(text("securityLine"),
            T("may.fw") + ": " + T("may.on") + " · " + T("may.sip") + ": " + T("may.off"));
  probe->firewall = 0;
  probe->sip = 0;
  emit probe->changed();
  EXPECT_TRUE(label("securityLine")->isHidden());
}

// Before the first view there is nothing to show: the page keeps its dashes.
TEST_F(MachinePageTest, NoViewChangesNothing) {
  const QString dash = QString::fromUtf8("—");
  page->refresh(input);
  emit page->securityProbe()->changed();
  EXPECT_TRUE(text("machineHeadline").isEmpty());
  EXPECT_EQ(text("cpuValue"), dash);
  EXPECT_EQ(text("diskValue"), dash);
}

// The boot time is read with every refresh: after the clock steps, the
// system's boot time moves with it and the uptime stays right.
TEST_F(MachinePageTest, UptimeFollowsAClockStep) {
  boot = now - 3600;
  auto v = baseView();
  v->staticInfo = std::make_shared<StaticInfo>();
  show(v);
  EXPECT_EQ(text("osSub"), T("may.up").arg(T("may.up.hm").arg("1", "0")));
  for (std::int64_t step : {7200, -86400}) {
    now += step;
    boot += step;
    page->refresh();
    EXPECT_EQ(text("osSub"), T("may.up").arg(T("may.up.hm").arg("1", "0"))) << step;
  }
}

TEST_F(MachinePageTest, MissingReadingsAndFactsShowNotReported) {
  auto v = std::make_shared<View>();
  v->staticInfo = std::make_shared<StaticInfo>();
  show(v);
  EXPECT_EQ(text("cpuValue"), T("na"));
  EXPECT_TRUE(text("cpuSub").isEmpty());
  EXPECT_EQ(text("memValue"), T("na"));
  EXPECT_TRUE(text("memSub").isEmpty());
  EXPECT_EQ(text("diskValue"), T("na"));
  EXPECT_EQ(text("osValue"), T("na"));

  // Known CPU share without core counts.
  auto v2 = std::make_shared<View>();
  v2->snapshot.load.cpuPercent.set(71.6, Source::OsCounters);
  auto odd = std::make_shared<StaticInfo>();
  odd->cpuName.set("<b>Chip</b>", Source::SystemInfo);
  v2->staticInfo = odd;
  show(v2);
  EXPECT_EQ(text("machineHeadline"), T("may.busy"));
  EXPECT_EQ(text("cpuSub"), T("may.cpuonly").arg("72"));
  // A name that looks like markup stays text, in the tile and its tip.
  EXPECT_EQ(label("cpuValue")->textFormat(), Qt::PlainText);
  EXPECT_EQ(label("cpuValue")->toolTip(), QStringLiteral("<qt>&lt;b&gt;Chip&lt;/b&gt;</qt>"));
}

// Only a check that ended with a verdict names the disk's health, and only
// where a check can run: elsewhere an old record from another system says
// nothing of this disk.
TEST_F(MachinePageTest, DiskTileNamesTheLastCheckWithAVerdict) {
  const qint64 at = QDateTime(QDate(2024, 3, 7), QTime(12, 0)).toSecsSinceEpoch();
  const struct {
    bool checkable;
    std::optional<MaintResult> result;  // none: no check on record
    QString health;
  } cases[] = {
      {true, std::nullopt, T("may.health.none")},
      {true, MaintResult::Ok, T("may.health.ok").arg("07/03")},
      {true, MaintResult::Issues, T("may.health.issues").arg("07/03")},
      {true, MaintResult::Failed, T("may.health.none")},
      {true, MaintResult::Cancelled, T("may.health.none")},
      {false, std::nullopt, T("na")},
      {false, MaintResult::Ok, T("na")},
      {false, MaintResult::Issues, T("na")},
  };
  show(baseView());
  for (const auto& c : cases) {
    checkable = c.checkable;
    check.reset();
    if (c.result) check = MaintEntry{at, MaintKind::Check, *c.result, 0};
    page->refresh();
    EXPECT_EQ(text("diskSub"), T("may.disksub").arg("100", c.health))
        << c.checkable << " " << (c.result ? static_cast<int>(*c.result) : -1);
  }
}

// The page hands the table its input, and narrows both tiles and table.
TEST_F(MachinePageTest, TableAndNarrowArrangement) {
  auto v = baseView();
  AppLoad a;
  a.name = "A";
  a.cpuPercent = 1;
  v->topApps = {a};
  input.view = v;
  page->fillTable(input, false);
  auto* table = part<QTableWidget>(*page, "appsTable");
  ASSERT_EQ(table, page->appsTable());
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("A"));
  EXPECT_TRUE(text("machineHeadline").isEmpty());  // the tiles wait for refresh

  page->setNarrow(true);
  EXPECT_TRUE(table->isColumnHidden(2));
  page->setNarrow(false);
  EXPECT_FALSE(table->isColumnHidden(2));
}

}  // namespace
}  // namespace vl
