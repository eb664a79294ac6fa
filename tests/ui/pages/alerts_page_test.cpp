/*
 * Drives the alerts page and its free helper functions against a throwaway home folder, reading
 * the results back from labels, buttons, layouts and files. The fixture points HOME at a temporary
 * folder, fixes the time zone to UTC and sets English before each test, so expected dates and
 * texts can be exact. The page reads or creates alerts.ini while it is constructed, so a test that
 * needs a certain file writes it first. Alerts then reach the page through setView or opened.
 * Replaced widgets are hidden at once but deleted later, which is why tests look only at shown
 * widgets or call flushDeletes.
 */
#include "ui/pages/alerts_page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>

#include "core/fsx.h"
#include "support/bad_files.h"
#include "support/env.h"
#include "support/page_probe.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"

namespace {

using vl::Alert;
using vl::AlertKind;
using vl::Severity;
using vl::test::boxTitled;
using vl::test::contentOf;
using vl::test::flushDeletes;
using vl::test::shownTexts;

// Adding this many seconds moves the local date by exactly one, because the zones used here have
// no clock changes.
constexpr std::int64_t kDay = 86400;
// 2024-03-10 00:00:00 UTC.
constexpr std::int64_t kBase = 1710028800;

std::int64_t now() { return QDateTime::currentSecsSinceEpoch(); }

// A closed time of 0 means the alert is still open. Evidence is a list of name=value pairs split
// by semicolons, such as "cpuC=61.5;cpu=80".
Alert alert(std::uint32_t id, AlertKind kind, Severity sev, std::int64_t opened, std::int64_t closed,
            std::string evidence = {}, bool seen = false) {
    Alert a;
    a.id = id;
    a.kind = kind;
    a.severity = sev;
    a.openedAt = opened;
    a.closedAt = closed;
    a.updatedAt = opened;
    a.evidence = std::move(evidence);
    a.seen = seen;
    return a;
}

// Gives an empty string when nothing matches, so tests also use it with isEmpty() to check that a
// line is absent. The calm line is found by its leading "● " because its numbers differ from test
// to test.
QString firstStartingWith(QWidget& page, const QString& prefix) {
    for (const QString& t : shownTexts(page))
        if (t.startsWith(prefix)) return t;
    return QString();
}

class AlertsPageTest : public testing::Test {
protected:
    void SetUp() override {
        vl::test::ensureApp();
        vl::setLang(vl::Lang::En);
    }
    // Runs before the fixture's members are destroyed, so widgets still waiting for deletion go
    // while the temporary home and time zone are in place.
    void TearDown() override { flushDeletes(); }

    std::string iniPath() const { return vl::fsx::join(vl::dataDir(), "alerts.ini"); }
    // A failed ASSERT returns from this helper only. The calling test runs on, with the failure
    // recorded.
    void writeIni(const std::string& text) const {
        ASSERT_TRUE(vl::fsx::makeDirs(vl::dataDir()));
        ASSERT_TRUE(vl::fsx::writeAll(iniPath(), text));
    }
    std::string readIni() const {
        std::string text;
        vl::fsx::readAll(iniPath(), text);
        return text;
    }
    void writeSince(std::int64_t since) const {
        writeIni("# vl-alerts 1\nsince=" + std::to_string(since) + "\n");
    }

    // The order of these members matters: the guard below reads the folder's path while it is
    // constructed, and destruction in reverse order ends both guards before the folder goes.
    vl::test::TempDir home_;
    vl::test::EnvGuard homeGuard_{"HOME", home_.path().c_str()};
    vl::test::TzGuard tz_{"UTC"};
};

// The values sit on the edges of each unit and show that durations round down: 3599 s is 59 min,
// not 1 h. Hours run up to 47, so 172799 s is still "47 h" and one second more is "2 d". A
// negative duration reads like a very short one, and thousands are grouped.
TEST_F(AlertsPageTest, DurationWords) {
    const struct {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {-3600, "under 1 min"}, {0, "under 1 min"}, {59, "under 1 min"}, {60, "1 min"},
        {3599, "59 min"},       {3600, "1 h"},      {172799, "47 h"},    {172800, "2 d"},
        {2000 * kDay, "2,000 d"},
    };
    for (const auto& c : cases) EXPECT_EQ(vl::alertDuration(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
}

// A name must match in full, so "xcpu" does not answer for "cpu", and a name without "=" is not
// found. The value is the longest leading part that reads as a number: "-2.5e1x" gives -25 and
// "1e" gives 1. A name whose value holds no number is still found, with 0. When a name comes twice
// the first one counts.
TEST_F(AlertsPageTest, EvidenceNumbersReadWhateverTheLocale) {
    const struct {
        const char* evidence;
        const char* name;
        bool found;
        double value;
    } cases[] = {
        {"cpuC=61.5;cpu=80", "cpuC", true, 61.5},
        {"cpuC=61.5;cpu=80", "cpu", true, 80},
        {"xcpu=5", "cpu", false, 0},
        {"cpu=", "cpu", true, 0},
        {"cpu=abc", "cpu", true, 0},
        {"cpu=-2.5e1x", "cpu", true, -25},
        {"cpu=7.;cpu=9", "cpu", true, 7},
        {"a=1;cpu=.5", "cpu", true, 0.5},
        {"cpu=1e", "cpu", true, 1},
        {"", "cpu", false, 0},
        {"cpu", "cpu", false, 0},
    };
    // Vietnamese writes a decimal comma, which would make C functions such as strtod stop at the
    // point in "61.5" and give 61.
    for (const char* loc : {"C", "vi_VN.UTF-8"}) {
        std::setlocale(LC_ALL, loc);
        for (const auto& c : cases) {
            // A marker value: when the name is not found, the function must leave the caller's
            // variable as it was.
            double v = -123;
            EXPECT_EQ(vl::alertEvidence(c.evidence, c.name, v), c.found) << c.evidence << " " << loc;
            EXPECT_DOUBLE_EQ(v, c.found ? c.value : -123) << c.evidence << " " << loc;
        }
    }
    // The locale belongs to the whole process, so it is set back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

// An alert counts once for each local date it touches inside the window, and dates shared by
// several alerts count once. The first case runs from 10 March 01:00 to 12 March 01:00, which
// touches 3 dates although it lasts only 2 days. An open alert runs to the window's end: from 10
// March 01:00 to 12 March 00:01:40, again 3. The clipped case opened in February but counts from
// 10 March and closes ten seconds into 11 March, so 2. The longest one touches 1001 dates and
// stops at 400.
TEST_F(AlertsPageTest, DaysWithRecordsCountsDistinctLocalDates) {
    const std::int64_t from = kBase - 5 * kDay;
    const std::int64_t to = kBase + 10 * kDay;
    const struct {
        const char* name;
        std::vector<Alert> active;
        std::vector<Alert> past;
        std::int64_t from, to;
        int days;
    } cases[] = {
        {"three calendar days", {}, {alert(1, AlertKind::CpuHot, Severity::Check, kBase + 3600, kBase + 2 * kDay + 3600)},
         from, to, 3},
        {"two alerts on one date", {},
         {alert(1, AlertKind::CpuHot, Severity::Check, kBase + 3600, kBase + 7200),
          alert(2, AlertKind::RamFull, Severity::Check, kBase + 9000, kBase + 9600)},
         from, to, 1},
        {"closed before the window", {}, {alert(1, AlertKind::CpuHot, Severity::Check, from - 3 * kDay, from - 1)},
         from, to, 0},
        {"opened after the window", {}, {alert(1, AlertKind::CpuHot, Severity::Check, to + 1, to + 100)}, from, to, 0},
        {"open alert runs to the end", {alert(1, AlertKind::DiskFull, Severity::Info, kBase + 3600, 0)}, {}, kBase - kDay,
         kBase + 2 * kDay + 100, 3},
        {"clipped to the window start", {}, {alert(1, AlertKind::CpuHot, Severity::Check, kBase - 10 * kDay, kBase + kDay + 10)},
         kBase, to, 2},
        {"at most 400 dates per alert", {}, {alert(1, AlertKind::CpuHot, Severity::Check, kBase, kBase + 1000 * kDay)},
         kBase, kBase + 1000 * kDay, 400},
        {"open and past on the same date", {alert(1, AlertKind::DiskFull, Severity::Info, kBase + 100, 0)},
         {alert(2, AlertKind::CpuHot, Severity::Check, kBase + 50, kBase + 60)}, kBase, kBase + 200, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vl::alertDaysWithRecords(c.active, c.past, c.from, c.to), c.days) << c.name;
}

TEST_F(AlertsPageTest, DaysWithRecordsUsesLocalDates) {
    // 12:00 to 20:00 UTC is one date in UTC but crosses midnight seven hours east.
    const std::vector<Alert> past{alert(1, AlertKind::CpuHot, Severity::Check, kBase + 12 * 3600, kBase + 20 * 3600)};
    EXPECT_EQ(vl::alertDaysWithRecords({}, past, kBase - kDay, kBase + 2 * kDay), 1);
    // POSIX zone strings count hours west of Greenwich, so "-7" means UTC+7 and the same alert now
    // runs from 19:00 to 03:00 the next day. This guard ends with the test body, before the
    // fixture's own.
    vl::test::TzGuard east("XXX-7");
    EXPECT_EQ(vl::alertDaysWithRecords({}, past, kBase - kDay, kBase + 2 * kDay), 2);
}

TEST_F(AlertsPageTest, WhenTextIsTimeTodayElseDate) {
    // Read once, so that both sides of the first check format the same moment.
    const std::int64_t t = now();
    EXPECT_EQ(vl::alertWhenText(t),
              QString("%1 today").arg(QDateTime::fromSecsSinceEpoch(t).toString("HH:mm")));
    EXPECT_EQ(vl::alertWhenText(kBase + 3600), QString("10/03/2024"));
}

// With no file in the new home, the page takes the current time as its start and saves it while
// being constructed. The exact second is not known beforehand, so the clock is read on both sides
// and the saved value must lie between. The day of the start counts as day 1.
TEST_F(AlertsPageTest, FirstStartWritesSinceAndCountsOneDay) {
    const std::int64_t before = now();
    vl::AlertsPage page;
    const std::int64_t after = now();
    EXPECT_GE(page.since(), before);
    EXPECT_LE(page.since(), after);
    EXPECT_EQ(readIni(), "# vl-alerts 1\nsince=" + std::to_string(page.since()) + "\n");
    EXPECT_EQ(firstStartingWith(page, "● "),
              QString("● Only 1 days watched so far, not enough to say how calm the days were."));
}

// The expected count is the full days passed plus one: 5 days and 100 s gives 6, and 6 days and
// 100 s gives 7, the first count at which calm days are reported. It stops at 90, so 200 days
// reads as 90, and a start in the future counts as 1.
TEST_F(AlertsPageTest, StoredSinceDrivesTheCalmLine) {
    const std::int64_t t = now();
    const struct {
        const char* name;
        std::string file;
        // A number out of range, a word or an oversized file is replaced by a fresh file. A file
        // with a newer version header is left untouched, but its start is not used either, so that
        // case has both flags set.
        bool kept;          // the file is left as it was
        bool sinceIsNow;    // the count starts from now
        const char* calm;   // the calm line
    } cases[] = {
        {"six days", "# vl-alerts 1\nsince=" + std::to_string(t - 5 * kDay - 100) + "\n", true, false,
         "● Only 6 days watched so far, not enough to say how calm the days were."},
        {"seventh day", "# vl-alerts 1\nsince=" + std::to_string(t - 6 * kDay - 100) + "\n", true, false,
         "● 7 calm days, 0 days with a note. The computer is well looked after."},
        {"200 days", "# vl-alerts 1\nsince=" + std::to_string(t - 200 * kDay) + "\n", true, false,
         "● 90 calm days, 0 days with a note. The computer is well looked after."},
        {"in the future", "# vl-alerts 1\nsince=" + std::to_string(t + 10 * kDay) + "\n", true, false,
         "● Only 1 days watched so far, not enough to say how calm the days were."},
        {"out of range", "# vl-alerts 1\nsince=5000000000\n", false, true,
         "● Only 1 days watched so far, not enough to say how calm the days were."},
        {"not a number", "# vl-alerts 1\nsince=soon\n", false, true,
         "● Only 1 days watched so far, not enough to say how calm the days were."},
        {"newer version", "# vl-alerts 2\nsince=0\n", true, true,
         "● Only 1 days watched so far, not enough to say how calm the days were."},
        {"too large: set aside", "# vl-alerts 1\nsince=0\n#" + std::string(70000, 'x') + "\n", false, true,
         "● Only 1 days watched so far, not enough to say how calm the days were."},
    };
    for (const auto& c : cases) {
        writeIni(c.file);
        const std::int64_t before = now();
        vl::AlertsPage page;
        const std::int64_t after = now();
        if (c.kept) EXPECT_EQ(readIni(), c.file) << c.name;
        else EXPECT_EQ(readIni(), "# vl-alerts 1\nsince=" + std::to_string(page.since()) + "\n") << c.name;
        if (c.sinceIsNow) {
            EXPECT_GE(page.since(), before) << c.name;
            EXPECT_LE(page.since(), after) << c.name;
        }
        EXPECT_EQ(firstStartingWith(page, "● "), QString::fromUtf8(c.calm)) << c.name;
    }
}

// A bad line sets the file aside, and the start it held is written fresh.
TEST_F(AlertsPageTest, BadLineKeepsTheStartInAFreshFile) {
    const std::int64_t since = now() - 10 * kDay;
    // The last line is two bytes that never occur in UTF-8, with no equals sign. The good line
    // before it must still be used.
    const std::string text = "# vl-alerts 1\nsince=" + std::to_string(since) + "\n\xff\xfe\n";
    writeIni(text);
    vl::AlertsPage page;
    EXPECT_EQ(page.since(), since);
    EXPECT_EQ(readIni(), "# vl-alerts 1\nsince=" + std::to_string(since) + "\n");
    std::string aside;
    // The copy set aside must hold every byte of the old file, the good line included.
    ASSERT_TRUE(vl::fsx::readAll(iniPath() + ".bad", aside));
    EXPECT_EQ(aside, text);
}

// A file of the page kept unread is said in one plain line: the page's own
// settings file, or the alert history the view reports.
TEST_F(AlertsPageTest, UnreadableFilesAreKeptAndShown) {
    const QString historyLine = vl::T("file.unread").arg(QLatin1String("canh-bao.csv"));
    const QString iniLine = vl::T("file.unread").arg(QLatin1String("alerts.ini"));
    {
        vl::AlertsPage page;
        EXPECT_FALSE(shownTexts(page).contains(iniLine));
        vl::View view;
        view.alertFileUnreadable = true;
        page.setView(view);
        flushDeletes();
        EXPECT_TRUE(shownTexts(page).contains(historyLine));
        // Only the flag differs from the view before, and the alerts are the same empty lists. The
        // line must still go, so the flag has to count as a change when the page decides whether
        // to rebuild.
        view.alertFileUnreadable = false;
        page.setView(view);
        flushDeletes();
        EXPECT_FALSE(shownTexts(page).contains(historyLine));
    }
    // Constructing the page above created this file, and the path must be free before the cases
    // below put their own things there.
    ASSERT_TRUE(vl::fsx::removeFile(iniPath()));
    for (const vl::test::UnreadableCase& c : vl::test::unreadableCases()) {
        SCOPED_TRACE(c.name);
        std::string skip;
        // A case that cannot be set up on this machine must give its reason. It is printed and
        // passed over here because GTEST_SKIP would end the whole test, not just this case.
        if (!vl::test::placeUnreadable(c.kind, iniPath(), "# vl-alerts 1\nsince=5\n", skip)) {
            ASSERT_FALSE(skip.empty());
            std::printf("skipped: %s\n", skip.c_str());
            continue;
        }
        // Taken before the page exists, to show that the page neither replaces nor moves what it
        // could not read. The start placed in the file is 5, so a start no earlier than now proves
        // that it was not used.
        const std::string before = vl::test::kindAt(iniPath());
        const std::int64_t start = now();
        vl::AlertsPage page;
        EXPECT_GE(page.since(), start);
        EXPECT_TRUE(shownTexts(page).contains(iniLine));
        EXPECT_EQ(vl::test::kindAt(iniPath()), before);
        EXPECT_FALSE(vl::fsx::exists(iniPath() + ".bad"));
        vl::test::removePlaced(iniPath());
    }
}

// A damaged file that could not be moved aside was read all the same: the
// line says so, not that it could not be read. The start it held counts.
TEST_F(AlertsPageTest, DamagedFilesThatCouldNotBeSetAsideAreSaidSo) {
    const std::int64_t since = now() - 3 * kDay;
    const std::string text = "# vl-alerts 1\nsince=" + std::to_string(since) + "\nno equals sign\n";
    writeIni(text);
    // A folder that is not empty takes the place where the damaged file would be moved. Renaming a
    // file onto it fails, and so does removing it as an empty folder.
    ASSERT_TRUE(vl::fsx::makeDirs(iniPath() + ".bad/full"));
    const QString iniLine = vl::T("file.keptbad").arg(QLatin1String("alerts.ini"));
    const QString historyLine = vl::T("file.keptbad").arg(QLatin1String("canh-bao.csv"));
    {
        vl::AlertsPage page;
        EXPECT_EQ(page.since(), since);
        EXPECT_TRUE(shownTexts(page).contains(iniLine));
        EXPECT_FALSE(shownTexts(page).contains(vl::T("file.unread").arg(QLatin1String("alerts.ini"))));
        vl::View view;
        view.alertFileUnreadable = true;
        // The first flag alone gives the "file.unread" line, as in the test before; together with
        // this one the wording becomes "file.keptbad".
        view.alertFileKeptDamaged = true;
        page.setView(view);
        flushDeletes();
        EXPECT_TRUE(shownTexts(page).contains(historyLine));
    }
    std::string kept;
    // The damaged file is the only copy, so the page must not write a fresh one over it.
    ASSERT_TRUE(vl::fsx::readAll(iniPath(), kept));
    EXPECT_EQ(kept, text);
    ASSERT_TRUE(vl::fsx::removeDir(iniPath() + ".bad/full"));
    ASSERT_TRUE(vl::fsx::removeDir(iniPath() + ".bad"));
}

// Alerts 2 and 3 fall on the same date, so three alerts make 2 days with a note and 10 calm days
// out of 12. That is 83%, enough for the closing sentence. A fourth alert on another date leaves 9
// of 12, or 75%, and the sentence goes.
TEST_F(AlertsPageTest, GoodSentenceNeedsFourFifthsCalmDays) {
    const std::int64_t t = now();
    writeSince(t - 11 * kDay - 100);  // 12 days watched
    // Taking off the remainder gives midnight UTC, which is also local midnight under the
    // fixture's time zone. Starting at noon keeps each one-minute alert well inside its date.
    const std::int64_t noonToday = t - t % kDay + 12 * 3600;
    auto pastOn = [&](std::uint32_t id, int daysAgo) {
        const std::int64_t at = noonToday - daysAgo * kDay;
        return alert(id, AlertKind::RamFull, Severity::Check, at, at + 60, "used=91");
    };
    vl::View view;
    view.recentAlerts = {pastOn(1, 1), pastOn(2, 2), pastOn(3, 2)};
    vl::AlertsPage page;
    page.setView(view);
    EXPECT_EQ(firstStartingWith(page, "● "),
              QString("● 10 calm days, 2 days with a note. The computer is well looked after."));

    view.recentAlerts.push_back(pastOn(4, 3));
    page.setView(view);
    EXPECT_EQ(firstStartingWith(page, "● "), QString("● 9 calm days, 3 days with a note."));
}

// The heading counts open alerts only, while the dot and the line below follow the gravest of
// them. In the last case the serious alert comes second, so looking at the first alone would give
// the wrong colour. With nothing open, the line gives the date of the last past alert if there is
// one.
TEST_F(AlertsPageTest, SummaryTileFollowsTheAlerts) {
    const std::int64_t t = now();
    // No skin is set on the page here, so its dot is expected in the colours of a default palette.
    const vl::Palette pal;
    const struct {
        const char* name;
        std::vector<Alert> active;
        std::vector<Alert> past;
        QString heading;
        QString line;
        QColor dot;
    } cases[] = {
        {"nothing at all", {}, {}, "Nothing worth a look right now", vl::T("alerts.sum.none.s"), pal.ok},
        {"only past alerts", {},
         {alert(1, AlertKind::CpuHot, Severity::Check, kBase, kBase + 60),
          alert(2, AlertKind::CpuHot, Severity::Check, kBase, kBase + 7200)},
         "Nothing worth a look right now", vl::T("alerts.sum.none.s.last").arg("10/03/2024"), pal.ok},
        {"watch", {alert(3, AlertKind::RamFull, Severity::Check, t - 60, 0)}, {}, "1 things worth a look right now",
         vl::T("alerts.sum.calm"), pal.warn},
        {"serious", {alert(3, AlertKind::RamFull, Severity::Info, t - 60, 0), alert(4, AlertKind::CpuHot, Severity::Serious, t - 60, 0)},
         {}, "2 things worth a look right now", vl::T("alerts.sum.crit"), pal.bad},
    };
    for (const auto& c : cases) {
        vl::View view;
        view.activeAlerts = c.active;
        view.recentAlerts = c.past;
        vl::AlertsPage page;
        page.setView(view);
        const QStringList texts = shownTexts(page);
        EXPECT_TRUE(texts.contains(c.heading)) << c.name;
        EXPECT_TRUE(texts.contains(c.line)) << c.name;
        QFrame* tile = nullptr;
        // The page itself is never shown, so isVisible() would be false for all its children.
        // isVisibleTo() tells whether a child would appear if the page did, which leaves out
        // hidden tiles.
        for (QFrame* f : page.findChildren<QFrame*>("tile"))
            if (f->isVisibleTo(&page)) tile = f;
        ASSERT_NE(tile, nullptr);
        QString dotStyle;
        // The dot is recognised by its fixed size of 12 by 12, and its colour is read from its
        // style sheet. Changing that size on the page means changing it here too.
        for (QLabel* l : tile->findChildren<QLabel*>())
            if (l->minimumSize() == QSize(12, 12) && l->maximumSize() == QSize(12, 12)) dotStyle = l->styleSheet();
        EXPECT_TRUE(dotStyle.contains(c.dot.name())) << c.name << " " << dotStyle.toStdString();
    }
}

// The kind titles of the open section, top to bottom.
QStringList openTitles(QWidget& page, int count) {
    QStringList titles;
    // The count is part of the title, so a wrong count finds no box and gives an empty list.
    QFrame* box = boxTitled(page, QString("Open (%1)").arg(count));
    if (!box) return titles;
    // These steps follow the nesting of the page's layouts: item 1 of the box is the body, item 1
    // of a row is its text column, and the column's first item is a header that starts with the
    // title. A change to that nesting has to be made here as well.
    auto* body = box->layout()->itemAt(1)->widget()->layout();
    for (int i = 0; i < body->count(); ++i) {
        QWidget* row = body->itemAt(i)->widget();
        if (!row || qobject_cast<QFrame*>(row)) continue;  // separators are frames
        auto* column = row->layout()->itemAt(1)->layout();
        auto* header = column->itemAt(0)->layout();
        titles << qobject_cast<QLabel*>(header->itemAt(0)->widget())->text();
    }
    return titles;
}

// The two alerts of equal severity must stay in the order given, so the sort has to be stable;
// only the serious one moves up.
TEST_F(AlertsPageTest, OpenAlertsSortBySeverityKeepingViewOrder) {
    const std::int64_t t = now();
    vl::View view;
    view.activeAlerts = {alert(1, AlertKind::CpuHot, Severity::Check, t - 60, 0, "cpuC=90"),
                         alert(2, AlertKind::RamFull, Severity::Check, t - 60, 0, "used=95"),
                         alert(3, AlertKind::DiskFull, Severity::Serious, t - 60, 0, "free=3")};
    vl::AlertsPage page;
    page.setView(view);
    EXPECT_EQ(openTitles(page, 3),
              (QStringList{"System disk nearly full", "Processor is hot", "Memory nearly full"}));
    QFrame* box = boxTitled(page, "Open (3)");
    ASSERT_NE(box, nullptr);
    // Lines stand between rows and not after the last, so three rows have two.
    int lines = 0;
    for (QFrame* f : box->findChildren<QFrame*>())
        if (f->frameShape() == QFrame::HLine) ++lines;
    EXPECT_EQ(lines, 2);
}

TEST_F(AlertsPageTest, DetailTextsFillFiguresFromEvidence) {
    const std::int64_t t = now();
    const struct {
        vl::Lang lang;
        AlertKind kind;
        const char* evidence;
        const char* detail;
    } cases[] = {
        {vl::Lang::En, AlertKind::CpuHot, "cpuC=91.6", "The processor is at 92 °C."},
        {vl::Lang::En, AlertKind::Throttling, "cpuC=95;perf=45;cpu=80.2",
         "Speed is down to 45% although the processor is 80% busy."},
        {vl::Lang::En, AlertKind::OsThermal, "", "The operating system is at thermal level 1."},
        {vl::Lang::En, AlertKind::OsThermal, "os=2.9", "The operating system is at thermal level 2."},
        {vl::Lang::En, AlertKind::BatteryWorn, "health=78.4", "Battery health is down to 78%."},
        {vl::Lang::En, AlertKind::DiskFull, "free=7.4", "The system drive has 7.4% free."},
        {vl::Lang::En, AlertKind::RamFull, "", "RAM is -1% used."},
        {vl::Lang::En, AlertKind::PluggedLong, "", "Plugged in for 3 days in a row."},
        {vl::Lang::En, AlertKind::PluggedLong, "days=4.8", "Plugged in for 4 days in a row."},
        {vl::Lang::En, AlertKind::CalibrationDue, "", "The displayed charge level may no longer match the real one."},
        {vl::Lang::Vi, AlertKind::DiskFull, "free=7.4", "Ổ hệ thống còn trống 7,4%."},
    };
    for (const auto& c : cases) {
        // The language must be set before the page builds its texts. The last case leaves
        // Vietnamese on, and SetUp brings English back for the next test.
        vl::setLang(c.lang);
        vl::View view;
        view.activeAlerts = {alert(1, c.kind, Severity::Check, t - 60, 0, c.evidence)};
        vl::AlertsPage page;
        page.setView(view);
        bool found = false;
        // Finding the text is not enough: the label must be set to plain text, since a QLabel left
        // at its default guesses whether its text is markup.
        for (QLabel* l : page.findChildren<QLabel*>())
            if (l->text() == QString::fromUtf8(c.detail)) found = l->textFormat() == Qt::PlainText;
        EXPECT_TRUE(found) << c.detail;
        flushDeletes();
    }
}

// The alerts go in as 10, 12, 11 and 13 March, so neither the given order nor its plain reverse
// would pass. The thermal alert carries a level, yet its short line shows none.
TEST_F(AlertsPageTest, PastRowsNewestFirstWithShortDetail) {
    vl::View view;
    view.recentAlerts = {
        alert(1, AlertKind::OsThermal, Severity::Check, kBase, kBase + 30, "os=2"),
        alert(2, AlertKind::CpuHot, Severity::Serious, kBase + 2 * kDay, kBase + 2 * kDay + 3600, "cpuC=88.4"),
        alert(3, AlertKind::DiskFull, Severity::Check, kBase + kDay, kBase + kDay + 120, "free=7.4"),
        alert(4, AlertKind::Throttling, Severity::Check, kBase + 3 * kDay, kBase + 3 * kDay + 7200, "perf=55"),
    };
    vl::AlertsPage page;
    page.setView(view);
    QFrame* box = boxTitled(page, "Past · last 90 days (4)");
    ASSERT_NE(box, nullptr);
    QStringList rows;
    // Date labels are recognised by their fixed width of 46. findChildren lists siblings in the
    // order they became children, so the comparison below relies on rows being created from top to
    // bottom.
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->minimumWidth() == 46 && l->maximumWidth() == 46) rows << l->text();
    QStringList lines;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->text().contains(" for ")) lines << l->text();
    EXPECT_EQ(rows, (QStringList{"13/03", "12/03", "11/03", "10/03"}));
    EXPECT_EQ(lines, (QStringList{"Computer is slowing itself down for 2 h (speed 55%)",
                                  "Processor is hot for 1 h (88 °C)",
                                  "System disk nearly full for 2 min (7.4% free)",
                                  "System reports a high thermal level for under 1 min"}));
}

// 41 is one more than the page lists, the smallest number that shows the rows being cut while the
// title still counts them all.
TEST_F(AlertsPageTest, AtMostFortyPastRowsButTitleCountsAll) {
    vl::View view;
    for (std::uint32_t i = 1; i <= 41; ++i)
        view.recentAlerts.push_back(alert(i, AlertKind::RamFull, Severity::Check, kBase + i * 600, kBase + i * 600 + 60));
    vl::AlertsPage page;
    page.setView(view);
    QFrame* box = boxTitled(page, "Past · last 90 days (41)");
    ASSERT_NE(box, nullptr);
    int rows = 0;
    for (QLabel* l : box->findChildren<QLabel*>())
        if (l->minimumWidth() == 46 && l->maximumWidth() == 46) ++rows;
    EXPECT_EQ(rows, 40);
}

// Taking INT64_MIN from a present time, or from INT64_MAX, does not fit in 64 bits, and signed
// overflow is undefined in C++. Alert 4 closes a minute before it opened, which gives a negative
// duration. The checks ask only that the page is built with both past alerts counted and that the
// number of days is not negative.
TEST_F(AlertsPageTest, AbsurdTimesStillBuild) {
    const std::int64_t t = now();
    vl::View view;
    view.activeAlerts = {alert(1, AlertKind::CpuHot, Severity::Check, INT64_MAX, 0, "cpuC=90"),
                         alert(2, AlertKind::CpuHot, Severity::Check, INT64_MIN, 0, "cpuC=90")};
    view.recentAlerts = {alert(3, AlertKind::RamFull, Severity::Check, INT64_MIN, INT64_MAX),
                         alert(4, AlertKind::RamFull, Severity::Check, t - 60, t - 120)};
    vl::AlertsPage page;
    page.setView(view);
    EXPECT_NE(boxTitled(page, "Past · last 90 days (2)"), nullptr);
    EXPECT_GE(vl::alertDaysWithRecords(view.activeAlerts, view.recentAlerts, t - 89 * kDay, t), 0);
}

// No view is ever given, so the constructor alone has to build the empty history. The open section
// is left out altogether rather than shown with a zero.
TEST_F(AlertsPageTest, NoPastAlertsSaysSo) {
    vl::AlertsPage page;
    EXPECT_TRUE(shownTexts(page).contains(vl::T("alerts.past.none")));
    EXPECT_EQ(boxTitled(page, "Open (0)"), nullptr);
}

// A view repeating the shown alerts is passed over, yet any change to what
// an alert shows, or a new language, still rebuilds the page.
TEST_F(AlertsPageTest, OnlyChangedAlertsRebuild) {
    const std::int64_t t = now();
    struct Case {
        const char* what;
        // Edits the view between two setView calls. The language case leaves the view alone, so it
        // shows that the language itself is compared.
        std::function<void(vl::View&)> change;
        bool rebuilds;
    } cases[] = {
        {"same alerts, new view", [](vl::View& v) { v.seq = 9; }, false},
        {"severity", [](vl::View& v) { v.activeAlerts[0].severity = Severity::Serious; }, true},
        {"evidence", [](vl::View& v) { v.activeAlerts[0].evidence = "cpuC=99"; }, true},
        {"one more open", [t](vl::View& v) {
             v.activeAlerts.push_back(alert(3, AlertKind::CpuHot, Severity::Info, t - 30, 0));
         }, true},
        {"open one gone", [](vl::View& v) { v.activeAlerts.clear(); }, true},
        {"past closed later", [](vl::View& v) { v.recentAlerts[0].closedAt += 5; }, true},
        {"past one gone", [](vl::View& v) { v.recentAlerts.clear(); }, true},
        {"language", [](vl::View&) { vl::setLang(vl::Lang::Vi); }, true},
    };
    for (const Case& c : cases) {
        // Set for each case, before the page is built, so that no case depends on the language
        // another one left.
        vl::setLang(vl::Lang::En);
        vl::View view;
        view.activeAlerts = {alert(1, AlertKind::CpuHot, Severity::Check, t - 60, 0, "cpuC=90")};
        view.recentAlerts = {alert(2, AlertKind::CpuHot, Severity::Info, t - 600, t - 300)};
        vl::AlertsPage page;
        page.setView(view);
        // Whether the page was rebuilt is judged by the address of its first widget. The old
        // widget is deleted only when events are flushed, after the comparison, so a new one
        // cannot have been given the same address.
        QPointer<QWidget> first = contentOf(page)->itemAt(0)->widget();
        c.change(view);
        page.setView(view);
        EXPECT_EQ(contentOf(page)->itemAt(0)->widget() != first.data(), c.rebuilds) << c.what;
        flushDeletes();
    }
    vl::setLang(vl::Lang::En);
}

TEST_F(AlertsPageTest, SameViewBuildsNothingOpeningRebuilds) {
    const std::int64_t t = now();
    vl::View view;
    view.activeAlerts = {alert(1, AlertKind::CpuHot, Severity::Check, t - 60, 0, "cpuC=90")};
    vl::AlertsPage page;
    page.setView(view);
    QPointer<QWidget> first = contentOf(page)->itemAt(0)->widget();
    const QString key = page.key();

    // The sequence number differs and the past list is as empty as before, so nothing shown has
    // changed and the key must stay the same.
    view.seq = 2;
    view.recentAlerts = {};
    page.setView(view);
    EXPECT_EQ(contentOf(page)->itemAt(0)->widget(), first.data());
    EXPECT_FALSE(first->isHidden());
    EXPECT_EQ(page.key(), key);

    // Opening rebuilds even though the key has not changed, because the "New" pills are decided at
    // that moment.
    page.opened(&view);
    EXPECT_TRUE(first->isHidden());  // hidden at once, deleted on the next turn
    EXPECT_NE(contentOf(page)->itemAt(0)->widget(), first.data());
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    // A changed evidence text changes the key.
    view.activeAlerts[0].evidence = "cpuC=95";
    page.setView(view);
    EXPECT_NE(page.key(), key);
}

// Only opened() settles which alerts are new. The first setView therefore shows no pill, although
// alert 5 is unseen; opening then marks alert 5 but not alert 6, which was seen already.
TEST_F(AlertsPageTest, NewPillsStayUntilOpenedAgain) {
    const std::int64_t t = now();
    vl::View view;
    view.activeAlerts = {alert(5, AlertKind::CpuHot, Severity::Check, t - 60, 0, "cpuC=90", false),
                         alert(6, AlertKind::RamFull, Severity::Check, t - 60, 0, "used=95", true)};
    vl::AlertsPage page;
    page.setView(view);
    EXPECT_EQ(shownTexts(page).count("New"), 0);

    page.opened(&view);
    EXPECT_EQ(shownTexts(page).count("New"), 1);

    // The same alerts marked as seen arrive while the page is open. The pill has to stay until the
    // next opened(), which then finds nothing new.
    vl::View seen = view;
    for (Alert& a : seen.activeAlerts) a.seen = true;
    page.setView(seen);
    EXPECT_EQ(shownTexts(page).count("New"), 1);

    page.opened(&seen);
    EXPECT_EQ(shownTexts(page).count("New"), 0);

    // The first call brings the pill back, so that the second one has something to clear: opening
    // without a view must forget the new alerts.
    page.opened(&view);
    page.opened(nullptr);
    EXPECT_EQ(shownTexts(page).count("New"), 0);
}

// Skips hidden buttons, which include replaced ones still waiting for deletion, and gives null
// when no shown button has the text.
QPushButton* buttonWithText(QWidget& page, const QString& text) {
    for (QPushButton* b : page.findChildren<QPushButton*>())
        if (b->text() == text && b->isVisibleTo(&page)) return b;
    return nullptr;
}

TEST_F(AlertsPageTest, NarrowPageFoldsThePastSection) {
    vl::View view;
    view.recentAlerts = {alert(1, AlertKind::RamFull, Severity::Check, kBase, kBase + 60)};
    vl::AlertsPage page;
    page.setView(view);
    // Qt holds back the resize event of a hidden widget until it is shown, so the page learns its
    // width only after show() and a turn of the event loop.
    page.resize(500, 700);
    page.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.narrow());
    EXPECT_TRUE(firstStartingWith(page, "● ").isEmpty());
    EXPECT_TRUE(firstStartingWith(page, "10/03").isEmpty());
    EXPECT_TRUE(vl::TipRegistry::interactiveWithoutTip(&page).empty());

    QPushButton* toggle = buttonWithText(page, "▾");
    ASSERT_NE(toggle, nullptr);
    bool exempt = false;
    // The fold button has no tip of its own, so it must be listed as exempt. The reason is
    // compared word for word, and changing it on the page means changing it here.
    for (const auto& e : vl::TipRegistry::exemptions())
        if (e.second == QString("nút thu gọn hay mở lịch sử: (i) của mục lịch sử nằm ngay cạnh")) exempt = true;
    EXPECT_TRUE(exempt);

    toggle->click();
    QCoreApplication::processEvents();  // new children of a shown page appear on the next turn
    EXPECT_TRUE(page.pastOpen());
    EXPECT_NE(buttonWithText(page, "▴"), nullptr);
    EXPECT_FALSE(firstStartingWith(page, "● ").isEmpty());
    EXPECT_FALSE(firstStartingWith(page, "10/03").isEmpty());
    EXPECT_TRUE(vl::TipRegistry::interactiveWithoutTip(&page).empty());

    // A wide page shows the history with no fold button at all, even though the section was opened
    // while narrow.
    page.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.narrow());
    EXPECT_EQ(buttonWithText(page, "▴"), nullptr);
    EXPECT_FALSE(firstStartingWith(page, "● ").isEmpty());
}

TEST_F(AlertsPageTest, SettingsButtonAsksForTheSettingsPage) {
    vl::AlertsPage page;
    int asked = 0;
    QObject::connect(&page, &vl::AlertsPage::openSettings, [&] { ++asked; });
    QPushButton* button = buttonWithText(page, "Open Settings");
    ASSERT_NE(button, nullptr);
    button->click();
    // Exactly one also catches a button whose click is connected twice.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(vl::TipRegistry::interactiveWithoutTip(&page).empty());
}

TEST_F(AlertsPageTest, DarkSkinChangesBadgeTextAndRebuilds) {
    const std::int64_t t = now();
    vl::View view;
    view.activeAlerts = {alert(1, AlertKind::CpuHot, Severity::Serious, t - 60, 0, "cpuC=99")};
    vl::AlertsPage page;
    page.setView(view);
    // The alerts are unchanged, but colours are written into each label's style sheet, so the page
    // must rebuild to show the new skin. No deletes are flushed here, and the visibility check in
    // the loop keeps the old badge from being read.
    page.setSkin(vl::palette(true, vl::Skin::Default));
    QString badgeStyle;
    for (QLabel* l : page.findChildren<QLabel*>())
        if (l->text() == "!!" && l->isVisibleTo(&page)) badgeStyle = l->styleSheet();
    EXPECT_TRUE(badgeStyle.contains("color:#15110d")) << badgeStyle.toStdString();
    EXPECT_TRUE(badgeStyle.contains(vl::palette(true, vl::Skin::Default).bad.name()));
}

}  // namespace
