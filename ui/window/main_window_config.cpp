// The settings page: every control writes its setting the moment it changes
// and applies it at once.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTime>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/service.h"
#include "platform/power.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/battery_page.h"
#include "ui/pages/noise_page.h"
#include "ui/window/cfg_page.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {

void writeSetting(const char* key, const QVariant& value) {
  QSettings().setValue(QLatin1String(key), value);
}

QTime timeOfMinutes(std::int32_t minutes) { return QTime(minutes / 60, minutes % 60); }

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

}  // namespace

QWidget* MainWindow::pageConfig() {
  auto* page = new CfgPage;
  cfgPage = page;
  page->rootLayout->addWidget(wrapLabel(T("cfg.sub"), "sub"));

  // Look.
  QVBoxLayout* body = nullptr;
  QFrame* look = makeBox(T("cfg.g.look"), &body);
  langCombo = new QComboBox;
  langCombo->addItem(QString::fromUtf8("Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t"), QStringLiteral("vi"));
  langCombo->addItem(QStringLiteral("English"), QStringLiteral("en"));
  langCombo->setCurrentIndex(vl::lang() == Lang::En ? 1 : 0);
  body->addLayout(comboRow("cfg.lang", langCombo, "lang"));
  themeCombo = new QComboBox;
  for (const char* k : {"cfg.auto", "cfg.light", "cfg.dark"}) themeCombo->addItem(T(k));
  themeCombo->setCurrentIndex(settings.themeMode);
  body->addLayout(comboRow("cfg.theme", themeCombo, "theme"));
  skinCombo = new QComboBox;
  for (const char* k : {"cfg.skin.default", "cfg.skin.temple"}) skinCombo->addItem(T(k));
  skinCombo->setCurrentIndex(settings.skin == Skin::Temple ? 1 : 0);
  body->addLayout(comboRow("cfg.skin", skinCombo, "skin"));
  connect(langCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { onLangChanged(); });
  connect(themeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &MainWindow::onThemeChanged);
  connect(skinCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &MainWindow::onSkinChanged);

  // Notices and meditation.
  QFrame* notices = makeBox(T("cfg.g.notice"), &body);
  notifyBox = new QCheckBox(T("cfg.notify"));
  notifyBox->setChecked(settings.notify);
  body->addWidget(withInfo(notifyBox, "notify"));
  meditateBox = new QCheckBox(T("cfg.meditate"));
  meditateBox->setChecked(settings.meditating);
  body->addWidget(withInfo(meditateBox, "meditate"));
  auto* schedRow = new QHBoxLayout;
  medSchedBox = new QCheckBox(T("cfg.med.sched"));
  medSchedBox->setChecked(settings.medScheduled);
  schedRow->addWidget(withInfo(medSchedBox, "medsched"));
  schedRow->addWidget(new QLabel(T("cfg.med.from")));
  medStartEdit = new QTimeEdit(timeOfMinutes(settings.medStart));
  medStartEdit->setDisplayFormat(QStringLiteral("HH:mm"));
  medStartEdit->setEnabled(settings.medScheduled);
  TipRegistry::exempt(medStartEdit, QString::fromUtf8("gi\xE1\xBB\x9D b\xE1\xBA\xAFt \xC4\x91\xE1\xBA\xA7u: "
                                                      "thu\xE1\xBB\x99" "c \xC3\xB4 l\xE1\xBB\x8B" "ch"));
  schedRow->addWidget(medStartEdit);
  schedRow->addWidget(new QLabel(T("cfg.med.to")));
  medEndEdit = new QTimeEdit(timeOfMinutes(settings.medEnd));
  medEndEdit->setDisplayFormat(QStringLiteral("HH:mm"));
  medEndEdit->setEnabled(settings.medScheduled);
  TipRegistry::exempt(medEndEdit, QString::fromUtf8("gi\xE1\xBB\x9D k\xE1\xBA\xBFt th\xC3\xBA" "c: "
                                                    "thu\xE1\xBB\x99" "c \xC3\xB4 l\xE1\xBB\x8B" "ch"));
  schedRow->addWidget(medEndEdit);
  schedRow->addStretch(1);
  body->addLayout(schedRow);
  connect(notifyBox, &QCheckBox::toggled, this, &MainWindow::onNotifyToggled);
  connect(meditateBox, &QCheckBox::toggled, heat_.get(), &HeatFlow::setMeditating);
  connect(medSchedBox, &QCheckBox::toggled, this, &MainWindow::onMedScheduledToggled);
  connect(medStartEdit, &QTimeEdit::timeChanged, this, &MainWindow::onMedStartChanged);
  connect(medEndEdit, &QTimeEdit::timeChanged, this, &MainWindow::onMedEndChanged);

  // Over-heat.
  QFrame* heat = makeBox(T("cfg.g.hot"), &body);
  hotCombo = new QComboBox;
  fillHotActions();
  body->addLayout(comboRow("cfg.hot", hotCombo, "hotaction"));
  thrCombo = new QComboBox;
  thrCombo->addItem(T("cfg.thr.sens"), 80);
  thrCombo->addItem(T("cfg.thr.normal"), 90);
  thrCombo->addItem(T("cfg.thr.rare"), 95);
  thrCombo->setCurrentIndex(thrCombo->findData(settings.hotThreshold));
  body->addLayout(comboRow("cfg.hotthr", thrCombo, "hotthr"));
  connect(hotCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { onHotActionChanged(); });
  connect(thrCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this](int) { onHotThresholdChanged(); });
  if (power().hibernateSupported()) {
    const bool on = power().canHibernate();
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    body->addWidget(line);
    auto* row = new QHBoxLayout;
    QLabel* state = wrapLabel(T(on ? "cfg.hib.on" : "cfg.hib.off"), "sub");
    row->addLayout(captionColumn(boldLabel(T("cfg.hib")), state), 1);
    auto* button = new QPushButton(T(on ? "cfg.hib.disable" : "cfg.hib.enable"));
    row->addWidget(withInfo(button, "hib"));
    connect(button, &QPushButton::clicked, this, [this, on] { onHibernateToggled(on); });
    body->addLayout(row);
  }

  // Data kept on this computer.
  QFrame* data = makeBox(T("cfg.g.data"), &body);
  if (noisePage) body->addWidget(noisePage->clearRow());
  auto* clearRow = new QHBoxLayout;
  batteryCountLabel =
      wrapLabel(T("cfg.clear.count").arg(num(static_cast<double>(history.loadData().points.size()), 0)),
                "sub");
  clearRow->addLayout(captionColumn(new QLabel(T("cfg.clear")), batteryCountLabel), 1);
  auto* del = new QPushButton(T("cfg.delete"));
  clearRow->addWidget(withInfo(del, "clear"));
  connect(del, &QPushButton::clicked, this, &MainWindow::onClearBatteryHistory);
  body->addLayout(clearRow);
  body->addWidget(subLabel(T("cfg.stay")));

  // This computer.
  QFrame* machine = makeBox(T("cfg.machine"), &body);
  machineLabel = new QLabel(machineText());
  machineLabel->setWordWrap(true);
  // Model, system and processor names come from the machine.
  machineLabel->setTextFormat(Qt::PlainText);
  body->addWidget(withInfo(machineLabel, "cfg.machine"));
  body->addWidget(subLabel(T("cfg.privacy")));

  page->addGroup(look, true, "theme");
  page->addGroup(notices, false, "bell");
  page->addGroup(heat, false, "heat");
  if (noisePage) {
    if (QFrame* mic = noisePage->settingsSection()) page->addGroup(mic, true, "mic");
  }
  page->addGroup(data, false, "data");
  page->addGroup(machine, false, "machine");

  page->rootLayout->addLayout(page->columnsRow);
  page->rootLayout->addStretch(1);
  page->relayout(true);

  return makeScrollArea(page);
}

QString MainWindow::machineText() const {
  const QString na = T("na");
  if (!view || !view->staticInfo) return na;
  const StaticInfo& s = *view->staticInfo;
  QStringList lines;
  if (!s.model.empty()) lines << QString::fromStdString(s.model);
  QString system = QString::fromStdString(s.os);
  if (!s.osVersion.empty()) system += QLatin1Char(' ') + QString::fromStdString(s.osVersion);
  if (!s.arch.empty()) system += QStringLiteral(" (") + QString::fromStdString(s.arch) + QLatin1Char(')');
  system = system.trimmed();
  if (!system.isEmpty()) lines << system;
  if (s.cpuName.has()) {
    QString cpu = QString::fromStdString(*s.cpuName.value);
    if (s.physicalCores.has() && s.logicalCores.has())
      cpu += QStringLiteral("  ") + T("info.cores").arg(num(*s.physicalCores.value, 0),
                                                       num(*s.logicalCores.value, 0));
    lines << cpu;
  }
  if (s.ramBytes.has())
    lines << T("info.ram").arg(num(static_cast<double>(*s.ramBytes.value) / 1073741824.0, 1));
  if (snap.load.diskFree.has())
    lines << T("cfg.disk").arg(num(static_cast<double>(*snap.load.diskFree.value) / 1e9, 0));
  return lines.isEmpty() ? na : lines.join(QLatin1Char('\n'));
}

bool MainWindow::confirmHibernate(bool turnOn) {
  if (deps_.confirmHibernate) return deps_.confirmHibernate(turnOn);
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

void MainWindow::onLangChanged() {
  if (!langCombo) return;
  const QString code = langCombo->currentData().toString();
  writeSetting("lang", code);
  setLang(code == QLatin1String("vi") ? Lang::Vi : Lang::En);
  if (service) service->applyConfig(currentConfig());
  // Rebuilt on the next turn, so the combo that called here is not destroyed under it.
  QTimer::singleShot(0, this, [this] { buildUi(); });
}

void MainWindow::onThemeChanged(int index) {
  settings.themeMode = index;
  writeSetting("theme", index);
  applyTheme();
  refresh();
}

void MainWindow::onSkinChanged(int index) {
  settings.skin = index == 1 ? Skin::Temple : Skin::Default;
  writeSetting("skin", index);
  applyTheme();
  refresh();
}

void MainWindow::onNotifyToggled(bool on) {
  settings.notify = on;
  writeSetting("notify", on);
  if (service) service->applyConfig(currentConfig());
}

void MainWindow::onMedScheduledToggled(bool on) {
  settings.medScheduled = on;
  writeSetting("medScheduled", on);
  if (medStartEdit) medStartEdit->setEnabled(on);
  if (medEndEdit) medEndEdit->setEnabled(on);
  heat_->applySchedule();
}

void MainWindow::onMedStartChanged(const QTime& t) {
  if (!t.isValid()) return;
  settings.medStart = t.hour() * 60 + t.minute();
  writeSetting("medStart", settings.medStart);
  heat_->scheduleChanged();
}

void MainWindow::onMedEndChanged(const QTime& t) {
  if (!t.isValid()) return;
  settings.medEnd = t.hour() * 60 + t.minute();
  writeSetting("medEnd", settings.medEnd);
  heat_->scheduleChanged();
}

void MainWindow::onHotThresholdChanged() {
  if (!thrCombo || thrCombo->currentIndex() < 0) return;
  settings.hotThreshold = thrCombo->currentData().toInt();
  writeSetting("hotThreshold", settings.hotThreshold);
  heat_->watchHot();
}

void MainWindow::onHotActionChanged() {
  if (!hotCombo || hotCombo->currentIndex() < 0) return;
  settings.hotAction = hotCombo->currentData().toInt();
  writeSetting("hotAction", settings.hotAction);
  heat_->watchHot();
}

void MainWindow::onHibernateToggled(bool wasOn) {
  if (!confirmHibernate(!wasOn)) return;
  if (power().setHibernateEnabled(!wasOn)) {
    if (wasOn && settings.hotAction == 3) {
      settings.hotAction = 0;
      writeSetting("hotAction", 0);
    }
    QTimer::singleShot(0, this, [this] { buildUi(); });
    return;
  }
  if (deps_.cfgTell) {
    deps_.cfgTell(T("cfg.hib"), T("cfg.hib.failed"));
    return;
  }
  QMessageBox::information(this, T("cfg.hib"), T("cfg.hib.failed"));
}

void MainWindow::onClearBatteryHistory() {
  const QString title = T("cfg.clear");
  const QString text = T("cfg.confirm.battery");
  const bool yes = deps_.cfgAsk ? deps_.cfgAsk(title, text)
                              : QMessageBox::question(this, title, text,
                                                      QMessageBox::Yes | QMessageBox::No) ==
                                    QMessageBox::Yes;
  if (!yes) return;
  history.clear();
  if (batteryPage) batteryPage->historyChanged();  // the next refresh reloads the health chart
  // The count is read back: a file that could not be removed is not shown as gone.
  if (batteryCountLabel)
    batteryCountLabel->setText(
        T("cfg.clear.count").arg(num(static_cast<double>(history.loadData().points.size()), 0)));
  refresh();
}

void MainWindow::onPowerAbilityChanged() {
  power::Backend& b = power();
  const PowerAbility ability{b.canThrottle(), b.canSleep(), b.canHibernate()};
  const std::int32_t action = readWindowSettings(QSettings(), ability, vl::lang()).hotAction;
  const bool changed = action != settings.hotAction;
  settings.hotAction = action;
  fillHotActions();
  if (changed) heat_->watchHot();
}

// The over-heat actions the platform can do now; sleep may be learnt only
// after the page was built.
void MainWindow::fillHotActions() {
  if (!hotCombo) return;
  const QSignalBlocker block(hotCombo);
  hotCombo->clear();
  hotCombo->addItem(T("cfg.hot.text"), 0);
  power::Backend& b = power();
  if (b.canThrottle()) hotCombo->addItem(T("cfg.hot.throttle"), 1);
  if (b.canSleep()) hotCombo->addItem(T("cfg.hot.sleep"), 2);
  if (b.canHibernate()) hotCombo->addItem(T("cfg.hot.hibernate"), 3);
  hotCombo->setCurrentIndex(hotCombo->findData(settings.hotAction));
}

}  // namespace vl
