/*
 * Checks the title, note and step styles that calibrationTexts works out for the calibration card
 * from a View, or from no view at all. The calibration step decides most of it: 1 to 4 are
 * running, 5 is done and 6 is aborted. The suggestion flag and the presence of a battery then
 * settle what the title and note may say. Styles are compared as whole strings, so spacing and
 * order inside them count.
 */
#include "ui/pages/calibration_card.h"

#include <gtest/gtest.h>

#include "support/qt_app.h"
#include "ui/common/texts.h"

namespace vl {
namespace {

class CalibrationTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    setLang(Lang::En);
  }
  Palette pal = palette(false, Skin::Default);
  QString okStyle() const { return "color:" + pal.ok.name() + ";"; }
  QString currentStyle() const { return "color:" + pal.accent.name() + "; font-weight:600;"; }
};

// A view of a machine with a battery.
View withBattery() {
  View v;
  v.snapshot.battery.present = true;
  return v;
}

TEST_F(CalibrationTextsTest, NoViewYet) {
  // No view is a valid input: the title is the calm one in the ok colour, unlike a view without a
  // battery, which gets no title.
  const CalibrationTexts c = calibrationTexts(nullptr, pal);
  EXPECT_FALSE(c.running);
  for (const QString& s : c.stepStyles) EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(c.note.isEmpty());
  EXPECT_EQ(c.title, T("bat.cal.ok"));
  EXPECT_EQ(c.titleStyle, "font-weight:700; color:" + pal.ok.name() + ";");
}

TEST_F(CalibrationTextsTest, StepsHighlightTheCurrentOne) {
  for (int step = 1; step <= 4; ++step) {
    View v = withBattery();
    v.calibration.step = step;
    v.calibrationSuggested = true;  // a running calibration says nothing about the suggestion
    const CalibrationTexts c = calibrationTexts(&v, pal);
    EXPECT_TRUE(c.running);
    for (int i = 0; i < 4; ++i) {
      // Steps count from 1 and the style array from 0. At step 3, entries 0 and 1 are done, entry
      // 2 is the bold current one and entry 3 stays unstyled.
      const QString want = i < step - 1 ? okStyle() : i == step - 1 ? currentStyle() : QString();
      EXPECT_EQ(c.stepStyles[static_cast<size_t>(i)], want) << step << " " << i;
    }
    EXPECT_EQ(c.title, T("bat.cal.run"));
    EXPECT_EQ(c.titleStyle, "font-weight:700; color:" + pal.warn.name() + ";");
    EXPECT_TRUE(c.note.isEmpty());
  }
}

TEST_F(CalibrationTextsTest, OutcomeNotes) {
  View done = withBattery();
  done.calibration.step = 5;
  done.calibration.whBefore = 48.25;
  done.calibration.whAfter = 51.0;
  const CalibrationTexts d = calibrationTexts(&done, pal);
  EXPECT_FALSE(d.running);
  // 48.25 is a tie at one decimal, so the check stops at "48." and leaves the last digit open.
  EXPECT_TRUE(d.note.startsWith(T("cal.done") + " 48."));
  EXPECT_TRUE(d.note.endsWith(QString::fromUtf8(" \xE2\x86\x92 51.0 Wh"))) << d.note.toStdString();
  EXPECT_EQ(d.title, T("bat.cal.ok"));

  View aborted = withBattery();
  aborted.calibration.step = 6;
  aborted.calibration.abortReason = 4;
  aborted.calibrationSuggested = true;
  const CalibrationTexts a = calibrationTexts(&aborted, pal);
  // Literal English, so this also pins which sentence belongs to reason 4.
  EXPECT_EQ(a.note, QStringLiteral("Calibration stopped. It took too long."));
  EXPECT_EQ(a.title, T("bat.cal.advise"));
  EXPECT_EQ(a.titleStyle, "font-weight:700; color:" + pal.warn.name() + ";");

  aborted.calibration.abortReason = 200;  // beyond the known reasons
  // An unknown reason falls back to the text of reason 5 instead of looking up a key that ends in
  // 200.
  EXPECT_EQ(calibrationTexts(&aborted, pal).note, T("cal.aborted") + " " + T("cal.abort.5"));

  View suggested = withBattery();
  suggested.calibrationSuggested = true;
  EXPECT_EQ(calibrationTexts(&suggested, pal).note, T("cal.why"));
}

// Without a battery the card says nothing about a calibration being needed
// or not; what happened to a past calibration is still told.
TEST_F(CalibrationTextsTest, NoBatteryNoVerdict) {
  struct Case {
    const char* name;
    std::int32_t step;
    bool suggested;
    QString note;
  };
  const Case cases[] = {
      {"idle", 0, false, QString()},
      {"idle, suggested by an old view", 0, true, QString()},
      {"done", 5, true, T("cal.done") + QString::fromUtf8(" 0.0 \xE2\x86\x92 0.0 Wh")},
      {"battery gone", 6, true, T("cal.aborted") + " " + T("cal.abort.5")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    View v;  // no battery
    v.calibration.step = k.step;
    v.calibration.abortReason = k.step == 6 ? 5 : 0;
    v.calibrationSuggested = k.suggested;
    const CalibrationTexts c = calibrationTexts(&v, pal);
    EXPECT_FALSE(c.running);
    EXPECT_TRUE(c.title.isEmpty()) << c.title.toStdString();
    EXPECT_EQ(c.note, k.note);
    for (const QString& s : c.stepStyles) EXPECT_TRUE(s.isEmpty());
  }
}

}  // namespace
}  // namespace vl
