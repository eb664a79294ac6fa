/*
 * Feeds hand-built View values to calibrationTexts and compares the title, note and four step
 * styles with strings built from the same palette. Steps 1 to 4 count as running, 5 as finished
 * and 6 as stopped, while a null view gets the resting title and no note. The fixture sets English
 * first, because both the function and the expected strings take their words from the current
 * language.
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

TEST_F(CalibrationTextsTest, NoViewYet) {
  const CalibrationTexts c = calibrationTexts(nullptr, pal);
  EXPECT_FALSE(c.running);
  for (const QString& s : c.stepStyles) EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(c.note.isEmpty());
  EXPECT_EQ(c.title, T("bat.cal.ok"));
  EXPECT_EQ(c.titleStyle, "font-weight:700; color:" + pal.ok.name() + ";");
}

TEST_F(CalibrationTextsTest, StepsHighlightTheCurrentOne) {
  for (int step = 1; step <= 4; ++step) {
    View v;
    v.calibration.step = step;
    v.calibrationSuggested = true;  // a running calibration says nothing about the suggestion
    const CalibrationTexts c = calibrationTexts(&v, pal);
    EXPECT_TRUE(c.running);
    for (int i = 0; i < 4; ++i) {
      // With step 3, indexes 0 and 1 want the ok style, index 2 the current style, and index 3 an
      // empty string.
      const QString want = i < step - 1 ? okStyle() : i == step - 1 ? currentStyle() : QString();
      EXPECT_EQ(c.stepStyles[static_cast<size_t>(i)], want) << step << " " << i;
    }
    EXPECT_EQ(c.title, T("bat.cal.run"));
    EXPECT_EQ(c.titleStyle, "font-weight:700; color:" + pal.warn.name() + ";");
    EXPECT_TRUE(c.note.isEmpty());
  }
}

TEST_F(CalibrationTextsTest, OutcomeNotes) {
  View done;
  done.calibration.step = 5;
  // At one decimal 48.25 could print as 48.2 or 48.3, so the note is compared up to "48." and the
  // rounding is left open.
  done.calibration.whBefore = 48.25;
  done.calibration.whAfter = 51.0;
  const CalibrationTexts d = calibrationTexts(&done, pal);
  EXPECT_FALSE(d.running);
  EXPECT_TRUE(d.note.startsWith(T("cal.done") + " 48."));
  EXPECT_TRUE(d.note.endsWith(QString::fromUtf8(" \xE2\x86\x92 51.0 Wh"))) << d.note.toStdString();
  EXPECT_EQ(d.title, T("bat.cal.ok"));

  View aborted;
  aborted.calibration.step = 6;
  aborted.calibration.abortReason = 4;
  aborted.calibrationSuggested = true;
  const CalibrationTexts a = calibrationTexts(&aborted, pal);
  // Written out instead of looked up, which also pins the English wording for reason 4 and the
  // single space joining the two texts.
  EXPECT_EQ(a.note, QStringLiteral("Calibration stopped. It took too long."));
  EXPECT_EQ(a.title, T("bat.cal.advise"));
  EXPECT_EQ(a.titleStyle, "font-weight:700; color:" + pal.warn.name() + ";");

  aborted.calibration.abortReason = 200;  // beyond the known reasons
  EXPECT_EQ(calibrationTexts(&aborted, pal).note, T("cal.aborted") + " " + T("cal.abort.5"));

  View suggested;
  suggested.calibrationSuggested = true;
  EXPECT_EQ(calibrationTexts(&suggested, pal).note, T("cal.why"));
}

}  // namespace
}  // namespace vl
