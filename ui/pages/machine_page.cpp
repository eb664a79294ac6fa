/*
 * Turns the latest view into a headline and four tiles, with the apps table below them. The
 * constructor builds the widgets with placeholder values and arranges for a delayed probe whose
 * change signal leads back to refresh(). Passing an input to refresh() stores it and then fills
 * the labels from it, so a later probe answer reuses the last view. The free functions make the
 * wording and threshold choices without touching a widget. Unknown percentages travel as -1, which
 * the headline and the tiles both understand.
 */
#include "ui/pages/machine_page.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTextDocument>  // Qt::mightBeRichText
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/security_probe.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tidy_wrap.h"
#include "ui/pages/app_icons.h"  // gbText

namespace vl {

namespace {

// The position in this list is the tile's identity: kTileNames, machineValues_, machineSubs_ and
// the fixed indices in refresh() and setNarrow() follow the same order, so a reordering has to
// reach all of them.
constexpr const char* kTileKeys[4] = {"may.cpu", "may.mem", "may.sys", "may.os"};
// Object names of the tiles' value and sub labels.
constexpr const char* kTileNames[4] = {"cpu", "mem", "disk", "os"};

// A null label is passed over and an equal text is not written, so repeated refreshes with the
// same readings leave the widget alone.
void setTextIfChanged(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

void setToolTipIfChanged(QLabel* label, const QString& tip) {
  if (label && label->toolTip() != tip) label->setToolTip(tip);
}

// `wraps`: a value too wide for its tile goes on over two lines, never cut
// at the tile's edge ("Debian GNU/Linux 12" at the opening size).
QLabel* tileLabel(const QString& text, const char* style, bool wraps) {
  QLabel* l = wraps ? new TidyWrapLabel(text) : new QLabel(text);
  l->setTextFormat(Qt::PlainText);  // names of the machine and its system
  l->setStyleSheet(QString::fromLatin1(style));
  // Ignoring the horizontal size hint keeps a long text from widening its tile and squeezing the
  // others; the minimum of 40 px is then the only floor.
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setMinimumWidth(40);
  return l;
}

QLabel* tileSubLabel() {
  QLabel* l = wrapLabel(QString(), "sub", Qt::PlainText);
  l->setStyleSheet(QStringLiteral("font-size:11px;"));
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setMinimumWidth(40);
  return l;
}

// Gives -1 when either reading is missing or the whole is zero, which also avoids the division. A
// part of 4e9 in a whole of 16e9 gives 25; the result is not clamped.
double percentOf(const Reading<std::uint64_t>& part, const Reading<std::uint64_t>& whole) {
  if (!part.has() || !whole.has() || *whole.value == 0) return -1;
  return static_cast<double>(*part.value) * 100.0 / static_cast<double>(*whole.value);
}

}  // namespace

// --- Free pieces -------------------------------------------------------------

void appendOnOff(QStringList& items, int state, const char* labelKey) {
  // A non-zero state other than 2 reads as off, so an unknown state must arrive here as 0.
  if (state == 0) return;
  items << T(labelKey) + QStringLiteral(": ") + T(state == 2 ? "may.on" : "may.off");
}

const char* machineHeadlineKey(double cpuPercent, double memPercent, double diskPercent) {
  // The first match wins, so the order is the priority: with the disk at 92 and memory at 95 the
  // headline is about the disk. An unknown -1 lies below each threshold, and three unknown values
  // therefore give "may.ok".
  if (diskPercent >= 90) return "may.diskhigh";
  if (memPercent >= 90) return "may.ramhigh";
  if (cpuPercent >= 70) return "may.busy";
  return "may.ok";
}

QString cleanCpuName(const QString& name) {
  QString s = name;
  // "Acme(R) X1(TM) CPU @ 2.00GHz" becomes "Acme X1 @ 2.00GHz". The marks go first so that the
  // word is left between plain spaces; a name that ends in "CPU" keeps it, because the match needs
  // a space on both sides.
  for (const char* mark : {"(R)", "(TM)", "(r)", "(tm)"})
    s.remove(QLatin1String(mark), Qt::CaseSensitive);
  s.replace(QStringLiteral(" CPU "), QStringLiteral(" "));
  return s.simplified();
}

QString uptimeText(std::int64_t bootTime, std::int64_t now) {
  if (bootTime <= 0 || bootTime >= now) return QString();
  const std::int64_t s = now - bootTime;
  QString span;
  // Two units at most, both rounded down: 90061 s is 1 day and 25 % 24 = 1 hour, 5400 s is 1 hour
  // and 30 minutes. Below an hour only minutes are shown, and the first minute counts as 1 rather
  // than 0.
  if (s >= 86400)
    span = T("may.up.dh").arg(num(static_cast<double>(s / 86400), 0),
                              num(static_cast<double>((s / 3600) % 24), 0));
  else if (s >= 3600)
    span = T("may.up.hm").arg(num(static_cast<double>(s / 3600), 0),
                              num(static_cast<double>((s / 60) % 60), 0));
  else
    span = T("may.up.m").arg(num(static_cast<double>(std::max<std::int64_t>(s / 60, 1)), 0));
  return T("may.up").arg(span);
}

// --- Page --------------------------------------------------------------------

MachinePage::MachinePage(Deps deps, std::vector<SortSpec> sortSpecs, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(18, 8, 18, 8);
  lay->setSpacing(6);

  auto* title = new QLabel(T("nav.machine"));
  title->setProperty("title", true);
  title->setStyleSheet(QStringLiteral("font-size:22px;"));
  lay->addWidget(title);

  machineHeadline_ = new QLabel;
  machineHeadline_->setObjectName(QStringLiteral("machineHeadline"));
  machineHeadline_->setProperty("sub", true);
  machineHeadline_->setStyleSheet(QStringLiteral(
      "font-family:'Source Serif 4','Georgia',serif; font-style:italic; font-size:13px;"));
  lay->addWidget(machineHeadline_);

  machineGrid_ = new QGridLayout;
  machineGrid_->setSpacing(8);
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<size_t>(i);
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile"));
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(12, 7, 10, 6);
    tl->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* caption = new QLabel(T(kTileKeys[i]));
    caption->setProperty("sub", true);
    head->addWidget(caption);
    head->addStretch(1);
    head->addWidget(new InfoButton(kTileKeys[i]));
    tl->addLayout(head);
    // The processor's name is cut short instead, its whole name in the tip.
    machineValues_[k] =
        tileLabel(QString::fromUtf8("\xE2\x80\x94"), "font-size:16px; font-weight:700;", i != 0);
    machineValues_[k]->setObjectName(QLatin1String(kTileNames[i]) + QStringLiteral("Value"));
    tl->addWidget(machineValues_[k]);
    machineSubs_[k] = tileSubLabel();
    machineSubs_[k]->setObjectName(QLatin1String(kTileNames[i]) + QStringLiteral("Sub"));
    tl->addWidget(machineSubs_[k]);
    // Only the operating system tile carries the extra line for the security states.
    if (i == 3) {
      securityLine_ = tileSubLabel();
      securityLine_->setObjectName(QStringLiteral("securityLine"));
      securityLine_->hide();  // until the probe has an answer
      tl->addWidget(securityLine_);
    }
    // Takes up the spare height, so the texts stay at the top when a neighbour in the same row is
    // taller.
    tl->addStretch(1);
    machineTiles_[k] = tile;
    machineGrid_->addWidget(tile, 0, i);
    machineGrid_->setColumnStretch(i, 1);
  }
  lay->addLayout(machineGrid_);

  QVBoxLayout* body = nullptr;
  auto* note = new QLabel(T("top5.note"));
  note->setProperty("sub", true);
  QFrame* box = makeBox(T("col.app"), &body, note);
  appsTable_ = new AppsTable(deps_.table, std::move(sortSpecs));
  body->addWidget(appsTable_);
  auto* hintRow = new QHBoxLayout;
  QLabel* hint = wrapLabel(T("may.hint"), "sub");
  hint->setStyleSheet(QStringLiteral("font-size:11px;"));
  hintRow->addWidget(hint, 1);
  hintRow->addWidget(new InfoButton("may.apps"), 0, Qt::AlignTop);
  body->addLayout(hintRow);
  // The table's box is the only stretched item of the page, so extra window height goes to the
  // table and not to the tiles.
  lay->addWidget(box, 1);

  // The probe's tools may take seconds; they start once the window is up.
  securityProbe_ = new SecurityProbe(this);
  // An answer that comes before the first view is not lost: refresh() returns early then, but
  // reads the states from the probe again on its next run.
  connect(securityProbe_, &SecurityProbe::changed, this, [this] { refresh(); });
  SecurityProbe* probe = securityProbe_;
  // The probe is the timer's context object and a child of the page, so closing the page within
  // the 1.5 s drops the call and the captured pointer is not used after its deletion.
  QTimer::singleShot(1500, probe, [probe] { probe->start(); });
}

void MachinePage::setNarrow(bool narrow) {
  // Takes the tiles out of the layout only; they stay children of the page. Without this step a
  // tile would be entered in the grid a second time.
  for (QFrame* tile : machineTiles_) machineGrid_->removeWidget(tile);
  machineGrid_->addWidget(machineTiles_[0], 0, 0);
  machineGrid_->addWidget(machineTiles_[1], 0, 1);
  machineGrid_->addWidget(machineTiles_[2], narrow ? 1 : 0, narrow ? 0 : 2);
  machineGrid_->addWidget(machineTiles_[3], narrow ? 1 : 0, narrow ? 1 : 3);
  machineGrid_->setColumnStretch(0, 1);
  machineGrid_->setColumnStretch(1, 1);
  // In the narrow form columns 2 and 3 are empty, but with a stretch of 1 they would still claim
  // half of the width.
  machineGrid_->setColumnStretch(2, narrow ? 0 : 1);
  machineGrid_->setColumnStretch(3, narrow ? 0 : 1);
  appsTable_->setNarrow(narrow);
}

void MachinePage::fillTable(const PageInput& input, bool anyGpu) {
  appsTable_->fillTable(input, anyGpu);
}

void MachinePage::refresh(const PageInput& input) {
  input_ = input;
  refresh();
}

void MachinePage::refresh() {
  const std::shared_ptr<const View>& view = input_.view;
  // Without a view the labels keep what they show, the dashes from the constructor at first, and
  // the security line is not updated either.
  if (!view) return;
  const Snapshot::Load& load = view->snapshot.load;
  const std::optional<double> cpuValue = finiteValue(load.cpuPercent);
  // A missing load becomes -1, the same mark for unknown that percentOf() uses.
  const double cpu = cpuValue ? *cpuValue : -1;
  const double mem = percentOf(load.ramUsed, load.ramTotal);
  // The used share is derived from the free space: 120e9 free of 500e9 gives (1 - 0.24) * 100 =
  // 76. A zero total is kept out of the division, and a free value above the total gives a
  // negative result, which the tile below shows as not available.
  const double disk =
      load.diskFree.has() && load.diskTotal.has() && *load.diskTotal.value != 0
          ? (1.0 - static_cast<double>(*load.diskFree.value) /
                       static_cast<double>(*load.diskTotal.value)) * 100.0
          : -1;
  const QString dash = QString::fromUtf8("\xE2\x80\x94");

  setTextIfChanged(machineHeadline_, T(machineHeadlineKey(cpu, mem, disk)));

  // Processor.
  const StaticInfo* info = view->staticInfo.get();
  const QString cpuName = info && info->cpuName.has()
                              ? QString::fromStdString(*info->cpuName.value)
                              : T("na");
  QLabel* cpuLabel = machineValues_[0];
  // The name is fitted to the label's width at this refresh, with anything under 120 px counted as
  // 120. The cleaned name is shown, while the tip keeps the full reported one.
  const QString shown = cpuLabel->fontMetrics().elidedText(cleanCpuName(cpuName), Qt::ElideRight,
                                                           std::max(cpuLabel->width(), 120));
  setTextIfChanged(cpuLabel, shown);
  // Tool tips guess their format; a name that looks like markup is shown
  // escaped, so it reads exactly as the system reported it.
  setToolTipIfChanged(cpuLabel, Qt::mightBeRichText(cpuName)
                                    ? QStringLiteral("<qt>%1</qt>").arg(cpuName.toHtmlEscaped())
                                    : cpuName);
  // With both core counts known the line shows them and the load, or a dash for an unknown load.
  // With the load alone it shows just that, and with neither it is empty.
  QString cpuSub;
  if (info && info->physicalCores.has() && info->logicalCores.has())
    cpuSub = T("may.cpusub").arg(num(*info->physicalCores.value, 0),
                                 num(*info->logicalCores.value, 0),
                                 cpu < 0 ? dash : num(cpu, 0));
  else if (cpu >= 0)
    cpuSub = T("may.cpuonly").arg(num(cpu, 0));
  setTextIfChanged(machineSubs_[0], cpuSub);

  // Memory.
  if (mem >= 0) {
    // A percentage of 0 or more proves that both readings are present, so they can be dereferenced
    // here. A total of 16e9 with 4e9 used passes on 25 percent and a remainder of 12.
    const double total = static_cast<double>(*load.ramTotal.value);
    const double used = static_cast<double>(*load.ramUsed.value);
    setTextIfChanged(machineValues_[1], gbText(total, 1));
    setTextIfChanged(machineSubs_[1],
                     T("may.memsub").arg(num(mem, 0), num((total - used) / 1e9, 1)));
  } else {
    setTextIfChanged(machineValues_[1], T("na"));
    setTextIfChanged(machineSubs_[1], QString());
  }

  // System disk, with the last disk check.
  if (disk >= 0) {
    setTextIfChanged(machineValues_[2], T("ov.diskused").arg(num(disk, 0)));
    // Where no check can run, the health stays "na" and the record is not even asked for.
    // Otherwise it starts as "none" and is replaced only by a newest record that ended in Ok or
    // Issues; `last` is read only after lastCheck returned true.
    const bool checkable = deps_.diskCheckAvailable && deps_.diskCheckAvailable();
    QString health = T(checkable ? "may.health.none" : "na");
    MaintEntry last;
    if (checkable && deps_.lastCheck && deps_.lastCheck(last) &&
        (last.result == MaintResult::Ok || last.result == MaintResult::Issues)) {
      const QString day =
          QLocale::c().toString(QDateTime::fromSecsSinceEpoch(last.at), QStringLiteral("dd/MM"));
      health = T(last.result == MaintResult::Ok ? "may.health.ok" : "may.health.issues").arg(day);
    }
    setTextIfChanged(machineSubs_[2],
                     T("may.disksub").arg(num(static_cast<double>(*load.diskFree.value) / 1e9, 0),
                                          health));
  } else {
    setTextIfChanged(machineValues_[2], T("na"));
    setTextIfChanged(machineSubs_[2], QString());
  }

  // Operating system and uptime.
  if (info) {
    // Until the static info is there, this tile keeps its placeholder and shows no uptime.
    QString os = QString::fromStdString(info->os);
    if (!info->osVersion.empty()) os += QLatin1Char(' ') + QString::fromStdString(info->osVersion);
    // A version without a system name would leave a leading space; trimming removes it, and a
    // blank result becomes "na".
    os = os.trimmed();
    setTextIfChanged(machineValues_[3], os.isEmpty() ? T("na") : os);
    // A missing callback counts as 0, and uptimeText() answers an empty text when either time is
    // 0, so the line is then blank.
    const std::int64_t boot = deps_.bootTime ? deps_.bootTime() : 0;
    const std::int64_t now = deps_.wallMs ? deps_.wallMs() / 1000 : 0;
    setTextIfChanged(machineSubs_[3], uptimeText(boot, now));
  }

  // Security states, once the probe has answered.
  QStringList items;
  // The states are taken from the probe at each refresh in a fixed order; those still unknown add
  // nothing.
  appendOnOff(items, securityProbe_->firewall, "may.fw");
  appendOnOff(items, securityProbe_->fileVault, "may.enc");
  appendOnOff(items, securityProbe_->sip, "may.sip");
  setTextIfChanged(securityLine_, items.join(QString::fromUtf8(" \xC2\xB7 ")));
  // Hidden while no state is known, so that the empty line takes no height in the tile.
  securityLine_->setVisible(!items.isEmpty());
}

}  // namespace vl
