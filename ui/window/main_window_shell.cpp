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

#include <algorithm>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/save_health.h"
#include "engine/service.h"
#include "engine/verdict.h"
#include "ui/common/builders.h"
#include "ui/common/header_bar.h"
#include "ui/common/icons.h"
#include "ui/common/popup_skin.h"
#include "ui/common/style_sheet.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/battery_page.h"
#include "ui/pages/overview_page.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

namespace {

// The key gives both the sidebar caption and the title of a placeholder page; the icon name is
// tinted afresh by goTo.
struct NavEntry {
  const char* key;
  const char* icon;
  const char* soonKey;  // the catalogue's "comes later" text, when it has one
};

// The row number is the page index everywhere: button i, stack page i, the numbers tested in
// buildUi and those returned by stackIndexForCode. Moving a row means changing those too.
constexpr NavEntry kNav[MainWindow::kPageCount] = {
    {"nav.overview", "nav-overview", nullptr}, {"nav.machine", "nav-machine", nullptr},
    {"nav.battery", "nav-battery", nullptr},   {"nav.noise", "nav-noise", "soon.noise"},
    {"nav.care", "nav-care", "soon.care"},     {"nav.alerts", "nav-alerts", nullptr},
    {"nav.settings", "nav-settings", nullptr}, {"nav.update", "nav-update", nullptr},
};

QString navText(int i) { return QStringLiteral("  ") + T(kNav[i].key); }

}  // namespace

// An empty code gives -1, which openPage takes as no request, so the page stays. An unknown code,
// or a known page without a case here, gives 0 and lands on the overview.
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
  const bool dark = d_->settings.themeMode == 2 ? true : d_->settings.themeMode == 0 ? systemIsDark() : false;
  d_->currentPalette = vl::palette(dark, d_->settings.skin);
  skinNoisePage();
  if (d_->liveNote)
    d_->liveNote->setStyleSheet(
        QStringLiteral("color:%1;font-weight:700;").arg(d_->currentPalette.warn.name()));
  skinAlertsAndUpdates();
  qApp->setStyleSheet(vl::styleSheet(d_->currentPalette));
  setPopupPalette(d_->currentPalette);
  updateBar();
  if (d_->stack) goTo(d_->stack->currentIndex());
}

// Both sets of header labels always exist and the skin decides which shows: wordmark and motto in
// the taller Temple bar, the plain name otherwise. Without a header it does nothing, so a theme
// can be applied before the first build.
void MainWindow::updateBar() {
  if (!d_->header) return;
  const bool temple = d_->settings.skin == Skin::Temple;
  d_->header->setSkin(d_->settings.skin, d_->currentPalette);
  d_->header->setFixedHeight(temple ? 100 : 64);
  if (d_->wordmark) d_->wordmark->setVisible(temple);
  if (d_->motto) d_->motto->setVisible(temple);
  if (d_->nameLabel) d_->nameLabel->setVisible(!temple);
}

QWidget* MainWindow::pageSoon(const char* titleKey, const char* textKey) {
  auto* page = new QWidget;
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(22, 14, 22, 14);
  lay->setSpacing(10);
  lay->addWidget(wrapLabel(T(titleKey), "title"));
  // With no catalogue text for the page, a built-in sentence in the current language stands in.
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

// Builds the whole frame anew and may run again on a living window. The widget pointers in d_ are
// overwritten first, and the old widgets go when the new root becomes the central widget, so a
// pointer to a frame widget must not be kept across a build.
void MainWindow::buildUi() {
  const QString title = QString::fromUtf8("Velmora \xE2\x80\x94 ") + T("app.motto");
  QGuiApplication::setApplicationDisplayName(title);
  setWindowTitle(title);

  // Read before d_->stack is replaced below; goTo(keep) then brings the user back to the same
  // page.
  const int keep = d_->stack ? d_->stack->currentIndex() : 0;
  // The new charts are fed in the refresh that ends the build.
  d_->series.forgetFed();
  // The status dot is styled by that refresh too.
  d_->dotSig.clear();

  auto* root = new QWidget;
  auto* rootLay = new QVBoxLayout(root);
  rootLay->setContentsMargins(0, 0, 0, 0);
  rootLay->setSpacing(0);

  d_->header = new HeaderBar;
  auto* headerRow = new QHBoxLayout(d_->header);
  headerRow->setSpacing(10);
  headerRow->setContentsMargins(30, 10, 18, 10);
  auto* iconLabel = new QLabel;
  iconLabel->setPixmap(appIcon().pixmap(34, 34));
  headerRow->addWidget(iconLabel, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  column->addStretch(1);
  d_->wordmark = new QLabel;
  QPixmap mark(QStringLiteral(":/skin/wordmark.png"));
  // Three image pixels make one logical pixel: a mark 300 pixels wide takes 100 in the layout and
  // stays sharp on dense screens.
  mark.setDevicePixelRatio(3);
  d_->wordmark->setPixmap(mark);
  column->addWidget(d_->wordmark);
  d_->motto = new QLabel(T("app.motto"));
  d_->motto->setStyleSheet(QStringLiteral("color:#F0F6FC; font-style:italic; font-size:11px;"));
  column->addWidget(d_->motto);
  d_->nameLabel = new QLabel(QStringLiteral("Velmora"));
  d_->nameLabel->setProperty("heading", true);
  column->addWidget(d_->nameLabel);
  column->addStretch(1);
  headerRow->addLayout(column);
  headerRow->addStretch(1);
  rootLay->addWidget(d_->header);

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(sideBar());
  d_->stack = new QStackedWidget;
  body->addWidget(d_->stack, 1);
  rootLay->addLayout(body, 1);

  // Every page is a placeholder until its own builder exists.
  for (int i = 0; i < kPageCount; ++i) {
    // At most one test matches each i, so their order does not matter. What counts is that a page
    // is added for every i, a placeholder if need be, since a skipped one would shift the stack
    // against kNav.
    QWidget* page = nullptr;
    if (i == 0) page = pageOverview();
    if (i == 1) page = pageApps();
    if (i == 2) page = pageBattery();
    if (i == 4) page = pageCare();
    if (i == 6) page = pageConfig();
    if (i == 3) page = pageNoise();
    if (i == 5) page = pageAlerts();
    if (i == 7) page = pageUpdates();
    d_->stack->addWidget(page ? page : pageSoon(kNav[i].key, kNav[i].soonKey));
  }

  auto* bar = new QFrame;
  bar->setObjectName(QStringLiteral("statusbar"));
  bar->setFixedHeight(36);
  auto* barLay = new QHBoxLayout(bar);
  barLay->setContentsMargins(18, 0, 18, 0);
  barLay->setSpacing(10);
  d_->statusDot = new QLabel;
  d_->statusDot->setFixedSize(10, 10);
  barLay->addWidget(d_->statusDot);
  d_->statusText = new QLabel;
  barLay->addWidget(d_->statusText, 1);
  d_->liveNote = new QLabel(T("noise.live.foot"));
  d_->liveNote->hide();
  d_->liveNote->setStyleSheet(
      QStringLiteral("color:%1;font-weight:700;").arg(d_->currentPalette.warn.name()));
  barLay->addWidget(d_->liveNote);
  rootLay->addWidget(bar);

  // Replacing the central widget destroys the previous content with its pages.
  setCentralWidget(root);
  updateBar();
  // The new sidebar is built wide with full captions. Without this reset a window that was already
  // narrow would look unchanged to applyNarrow, which would then leave it wide.
  d_->arranged = false;
  applyNarrow();
  // An index of 0 is already current in a newly filled stack, so goTo does not refresh that page;
  // the refresh that follows does.
  goTo(keep);
  refresh();
}

// Fills d_->navButtons, which goTo and applyNarrow work on, so it has to run before either can
// reach the new buttons. The frame has no parent until the caller puts it in a layout.
QFrame* MainWindow::sideBar() {
  d_->sidebarFrame = new QFrame;
  d_->sidebarFrame->setObjectName(QStringLiteral("sidebar"));
  d_->sidebarFrame->setFixedWidth(200);
  auto* lay = new QVBoxLayout(d_->sidebarFrame);
  lay->setContentsMargins(12, 14, 12, 10);
  lay->setSpacing(4);
  auto* group = new QButtonGroup(d_->sidebarFrame);
  // Checking one button unchecks the others, so goTo has to check just the chosen one.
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
    d_->navButtons[static_cast<size_t>(i)] = b;
  }
  d_->updateDot = new QLabel;
  d_->updateDot->setFixedSize(8, 8);
  d_->updateDot->setStyleSheet(
      QStringLiteral("background:%1;border-radius:4px;").arg(d_->currentPalette.warn.name()));
  d_->updateDot->hide();
  // The layout sits on the button itself, so the dot lies at the right edge over the button's own
  // face. Index 7 is the nav.update row of kNav, and the button must exist by now.
  auto* dotLay = new QHBoxLayout(d_->navButtons[7]);
  dotLay->setContentsMargins(0, 0, 12, 0);
  dotLay->addStretch(1);
  dotLay->addWidget(d_->updateDot);
  lay->addStretch(1);

  // One widget holds emblem and text, so applyNarrow can hide both together.
  d_->sidebarFooter = new QWidget;
  auto* foot = new QVBoxLayout(d_->sidebarFooter);
  foot->setContentsMargins(0, 0, 0, 0);
  foot->setSpacing(6);
  foot->addWidget(new WheelEmblem, 0, Qt::AlignHCenter);
  QLabel* maker = wrapLabel(QStringLiteral("Quorvell\nVelmora 0.1.0"), "sub", Qt::PlainText);
  maker->setAlignment(Qt::AlignHCenter);
  foot->addWidget(maker, 0, Qt::AlignHCenter);
  lay->addWidget(d_->sidebarFooter);
  return d_->sidebarFrame;
}

// Null for an index out of range, and for a valid one before the first build.
QPushButton* MainWindow::navButton(int index) const {
  return index >= 0 && index < kPageCount ? d_->navButtons[static_cast<size_t>(index)] : nullptr;
}

// Before the first build this is -1, which goTo refuses and refreshPage passes over.
int MainWindow::currentPage() const { return d_->stack ? d_->stack->currentIndex() : -1; }

// Clicks, openPage, the rebuild and a theme change all come through here, so stack, checked button
// and icon colours stay in step. An index out of range changes nothing.
void MainWindow::goTo(int i) {
  if (i < 0 || i >= kPageCount || !d_->stack) return;
  stopLiveUnless(i);
  // Must be read before the switch; afterwards the two indexes are equal and the page coming on
  // screen would not be refreshed.
  const bool changed = d_->stack->currentIndex() != i;
  d_->stack->setCurrentIndex(i);
  // A page coming on screen shows the latest view at once.
  if (changed) refreshPage(i);
  for (int k = 0; k < kPageCount; ++k) {
    QPushButton* b = d_->navButtons[static_cast<size_t>(k)];
    if (!b) continue;
    if (k == i) b->setChecked(true);
    const QColor c = k == i ? d_->currentPalette.onAccent : d_->currentPalette.muted;
    b->setIcon(QIcon(tinted(kNav[k].icon, c, 21)));
  }
  // Runs on each call for this page, also when it was already showing.
  if (i == kAlertsIndex) alertsShown();
}

void MainWindow::openPage(const QString& code) {
  const int index = stackIndexForCode(code);
  if (index >= 0) goTo(index);
}

// Resize events can arrive before the first build, when there is no sidebar to arrange. After
// that, work is done when the width crosses the limit or when the widgets are new.
void MainWindow::applyNarrow() {
  // The page arrangements join here with their pages; the frame needs only
  // the sidebar.
  if (!d_->sidebarFrame) return;
  const bool n = width() < kNarrowBelow;
  if (n == d_->narrow && d_->arranged) return;
  // Stored before the page arrangements below, two of which take no argument and so have no width
  // state handed to them.
  d_->narrow = n;
  d_->arranged = true;
  d_->sidebarFrame->setFixedWidth(d_->narrow ? 62 : 200);
  for (int i = 0; i < kPageCount; ++i) {
    QPushButton* b = d_->navButtons[static_cast<size_t>(i)];
    if (!b) continue;
    // In the 62-pixel sidebar the caption moves into the tooltip, and back again when the window
    // widens.
    b->setText(d_->narrow ? QString() : navText(i));
    b->setToolTip(d_->narrow ? T(kNav[i].key) : QString());
  }
  if (d_->sidebarFooter) d_->sidebarFooter->setVisible(!d_->narrow);
  arrangeOverview();
  arrangeMachinePage();
  layoutBatteryTiles(d_->narrow);
}

// Updates the status bar and the page on screen; the other pages catch up when goTo shows them.
void MainWindow::refresh() {
  // Nothing is shown before the overview exists.
  if (!d_->overviewPage) return;
  refreshStatusBar();
  if (d_->updateDot) d_->updateDot->hide();  // this program makes no update checks of its own
  refreshPage(currentPage());
}

void MainWindow::refreshPage(int index) {
  if (!d_->overviewPage) return;
  // The noise page follows its own meter; the settings page's controls
  // follow the user, its machine summary the view.
  switch (index) {
    // The overview and battery pages also feed a chart. updateGraphs picks it by currentPage(),
    // not by this index, so the stack must already have switched, as goTo sees to.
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

// Bundles the shared state for the pages. The view is null until one has been stored in d_.
PageInput MainWindow::pageInput() const {
  PageInput in;
  in.view = d_->view;
  in.stale = d_->stale;
  in.palette = d_->currentPalette;
  in.lang = vl::lang();
  return in;
}

void MainWindow::updateGraphs() {
  // Only the chart on screen is fed; the other catches up when its page shows.
  const int shown = currentPage();
  // A null chart leaves its marks in the series store untouched, which is how the hidden one still
  // counts as due later. The temperature source is asked of the overview page whichever page
  // shows.
  d_->series.updateGraphs(shown == kBatteryIndex && d_->batteryPage ? d_->batteryPage->batteryChart() : nullptr,
                       shown == kOverviewIndex && d_->overviewPage ? d_->overviewPage->perfChart() : nullptr,
                       d_->overviewPage ? d_->overviewPage->tempSource() : QString());
}

namespace {

// The files whose last few saves all failed: the writer's, as the view
// carries them, and those this thread saves itself.
QStringList failingSaves(const View* view) {
  std::vector<std::string> names = directSaves().failing();
  if (view) names.insert(names.end(), view->failingFiles.begin(), view->failingFiles.end());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  QStringList list;
  for (const std::string& n : names) list << QString::fromStdString(n);
  return list;
}

}  // namespace

void MainWindow::refreshStatusBar() {
  const Palette& pal = d_->currentPalette;
  int level = 1;
  QString title = T("stale");
  QString text = T("stale.sub");
  QString line;
  if (d_->hasView && !d_->stale) {
    level = static_cast<int>(d_->verdict.level);
    title = level == 0 ? T("ov.fine") : level == 2 ? T("ov.hot") : T("ov.look");
    text = QString::fromStdString(sentenceFor(d_->verdict, vl::lang()));
    if (level == 0) {
      QStringList notes;
      const Snapshot::Load& l = d_->snap.load;
      if (const auto cpu = finiteValue(l.cpuPercent); cpu && *cpu < 50) notes << T("sum.cpu");
      if (l.ramTotal.has() && l.ramUsed.has() && *l.ramTotal.value != 0 &&
          static_cast<double>(*l.ramUsed.value) / static_cast<double>(*l.ramTotal.value) < 0.8)
        notes << T("sum.ram");
      if (d_->view && d_->view->activeAlerts.empty()) notes << T("sum.noalert");
      if (!notes.isEmpty()) text = notes.join(QStringLiteral(", ")) + QLatin1Char('.');
      // A machine that is fine is worth less than the news that nothing of
      // it is being kept.
      const QStringList failing = failingSaves(d_->view.get());
      if (!failing.isEmpty()) {
        level = 1;
        line = T("save.fails").arg(failing.join(QStringLiteral(", ")));
      }
    }
  }
  if (line.isEmpty()) line = title + QStringLiteral(": ") + text;
  if (d_->statusText) {
    // The verdict sentence may name an app: plain text.
    if (d_->statusText->textFormat() != Qt::PlainText) d_->statusText->setTextFormat(Qt::PlainText);
    if (d_->statusText->text() != line) d_->statusText->setText(line);
  }
  const QColor dot = level == 2 ? pal.bad : level == 1 ? pal.warn : pal.ok;
  const QString dsig = dot.name() + pal.bg.name();
  if (dsig != d_->dotSig && d_->statusDot) {
    d_->dotSig = dsig;
    d_->statusDot->setStyleSheet(QStringLiteral("background:%1; border-radius:5px;").arg(dot.name()));
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  applyNarrow();
}

}  // namespace vl
