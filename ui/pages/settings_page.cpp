/*
 * Builds the settings page as groups of controls inside a scrollable CfgPage and turns user
 * changes into signals. The constructor writes the stored state into the controls before
 * connecting them, so filling the page announces nothing. Later updates come through refresh() and
 * the show functions, while the handlers near the end translate a control's content into the value
 * a signal carries. The one setting applied directly is hibernation, through the power backend and
 * after a confirmation. Questions, notes and the backend can be replaced through deps_, with real
 * ones as the fallback.
 */
#include "ui/pages/settings_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStringList>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <utility>

#include "platform/power.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/cfg_page.h"
#include "ui/pages/page_dialogs.h"

namespace vl {

namespace {

// Minutes count from midnight: 1350 becomes 22:30. Values outside 0 to 1439 give an invalid QTime.
QTime timeOfMinutes(std::int32_t minutes) { return QTime(minutes / 60, minutes % 60); }

// The inverse of timeOfMinutes; seconds are dropped.
int minutesOf(const QTime& t) { return t.hour() * 60 + t.minute(); }

QWidget* subLabel(const QString& text) { return wrapLabel(text, "sub"); }

// A row: the label text, a stretch, then the control with its info button.
QHBoxLayout* comboRow(const char* textKey, QWidget* control, const char* tipKey) {
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(T(textKey)));
  row->addStretch(1);
  row->addWidget(withInfo(control, tipKey));
  return row;
}

// A column of a caption and a sub label, taking the free width.
QVBoxLayout* captionColumn(QWidget* caption, QLabel* sub) {
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  col->addWidget(caption);
  col->addWidget(sub);
  return col;
}

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
template <typename W>
W* named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QTimeEdit* timeEdit(std::int32_t minutes, bool enabled, const char* name) {
  auto* edit = named(new QTimeEdit(timeOfMinutes(minutes)), name);
  edit->setDisplayFormat(QStringLiteral("HH:mm"));
  edit->setEnabled(enabled);
  return edit;
}

QString countText(std::size_t days) {
  return T("cfg.clear.count").arg(num(static_cast<double>(days), 0));
}

// Accepts a null label, and leaves an unchanged one alone to spare a needless layout and repaint
// on frequent refreshes.
void setTextIfChanged(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

}  // namespace

// input_ is set in the initialiser list because machineText() reads it while the page is being
// built. Both parts of `noise` may be null and are then left out.
SettingsPage::SettingsPage(Deps deps, const State& state, const PageInput& input, NoiseParts noise,
                           QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), input_(input) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  cfg_ = new CfgPage;
  cfg_->retintCfgIcons(input.palette.muted);
  cfg_->rootLayout->addWidget(wrapLabel(T("cfg.sub"), "sub"));

  // Look.
  QVBoxLayout* body = nullptr;
  // makeBox points body at the new box's layout, so whatever is added to body belongs to the group
  // made last. Keep each group's rows between its own makeBox call and the next.
  QFrame* look = makeBox(T("cfg.g.look"), &body);
  langCombo_ = named(new QComboBox, "lang");
  // Language names stand in their own language, outside the catalogue, so a user can find theirs
  // in either interface. onLangChanged() reads the attached code, but the initial selection below
  // relies on this order.
  langCombo_->addItem(QString::fromUtf8("Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t"), QStringLiteral("vi"));
  langCombo_->addItem(QStringLiteral("English"), QStringLiteral("en"));
  langCombo_->setCurrentIndex(input.lang == Lang::En ? 1 : 0);
  body->addLayout(comboRow("cfg.lang", langCombo_, "lang"));
  themeCombo_ = named(new QComboBox, "theme");
  // The position is the stored value: themeMode selects by index and themeChanged sends the index,
  // so 0 is auto, 1 light and 2 dark. Reordering the items would change what saved settings mean.
  for (const char* k : {"cfg.auto", "cfg.light", "cfg.dark"}) themeCombo_->addItem(T(k));
  themeCombo_->setCurrentIndex(state.themeMode);
  body->addLayout(comboRow("cfg.theme", themeCombo_, "theme"));
  skinCombo_ = named(new QComboBox, "skin");
  for (const char* k : {"cfg.skin.default", "cfg.skin.temple"}) skinCombo_->addItem(T(k));
  skinCombo_->setCurrentIndex(state.skin == Skin::Temple ? 1 : 0);
  body->addLayout(comboRow("cfg.skin", skinCombo_, "skin"));
  // QOverload picks the int form of the signal. The lambda drops the index because the handler
  // reads the item's data instead.
  connect(langCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { onLangChanged(); });
  connect(themeCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &SettingsPage::themeChanged);
  connect(skinCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &SettingsPage::skinChanged);

  // Notices and meditation.
  QFrame* notices = makeBox(T("cfg.g.notice"), &body);
  notifyBox_ = named(new QCheckBox(T("cfg.notify")), "notify");
  notifyBox_->setChecked(state.notify);
  body->addWidget(withInfo(notifyBox_, "notify"));
  meditateBox_ = named(new QCheckBox(T("cfg.meditate")), "meditate");
  meditateBox_->setChecked(state.meditating);
  body->addWidget(withInfo(meditateBox_, "meditate"));
  auto* schedRow = new QHBoxLayout;
  medSchedBox_ = named(new QCheckBox(T("cfg.med.sched")), "medSched");
  medSchedBox_->setChecked(state.medScheduled);
  schedRow->addWidget(withInfo(medSchedBox_, "medsched"));
  schedRow->addWidget(new QLabel(T("cfg.med.from")));
  medStartEdit_ = timeEdit(state.medStart, state.medScheduled, "medStart");
  // The literal is split after some escapes because a following letter such as c is itself a hex
  // digit and would be read as part of the escape.
  TipRegistry::exempt(medStartEdit_, QString::fromUtf8("gi\xE1\xBB\x9D b\xE1\xBA\xAFt \xC4\x91\xE1\xBA\xA7u: "
                                                       "thu\xE1\xBB\x99" "c \xC3\xB4 l\xE1\xBB\x8B" "ch"));
  schedRow->addWidget(medStartEdit_);
  schedRow->addWidget(new QLabel(T("cfg.med.to")));
  medEndEdit_ = timeEdit(state.medEnd, state.medScheduled, "medEnd");
  TipRegistry::exempt(medEndEdit_, QString::fromUtf8("gi\xE1\xBB\x9D k\xE1\xBA\xBFt th\xC3\xBA" "c: "
                                                     "thu\xE1\xBB\x99" "c \xC3\xB4 l\xE1\xBB\x8B" "ch"));
  schedRow->addWidget(medEndEdit_);
  schedRow->addStretch(1);
  body->addLayout(schedRow);
  // Connected after the stored values are in place; made earlier, these would report the initial
  // state as if the user had changed it.
  connect(notifyBox_, &QCheckBox::toggled, this, &SettingsPage::notifyToggled);
  connect(meditateBox_, &QCheckBox::toggled, this, &SettingsPage::meditatingToggled);
  connect(medSchedBox_, &QCheckBox::toggled, this, &SettingsPage::onMedScheduledToggled);
  connect(medStartEdit_, &QTimeEdit::timeChanged, this, &SettingsPage::onMedStartChanged);
  connect(medEndEdit_, &QTimeEdit::timeChanged, this, &SettingsPage::onMedEndChanged);

  // Over-heat.
  QFrame* heat = makeBox(T("cfg.g.hot"), &body);
  hotCombo_ = named(new QComboBox, "hotAction");
  fillHotActions(state.hotAction);
  body->addLayout(comboRow("cfg.hot", hotCombo_, "hotaction"));
  thrCombo_ = named(new QComboBox, "hotThreshold");
  thrCombo_->addItem(T("cfg.thr.sens"), 80);
  thrCombo_->addItem(T("cfg.thr.normal"), 90);
  thrCombo_->addItem(T("cfg.thr.rare"), 95);
  // A stored threshold that is not offered, such as 85, makes findData return -1 and leaves the
  // combo without a selection, instead of showing a value that is not in force.
  thrCombo_->setCurrentIndex(thrCombo_->findData(state.hotThreshold));
  body->addLayout(comboRow("cfg.hotthr", thrCombo_, "hotthr"));
  connect(hotCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { onHotActionChanged(); });
  connect(thrCombo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { onHotThresholdChanged(); });
  // The whole row is left out where hibernation is not supported. The state is read once, so the
  // label, the button text and the value handed to the click handler agree.
  if (power().hibernateSupported()) {
    const bool on = power().canHibernate();
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    body->addWidget(line);
    auto* row = new QHBoxLayout;
    QLabel* stateLabel = wrapLabel(T(on ? "cfg.hib.on" : "cfg.hib.off"), "sub");
    row->addLayout(captionColumn(boldLabel(T("cfg.hib")), stateLabel), 1);
    auto* button = named(new QPushButton(T(on ? "cfg.hib.disable" : "cfg.hib.enable")), "hibernate");
    row->addWidget(withInfo(button, "hib"));
    connect(button, &QPushButton::clicked, this, [this, on] { onHibernateToggled(on); });
    body->addLayout(row);
  }

  // Data kept on this computer.
  QFrame* data = makeBox(T("cfg.g.data"), &body);
  // Adding the widget to the layout hands it to this box as its parent.
  if (noise.clearRow) body->addWidget(noise.clearRow);
  auto* clearRow = new QHBoxLayout;
  batteryCountLabel_ = named(wrapLabel(countText(state.batteryDays), "sub"), "batteryCount");
  clearRow->addLayout(captionColumn(new QLabel(T("cfg.clear")), batteryCountLabel_), 1);
  auto* del = named(new QPushButton(T("cfg.delete")), "clearBattery");
  clearRow->addWidget(withInfo(del, "clear"));
  connect(del, &QPushButton::clicked, this, &SettingsPage::onClearBatteryHistory);
  body->addLayout(clearRow);
  body->addWidget(subLabel(T("cfg.stay")));

  // This computer.
  QFrame* machine = makeBox(T("cfg.machine"), &body);
  machineLabel_ = named(new QLabel(machineText()), "machineSummary");
  machineLabel_->setWordWrap(true);
  // Model, system and processor names come from the machine.
  machineLabel_->setTextFormat(Qt::PlainText);
  body->addWidget(withInfo(machineLabel_, "cfg.machine"));
  body->addWidget(subLabel(T("cfg.privacy")));

  // Groups are added in the order of these calls, not the order they were built in, which lets the
  // optional noise section come between heat and data.
  cfg_->addGroup(look, true, "theme");
  cfg_->addGroup(notices, false, "bell");
  cfg_->addGroup(heat, false, "heat");
  if (noise.section) cfg_->addGroup(noise.section, true, "mic");
  cfg_->addGroup(data, false, "data");
  cfg_->addGroup(machine, false, "machine");

  cfg_->rootLayout->addLayout(cfg_->columnsRow);
  cfg_->rootLayout->addStretch(1);
  // Runs after the last addGroup, when the full set of groups is known.
  cfg_->relayout(true);

  outer->addWidget(makeScrollArea(cfg_));
}

SettingsPage::~SettingsPage() = default;

// Backend calls on this page go through here, so an injected backend replaces the platform's for
// capability checks and for the hibernation switch alike.
power::Backend& SettingsPage::power() const { return deps_.power ? *deps_.power : power::backend(); }

// input_ must be replaced before machineText() runs, since that reads the stored input and not the
// argument.
void SettingsPage::refresh(const PageInput& input) {
  input_ = input;
  // A view without machine facts leaves the summary as it was.
  if (input.view && input.view->staticInfo) setTextIfChanged(machineLabel_, machineText());
  // Icons are retinted on a colour change alone, not on each view.
  if (cfg_->symbolColour() != input.palette.muted) cfg_->retintCfgIcons(input.palette.muted);
}

// Builds one line per known fact and drops the unknown ones; without static facts, or with no line
// left, the text is the "na" entry. Free disk space comes from the changing snapshot, the rest
// from the static facts.
QString SettingsPage::machineText() const {
  const QString na = T("na");
  const View* view = input_.view.get();
  if (!view || !view->staticInfo) return na;
  const StaticInfo& s = *view->staticInfo;
  QStringList lines;
  if (!s.model.empty()) lines << QString::fromStdString(s.model);
  // System, version and architecture join as in "Ubuntu 24.04 (x86_64)". Trimming removes the
  // leading space that is left when the system name is empty.
  QString system = QString::fromStdString(s.os);
  if (!s.osVersion.empty()) system += QLatin1Char(' ') + QString::fromStdString(s.osVersion);
  if (!s.arch.empty()) system += QStringLiteral(" (") + QString::fromStdString(s.arch) + QLatin1Char(')');
  system = system.trimmed();
  if (!system.isEmpty()) lines << system;
  if (s.cpuName.has()) {
    QString cpu = QString::fromStdString(*s.cpuName.value);
    // Core counts need both numbers, and appear only behind a known processor name.
    if (s.physicalCores.has() && s.logicalCores.has())
      cpu += QStringLiteral("  ") + T("info.cores").arg(num(*s.physicalCores.value, 0),
                                                       num(*s.logicalCores.value, 0));
    lines << cpu;
  }
  // 17179869184 bytes (16 GiB) come out as 17.2 here, because the divisor is decimal.
  if (s.ramBytes.has())
    // Gigabytes of 10^9 bytes, as every other memory figure of the window.
    lines << T("info.ram").arg(num(static_cast<double>(*s.ramBytes.value) / 1e9, 1));
  const Snapshot::Load& load = input_.snapshot().load;
  if (load.diskFree.has())
    lines << T("cfg.disk").arg(num(static_cast<double>(*load.diskFree.value) / 1e9, 0));
  return lines.isEmpty() ? na : lines.join(QLatin1Char('\n'));
}

// Sleep may be learnt only after the page was built, so the list is filled
// again when the platform's answer comes.
void SettingsPage::fillHotActions(std::int32_t current) {
  // Clearing and refilling moves the current index. Unblocked, that would emit hotActionChanged
  // with the first action and overwrite the user's stored choice.
  const QSignalBlocker block(hotCombo_);
  hotCombo_->clear();
  hotCombo_->addItem(T("cfg.hot.text"), 0);
  power::Backend& b = power();
  // Actions are told apart by their data, not their position: where throttling is missing, sleep
  // moves up to index 1 but keeps the value 2.
  if (b.canThrottle()) hotCombo_->addItem(T("cfg.hot.throttle"), 1);
  if (b.canSleep()) hotCombo_->addItem(T("cfg.hot.sleep"), 2);
  if (b.canHibernate()) hotCombo_->addItem(T("cfg.hot.hibernate"), 3);
  // A choice this machine does not offer gives -1, so nothing is selected and the stored action is
  // not replaced.
  hotCombo_->setCurrentIndex(hotCombo_->findData(current));
}

// Reflects a state changed elsewhere. The blocker keeps meditatingToggled from being sent back as
// if the user had clicked.
void SettingsPage::showMeditating(bool on) {
  if (meditateBox_->isChecked() == on) return;
  const QSignalBlocker block(meditateBox_);
  meditateBox_->setChecked(on);
}

void SettingsPage::showBatteryCount(std::size_t days) {
  setTextIfChanged(batteryCountLabel_, countText(days));
}

void SettingsPage::onLangChanged() {
  emit langChanged(langCombo_->currentData().toString() == QLatin1String("vi") ? Lang::Vi : Lang::En);
}

// The times keep their values while disabled, so switching the schedule on again brings the
// earlier ones back.
void SettingsPage::onMedScheduledToggled(bool on) {
  medStartEdit_->setEnabled(on);
  medEndEdit_->setEnabled(on);
  emit medScheduledToggled(on);
}

void SettingsPage::onMedStartChanged(const QTime& t) {
  if (t.isValid()) emit medStartChanged(minutesOf(t));
}

// The end is not compared with the start: 22:00 to 06:00 is reported as 1320 and 360.
void SettingsPage::onMedEndChanged(const QTime& t) {
  if (t.isValid()) emit medEndChanged(minutesOf(t));
}

// An item that is not current (a stored choice the combo does not offer)
// changes nothing until the user picks one.
void SettingsPage::onHotThresholdChanged() {
  if (thrCombo_->currentIndex() >= 0) emit hotThresholdChanged(thrCombo_->currentData().toInt());
}

// With no current item, currentData().toInt() would be 0, which is the value of the first action,
// hence the index test.
void SettingsPage::onHotActionChanged() {
  if (hotCombo_->currentIndex() >= 0) emit hotActionChanged(hotCombo_->currentData().toInt());
}

// wasOn is the state when the row was built, and the request is its opposite. hibernateChanged is
// sent only after the backend reports success; a refusal changes nothing and a failure ends in a
// note.
void SettingsPage::onHibernateToggled(bool wasOn) {
  if (!confirmHibernate(!wasOn)) return;
  if (power().setHibernateEnabled(!wasOn)) {
    emit hibernateChanged(!wasOn);
    return;
  }
  if (deps_.tell) {
    deps_.tell(T("cfg.hib"), T("cfg.hib.failed"));
    return;
  }
  infoBox(this, T("cfg.hib"), T("cfg.hib.failed"));
}

// Deletes nothing itself: after a yes, the signal's receiver does the work, and showBatteryCount()
// brings the new count.
void SettingsPage::onClearBatteryHistory() {
  const QString title = T("cfg.clear");
  const QString text = T("cfg.confirm.battery");
  const bool yes = deps_.ask ? deps_.ask(title, text) : questionBox(this, title, text);
  if (yes) emit clearBatteryHistory();
}

// Blocks until answered, and returns true only for the yes button. Closing the dialog or pressing
// Escape counts as no. An injected confirmHibernate skips the dialog altogether.
bool SettingsPage::confirmHibernate(bool turnOn) {
  if (deps_.confirmHibernate) return deps_.confirmHibernate(turnOn);
  // The dialog lives on the stack and owns its layout and widgets, so they all go when the
  // function returns.
  QDialog dlg(this);
  dlg.setWindowTitle(T("cfg.hib"));
  dlg.setMinimumWidth(420);
  auto* lay = new QVBoxLayout(&dlg);
  auto* top = new QHBoxLayout;
  top->addWidget(boldLabel(T(turnOn ? "hib.dlg.on.title" : "hib.dlg.off.title")));
  top->addWidget(new InfoButton("hibdlg"));
  top->addStretch(1);
  lay->addLayout(top);
  auto* text = new QLabel(T(turnOn ? "hib.dlg.on.body" : "hib.dlg.off.body"));
  text->setWordWrap(true);
  lay->addWidget(text);
  lay->addWidget(wrapLabel(T("hib.dlg.note"), "sub"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* no = new QPushButton(T(turnOn ? "hib.no.on" : "hib.no.off"));
  auto* yes = new QPushButton(T(turnOn ? "hib.yes.on" : "hib.yes.off"));
  // Enter accepts here, unlike in questionBox(), where No is the default.
  yes->setDefault(true);
  TipRegistry::exempt(no, QString::fromUtf8("n\xC3\xBAt Kh\xC3\xB4ng c\xE1\xBB\xA7" "a h\xE1\xBB\x99p "
                                            "x\xC3\xA1" "c nh\xE1\xBA\xADn"));
  TipRegistry::exempt(yes, QString::fromUtf8("n\xC3\xBAt \xC4\x90\xE1\xBB\x93ng \xC3\xBD c\xE1\xBB\xA7" "a "
                                             "h\xE1\xBB\x99p x\xC3\xA1" "c nh\xE1\xBA\xADn"));
  connect(no, &QPushButton::clicked, &dlg, &QDialog::reject);
  connect(yes, &QPushButton::clicked, &dlg, &QDialog::accept);
  buttons->addWidget(no);
  buttons->addWidget(yes);
  lay->addLayout(buttons);
  return dlg.exec() == QDialog::Accepted;
}

}  // namespace vl
