/*
 * Drives a NoisePage through its states with a fake meter, a settable clock and a data folder
 * under a temporary HOME. A test writes noise.ini and noise.csv first, builds the page on top of
 * them, and steers the worker through the shared Control: queue() feeds levels, finishWith() ends
 * a measurement with a status. The worker's end reaches the page through the event loop, so tests
 * wait with waitFor() before they look at the outcome. Time stands still unless a test stores a
 * new value in now_, which holds milliseconds, while stored results count in seconds.
 */
#include "ui/pages/noise_page.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTime>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "core/fsx.h"
#include "engine/noise.h"
#include "fakes/fake_noise_meter.h"
#include "support/bad_files.h"
#include "support/env.h"
#include "support/files.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/noise_widgets.h"

namespace {

using vl::NoisePage;
using vl::T;
using Control = vl::test::FakeNoiseMeter::Control;

// Local time, because the page's idea of today is the local calendar day.
std::int64_t localMs(const QDate& d, const QTime& t) { return QDateTime(d, t).toMSecsSinceEpoch(); }

// The page under test lives in a local of the test body, so it is gone before the fixture members
// that its clock and meter use.
class NoisePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        vl::test::ensureApp();
        vl::setLang(vl::Lang::En);
        // Set before dataDir() is asked for, since the data folder is looked up under HOME;
        // otherwise the tests would write into the user's real settings.
        home_ = std::make_unique<vl::test::EnvGuard>("HOME", tmp_.path().c_str());
        vl::fsx::makeDirs(vl::dataDir());
        // Ten in the morning leaves room on both sides: results stored a minute or so earlier
        // still fall on the same day and count as today's.
        now_.store(localMs(QDate::currentDate(), QTime(10, 0)));
    }

    std::string ini() const { return vl::noiseIniPath(); }
    std::string csv() const { return vl::fsx::join(vl::dataDir(), "noise.csv"); }

    // On failure the ASSERT ends just this helper, not the test that called it; storeResult()
    // behaves alike. The header line is put in front here, so bodies hold the settings alone.
    void writeIni(const std::string& body) {
        ASSERT_TRUE(vl::fsx::writeAll(ini(), "# vl-noise 1\n" + body));
    }
    // Takes t in seconds, so callers divide now_ by 1000.
    void storeResult(std::int64_t t, double avg, double peak, int seconds = 10) {
        vl::NoiseResult r;
        r.t = t;
        r.avgDb = avg;
        r.peakDb = peak;
        r.seconds = seconds;
        ASSERT_TRUE(vl::NoiseStore(csv()).add(r));
    }

    // Each page gets a meter of its own, but the meters share control_, so a test can set access
    // or errors before the page exists and still see the worker's state after the page is gone.
    std::unique_ptr<NoisePage> makePage() {
        auto page = std::make_unique<NoisePage>(std::make_unique<vl::test::FakeNoiseMeter>(control_), nullptr,
                                                [this] { return now_.load(); });
        page->resize(800, 700);
        page->show();
        return page;
    }

    // Keeps the event loop running while it polls, so that queued calls from the worker get
    // delivered; gives false after 10 seconds.
    static bool waitFor(const std::function<bool()>& pred) { return QTest::qWaitFor(pred, 10000); }
    // For tests that expect nothing to happen and so have no condition to wait for. Several rounds
    // let events posted while handling others come through too.
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    vl::test::TempDir tmp_;
    // Declared after tmp_, so it is destroyed first, while the folder's object still exists.
    std::unique_ptr<vl::test::EnvGuard> home_;
    std::shared_ptr<Control> control_ = std::make_shared<Control>();
    std::atomic<std::int64_t> now_{0};
};

// ---------------------------------------------------------------- settings file

TEST_F(NoisePageTest, SettingsFileGivesSnappedValuesAndDefaults) {
    // The lengths that come through are 1, 5 and 15; the other values here fall back to 5 instead
    // of moving to the nearest, so 14 gives 5 and not 15. Likewise enabled=1 switches on, while
    // yes counts as off.
    struct Case {
        const char* body;  // nullptr: no file
        bool enabled;
        int minutes;
    } cases[] = {
        {nullptr, false, 5},
        {"enabled=1\nliveminutes=1\n", true, 1},
        {"enabled=1\nliveminutes=2\n", true, 5},
        {"enabled=0\nliveminutes=14\n", false, 5},
        {"liveminutes=15\n", false, 15},
        {"enabled=yes\nliveminutes=0\n", false, 5},
        {"enabled=1\nliveminutes=99\n", true, 5},
        {"enabled=1\nliveminutes=abc\n", true, 5},
    };
    for (const Case& c : cases) {
        vl::fsx::removeFile(ini());
        if (c.body) writeIni(c.body);
        EXPECT_EQ(NoisePage::enabled(), c.enabled) << (c.body ? c.body : "(none)");
        EXPECT_EQ(NoisePage::liveMinutes(), c.minutes) << (c.body ? c.body : "(none)");
    }
}

TEST_F(NoisePageTest, WritingKeepsOtherLinesAndPersistsTheLength) {
    writeIni("# mine\nother=x\nenabled=0\n");
    NoisePage::writeEnabled(true);
    NoisePage::writeLiveMinutes(15);
    EXPECT_TRUE(NoisePage::enabled());
    EXPECT_EQ(NoisePage::liveMinutes(), 15);
    const std::string text = vl::test::slurp(ini());
    // Compared as one run of text, so the changed enabled line must stay in its old place right
    // after the foreign ones, not move to the end.
    EXPECT_NE(text.find("# mine\nother=x\nenabled=1\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("# vl-noise 1\n", 0), 0u) << text;
}

TEST_F(NoisePageTest, WritingCreatesTheDataFolder) {
    vl::test::TempDir fresh;
    // SetUp made the data folder under the first HOME, so here writeEnabled() must create one
    // itself or the setting would be lost.
    vl::test::EnvGuard home("HOME", fresh.path().c_str());
    NoisePage::writeEnabled(true);
    EXPECT_TRUE(NoisePage::enabled());
}

// What could be read stays in force, the rest is kept beside a fresh file.
TEST_F(NoisePageTest, BadSettingsFileIsSetAsideAndWrittenFresh) {
    // The setting stands ahead of the padding, yet enabled is expected to be false: a file over
    // the size limit is refused as a whole, whereas a bad line costs just that line.
    const std::string big = "# vl-noise 1\nenabled=1\n#" + std::string(70000, 'x') + "\n";
    const struct {
        const char* name;
        std::string text;
        bool enabled;
        const char* fresh;
    } cases[] = {
        {"over the limit", big, false, "# vl-noise 1\n"},
        {"a bad line", "# vl-noise 1\nenabled=1\n\x01\x02garbage\n", true, "# vl-noise 1\nenabled=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vl::fsx::writeAll(ini(), c.text));
        // This read is what sets the file aside, so it has to come before the checks on the .bad
        // copy and the fresh file.
        EXPECT_EQ(NoisePage::enabled(), c.enabled);
        EXPECT_EQ(vl::test::slurp(ini() + ".bad"), c.text);
        EXPECT_EQ(vl::test::slurp(ini()), c.fresh);
        EXPECT_FALSE(NoisePage::settingsUnreadable());
        // Having set a file aside must not lock out later writes.
        NoisePage::writeLiveMinutes(15);
        EXPECT_EQ(NoisePage::liveMinutes(), 15);
    }
}

// A file that cannot be read reads as the defaults, is never written, and
// the page says so in one plain line; so does a measurements file.
TEST_F(NoisePageTest, UnreadableFilesAreKeptAndShown) {
    for (const char* file : {"noise.ini", "noise.csv"}) {
        for (const vl::test::UnreadableCase& c : vl::test::unreadableCases()) {
            SCOPED_TRACE(std::string(file) + ": " + c.name);
            const std::string path = vl::fsx::join(vl::dataDir(), file);
            std::string skip;
            // When the state cannot be set up here, the helper gives a reason and the case is
            // passed over, not failed.
            if (!vl::test::placeUnreadable(c.kind, path, "# vl-noise 1\nenabled=1\n", skip)) {
                ASSERT_FALSE(skip.empty());
                std::printf("skipped: %s\n", skip.c_str());
                continue;
            }
            const std::string before = vl::test::kindAt(path);
            auto page = makePage();
            EXPECT_FALSE(page->ui().fileNote->isHidden());
            EXPECT_EQ(page->ui().fileNote->text(), T("file.unread").arg(QLatin1String(file)));
            EXPECT_EQ(page->ui().fileNote->textFormat(), Qt::PlainText);
            // With noise.ini in the way, this write must leave the path as it was. In the
            // noise.csv round it concerns another file, which the loop removes at its end so the
            // next case starts without it.
            NoisePage::writeEnabled(true);
            if (std::string(file) == "noise.ini") {
                EXPECT_FALSE(NoisePage::enabled());
                EXPECT_TRUE(NoisePage::settingsUnreadable());
            } else {
                vl::NoiseResult r;
                r.t = now_.load() / 1000;
                r.avgDb = r.peakDb = 50;
                EXPECT_FALSE(vl::NoiseStore(csv()).add(r));
            }
            EXPECT_EQ(vl::test::kindAt(path), before);
            // Unlike a file with bad contents, this one is left where it is, with no .bad copy.
            EXPECT_FALSE(vl::fsx::exists(path + ".bad"));
            page.reset();
            vl::test::removePlaced(path);
            vl::fsx::removeFile(ini());
        }
    }
    auto page = makePage();
    EXPECT_TRUE(page->ui().fileNote->isHidden());
}

// ---------------------------------------------------------------- states

TEST_F(NoisePageTest, OffStartsNothingButStillShowsTheLatestResult) {
    storeResult(now_.load() / 1000 - 60, 62.4, 70.2);
    auto page = makePage();
    const auto& ui = page->ui();
    EXPECT_EQ(page->viewState(), NoisePage::Off);
    EXPECT_EQ(ui.title->text(), T("noise.v.off.t"));
    EXPECT_EQ(ui.subtitle->text(), T("noise.v.off.s"));
    EXPECT_EQ(ui.levelLabel->text(), T("noise.lvl.loud"));
    // 62.4 is rounded for the text, while the gauge keeps the exact value.
    EXPECT_EQ(ui.unitLabel->text(), QStringLiteral("62 dB"));
    EXPECT_DOUBLE_EQ(ui.gauge->value, 62.4);
    EXPECT_TRUE(ui.buttonsRow->isHidden());
    EXPECT_FALSE(ui.openSettingsRow->isHidden());

    ui.measureButton->click();
    // Called past the buttons: the methods themselves must refuse while the page is off, since
    // hiding the row does not stop other callers.
    page->onLiveClicked();
    page->startMeasure();
    page->startLive();
    settle();
    EXPECT_EQ(control_->measureCount(), 0);
    EXPECT_EQ(page->viewState(), NoisePage::Off);

    QSignalSpy spy(page.get(), &NoisePage::openSettings);
    ui.openSettingsButton->click();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(NoisePageTest, ButtonsAndRowsFollowTheState) {
    // The denied row has a stored result, yet Denied wins over Result. There the buttons stay
    // visible but disabled, beside the way to the settings; in the off row they are hidden.
    // Unknown access does not block measuring.
    struct Case {
        const char* name;
        bool enabled;
        vl::MicAccess access;
        bool stored;
        int state;
        bool measureOn, liveOn, buttonsShown, openSettingsShown;
        const char* title;
    } cases[] = {
        {"off", false, vl::MicAccess::Granted, false, NoisePage::Off, false, false, false, true, "noise.v.off.t"},
        {"empty", true, vl::MicAccess::Unknown, false, NoisePage::Empty, true, true, true, false, "noise.v.none.t"},
        {"result", true, vl::MicAccess::Granted, true, NoisePage::Result, true, true, true, false, "noise.v.normal.t"},
        {"denied", true, vl::MicAccess::Denied, true, NoisePage::Denied, false, false, true, true, "noise.v.denied.t"},
    };
    for (const Case& c : cases) {
        vl::fsx::removeFile(csv());
        writeIni(c.enabled ? "enabled=1\n" : "enabled=0\n");
        // Set before the page is built, so that its first state already reflects it.
        control_->setAccess(c.access);
        if (c.stored) storeResult(now_.load() / 1000 - 30, 45, 50);
        auto page = makePage();
        const auto& ui = page->ui();
        EXPECT_EQ(page->viewState(), c.state) << c.name;
        EXPECT_EQ(ui.measureButton->isEnabled(), c.measureOn) << c.name;
        EXPECT_EQ(ui.liveButton->isEnabled(), c.liveOn) << c.name;
        EXPECT_EQ(!ui.buttonsRow->isHidden(), c.buttonsShown) << c.name;
        EXPECT_EQ(!ui.openSettingsRow->isHidden(), c.openSettingsShown) << c.name;
        EXPECT_EQ(ui.title->text(), T(c.title)) << c.name;
        EXPECT_FALSE(ui.gauge->isHidden()) << c.name;
        EXPECT_TRUE(ui.strip->isHidden()) << c.name;
    }
}

TEST_F(NoisePageTest, ResultShowsTheLevelSentenceAndTiles) {
    writeIni("enabled=1\n");
    const std::int64_t t = localMs(QDate::currentDate(), QTime(9, 5)) / 1000;
    storeResult(t - 86400 * 3, 80, 85);  // an earlier day: not today's
    storeResult(t, 72.6, 81.5, 9);
    auto page = makePage();
    const auto& ui = page->ui();
    ASSERT_EQ(page->viewState(), NoisePage::Result);
    EXPECT_EQ(ui.title->text(), T("noise.v.very.t"));
    EXPECT_EQ(ui.subtitle->text(), T("noise.v.very.s").arg(QStringLiteral("73"), QStringLiteral("09:05"),
                                                            QStringLiteral("9")));
    EXPECT_EQ(ui.avgValue->text(), QStringLiteral("73 dB"));
    EXPECT_EQ(ui.avgSub->text(), T("noise.tile.avg.s").arg(QStringLiteral("09:05")));
    // 81.5 rounds up to 82. The older result's 85 must not come through, though it is the higher
    // peak.
    EXPECT_EQ(ui.peakValue->text(), QStringLiteral("82 dB"));
    EXPECT_EQ(ui.countValue->text(), QStringLiteral("1"));
    EXPECT_EQ(ui.dots->results.size(), 1u);
    EXPECT_TRUE(ui.dot->styleSheet().contains(page->skin().bad.name()));
}

TEST_F(NoisePageTest, TimeTextShowsTheDateOnlyForOtherDays) {
    const std::int64_t now = localMs(QDate(2024, 3, 10), QTime(8, 0)) / 1000;
    EXPECT_EQ(vl::noiseTimeText(now - 3600, now), QStringLiteral("07:00"));
    // The calendar day decides, not the age: 23:59 is just eight hours and a minute back but
    // already gets its date.
    EXPECT_EQ(vl::noiseTimeText(localMs(QDate(2024, 3, 9), QTime(23, 59)) / 1000, now), QStringLiteral("09/03 23:59"));
}

TEST_F(NoisePageTest, ResultOfLastNightLeavesTodayAfterMidnight) {
    writeIni("enabled=1\n");
    const QDate today = QDate::currentDate();
    // The result is 90 seconds old when the clock moves to 00:01, yet it leaves the count and the
    // dots. It stays in the average tile, now with its date.
    now_.store(localMs(today.addDays(-1), QTime(23, 59, 30)));
    storeResult(now_.load() / 1000, 50, 55);
    auto page = makePage();
    EXPECT_EQ(page->ui().countValue->text(), QStringLiteral("1"));
    EXPECT_EQ(page->ui().avgSub->text(), T("noise.tile.avg.s").arg(QStringLiteral("23:59")));
    now_.store(localMs(today, QTime(0, 1)));
    // Setting now_ sends no signal; apply() makes the page work out its day again.
    page->apply();
    EXPECT_EQ(page->ui().countValue->text(), QStringLiteral("0"));
    EXPECT_TRUE(page->ui().dots->results.empty());
    EXPECT_EQ(page->ui().avgSub->text(),
              T("noise.tile.avg.s").arg(QDateTime::fromMSecsSinceEpoch(localMs(today.addDays(-1), QTime(23, 59)))
                                            .toString(QStringLiteral("dd/MM HH:mm"))));
}

TEST_F(NoisePageTest, NarrowRuleFlipsOnlyWhenCrossing640) {
    auto page = makePage();
    auto* row = page->ui().rowLayout;
    page->resize(639, 600);
    EXPECT_TRUE(page->narrow());
    EXPECT_EQ(row->direction(), QBoxLayout::TopToBottom);
    // Already narrow, so a further resize below the limit must leave the direction alone. 640
    // itself counts as wide.
    page->resize(600, 600);
    EXPECT_EQ(row->direction(), QBoxLayout::TopToBottom);
    page->resize(640, 600);
    EXPECT_FALSE(page->narrow());
    EXPECT_EQ(row->direction(), QBoxLayout::LeftToRight);
}

TEST_F(NoisePageTest, EveryControlHasATip) {
    auto page = makePage();
    // Held by the test and destroyed before the page, since locals go in reverse order. A widget
    // deleted first takes itself off its parent, so nothing is deleted twice.
    std::unique_ptr<QWidget> section(page->settingsSection());
    std::unique_ptr<QWidget> row(page->clearRow());
    EXPECT_TRUE(vl::TipRegistry::interactiveWithoutTip(page.get()).empty());
    EXPECT_TRUE(vl::TipRegistry::interactiveWithoutTip(section.get()).empty());
    EXPECT_TRUE(vl::TipRegistry::interactiveWithoutTip(row.get()).empty());
}

// ---------------------------------------------------------------- measuring

TEST_F(NoisePageTest, MeasurementIsStoredWhenItEnds) {
    writeIni("enabled=1\n");
    auto page = makePage();
    // The signal covers measurements as well as live listening: one true at the start, one false
    // at the end.
    QSignalSpy live(page.get(), &NoisePage::liveChanged);
    page->ui().measureButton->click();
    ASSERT_EQ(page->viewState(), NoisePage::Measuring);
    ASSERT_EQ(live.count(), 1);
    EXPECT_TRUE(live.at(0).at(0).toBool());
    EXPECT_EQ(page->ui().measureButton->text(), T("noise.stop"));
    EXPECT_FALSE(page->ui().liveButton->isEnabled());
    EXPECT_FALSE(page->ui().strip->isHidden());
    EXPECT_FALSE(page->ui().pill->isHidden());
    EXPECT_TRUE(page->ui().gauge->isHidden());
    // The worker starts on its own thread, so the seconds asked for can be read from the fake once
    // it runs, not right after the click.
    ASSERT_TRUE(waitFor([&] { return control_->isRunning(); }));
    EXPECT_EQ(control_->secondsAsked(), 10);

    // A hundred blocks make the ten seconds expected below: ten blocks to a second.
    control_->finishWith(std::vector<double>(100, 60.0), vl::measure_status::Measured);
    ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; }));
    // The state may not change before the worker is done with, so both are checked at the same
    // moment.
    EXPECT_FALSE(page->workerRunning());
    ASSERT_EQ(live.count(), 2);
    EXPECT_FALSE(live.at(1).at(0).toBool());
    EXPECT_EQ(page->viewState(), NoisePage::Result);
    ASSERT_EQ(page->results().size(), 1u);
    EXPECT_NEAR(page->results()[0].avgDb, 60, 0.5);
    EXPECT_EQ(page->results()[0].seconds, 10);
    EXPECT_EQ(page->results()[0].t, now_.load() / 1000);
    // Read back through a separate store, to show that the result is on disk and not just in the
    // page's list.
    EXPECT_EQ(vl::NoiseStore(csv()).load().size(), 1u);
    EXPECT_EQ(page->access(), vl::MicAccess::Granted);
    EXPECT_TRUE(page->ui().strip->isHidden());
}

TEST_F(NoisePageTest, MeasuringTitleCountsWholeSecondsUpToTen) {
    writeIni("enabled=1\n");
    auto page = makePage();
    page->startMeasure();
    // The clock stands still, so this is the same moment the page took as its start.
    const std::int64_t start = now_.load();
    // Part seconds are cut, 3500 ms giving 3; the count is held at 10 and, when the clock is set
    // back, at 0. The state stays Measuring even at 25 seconds, because the end comes from the
    // worker, not from the clock.
    struct Case {
        std::int64_t after;
        const char* shown;
    } cases[] = {{0, "0"}, {999, "0"}, {3500, "3"}, {10000, "10"}, {25000, "10"}, {-5000, "0"}};
    for (const Case& c : cases) {
        now_.store(start + c.after);
        page->apply();
        EXPECT_EQ(page->ui().title->text(), T("noise.v.measuring.t").arg(QString::fromLatin1(c.shown), QStringLiteral("10")))
            << c.after;
    }
    page->stopMeasure();
    ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; }));
}

TEST_F(NoisePageTest, EarlyStopStoresWhatWasMeasured) {
    writeIni("enabled=1\n");
    auto page = makePage();
    page->ui().measureButton->click();
    control_->queue(std::vector<double>(15, 45.0));
    // Stopping sooner could cut off queued blocks. With 15 fed the measurement lasted 1.5 seconds,
    // stored as 1.
    ASSERT_TRUE(waitFor([&] { return control_->fedBlocks() == 15; }));
    page->ui().measureButton->click();  // the stop button
    ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; }));
    ASSERT_EQ(page->results().size(), 1u);
    EXPECT_EQ(page->results()[0].seconds, 1);
    EXPECT_NEAR(page->results()[0].avgDb, 45, 0.5);
}

TEST_F(NoisePageTest, MeasurementsThatYieldNothingStoreNothing) {
    // Status 0 is this table's own mark for a stop by the button. Hearing nothing or having no
    // input changes both state and access; a silent or empty measurement falls back to the earlier
    // result and leaves access Unknown.
    struct Case {
        const char* name;
        std::vector<double> blocks;
        bool silent;
        int status;  // 0: stopped by the button
        int state;
        vl::MicAccess access;
    } cases[] = {
        {"stopped before a block", {}, false, 0, NoisePage::Result, vl::MicAccess::Unknown},
        {"silent", {50, 50}, true, vl::measure_status::Measured, NoisePage::Result, vl::MicAccess::Unknown},
        {"nothing heard", {}, false, vl::measure_status::Nothing, NoisePage::Denied, vl::MicAccess::Denied},
        {"no input", {}, false, vl::measure_status::NoInput, NoisePage::NoMic, vl::MicAccess::NoDevice},
    };
    for (const Case& c : cases) {
        vl::fsx::removeFile(csv());
        writeIni("enabled=1\n");
        // With one result on file beforehand, a size of 1 at the end shows both that nothing was
        // added and that the old one was kept.
        storeResult(now_.load() / 1000 - 100, 66, 70);
        control_->setAccess(vl::MicAccess::Unknown);
        control_->silent = c.silent;
        auto page = makePage();
        page->startMeasure();
        if (c.status == 0) {
            page->onMeasureClicked();
        } else {
            control_->finishWith(c.blocks, c.status);
        }
        ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; })) << c.name;
        EXPECT_EQ(vl::NoiseStore(csv()).load().size(), 1u) << c.name;
        EXPECT_EQ(page->viewState(), c.state) << c.name;
        EXPECT_EQ(page->access(), c.access) << c.name;
        // The previous result stays on show where the state shows results.
        EXPECT_EQ(page->ui().unitLabel->text(), c.state == NoisePage::Result ? QStringLiteral("66 dB") : QString())
            << c.name;
    }
}

TEST_F(NoisePageTest, MeterThatThrowsCountsAsNoMicrophone) {
    writeIni("enabled=1\n");
    // The exception is raised on the worker's side, where letting it out would end the process;
    // the page must turn it into the NoMic state.
    control_->throwOnMeasure = true;
    auto page = makePage();
    page->startMeasure();
    ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; }));
    EXPECT_EQ(page->viewState(), NoisePage::NoMic);
}

TEST_F(NoisePageTest, LiveLevelsFeedTheTilesAndStrip) {
    writeIni("enabled=1\n");
    auto page = makePage();
    page->startMeasure();
    control_->queue({50, 70});
    ASSERT_TRUE(waitFor([&] { return control_->fedBlocks() == 2; }));
    // Fetches the levels fed so far at a known moment, rather than relying on when the page next
    // updates.
    page->refreshLive();
    const auto& ui = page->ui();
    EXPECT_EQ(ui.levelLabel->text(), T("noise.lvl.very"));
    EXPECT_EQ(ui.unitLabel->text(), QStringLiteral("70 dB"));
    EXPECT_EQ(ui.peakValue->text(), QStringLiteral("70 dB"));
    // (10^5 + 10^7) / 2 = 5.05 * 10^6, which is 67.03 dB; a plain mean would give 60. The level
    // and unit labels above follow the latest block instead, hence 70.
    EXPECT_EQ(ui.avgValue->text(), QStringLiteral("67 dB"));  // energy average of 50 and 70
    EXPECT_EQ(ui.avgSub->text(), T("noise.measure.tile.s"));
    EXPECT_EQ(ui.strip->values.size(), 2u);
    page->stopMeasure();
    ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; }));
}

TEST_F(NoisePageTest, DestroyingThePageWhileMeasuringEndsTheWorker) {
    writeIni("enabled=1\n");
    {
        auto page = makePage();
        page->startMeasure();
        ASSERT_TRUE(waitFor([&] { return control_->isRunning(); }));
    }
    // Checked without waiting: destroying the page has to stop and join the worker, which
    // otherwise would go on with a page that is gone.
    EXPECT_FALSE(control_->isRunning());
    settle();  // the discarded result must not reach the destroyed page
    EXPECT_TRUE(vl::NoiseStore(csv()).load().empty());
}

// ---------------------------------------------------------------- live listening

QString pillFor(const char* clock) { return T("noise.live.pill").arg(QString::fromLatin1(clock)); }

TEST_F(NoisePageTest, LivePillCountsDownAndTheDeadlineEndsListening) {
    writeIni("enabled=1\nliveminutes=5\n");
    auto page = makePage();
    QSignalSpy live(page.get(), &NoisePage::liveChanged);
    page->ui().liveButton->click();
    ASSERT_EQ(page->viewState(), NoisePage::Live);
    EXPECT_TRUE(page->live());
    EXPECT_EQ(page->ui().liveButton->text(), T("noise.live.stop"));
    EXPECT_FALSE(page->ui().measureButton->isEnabled());
    EXPECT_EQ(page->ui().pill->text(), pillFor("5:00"));
    ASSERT_TRUE(waitFor([&] { return control_->isRunning(); }));
    EXPECT_EQ(control_->secondsAsked(), 300);

    const std::int64_t start = now_.load();
    // The time left is rounded up to whole seconds: after 800 ms, 299.2 s remain and 5:00 stands;
    // after 299001 ms, 0.999 s remain and 0:01 stands. So 0:00 does not appear while there is time
    // left.
    struct Case {
        std::int64_t after;
        const char* shown;
    } cases[] = {{800, "5:00"}, {1000, "4:59"}, {240500, "1:00"}, {291000, "0:09"}, {299001, "0:01"}};
    for (const Case& c : cases) {
        now_.store(start + c.after);
        page->refreshLive();
        EXPECT_EQ(page->ui().pill->text(), pillFor(c.shown)) << c.after;
    }

    // Not visible: the deadline still ends it.
    page->hide();
    // 300000 ms is exactly the five minutes. Nothing calls refreshLive() here, so the page has to
    // notice by itself; the fake gets no finishWith() either, so the page must stop the worker
    // too.
    now_.store(start + 300000);
    ASSERT_TRUE(waitFor([&] { return !page->live(); }));
    EXPECT_EQ(page->endNote(), T("noise.live.off.time"));
    EXPECT_EQ(page->viewState(), NoisePage::Empty);
    ASSERT_TRUE(waitFor([&] { return !control_->isRunning(); }));
    ASSERT_GE(live.count(), 2);
    EXPECT_FALSE(live.last().at(0).toBool());
    EXPECT_TRUE(vl::NoiseStore(csv()).load().empty());
}

TEST_F(NoisePageTest, LiveEndedByTheMeterTellsWhy) {
    // A Measured status alone does not mean that the time ran out: with no block heard it counts
    // as a failure, yet the state is still Empty. NoInput is the status that leads to NoMic.
    struct Case {
        const char* name;
        std::vector<double> blocks;
        int status;
        const char* note;
        int state;
    } cases[] = {
        {"ran out", {55, 56}, vl::measure_status::Measured, "noise.live.off.time", NoisePage::Empty},
        {"no block", {}, vl::measure_status::Measured, "noise.live.off.fail", NoisePage::Empty},
        {"no input", {}, vl::measure_status::NoInput, "noise.live.off.fail", NoisePage::NoMic},
    };
    for (const Case& c : cases) {
        writeIni("enabled=1\nliveminutes=1\n");
        // The control outlives the page, so access changed by one case could otherwise carry over
        // to the next.
        control_->setAccess(vl::MicAccess::Granted);
        auto page = makePage();
        page->startLive();
        ASSERT_TRUE(waitFor([&] { return control_->isRunning(); })) << c.name;
        control_->finishWith(c.blocks, c.status);
        ASSERT_TRUE(waitFor([&] { return !page->live(); })) << c.name;
        EXPECT_EQ(page->endNote(), T(c.note)) << c.name;
        EXPECT_EQ(page->viewState(), c.state) << c.name;
        EXPECT_TRUE(page->ui().subtitle->text().startsWith(T(c.note) + QLatin1Char(' '))) << c.name;
        EXPECT_TRUE(vl::NoiseStore(csv()).load().empty()) << c.name;
    }
}

TEST_F(NoisePageTest, LateEndOfAnEarlierListeningChangesNothing) {
    writeIni("enabled=1\n");
    auto page = makePage();
    page->startLive();
    ASSERT_TRUE(waitFor([&] { return control_->isRunning(); }));
    page->onLiveClicked();  // stop
    EXPECT_FALSE(page->live());
    EXPECT_TRUE(page->endNote().isEmpty());
    page->startLive();  // again at once; the first worker's end is still queued
    ASSERT_EQ(page->liveGen(), 2);
    settle();
    // The end is also delivered by hand, with the number of the first listening. Since liveGen()
    // is 2 by now, it must neither stop the second listening nor mark the microphone as missing.
    page->liveEnded(1, vl::measure_status::NoInput, 0);
    EXPECT_TRUE(page->live());
    EXPECT_EQ(page->viewState(), NoisePage::Live);
    EXPECT_NE(page->access(), vl::MicAccess::NoDevice);
    page->stopLive(NoisePage::User);
    ASSERT_TRUE(waitFor([&] { return !control_->isRunning(); }));
}

TEST_F(NoisePageTest, LateLiveEndDoesNotBlockAMeasurementThatFollows) {
    writeIni("enabled=1\n");
    auto page = makePage();
    page->startLive();
    ASSERT_TRUE(waitFor([&] { return control_->isRunning(); }));
    page->stopLive(NoisePage::User);
    page->startMeasure();  // joins the live worker; its end is still queued
    ASSERT_EQ(page->viewState(), NoisePage::Measuring);
    // Lets the queued end of the live worker arrive. It must not be taken for the end of the
    // measurement, whose own worker is still running.
    settle();
    EXPECT_EQ(page->viewState(), NoisePage::Measuring);
    EXPECT_TRUE(page->workerRunning());
    // One block, well under a second, is still enough for a result.
    control_->finishWith({60}, vl::measure_status::Measured);
    ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; }));
    EXPECT_EQ(page->results().size(), 1u);
}

TEST_F(NoisePageTest, LeavingShowsItsNoteBeforeTheEmptySubtitleOnly) {
    // The note is recorded in both rounds, but a stored result brings the page back to Result,
    // whose subtitle leaves it out.
    for (bool stored : {false, true}) {
        vl::fsx::removeFile(csv());
        writeIni("enabled=1\n");
        if (stored) storeResult(now_.load() / 1000 - 10, 45, 50);
        auto page = makePage();
        page->startLive();
        page->stopLive(NoisePage::Leave);
        EXPECT_EQ(page->endNote(), T("noise.live.off.leave"));
        const QString sub = page->ui().subtitle->text();
        if (stored) {
            EXPECT_EQ(page->viewState(), NoisePage::Result);
            EXPECT_FALSE(sub.contains(T("noise.live.off.leave"))) << sub.toStdString();
        } else {
            EXPECT_EQ(sub, T("noise.live.off.leave") + QLatin1Char(' ') + T("noise.v.none.s"));
        }
        page->stopLive(NoisePage::Hidden);  // no longer live: nothing changes
        EXPECT_EQ(page->endNote(), T("noise.live.off.leave"));
        ASSERT_TRUE(waitFor([&] { return !control_->isRunning(); }));
    }
}

TEST_F(NoisePageTest, HiddenStopAndANewStartClearTheNote) {
    writeIni("enabled=1\n");
    auto page = makePage();
    page->startLive();
    page->stopLive(NoisePage::Hidden);
    EXPECT_EQ(page->endNote(), T("noise.live.off.hidden"));
    // Starts while the live worker may still be winding down; the new start must clear the note at
    // once, before anything is measured.
    page->startMeasure();
    EXPECT_TRUE(page->endNote().isEmpty());
    page->stopMeasure();
    ASSERT_TRUE(waitFor([&] { return page->viewState() != NoisePage::Measuring; }));
}

}  // namespace
