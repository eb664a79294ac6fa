// The window's frame: theme, header, sidebar, page stack, status bar,
// navigation and the narrow arrangement.

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/config.h"
#include "engine/service.h"
#include "engine/verdict.h"
#include "ui/common/builders.h"
#include "ui/common/header_bar.h"
#include "ui/common/icons.h"
#include "ui/common/style_sheet.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/battery_page.h"
#include "ui/pages/overview_page.h"
#include "ui/window/main_window.h"
#include "ui/window/series_store.h"

namespace vl {

namespace {

struct NavEntry {
  const char* key;
  const char* icon;
  const char* soonKey;  // the catalogue's "comes later" text, when it has one
};

constexpr NavEntry kNav[MainWindow::kPageCount] = {
    {"nav.overview", "nav-overview", nullptr}, {"nav.machine", "nav-machine", nullptr},
    {"nav.battery", "nav-battery", nullptr},   {"nav.noise", "nav-noise", "soon.noise"},
    {"nav.care", "nav-care", "soon.care"},     {"nav.alerts", "nav-alerts", nullptr},
    {"nav.settings", "nav-settings", nullptr}, {"nav.update", "nav-update", nullptr},
};

QString navText(int i) { return QStringLiteral("  ") + T(kNav[i].key); }

}  // namespace

int stackIndexForCode(const QString& code) {
  if (code.isEmpty()) return -1;
  PageId id = PageId::Overview;
  if (!pageFromCode(code.toUtf8().toStdString(), id)) return 0;
  switch (id) {
    case PageId::Computer: return 1;
    case PageId::Battery: return 2;
    case PageId::Maintenance: return 4;
    case PageId::Alerts: return 5;
    case PageId::Settings: return 6;
    default: return 0;
  }
}

void MainWindow::applyTheme() {
  const bool dark = settings_.themeMode == 2 ? true : settings_.themeMode == 0 ? systemIsDark() : false;
  currentPalette_ = vl::palette(dark, settings_.skin);
  skinNoisePage();
  if (liveNote_)
    liveNote_->setStyleSheet(
        QStringLiteral("color:%1;font-weight:700;").arg(currentPalette_.warn.name()));
  skinAlertsAndUpdates();
  qApp->setStyleSheet(vl::styleSheet(currentPalette_));
  updateBar();
  if (stack_) goTo(stack_->currentIndex());
}

void MainWindow::updateBar() {
  if (!header_) return;
  const bool temple = settings_.skin == Skin::Temple;
  header_->setSkin(settings_.skin, currentPalette_);
  header_->setFixedHeight(temple ? 100 : 64);
  if (wordmark_) wordmark_->setVisible(temple);
  if (motto_) motto_->setVisible(temple);
  if (nameLabel_) nameLabel_->setVisible(!temple);
}

QWidget* MainWindow::pageSoon(const char* titleKey, const char* textKey) {
  auto* page = new QWidget;
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(22, 14, 22, 14);
  lay->setSpacing(10);
  lay->addWidget(wrapLabel(T(titleKey), "title"));
  const QString text =
      textKey ? T(textKey)
              : (vl::lang() == Lang::Vi ? QString::fromUtf8("Trang n\xC3\xA0y ch\xC6\xB0"
                                                            "a \xC4\x91\xC6\xB0\xE1\xBB\xA3"
                                                            "c x\xC3\xA2y d\xE1\xBB\xB1ng.")
                                        : QStringLiteral("This page is not built yet."));
  auto* body = new QLabel(text);
  body->setWordWrap(true);
  lay->addWidget(body);
  lay->addStretch(1);
  return page;
}

void MainWindow::buildUi() {
  const QString title = QString::fromUtf8("Velmora \xE2\x80\x94 ") + T("app.motto");
  QGuiApplication::setApplicationDisplayName(title);
  setWindowTitle(title);

  const int keep = stack_ ? stack_->currentIndex() : 0;
  // The new charts are fed in the refresh that ends the build.
  series_->forgetFed();
  // The status dot is styled by that refresh too.
  dotSig_.clear();

  auto* root = new QWidget;
  auto* rootLay = new QVBoxLayout(root);
  rootLay->setContentsMargins(0, 0, 0, 0);
  rootLay->setSpacing(0);

  header_ = new HeaderBar;
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setSpacing(10);
  headerRow->setContentsMargins(30, 10, 18, 10);
  auto* iconLabel = new QLabel;
  iconLabel->setPixmap(appIcon().pixmap(34, 34));
  headerRow->addWidget(iconLabel, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addStretch(1);
  wordmark_ = new QLabel;
  QPixmap mark(QStringLiteral(":/skin/wordmark.png"));
  mark.setDevicePixelRatio(3);
  wordmark_->setPixmap(mark);
  column->addWidget(wordmark_);
  motto_ = new QLabel(T("app.motto"));
  motto_->setStyleSheet(QStringLiteral("color:#F0F6FC; font-style:italic; font-size:11px;"));
  column->addWidget(motto_);
  nameLabel_ = new QLabel(QStringLiteral("Velmora"));
  nameLabel_->setProperty("heading", true);
  column->addWidget(nameLabel_);
  column->addStretch(1);
  headerRow->addLayout(column);
  headerRow->addStretch(1);
  rootLay->addWidget(header_);

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(sideBar());
  stack_ = new QStackedWidget;
  body->addWidget(stack_, 1);
  rootLay->addLayout(body, 1);

  // Every page is a placeholder until its own builder exists.
  for (int i = 0; i < kPageCount; ++i) {
    QWidget* page = nullptr;
    if (i == 0) page = pageOverview();
    if (i == 1) page = pageApps();
    if (i == 2) page = pageBattery();
    if (i == 4) page = pageCare();
    if (i == 6) page = pageConfig();
    if (i == 3) page = pageNoise();
    if (i == 5) page = pageAlerts();
    if (i == 7) page = pageUpdates();
    stack_->addWidget(page ? page : pageSoon(kNav[i].key, kNav[i].soonKey));
  }

  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("statusbar"));
  bar->setFixedHeight(36);
  auto* barLay = new QHBoxLayout(bar);
  barLay->setContentsMargins(18, 0, 18, 0);
  barLay->setSpacing(10);
  statusDot_ = new QLabel;
  statusDot_->setFixedSize(10, 10);
  barLay->addWidget(statusDot_);
  statusText_ = new QLabel;
  barLay->addWidget(statusText_, 1);
  liveNote_ = new QLabel(T("noise.live.foot"));
  liveNote_->hide();
  liveNote_->setStyleSheet(
      QStringLiteral("color:%1;font-weight:700;").arg(currentPalette_.warn.name()));
  barLay->addWidget(liveNote_);
  rootLay->addWidget(bar);

  // Replacing the central widget destroys the previous content with its pages.
  setCentralWidget(root);
  updateBar();
  arranged_ = false;
  applyNarrow();
  goTo(keep);
  refresh();
}

QFrame* MainWindow::sideBar() {
  sidebarFrame_ = new QFrame;
  sidebarFrame_->setObjectName(QStringLiteral("sidebar"));
  sidebarFrame_->setFixedWidth(200);
  auto* lay = new QVBoxLayout(sidebarFrame_);
  lay->setContentsMargins(12, 14, 12, 10);
  lay->setSpacing(4);
  auto* group = new QButtonGroup(sidebarFrame_);
  group->setExclusive(true);
  for (int i = 0; i < kPageCount; ++i) {
    auto* b = new QPushButton(navText(i));
    b->setProperty("nav", true);
    b->setCheckable(true);
    b->setIconSize(QSize(21, 21));
    b->setCursor(Qt::PointingHandCursor);
    group->addButton(b);
    TipRegistry::exempt(b, QString::fromUtf8("m\xE1\xBB\xA5" "c menu: t\xC3\xAAn \xC4\x91\xC3\xA3 "
                                             "n\xC3\xB3i r\xC3\xB5 trang s\xE1\xBA\xBD m\xE1\xBB\x9F"));
    connect(b, &QPushButton::clicked, this, [this, i] { goTo(i); });
    lay->addWidget(b);
    navButtons_[static_cast<size_t>(i)] = b;
  }
  updateDot_ = new QLabel;
  updateDot_->setFixedSize(8, 8);
  updateDot_->setStyleSheet(
      QStringLiteral("background:%1;border-radius:4px;").arg(currentPalette_.warn.name()));
  updateDot_->hide();
  auto* dotLay = new QHBoxLayout(navButtons_[7]);
  dotLay->setContentsMargins(0, 0, 12, 0);
  dotLay->addStretch(1);
  dotLay->addWidget(updateDot_);
  lay->addStretch(1);

  sidebarFooter_ = new QWidget;
  auto* foot = new QVBoxLayout(sidebarFooter_);
  foot->setContentsMargins(0, 0, 0, 0);
  foot->setSpacing(6);
  foot->addWidget(new WheelEmblem, 0, Qt::AlignHCenter);
  QLabel* maker = wrapLabel(QStringLiteral("Quorvell\nVelmora 0.1.0"), "sub", Qt::PlainText);
  maker->setAlignment(Qt::AlignHCenter);
  foot->addWidget(maker, 0, Qt::AlignHCenter);
  lay->addWidget(sidebarFooter_);
  return sidebarFrame_;
}

QPushButton* MainWindow::navButton(int index) const {
  return index >= 0 && index < kPageCount ? navButtons_[static_cast<size_t>(index)] : nullptr;
}

int MainWindow::currentPage() const { return stack_ ? stack_->currentIndex() : -1; }

void MainWindow::goTo(int i) {
  if (i < 0 || i >= kPageCount || !stack_) return;
  stopLiveUnless(i);
  const bool changed = stack_->currentIndex() != i;
  stack_->setCurrentIndex(i);
  // A page coming on screen shows the latest view at once.
  if (changed) refreshPage(i);
  for (int k = 0; k < kPageCount; ++k) {
    QPushButton* b = navButtons_[static_cast<size_t>(k)];
    if (!b) continue;
    if (k == i) b->setChecked(true);
    const QColor c = k == i ? currentPalette_.onAccent : currentPalette_.muted;
    b->setIcon(QIcon(tinted(kNav[k].icon, c, 21)));
  }
  if (i == kAlertsIndex) alertsShown();
}

void MainWindow::openPage(const QString& code) {
  const int index = stackIndexForCode(code);
  if (index >= 0) goTo(index);
}

void MainWindow::applyNarrow() {
  // The page arrangements join here with their pages; the frame needs only
  // the sidebar.
  if (!sidebarFrame_) return;
  const bool n = width() < kNarrowBelow;
  if (n == narrow_ && arranged_) return;
  narrow_ = n;
  arranged_ = true;
  sidebarFrame_->setFixedWidth(narrow_ ? 62 : 200);
  for (int i = 0; i < kPageCount; ++i) {
    QPushButton* b = navButtons_[static_cast<size_t>(i)];
    if (!b) continue;
    b->setText(narrow_ ? QString() : navText(i));
    b->setToolTip(narrow_ ? T(kNav[i].key) : QString());
  }
  if (sidebarFooter_) sidebarFooter_->setVisible(!narrow_);
  arrangeOverview();
  arrangeMachinePage();
  layoutBatteryTiles(narrow_);
}

void MainWindow::refresh() {
  // Nothing is shown before the overview exists.
  if (!overviewPage_) return;
  refreshStatusBar();
  if (updateDot_) updateDot_->hide();  // this program makes no update checks of its own
  refreshPage(currentPage());
}

void MainWindow::refreshPage(int index) {
  if (!overviewPage_) return;
  // The noise page follows its own meter; the settings page's controls
  // follow the user, its machine summary the view.
  switch (index) {
    case kOverviewIndex:
      refreshOverview();
      updateGraphs();
      break;
    case kMachineIndex: refreshMachinePage(); break;
    case kBatteryIndex:
      refreshBatteryPage();
      updateGraphs();
      break;
    case kCareIndex: refreshCare(); break;
    case kAlertsIndex: refreshAlertsPage(); break;
    case kSettingsIndex: refreshSettings(); break;
    case kUpdatesIndex: refreshUpdatesPage(); break;
    default: break;
  }
}

PageInput MainWindow::pageInput() const {
  PageInput in;
  in.view = view_;
  in.stale = stale_;
  in.palette = currentPalette_;
  in.lang = vl::lang();
  return in;
}

void MainWindow::updateGraphs() {
  // Only the chart on screen is fed; the other catches up when its page shows.
  const int shown = currentPage();
  series_->updateGraphs(shown == kBatteryIndex && batteryPage_ ? batteryPage_->batteryChart() : nullptr,
                       shown == kOverviewIndex && overviewPage_ ? overviewPage_->perfChart() : nullptr,
                       overviewPage_ ? overviewPage_->tempSource() : QString());
}

void MainWindow::refreshStatusBar() {
  const Palette& pal = currentPalette_;
  int level = 1;
  QString title = T("stale");
  QString text = T("stale.sub");
  if (hasView_ && !stale_) {
    level = static_cast<int>(verdict_.level);
    title = level == 0 ? T("ov.fine") : level == 2 ? T("ov.hot") : T("ov.look");
    text = QString::fromStdString(sentenceFor(verdict_, vl::lang()));
    if (level == 0) {
      QStringList notes;
      const Snapshot::Load& l = snap_.load;
      if (const auto cpu = finiteValue(l.cpuPercent); cpu && *cpu < 50) notes << T("sum.cpu");
      if (l.ramTotal.has() && l.ramUsed.has() && *l.ramTotal.value != 0 &&
          static_cast<double>(*l.ramUsed.value) / static_cast<double>(*l.ramTotal.value) < 0.8)
        notes << T("sum.ram");
      if (view_ && view_->activeAlerts.empty()) notes << T("sum.noalert");
      if (!notes.isEmpty()) text = notes.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
  }
  if (statusText_) {
    // The verdict sentence may name an app: plain text.
    if (statusText_->textFormat() != Qt::PlainText) statusText_->setTextFormat(Qt::PlainText);
    const QString line = title + QStringLiteral(": ") + text;
    if (statusText_->text() != line) statusText_->setText(line);
  }
  const QColor dot = level == 2 ? pal.bad : level == 1 ? pal.warn : pal.ok;
  const QString dsig = dot.name() + pal.bg.name();
  if (dsig != dotSig_ && statusDot_) {
    dotSig_ = dsig;
    statusDot_->setStyleSheet(QStringLiteral("background:%1; border-radius:5px;").arg(dot.name()));
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyNarrow();
}

}  // namespace vl
