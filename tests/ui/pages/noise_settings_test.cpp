/*
 * Drives the settings part of NoisePage through its real widgets, with a fake meter in place of a
 * microphone and with the ini and CSV files of a temporary home. A test first prepares files and
 * the access state, then builds a Rig, acts on the widgets or the page, and reads back labels,
 * view state and stored files. The fixture and the fake meter inside the page share one Control,
 * so a test still steers the meter after the page has taken ownership of it. Meter events reach
 * the page later, so such checks wait in the event loop.
 */
#include "ui/pages/noise_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <string>

#include "core/fsx.h"
#include "engine/noise.h"
#include "fakes/fake_noise_meter.h"
#include "support/env.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/texts.h"
#include "ui/pages/noise_page.h"

namespace {

using vl::NoisePage;
using vl::T;
using Control = vl::test::FakeNoiseMeter::Control;

class NoiseSettingsTest : public ::testing::Test {
protected:
    // HOME is replaced before dataDir() is used here, so a data path derived from HOME lands in
    // tmp_ and not among the real user's files.
    void SetUp() override {
        vl::test::ensureApp();
        vl::setLang(vl::Lang::En);
        home_ = std::make_unique<vl::test::EnvGuard>("HOME", tmp_.path().c_str());
        vl::fsx::makeDirs(vl::dataDir());
    }

    std::string csv() const { return vl::fsx::join(vl::dataDir(), "noise.csv"); }
    // Puts the header line in front, so callers pass just key=value lines. A failed ASSERT returns
    // from this helper alone; the calling test runs on.
    void writeIni(const std::string& body) {
        ASSERT_TRUE(vl::fsx::writeAll(vl::noiseIniPath(), "# vl-noise 1\n" + body));
    }
    // The peak is set 3 dB above the average: 50 is stored with a peak of 53.
    void storeResult(std::int64_t t, double avg) {
        vl::NoiseResult r;
        r.t = t;
        r.avgDb = avg;
        r.peakDb = avg + 3;
        r.seconds = 10;
        ASSERT_TRUE(vl::NoiseStore(csv()).add(r));
    }

    // The page with both settings pieces built and placed on a host.
    struct Rig {
        // Members die in reverse order, so the host goes first and takes the settings widgets
        // parented to it along; the page follows.
        std::unique_ptr<NoisePage> page;
        std::unique_ptr<QWidget> host;
    };
    Rig makeRig() {
        Rig r;
        r.page = std::make_unique<NoisePage>(std::make_unique<vl::test::FakeNoiseMeter>(control_));
        r.host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(r.host.get());
        // The layout hands the section to the host as its child, so from here the host deletes it,
        // not the page.
        layout->addWidget(r.page->settingsSection());
        layout->addWidget(r.page->clearRow());
        r.host->show();
        return r;
    }

    // Runs the event loop until pred holds or ten seconds pass. A plain sleep would block the GUI
    // thread and with it the queued events being waited for.
    static bool waitFor(const std::function<bool()>& pred) { return QTest::qWaitFor(pred, 10000); }

    // Presses `button` on the next question box that opens.
    static void answerNextQuestion(QMessageBox::StandardButton button) {
        // Must be armed before the click that opens the box: the modal box holds up the caller,
        // and the timer fires inside the box's own event loop. It ticks on until a box is found,
        // so arm it just for an action that opens one.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // The box must offer this button, since button() gives null for one it lacks.
                box->button(button)->click();
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(5);
    }

    vl::test::TempDir tmp_;
    std::unique_ptr<vl::test::EnvGuard> home_;
    // Shared with the meter, so it stays usable after the page and its meter are destroyed.
    std::shared_ptr<Control> control_ = std::make_shared<Control>();
};

TEST_F(NoiseSettingsTest, PermissionPillFollowsAccess) {
    const vl::Palette pal;
    // Access 7 lies outside the known 0 to 3 and must fall back to the pill, colour and text of 0.
    struct Case {
        int access;
        const char* pill;
        QColor colour;
        const char* text;
    } cases[] = {
        {0, "noise.cfg.pn.0", pal.warn, "noise.cfg.perm.unknown"},
        {1, "noise.cfg.pn.1", pal.ok, "noise.cfg.perm.granted"},
        {2, "noise.cfg.pn.2", pal.bad, "noise.cfg.perm.denied"},
        {3, "noise.cfg.pn.3", pal.muted, "noise.cfg.perm.nodev"},
        {7, "noise.cfg.pn.0", pal.warn, "noise.cfg.perm.unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vl::permPillText(c.access), T(c.pill)) << c.access;
        EXPECT_EQ(vl::permPillColor(c.access, pal), c.colour) << c.access;
        EXPECT_EQ(NoisePage::permText(c.access), T(c.text)) << c.access;
    }
    EXPECT_EQ(vl::permPillStyle(QColor(0x11, 0x22, 0x33)),
              QStringLiteral("background:#112233;color:#fff;border:1px solid #112233;border-radius:8px;padding:0 8px;"
                             "font-size:10px;font-weight:600;"));
}

TEST_F(NoiseSettingsTest, SectionShowsTheMeterAccessAndTheSettingsRowOnlyWhenDenied) {
    // The row needs both a denied access and a link; the last case drops the link alone and the
    // row goes.
    struct Case {
        vl::MicAccess access;
        bool withLink;
        bool rowShown;
        const char* pill;
    } cases[] = {
        {vl::MicAccess::Unknown, true, false, "noise.cfg.pn.0"},
        {vl::MicAccess::Granted, true, false, "noise.cfg.pn.1"},
        {vl::MicAccess::Denied, true, true, "noise.cfg.pn.2"},
        {vl::MicAccess::Denied, false, false, "noise.cfg.pn.2"},
    };
    for (const Case& c : cases) {
        writeIni("enabled=1\n");
        control_->setAccess(c.access);
        Rig rig = makeRig();
        // Set after the page is built, so the setter itself has to bring the row up to date.
        rig.page->setPrivacyLink(c.withLink ? QStringLiteral("x-test:privacy") : QString());
        const auto& ui = rig.page->ui();
        EXPECT_EQ(ui.permPill->text(), T(c.pill));
        // isHidden() reads the widget's own hide flag, so the answer doesn't depend on whether the
        // host is on screen yet.
        EXPECT_EQ(!ui.openSysRow->isHidden(), c.rowShown) << int(c.access) << c.withLink;
        EXPECT_EQ(rig.page->permState(), int(c.access));
    }
}

TEST_F(NoiseSettingsTest, NoMicrophoneLearnedFromAMeasurementShowsInThePill) {
    writeIni("enabled=1\n");
    Rig rig = makeRig();
    rig.page->startMeasure();
    // State 3 comes from the outcome of a measurement here, not from the access the meter reports.
    control_->end(vl::measure_status::NoInput);
    ASSERT_TRUE(waitFor([&] { return rig.page->viewState() != NoisePage::Measuring; }));
    EXPECT_EQ(rig.page->ui().permPill->text(), T("noise.cfg.pn.3"));
    EXPECT_EQ(rig.page->ui().permTextLabel->text(), T("noise.cfg.perm.nodev"));
    EXPECT_EQ(rig.page->permState(), 3);
}

TEST_F(NoiseSettingsTest, SwitchingOnAsksAndShowsTheAnswerWhenItArrives) {
    control_->setAccess(vl::MicAccess::Unknown);
    // Holds the reply back until answer() is called, which leaves time to check the page between
    // question and answer.
    control_->deferAnswers = true;
    Rig rig = makeRig();
    const auto& ui = rig.page->ui();
    // No ini was written, so the page starts switched off.
    ASSERT_FALSE(ui.enableBox->isChecked());
    EXPECT_EQ(rig.page->viewState(), NoisePage::Off);

    ui.enableBox->setChecked(true);
    EXPECT_TRUE(NoisePage::enabled());
    EXPECT_EQ(control_->requests, 1);
    // Being on without stored results gives Empty; an open permission question alone doesn't count
    // as Denied.
    EXPECT_EQ(rig.page->viewState(), NoisePage::Empty);
    EXPECT_EQ(ui.permPill->text(), T("noise.cfg.pn.0"));
    EXPECT_TRUE(ui.permPill->styleSheet().contains(rig.page->skin().warn.name()));

    control_->answer(vl::MicAccess::Denied);  // from another thread
    ASSERT_TRUE(waitFor([&] { return ui.permPill->text() == T("noise.cfg.pn.2"); }));
    EXPECT_EQ(rig.page->viewState(), NoisePage::Denied);
}

TEST_F(NoiseSettingsTest, AnswerAfterThePageIsGoneChangesNothing) {
    control_->setAccess(vl::MicAccess::Unknown);
    control_->deferAnswers = true;
    {
        Rig rig = makeRig();
        rig.page->ui().enableBox->setChecked(true);
        rig.host.reset();  // the section dies with its host; the page after it
    }
    control_->answer(vl::MicAccess::Granted);
    // Gives a reply queued from another thread the chance to be delivered. The test passes if that
    // touches no destroyed object.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(NoiseSettingsTest, PageOutlivingItsSectionStillReloads) {
    writeIni("enabled=1\n");
    Rig rig = makeRig();
    rig.host.reset();
    rig.page->reload();
    rig.page->setPrivacyLink(QStringLiteral("x-test:privacy"));
    // The pointers in ui() must turn null once the section is deleted, and reload() and
    // setPrivacyLink() have to cope with that.
    EXPECT_EQ(rig.page->ui().permPill, nullptr);
    EXPECT_EQ(rig.page->ui().countLabel, nullptr);
}

TEST_F(NoiseSettingsTest, SwitchingOffEndsLiveListeningWithoutANote) {
    writeIni("enabled=1\n");
    Rig rig = makeRig();
    rig.page->startLive();
    // The meter starts later than startLive() returns; switching off earlier would test a start
    // that had not happened yet.
    ASSERT_TRUE(waitFor([&] { return control_->isRunning(); }));
    rig.page->ui().enableBox->setChecked(false);
    EXPECT_FALSE(NoisePage::enabled());
    EXPECT_FALSE(rig.page->live());
    EXPECT_TRUE(rig.page->endNote().isEmpty());
    EXPECT_EQ(rig.page->viewState(), NoisePage::Off);
    ASSERT_TRUE(waitFor([&] { return !control_->isRunning(); }));
}

TEST_F(NoiseSettingsTest, SwitchingOffStopsAMeasurementAndKeepsWhatItHeard) {
    writeIni("enabled=1\n");
    Rig rig = makeRig();
    rig.page->startMeasure();
    control_->queue(std::vector<double>(12, 58.0));
    // All 12 blocks must be heard first, or the stored average could rest on fewer blocks or on
    // none.
    ASSERT_TRUE(waitFor([&] { return control_->fedBlocks() == 12; }));
    rig.page->ui().enableBox->setChecked(false);
    ASSERT_TRUE(waitFor([&] { return rig.page->viewState() != NoisePage::Measuring; }));
    // The result is saved, yet the view goes to Off and not to Result, because the switch outranks
    // stored measurements.
    EXPECT_EQ(rig.page->viewState(), NoisePage::Off);
    ASSERT_EQ(vl::NoiseStore(csv()).load().size(), 1u);
    EXPECT_NEAR(vl::NoiseStore(csv()).load()[0].avgDb, 58, 0.5);
}

TEST_F(NoiseSettingsTest, LengthBoxShowsAndWritesTheLength) {
    writeIni("enabled=1\nliveminutes=15\n");
    Rig rig = makeRig();
    QComboBox* box = rig.page->ui().liveBox;
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), T("noise.live.min").arg(QStringLiteral("1")));
    EXPECT_EQ(box->currentData().toInt(), 15);

    box->setCurrentIndex(0);
    EXPECT_EQ(NoisePage::liveMinutes(), 1);
    rig.page->startLive();
    // The deadline is fixed when listening starts, with 1 minute chosen. Picking 15 minutes later
    // changes the setting but neither this deadline nor the 60 seconds asked of the meter.
    const std::int64_t deadline = rig.page->deadlineMs();
    box->setCurrentIndex(2);
    EXPECT_EQ(NoisePage::liveMinutes(), 15);
    EXPECT_EQ(rig.page->deadlineMs(), deadline);
    ASSERT_TRUE(waitFor([&] { return control_->isRunning(); }));
    EXPECT_EQ(control_->secondsAsked(), 60);
    rig.page->stopLive(NoisePage::User);
    ASSERT_TRUE(waitFor([&] { return !control_->isRunning(); }));
}

TEST_F(NoiseSettingsTest, DeleteRowCountsAllKeptMeasurementsAndClearsOnYesOnly) {
    writeIni("enabled=1\n");
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // Ages of five days, one day and one minute: the count must be 3, so older days are included.
    storeResult(now - 86400 * 5, 50);
    storeResult(now - 86400, 52);
    storeResult(now - 60, 54);
    Rig rig = makeRig();
    const auto& ui = rig.page->ui();
    EXPECT_EQ(ui.countLabel->text(), T("noise.cfg.count").arg(QStringLiteral("3")));

    // Answering No must leave all three rows in the file and the latest result on show.
    answerNextQuestion(QMessageBox::No);
    ui.clearButton->click();
    EXPECT_EQ(vl::NoiseStore(csv()).load().size(), 3u);
    EXPECT_EQ(rig.page->viewState(), NoisePage::Result);

    answerNextQuestion(QMessageBox::Yes);
    ui.clearButton->click();
    EXPECT_TRUE(vl::NoiseStore(csv()).load().empty());
    EXPECT_EQ(ui.countLabel->text(), T("noise.cfg.count").arg(QStringLiteral("0")));
    EXPECT_EQ(rig.page->viewState(), NoisePage::Empty);
    EXPECT_EQ(ui.levelLabel->text(), QStringLiteral("\u2014"));
}

}  // namespace
