/*
 * Tests the settings page and the two-column frame it sits in. The first tests drive a bare
 * CfgPage: how it switches between one and two columns, folds its groups and tints their symbols.
 * The others use the SettingsTest fixture, which builds a page from a state, an input and a fake
 * power backend, and writes the signals it sends to a text log. A test changes the fixture's
 * members first and then calls build(), acts on controls found by name, and compares the log, the
 * recorded questions and the label texts.
 */
#include "ui/pages/settings_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_power.h"
#include "support/page_fixture.h"
#include "support/page_probe.h"
#include "support/pixels.h"
#include "support/qt_app.h"
#include "ui/common/builders.h"
#include "ui/common/palette.h"
#include "ui/common/texts.h"
#include "ui/pages/cfg_page.h"

namespace vl {
namespace {

// The colour of the most opaque pixel a symbol label shows.
QColor symbolColour(const QLabel* label) {
  // A label without a pixmap gives an empty image, so the loops do not run and the transparent
  // start value is returned.
  const QImage img = label->pixmap(Qt::ReturnByValue).toImage();
  QColor best(Qt::transparent);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Pixels at a symbol's smoothed edge are partly transparent, so the most opaque one is the
      // best witness of the ink. On equal alpha the first one found is kept.
      if (c.alpha() > best.alpha()) best = c;
    }
  return best;
}

TEST(CfgPageLayout, NarrowFoldsGroupsToTheirDefaults) {
  test::ensureApp();
  CfgPage page;
  QVBoxLayout* body = nullptr;
  // The mix of open and closed groups tells a restored default apart from opening or closing them
  // all.
  const bool defaults[] = {true, false, false, true, false, false};
  std::vector<QFrame*> boxes;
  for (bool open : defaults) {
    QFrame* box = makeBox(QStringLiteral("group"), &body);
    body->addWidget(new QLabel(QStringLiteral("content")));
    page.addGroup(box, open, "theme");
    boxes.push_back(box);
  }
  // The test puts the column row into the page's layout itself, and does so before relayout()
  // spreads the groups over the columns.
  page.rootLayout->addLayout(page.columnsRow);
  page.resize(1000, 600);
  page.relayout(true);
  // Qt holds back the resize event of a hidden widget until it is shown. With the page visible,
  // each resize() below takes effect at once, without an event loop.
  page.show();

  // Item 0 of a box is its header and item 1 its content. isHidden() tells whether the content
  // itself was hidden, whatever the state of its parents.
  auto bodyShown = [&](size_t i) { return !boxes[i]->layout()->itemAt(1)->widget()->isHidden(); };
  EXPECT_FALSE(page.narrow);
  EXPECT_EQ(page.leftColumn->count(), 4);  // three groups and a stretch
  EXPECT_EQ(page.rightColumn->count(), 4);
  // With two columns each group is open, including those whose default is closed.
  for (size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(bodyShown(i)) << i;

  // 759 is the widest narrow page and 760 the narrowest with two columns, so the two resizes pin
  // the limit from both sides.
  page.resize(759, 600);
  EXPECT_TRUE(page.narrow);
  // All six groups now stand in the left column, again followed by the stretch.
  EXPECT_EQ(page.leftColumn->count(), 7);
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(bodyShown(i), defaults[i]) << i;
    EXPECT_FALSE(page.groups[i].arrow->isHidden());
    EXPECT_EQ(page.groups[i].header->cursor().shape(), Qt::PointingHandCursor);
  }
  // A click on a closed header opens it.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // Group 1 is closed by default, so only the click can have opened it. sendEvent delivers at
  // once, so the result can be read on the next line.
  QCoreApplication::sendEvent(page.groups[1].header, &release);
  EXPECT_TRUE(bodyShown(1));
  EXPECT_EQ(page.groups[1].arrow->text(), QString::fromUtf8("\xE2\x96\xBE"));

  page.resize(760, 600);
  EXPECT_FALSE(page.narrow);
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(bodyShown(i));
    // With two columns nothing can be folded, so the arrow goes away.
    EXPECT_TRUE(page.groups[i].arrow->isHidden());
  }
  page.resize(700, 600);  // back to narrow: the user's opening is forgotten
  EXPECT_FALSE(bodyShown(1));

  EXPECT_EQ(page.cfgIcons().size(), boxes.size());
  boxes.clear();
}

// Inside its scroll area the page never gets narrower than its two-column
// minimum, so the switch follows the width the area offers.
TEST(CfgPageLayout, SwitchFollowsTheScrollAreasWidth) {
  test::ensureApp();
  // On the heap because the scroll area takes ownership of the page. Deleting the area at the end
  // deletes the page as well.
  auto* page = new CfgPage;
  QVBoxLayout* body = nullptr;
  for (int i = 0; i < 6; ++i) {
    QFrame* box = makeBox(QStringLiteral("group"), &body);
    auto* wide = new QLabel(QStringLiteral("content"));
    wide->setMinimumWidth(380);  // two columns need more than 760 pixels
    body->addWidget(wide);
    page->addGroup(box, true, "theme");
  }
  page->rootLayout->addLayout(page->columnsRow);
  page->relayout(true);
  QScrollArea* area = makeScrollArea(page);
  // The widths cross the limit in both directions. The last case checks that a page once narrow
  // finds its way back to two columns.
  struct Case {
    int width;
    bool narrow;
  } cases[] = {{1300, false}, {700, true}, {500, true}, {1300, false}};
  for (const Case& c : cases) {
    area->resize(c.width, 600);
    area->show();
    // A layout change posts further events, so the queue is run several times to let the sizes
    // settle before they are read.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(page->narrow, c.narrow) << c.width;
    // A maximum of 0 means that there is nothing to scroll sideways, so the page fits the area's
    // width.
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << c.width << ": a column is cut off";
  }
  delete area;
}

// Symbols are drawn in the colour last given, also those added later; a
// symbol whose group is gone is dropped rather than drawn.
TEST(CfgPageLayout, SymbolsTakeTheColourGivenAndForgetGoneLabels) {
  test::ensureApp();
  const QColor first(0x20, 0x80, 0x20);
  const QColor second(0xC0, 0x30, 0x30);
  CfgPage page;
  page.rootLayout->addLayout(page.columnsRow);
  // Given while there are no groups yet, so the page has to remember the colour for those added
  // afterwards.
  page.retintCfgIcons(first);
  QVBoxLayout* body = nullptr;
  QFrame* gone = makeBox(QStringLiteral("gone"), &body);
  page.addGroup(gone, true, "bell");
  page.addGroup(makeBox(QStringLiteral("kept"), &body), true, "heat");
  ASSERT_EQ(page.cfgIcons().size(), 2u);
  for (const CfgIcon& icon : page.cfgIcons()) EXPECT_TRUE(test::near(symbolColour(icon.label), first, 8));

  // Deleting the box destroys its symbol label too. The retint that follows has to notice this,
  // since painting through the old pointer would touch freed memory.
  delete gone;
  page.retintCfgIcons(second);
  ASSERT_EQ(page.cfgIcons().size(), 1u);
  EXPECT_EQ(page.cfgIcons()[0].symbol, QStringLiteral("heat"));
  EXPECT_TRUE(test::near(symbolColour(page.cfgIcons()[0].label), second, 8));
  page.addGroup(makeBox(QStringLiteral("later"), &body), true, "data");
  // No retint comes after this group was added, so its symbol can only have taken the remembered
  // colour.
  EXPECT_TRUE(test::near(symbolColour(page.cfgIcons().back().label), second, 8));
}

// The bool overload keeps a switch readable in the log: without it a bool would convert to int and
// be written as 1 instead of true.
QString shown(bool v) { return QLatin1String(v ? "true" : "false"); }
QString shown(int v) { return QString::number(v); }

// A page on a power backend that offers sleep only, its questions answered
// by the test and every change it reports written to `log`.
class SettingsTest : public ::testing::Test {
 public:
  // Each test starts with a page already built from the default state. One that changes state,
  // input or the backend's abilities has to call build() again, because those are handed over at
  // construction.
  void SetUp() override {
    test::ensureApp();
    power->throttleOk = false;
    input = test::englishInput();
    build();
  }
  // The page goes first, while the members its callbacks write to still exist. Deletions that Qt
  // has postponed are then carried out, so none is left for the next test.
  void TearDown() override {
    page.reset();
    test::flushDeletes();
  }

  // Replaces the page with one made from the current members. Only `log` is emptied: asked, told
  // and confirms keep growing over several builds unless the test clears them.
  void build() {
    SettingsPage::Deps d;
    d.ask = [this](const QString& title, const QString& text) {
      asked.push_back(title + "|" + text);
      return answer;
    };
    d.tell = [this](const QString& title, const QString& text) { told.push_back(title + "|" + text); };
    d.confirmHibernate = [this](bool turnOn) {
      confirms.push_back(turnOn);
      return answer;
    };
    d.power = power;
    // Assignment alone would construct the new page while the old one still lived. Resetting first
    // makes sure that the two never exist side by side.
    page.reset();
    page = std::make_unique<SettingsPage>(d, state, input, noise);
    // The signals are connected after construction, so the log holds what the page reports from
    // here on.
    log.clear();
    SettingsPage* p = page.get();
    // Makes a slot that logs a name and a value, such as "medStart 690". It is generic, so one
    // helper serves signals that carry a bool and those that carry a number. It keeps only the
    // pointer to the name, which is why names are string literals.
    auto note = [this](const char* what) {
      return [this, what](auto v) { log << QLatin1String(what) + QLatin1Char(' ') + shown(v); };
    };
    // The page is also the context object of each connection, so the connections end with it and
    // build() need not undo them.
    QObject::connect(p, &SettingsPage::langChanged, p,
                     [this](Lang l) { log << (l == Lang::Vi ? "lang vi" : "lang en"); });
    QObject::connect(p, &SettingsPage::themeChanged, p, note("theme"));
    QObject::connect(p, &SettingsPage::skinChanged, p, note("skin"));
    QObject::connect(p, &SettingsPage::notifyToggled, p, note("notify"));
    QObject::connect(p, &SettingsPage::meditatingToggled, p, note("meditating"));
    QObject::connect(p, &SettingsPage::medScheduledToggled, p, note("medScheduled"));
    QObject::connect(p, &SettingsPage::medStartChanged, p, note("medStart"));
    QObject::connect(p, &SettingsPage::medEndChanged, p, note("medEnd"));
    QObject::connect(p, &SettingsPage::hotThresholdChanged, p, note("hotThreshold"));
    QObject::connect(p, &SettingsPage::hotActionChanged, p, note("hotAction"));
    QObject::connect(p, &SettingsPage::hibernateChanged, p, note("hibernate"));
    QObject::connect(p, &SettingsPage::clearBatteryHistory, p, [this] { log << "clearBatteryHistory"; });
  }

  // Finds a child widget by name. A missing one fails the test but does not stop it, and null is
  // returned, so a widget that may rightly be absent is looked up with test::part instead.
  template <typename T>
  T* part(const char* name) {
    T* w = test::part<T>(*page, name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The data of every item of the over-heat action combo.
  std::vector<int> offered() {
    std::vector<int> out;
    auto* combo = part<QComboBox>("hotAction");
    for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemData(i).toInt());
    return out;
  }

  // Shared with the page, so a test can still change what the backend answers after the page was
  // built.
  std::shared_ptr<test::FakePower> power = std::make_shared<test::FakePower>();
  SettingsPage::State state;
  PageInput input;
  SettingsPage::NoiseParts noise;
  std::unique_ptr<SettingsPage> page;
  // The reply given to both kinds of question, the general one and the hibernation one. It starts
  // as a refusal.
  bool answer = false;
  // Each question is stored as "title|text".
  QStringList asked;
  QStringList told;
  // One entry for each hibernation question: true when it was about turning hibernation on.
  std::vector<bool> confirms;
  QStringList log;
};

TEST_F(SettingsTest, ControlsStartFromTheStateGivenAndReportNothingWhileBuilt) {
  state.themeMode = 2;
  state.skin = Skin::Temple;
  state.notify = false;
  state.meditating = true;
  state.medScheduled = true;
  // Times of day are minutes since midnight: 690 is 11 * 60 + 30, and 480 is 08:00.
  state.medStart = 690;
  state.medEnd = 480;
  state.hotAction = 2;
  state.hotThreshold = 95;
  state.batteryDays = 12;
  build();
  EXPECT_EQ(part<QComboBox>("lang")->currentData().toString(), "en");
  EXPECT_EQ(part<QComboBox>("theme")->currentIndex(), 2);
  EXPECT_EQ(part<QComboBox>("skin")->currentIndex(), 1);
  EXPECT_FALSE(part<QCheckBox>("notify")->isChecked());
  EXPECT_TRUE(part<QCheckBox>("meditate")->isChecked());
  EXPECT_TRUE(part<QCheckBox>("medSched")->isChecked());
  EXPECT_EQ(part<QTimeEdit>("medStart")->time(), QTime(11, 30));
  EXPECT_EQ(part<QTimeEdit>("medEnd")->time(), QTime(8, 0));
  EXPECT_TRUE(part<QTimeEdit>("medStart")->isEnabled());
  EXPECT_EQ(part<QComboBox>("hotAction")->currentData().toInt(), 2);
  EXPECT_EQ(part<QComboBox>("hotThreshold")->currentData().toInt(), 95);
  EXPECT_EQ(part<QLabel>("batteryCount")->text(), T("cfg.clear.count").arg(num(12, 0)));
  // Setting the controls up must not look like a choice made by the user.
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();

  // The language shown comes from the input, not from the state.
  input.lang = Lang::Vi;
  build();
  EXPECT_EQ(part<QComboBox>("lang")->currentData().toString(), "vi");
}

TEST_F(SettingsTest, EachControlReportsItsChange) {
  const struct {
    // `act` works one control and `reported` is the single log line expected from it. Qt controls
    // signal only real changes, so each action has to pick a value other than the default one.
    const char* name;
    std::function<void(SettingsTest&)> act;
    const char* reported;
  } cases[] = {
      {"Vietnamese", [](SettingsTest& t) { t.part<QComboBox>("lang")->setCurrentIndex(0); }, "lang vi"},
      {"dark theme", [](SettingsTest& t) { t.part<QComboBox>("theme")->setCurrentIndex(2); }, "theme 2"},
      {"temple skin", [](SettingsTest& t) { t.part<QComboBox>("skin")->setCurrentIndex(1); }, "skin 1"},
      {"notices off", [](SettingsTest& t) { t.part<QCheckBox>("notify")->setChecked(false); }, "notify false"},
      {"meditation on", [](SettingsTest& t) { t.part<QCheckBox>("meditate")->setChecked(true); }, "meditating true"},
      {"time window on", [](SettingsTest& t) { t.part<QCheckBox>("medSched")->setChecked(true); }, "medScheduled true"},
      {"start 11:30", [](SettingsTest& t) { t.part<QTimeEdit>("medStart")->setTime(QTime(11, 30)); }, "medStart 690"},
      {"end 08:00", [](SettingsTest& t) { t.part<QTimeEdit>("medEnd")->setTime(QTime(8, 0)); }, "medEnd 480"},
      {"end 23:59", [](SettingsTest& t) { t.part<QTimeEdit>("medEnd")->setTime(QTime(23, 59)); }, "medEnd 1439"},
      {"sleep", [](SettingsTest& t) { t.part<QComboBox>("hotAction")->setCurrentIndex(1); }, "hotAction 2"},
      {"sensitive", [](SettingsTest& t) { t.part<QComboBox>("hotThreshold")->setCurrentIndex(0); }, "hotThreshold 80"},
      {"rare", [](SettingsTest& t) { t.part<QComboBox>("hotThreshold")->setCurrentIndex(2); }, "hotThreshold 95"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh page for each case brings the controls back to their defaults and empties the log.
    build();
    c.act(*this);
    // The whole log is compared, so a second report for the same change fails too. Choosing index
    // 1 for "sleep" reports 2, because the log carries the item's data: throttling, action 1, is
    // not offered here, which leaves 0 and 2.
    EXPECT_EQ(log, QStringList{QLatin1String(c.reported)});
  }
}

TEST_F(SettingsTest, TimeEditsAreEnabledOnlyWhileTheWindowIsOn) {
  auto* box = part<QCheckBox>("medSched");
  for (const char* edit : {"medStart", "medEnd"}) EXPECT_FALSE(part<QTimeEdit>(edit)->isEnabled()) << edit;
  // The fields must follow the switch at once, in both directions, and not just take their state
  // when the page is built.
  box->setChecked(true);
  for (const char* edit : {"medStart", "medEnd"}) EXPECT_TRUE(part<QTimeEdit>(edit)->isEnabled()) << edit;
  box->setChecked(false);
  for (const char* edit : {"medStart", "medEnd"}) EXPECT_FALSE(part<QTimeEdit>(edit)->isEnabled()) << edit;
}

TEST_F(SettingsTest, MeditationSwitchFollowsWithoutReporting) {
  // Used when the state changed elsewhere. A check box signals changes made by code as well, so
  // the page has to hold its own report back, or the sender would get its own change returned.
  page->showMeditating(true);
  EXPECT_TRUE(part<QCheckBox>("meditate")->isChecked());
  page->showMeditating(false);
  EXPECT_FALSE(part<QCheckBox>("meditate")->isChecked());
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(SettingsTest, OffersOnlyWhatThePlatformCanDo) {
  const struct {
    const char* name;
    // Throttling adds action 1, sleep adds 2 and active hibernation adds 3, while 0 is there in
    // every case. hibernateSwitch decides whether the row with the button exists, and hibernateOn
    // whether that button offers to disable or to enable.
    bool throttle, sleep, hibernateSwitch, hibernateOn;
    std::vector<int> actions;
    const char* button;  // the hibernation row's, null when there is none
  } cases[] = {
      {"sleep only", false, true, false, false, {0, 2}, nullptr},
      {"nothing", false, false, false, false, {0}, nullptr},
      {"throttle and sleep", true, true, false, false, {0, 1, 2}, nullptr},
      {"hibernation off", false, true, true, false, {0, 2}, "cfg.hib.enable"},
      {"hibernation on", true, true, true, true, {0, 1, 2, 3}, "cfg.hib.disable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    power->throttleOk = c.throttle;
    power->sleepOk = c.sleep;
    power->hibernateSwitch = c.hibernateSwitch;
    power->hibernateOk = c.hibernateOn;
    build();
    EXPECT_EQ(offered(), c.actions);
    // Looked up directly because the button is meant to be missing in some cases, which the
    // fixture's part() would count as a failure.
    auto* button = test::part<QPushButton>(*page, "hibernate");
    ASSERT_EQ(button != nullptr, c.button != nullptr);
    if (button) {
      EXPECT_EQ(button->text(), T(c.button));
    }
    // The threshold keeps its default of 90 whatever the platform can do.
    EXPECT_EQ(part<QComboBox>("hotThreshold")->currentData().toInt(), 90);
  }
}

// A stored action the platform cannot do leaves the combo without a choice
// and the setting alone; the list is filled again when the platform's answer
// comes, without reporting a change the user did not make.
TEST_F(SettingsTest, HotActionListFollowsThePlatform) {
  power->sleepOk = false;  // not known yet
  state.hotAction = 2;
  build();
  EXPECT_EQ(offered(), std::vector<int>{0});
  // Action 2 is not among the items, so nothing is selected. Falling back to item 0 would show a
  // choice the user never made.
  EXPECT_EQ(part<QComboBox>("hotAction")->currentIndex(), -1);

  power->sleepOk = true;
  // The stored action is passed in again, since the combo has no selection left to restore it
  // from.
  page->fillHotActions(2);
  EXPECT_EQ(offered(), (std::vector<int>{0, 2}));
  EXPECT_EQ(part<QComboBox>("hotAction")->currentData().toInt(), 2);
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();

  // Reports are held back only during the refill, so a real choice afterwards must come through.
  part<QComboBox>("hotAction")->setCurrentIndex(0);
  EXPECT_EQ(log, QStringList{"hotAction 0"});
}

TEST_F(SettingsTest, HibernationSwitchAsksThenChangesTheSystem) {
  // The cases cover a refusal, a change that fails and one that works. A refusal must leave the
  // backend untouched, and a failure must be told to the user without being reported as a change.
  const struct {
    const char* name;
    bool on;         // at build
    bool accepted;
    bool setWorks;
    std::vector<bool> set;  // what the backend was asked
    QStringList reported;
    bool toldFailure;
  } cases[] = {
      {"declined", false, false, false, {}, {}, false},
      {"turning on fails", false, true, false, {true}, {}, true},
      {"turned off", true, true, true, {false}, {"hibernate false"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    power->hibernateSwitch = true;
    power->hibernateOk = c.on;
    answer = c.accepted;
    // The fixture and its backend live through all the cases, and build() does not empty these
    // lists, so leftovers of one case would spoil the next.
    confirms.clear();
    told.clear();
    build();
    // The backend answers the change as it would now.
    power->hibernateOk = c.setWorks;
    part<QPushButton>("hibernate")->click();
    // The question is asked in each case, also when it is then declined, and names the opposite of
    // the current state.
    EXPECT_EQ(confirms, std::vector<bool>{!c.on});
    EXPECT_EQ(power->hibernateSettings, c.set);
    EXPECT_EQ(log, c.reported);
    EXPECT_EQ(told, c.toldFailure ? QStringList{T("cfg.hib") + "|" + T("cfg.hib.failed")} : QStringList{});
    power->hibernateSettings.clear();
  }
}

TEST_F(SettingsTest, ClearingBatteryHistoryAsksFirst) {
  state.batteryDays = 3;
  build();
  const QString before = part<QLabel>("batteryCount")->text();
  answer = false;
  part<QPushButton>("clearBattery")->click();
  EXPECT_EQ(asked, QStringList{T("cfg.clear") + "|" + T("cfg.confirm.battery")});
  EXPECT_TRUE(log.isEmpty());
  // A refusal leaves the count as it was, and the empty log shows that nothing was requested.
  EXPECT_EQ(part<QLabel>("batteryCount")->text(), before);

  answer = true;
  part<QPushButton>("clearBattery")->click();
  EXPECT_EQ(log, QStringList{"clearBatteryHistory"});
  // The count is handed to the page from outside, as the owner of the history would do after
  // deleting it.
  page->showBatteryCount(0);
  EXPECT_EQ(part<QLabel>("batteryCount")->text(), T("cfg.clear.count").arg(num(0, 0)));
}

TEST_F(SettingsTest, MachineSummary) {
  // Facts with each value known except model and architecture, which single cases add. The angle
  // brackets in the processor's name would vanish if the label read it as markup.
  auto full = [] {
    StaticInfo s;
    s.os = "Debian";
    s.osVersion = "12";
    s.cpuName = Reading<std::string>::of("Test CPU <b>", Source::OsCounters);
    s.physicalCores = Reading<std::int32_t>::of(4, Source::OsCounters);
    s.logicalCores = Reading<std::int32_t>::of(8, Source::OsCounters);
    s.ramBytes = Reading<std::uint64_t>::of(8ull << 30, Source::OsCounters);
    return s;
  };
  const QString cores = T("info.cores").arg(num(4, 0), num(8, 0));
  // 8 GiB read as gigabytes of 10^9 bytes, as the overview and the machine
  // page show the same memory.
  const QString ram = T("info.ram").arg(num(8.6, 1));
  const QString disk = T("cfg.disk").arg(num(120, 0));
  const struct {
    const char* name;
    // `facts` counts only when there is a view. `fill` may be null in cases without facts because
    // it is called only inside that branch, and calling an empty std::function throws.
    bool view, facts;
    std::function<void(StaticInfo&)> fill;
    bool diskFree;
    // Parts come in a fixed order, one to a line: model, system, processor, memory, free disk. An
    // unknown part drops its whole line, so a machine with only a processor name gives "Chip" and
    // no blank lines.
    QString want;
  } cases[] = {
      {"no view", false, false, nullptr, false, T("na")},
      {"no machine facts", true, false, nullptr, true, T("na")},
      {"nothing known", true, true, [](StaticInfo&) {}, false, T("na")},
      {"system first without model or architecture", true, true, [&](StaticInfo& s) { s = full(); }, true,
       "Debian 12\nTest CPU <b>  " + cores + "\n" + ram + "\n" + disk},
      {"model and architecture", true, true,
       [&](StaticInfo& s) {
         s = full();
         s.model = "Box";
         s.arch = "x86_64";
       },
       false, "Box\nDebian 12 (x86_64)\nTest CPU <b>  " + cores + "\n" + ram},
      {"processor without core counts", true, true,
       [](StaticInfo& s) { s.cpuName = Reading<std::string>::of("Chip", Source::OsCounters); }, false, "Chip"},
      {"disk only", true, true, [](StaticInfo&) {}, true, disk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so that the view of one case does not reach the next through the fixture's input.
    PageInput in = input;
    if (c.view) {
      auto v = std::make_shared<View>();
      if (c.facts) {
        auto info = std::make_shared<StaticInfo>();
        c.fill(*info);
        v->staticInfo = info;
      }
      if (c.diskFree)
        v->snapshot.load.diskFree = Reading<std::uint64_t>::of(120000000000ull, Source::OsCounters);
      in.view = v;
    }
    build();
    page->refresh(in);
    EXPECT_EQ(page->machineText(), c.want);
    // A view without machine facts leaves the summary as built.
    EXPECT_EQ(part<QLabel>("machineSummary")->text(), c.facts ? c.want : T("na"));
  }
  EXPECT_EQ(part<QLabel>("machineSummary")->textFormat(), Qt::PlainText);
}

// The summary follows each view's free disk, and keeps its text when a view
// comes without machine facts.
TEST_F(SettingsTest, MachineSummaryFollowsTheViews) {
  auto info = std::make_shared<StaticInfo>();
  info->os = "Debian";
  // Both views share the same machine facts, so the free disk is all that differs. A summary
  // worked out once and kept would still say 120 on the second pass.
  for (std::uint64_t gb : {120ull, 80ull}) {
    auto v = std::make_shared<View>();
    v->staticInfo = info;
    v->snapshot.load.diskFree = Reading<std::uint64_t>::of(gb * 1000000000ull, Source::OsCounters);
    input.view = v;
    page->refresh(input);
    EXPECT_EQ(part<QLabel>("machineSummary")->text(), "Debian\n" + T("cfg.disk").arg(num(double(gb), 0))) << gb;
  }
  // This view has neither machine facts nor free disk, so the text of the 80 GB view has to stay.
  input.view = std::make_shared<View>();
  page->refresh(input);
  EXPECT_EQ(part<QLabel>("machineSummary")->text(), "Debian\n" + T("cfg.disk").arg(num(80, 0)));
}

TEST_F(SettingsTest, SymbolsFollowThePaletteOfEachInput) {
  // The count is checked first, because the loop below would pass on an empty list without testing
  // a symbol.
  ASSERT_EQ(page->frame()->cfgIcons().size(), 5u);  // no microphone group here
  // Two palettes in a row, on the same page, show that the symbols are tinted again at each
  // refresh and not just when built.
  for (const Palette& pal : {palette(true, Skin::Default), palette(false, Skin::Temple)}) {
    input.palette = pal;
    page->refresh(input);
    for (const CfgIcon& icon : page->frame()->cfgIcons())
      EXPECT_TRUE(test::near(symbolColour(icon.label), pal.muted, 8)) << icon.symbol.toStdString();
  }
}

// The microphone section is the fourth group, open when narrow, and the
// delete-measurements row opens the data group.
TEST_F(SettingsTest, PlacesTheNoisePagesParts) {
  QVBoxLayout* body = nullptr;
  noise.section = makeBox(QStringLiteral("mic"), &body);
  noise.clearRow = new QLabel(QStringLiteral("noise rows"));
  // The parts are handed over at construction, so the page from SetUp, which was built without
  // them, has to be replaced.
  build();
  const auto& groups = page->frame()->groups;
  // Stops here if the number is wrong, since the lines below index the list directly.
  ASSERT_EQ(groups.size(), 6u);
  EXPECT_EQ(groups[3].box, noise.section);
  EXPECT_TRUE(groups[3].defaultOpen);
  EXPECT_TRUE(groups[4].box->isAncestorOf(noise.clearRow));
  EXPECT_EQ(page->frame()->cfgIcons()[3].symbol, QStringLiteral("mic"));
  // The page has taken both widgets in and deletes them with itself. Forgetting the pointers keeps
  // a later build() from passing on widgets that are gone.
  noise = {};
}

}  // namespace
}  // namespace vl
