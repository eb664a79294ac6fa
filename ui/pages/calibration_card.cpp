/*
 * Maps the calibration part of a view to texts and styles, and shows them in a card with a
 * collapsible panel of steps. calibrationTexts does the deciding without widgets; refresh then
 * writes its result into labels the constructor made. Button clicks leave the card as signals,
 * except the steps button, which just opens or closes the panel. Progress therefore appears only
 * when a later refresh brings a view with a new step.
 */
#include "ui/pages/calibration_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

#include "engine/calibration.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"

namespace vl {

namespace {

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

// Setting a style sheet makes Qt restyle the widget even when the text is the same, so repeated
// refreshes compare first.
void setStyleIfChanged(QWidget* w, const QString& style) {
  if (w && w->styleSheet() != style) w->setStyleSheet(style);
}

}  // namespace

CalibrationTexts calibrationTexts(const View* view, const Palette& pal) {
  CalibrationTexts c;
  std::int32_t step = 0;
  double whBefore = 0;
  double whAfter = 0;
  int reason = 0;
  bool suggested = false;
  bool noBattery = false;
  // Without a view the defaults above stand: no suggestion, and noBattery stays false because
  // nothing is known about the battery yet.
  if (view) {
    step = view->calibration.step;
    whBefore = view->calibration.whBefore;
    whAfter = view->calibration.whAfter;
    reason = view->calibration.abortReason;
    noBattery = !view->snapshot.battery.present;
    suggested = view->calibrationSuggested && !noBattery;
  }
  c.running = step >= calstep::ChargeHold && step <= calstep::FinalCharge;
  // Steps count from 1 and labels from 0. With step 2 running, current is 1: label 0 takes the ok
  // colour, label 1 the bold accent, and labels 2 and 3 keep an empty style. When nothing runs, -1
  // matches no label.
  const int current = c.running ? step - 1 : -1;

  for (int i = 0; i < 4; ++i) {
    if (i == current)
      c.stepStyles[static_cast<size_t>(i)] =
          QStringLiteral("color:") + pal.accent.name() + QStringLiteral("; font-weight:600;");
    else if (c.running && i < current)
      c.stepStyles[static_cast<size_t>(i)] =
          QStringLiteral("color:") + pal.ok.name() + QStringLiteral(";");
  }

  if (step == calstep::Done) {
    c.note = T("cal.done") + QStringLiteral(" ") + num(whBefore, 1) +
             QString::fromUtf8(" \xE2\x86\x92 ") + num(whAfter, 1) + QStringLiteral(" Wh");
  } else if (step == calstep::Aborted) {
    // Reasons above 5 share the last text: 7 looks up "cal.abort.5". The key is kept in a named
    // variable so that its characters outlive the pointer passed to T.
    const QByteArray key = "cal.abort." + QByteArray::number(std::min(reason, 5));
    c.note = T("cal.aborted") + QStringLiteral(" ") + T(key.constData());
  } else if (suggested && !c.running) {
    c.note = T("cal.why");
  }

  // Returns with the title empty, which hides it, but the note set above is kept, so the outcome
  // of an earlier run can still be shown.
  if (noBattery && !c.running) return c;
  // A run takes precedence over a suggestion in the wording; both use the warning colour.
  c.title = T(c.running ? "bat.cal.run" : suggested ? "bat.cal.advise" : "bat.cal.ok");
  c.titleStyle = QStringLiteral("font-weight:700; color:%1;")
                     .arg((c.running || suggested ? pal.warn : pal.ok).name());
  return c;
}

CalibrationCard::CalibrationCard(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* body = nullptr;
  // makeBox hands back the box's inner layout through body, so this must come before anything is
  // added to body.
  outer->addWidget(makeBox(T("cal.title"), &body, new InfoButton("bat.cal")));

  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("calTitle"));
  title_->setStyleSheet(QStringLiteral("font-weight:700;"));
  body->addWidget(title_);
  body->addWidget(wrapLabel(T("bat.cal.note"), "sub"));
  auto* stepsRow = new QHBoxLayout;
  stepsButton_ = new QPushButton(T("bat.cal.steps"));
  stepsButton_->setObjectName(QStringLiteral("calStepsButton"));
  stepsRow->addWidget(stepsButton_);
  stepsRow->addStretch(1);
  body->addLayout(stepsRow);

  panel_ = new QWidget;
  panel_->setObjectName(QStringLiteral("calPanel"));
  auto* panelLay = new QVBoxLayout(panel_);
  panelLay->setContentsMargins(0, 0, 0, 0);
  panelLay->setSpacing(4);
  // Index 0 looks up "cal.s1" and is shown as "1. " and its text; the labels are kept in steps_
  // for refresh to colour.
  for (size_t i = 0; i < steps_.size(); ++i) {
    const QByteArray key = "cal.s" + QByteArray::number(static_cast<int>(i) + 1);
    auto* step = new QLabel(QString::number(i + 1) + QStringLiteral(". ") + T(key.constData()));
    step->setObjectName(QStringLiteral("calStep%1").arg(i + 1));
    step->setWordWrap(true);
    panelLay->addWidget(step);
    steps_[i] = step;
  }
  note_ = wrapLabel(QString(), "sub");
  note_->setObjectName(QStringLiteral("calNote"));
  panelLay->addWidget(note_);
  auto* buttons = new QHBoxLayout;
  start_ = new QPushButton(T("cal.start"));
  start_->setObjectName(QStringLiteral("calStart"));
  start_->setProperty("primary", true);
  cancel_ = new QPushButton(T("cal.cancel"));
  cancel_->setObjectName(QStringLiteral("calCancel"));
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  panelLay->addLayout(buttons);
  panel_->hide();
  // The card's header tip explains the steps and both buttons.
  const QString cardReason = QString::fromUtf8(
      "(i) \xE1\xBB\x9F ti\xC3\xAAu \xC4\x91\xE1\xBB\x81 th\xE1\xBA\xBB hi\xE1\xBB\x87u ch\xE1\xBB\x89nh "
      "\xC4\x91\xC3\xA3 gi\xE1\xBA\xA3i th\xC3\xAD" "ch");
  // The literals here are split where a hex escape is followed by a letter such as c, which would
  // otherwise be taken as another hex digit.
  TipRegistry::exempt(stepsButton_, QString::fromUtf8("hi\xE1\xBB\x87n c\xC3\xA1" "c b\xC6\xB0\xE1\xBB\x9B" "c: ") +
                                        cardReason);
  TipRegistry::exempt(cancel_, QString::fromUtf8("h\xE1\xBB\xA7y hi\xE1\xBB\x87u ch\xE1\xBB\x89nh: ") + cardReason);
  TipRegistry::exempt(start_, QString::fromUtf8("b\xE1\xBA\xAFt \xC4\x91\xE1\xBA\xA7u hi\xE1\xBB\x87u ch\xE1\xBB\x89nh: "
                                                "kh\xC3\xB4ng hi\xE1\xBB\x87n trong b\xE1\xBA\xA3n n\xC3\xA0y"));
  body->addWidget(panel_);
  body->addStretch(1);

  connect(stepsButton_, &QPushButton::clicked, this, &CalibrationCard::onStepsToggled);
  connect(start_, &QPushButton::clicked, this, &CalibrationCard::startRequested);
  connect(cancel_, &QPushButton::clicked, this, &CalibrationCard::cancelRequested);
}

void CalibrationCard::onStepsToggled() {
  // isHidden looks at the panel's own flag, not at whether it is on screen, so the toggle also
  // works while a parent is hidden.
  const bool open = panel_->isHidden();
  panel_->setVisible(open);
  stepsButton_->setText(T(open ? "bat.cal.hide" : "bat.cal.steps"));
}

void CalibrationCard::refresh(const View* view, const Palette& pal, bool batteryPresent) {
  const CalibrationTexts c = calibrationTexts(view, pal);
  // Empty styles are written too, which clears the colours of a run that has ended.
  for (size_t i = 0; i < steps_.size(); ++i) setStyleIfChanged(steps_[i], c.stepStyles[i]);
  start_->hide();
  cancel_->setVisible(c.running);
  setTextIfChanged(note_, c.note);
  note_->setVisible(!c.note.isEmpty());
  setTextIfChanged(title_, c.title);
  // With no title the old style is left alone, since the label is hidden on the next line anyway.
  if (!c.title.isEmpty()) setStyleIfChanged(title_, c.titleStyle);
  title_->setVisible(!c.title.isEmpty());
  // A panel the user closes during a run is opened again by the next refresh. Nothing here closes
  // it when the run ends, so the outcome note inside it stays in view.
  if (c.running && panel_->isHidden()) {
    panel_->show();
    stepsButton_->setText(T("bat.cal.hide"));
  }
  start_->setEnabled(batteryPresent);
}

}  // namespace vl
