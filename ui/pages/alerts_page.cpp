/*
 * Turns the alerts of each view into widgets and saves the moment watching began. setView(),
 * opened(), setSkin(), the resize handler and the toggle change member state and then call
 * rebuild(), which compares key() with the last one drawn, empties the layout and fills it from
 * top to bottom through the build functions. State that the content depends on but key() leaves
 * out, such as the palette, needs lastKey_ cleared first. The free functions turn evidence text,
 * times and durations into display strings and count the days that alerts touched for the calm
 * line.
 */
#include "ui/pages/alerts_page.h"

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizePolicy>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/fsx.h"
#include "core/kv_file.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"

namespace vl {
namespace {

constexpr std::int64_t kSinceMax = 4102444800;  // 2100-01-01
constexpr std::int64_t kDay = 86400;
constexpr int kMaxPastRows = 40;
// Bounds the loop in addAlertDays, so an alert with a damaged opening or closing time cannot
// insert days almost without end.
constexpr int kMaxDaysPerAlert = 400;
constexpr int kNarrowBelow = 640;

// These words are the middle part of catalogue keys, so changing one means changing the catalogue
// as well. Any kind not listed falls to "cal".
const char* kindWord(AlertKind kind) {
    switch (kind) {
    case AlertKind::CpuHot: return "cpu";
    case AlertKind::Throttling: return "throttle";
    case AlertKind::OsThermal: return "os";
    case AlertKind::BatteryWorn: return "wear";
    case AlertKind::DiskFull: return "disk";
    case AlertKind::RamFull: return "ram";
    case AlertKind::PluggedLong: return "plugged";
    default: return "cal";
    }
}

QColor severityColour(Severity sev, const Palette& p) {
    switch (sev) {
    case Severity::Info: return p.accent;
    case Severity::Check: return p.warn;
    default: return p.bad;
    }
}

QString badgeText(Severity sev) {
    switch (sev) {
    case Severity::Info: return QStringLiteral("i");
    case Severity::Check: return QStringLiteral("!");
    default: return QStringLiteral("!!");
    }
}

const char* levelKey(Severity sev) {
    switch (sev) {
    case Severity::Info: return "alerts.lv.info";
    case Severity::Check: return "alerts.lv.watch";
    default: return "alerts.lv.crit";
    }
}

// Text colour for badges and pills: near black on the dark palette's fills, white on the light
// palette's.
QColor onColour(const Palette& p) {
    return p.dark ? QColor(QRgb(0x15110D)) : QColor(QRgb(0xFFFFFF));
}

// A number from the evidence, `def` when the item is missing.
double evidenceOr(const Alert& a, const char* name, double def) {
    // alertEvidence leaves its output untouched when the item is missing, so the preset default
    // survives. An item that is present but has no digits yields 0, not the default.
    double v = def;
    alertEvidence(a.evidence, name, v);
    return v;
}

// Fills the kind's "d" text with figures from the evidence. Level and day counts are cut with
// trunc before formatting, so 3.9 days counts as 3 and not 4. Throttling passes both figures in
// one arg() call, speed first, so the catalogue text has to number its places in that order.
QString detailText(const Alert& a) {
    const QString text = alertKindText(a.kind, "d");
    switch (a.kind) {
    case AlertKind::CpuHot: return text.arg(num(evidenceOr(a, "cpuC", -1), 0));
    case AlertKind::Throttling:
        return text.arg(num(evidenceOr(a, "perf", -1), 0), num(evidenceOr(a, "cpu", -1), 0));
    case AlertKind::OsThermal: return text.arg(num(std::trunc(evidenceOr(a, "os", 1)), 0));
    case AlertKind::BatteryWorn: return text.arg(num(evidenceOr(a, "health", -1), 0));
    case AlertKind::DiskFull: return text.arg(num(evidenceOr(a, "free", -1), 1));
    case AlertKind::RamFull: return text.arg(num(evidenceOr(a, "used", -1), 0));
    case AlertKind::PluggedLong: return text.arg(num(std::trunc(evidenceOr(a, "days", 3)), 0));
    default: return text;
    }
}

// The short figure a past row carries in brackets; empty for kinds without one.
QString pastDetail(const Alert& a) {
    switch (a.kind) {
    case AlertKind::CpuHot: return num(evidenceOr(a, "cpuC", -1), 0) + QStringLiteral(" °C");
    case AlertKind::Throttling: return T("alerts.h.speed").arg(num(evidenceOr(a, "perf", -1), 0));
    case AlertKind::BatteryWorn: return T("alerts.h.health").arg(num(evidenceOr(a, "health", -1), 0));
    case AlertKind::DiskFull: return T("alerts.h.free").arg(num(evidenceOr(a, "free", -1), 1));
    case AlertKind::RamFull: return T("alerts.h.used").arg(num(evidenceOr(a, "used", -1), 0));
    default: return QString();
    }
}

QFrame* separator(const Palette& p) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:%1;").arg(p.border.name()));
    return line;
}

// closed - opened without overflow for damaged times.
std::int64_t lasted(const Alert& a) {
    // The builtin reports overflow instead of running into undefined behaviour, and the result is
    // then pinned to the end of the range on the side of the true difference. A pinned minimum
    // still reads sensibly, because alertDuration words every negative value as under a minute.
    std::int64_t d = 0;
    if (__builtin_sub_overflow(a.closedAt, a.openedAt, &d))
        d = a.closedAt > a.openedAt ? std::numeric_limits<std::int64_t>::max()
                                    : std::numeric_limits<std::int64_t>::min();
    return d;
}

std::int64_t nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Julian day numbers rise by one per calendar date, so callers can step through local dates with
// ++ and need not care that a day with a clock change is not 86400 seconds long.
std::int64_t localJulianDay(std::int64_t unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(unixSeconds).date().toJulianDay();
}

}  // namespace

// CpuHot with "t" gives "alerts.k.cpu.t". The key is held in a named QByteArray so that the
// pointer from constData() stays valid during the T() call.
QString alertKindText(AlertKind kind, const char* suffix) {
    const QByteArray key = QByteArray("alerts.k.") + kindWord(kind) + '.' + suffix;
    return T(key.constData());
}

// Integer division cuts down to whole units: 3599 s gives 59 minutes, 172799 s gives 47 hours and
// 172800 s gives 2 days. The tests run in rising order, and each relies on the ones before it
// having returned.
QString alertDuration(std::int64_t seconds) {
    if (seconds <= 59) return T("alerts.dur.lt");
    if (seconds <= 3599) return T("alerts.dur.min").arg(num(double(seconds / 60), 0));
    if (seconds <= 172799) return T("alerts.dur.hour").arg(num(double(seconds / 3600), 0));
    return T("alerts.dur.day").arg(num(double(seconds / kDay), 0));
}

// Walks the items between semicolons and stops at the first match, so a later duplicate of a name
// is ignored. In "cpuC=91.5;perf=40" the name "perf" fails on the first item, matches the second
// and yields 40. The name must start the item exactly; a blank before it prevents a match.
bool alertEvidence(std::string_view evidence, std::string_view name, double& out) {
    std::size_t pos = 0;
    // pos may equal the size, after a trailing ";" or for empty evidence. substr then gives an
    // empty item, which matches nothing, and the break at the end of the text leaves the loop.
    while (pos <= evidence.size()) {
        std::size_t end = evidence.find(';', pos);
        if (end == std::string_view::npos) end = evidence.size();
        const std::string_view item = evidence.substr(pos, end - pos);
        // Requiring "=" straight after the name keeps "cpu" from matching "cpuC=91.5"; both names
        // are in use. The size test comes first so that item[name.size()] stays in range.
        if (item.size() > name.size() && item.compare(0, name.size(), name) == 0 &&
            item[name.size()] == '=') {
            std::string_view rest = item.substr(name.size() + 1);
            // Read like atof in the C locale, but only plain decimals: skip
            // blanks, take a sign, digits, a point, digits and an exponent.
            std::size_t i = 0;
            while (i < rest.size() && (rest[i] == ' ' || (rest[i] >= '\t' && rest[i] <= '\r'))) ++i;
            rest.remove_prefix(i);
            std::size_t n = 0;
            bool negative = false;
            // The sign is taken off here because std::from_chars does not accept a leading "+". It
            // is put back once the digits have been converted.
            if (n < rest.size() && (rest[n] == '+' || rest[n] == '-')) negative = rest[n++] == '-';
            const std::size_t numStart = n;
            // Counts digits on both sides of the point, so "5." and ".5" are numbers while a lone
            // "." is not and leaves the value at 0.
            std::size_t digits = 0;
            while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n, ++digits;
            if (n < rest.size() && rest[n] == '.') {
                ++n;
                while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n, ++digits;
            }
            double value = 0;
            if (digits > 0) {
                // The exponent is scanned with a separate index and n moves past it only when at
                // least one digit follows. "5e" and "5e+" therefore read as 5, as atof would.
                std::size_t e = n;
                if (e < rest.size() && (rest[e] == 'e' || rest[e] == 'E')) {
                    ++e;
                    if (e < rest.size() && (rest[e] == '+' || rest[e] == '-')) ++e;
                    if (e < rest.size() && rest[e] >= '0' && rest[e] <= '9') {
                        while (e < rest.size() && rest[e] >= '0' && rest[e] <= '9') ++e;
                        n = e;
                    }
                }
                const char* first = rest.data() + numStart;
                const char* last = rest.data() + n;
                // from_chars ignores the locale, so a decimal comma in the system settings cannot
                // change the result. The range was trimmed above to the number alone, which leaves
                // out any trailing text.
                const auto res = std::from_chars(first, last, value, std::chars_format::general);
                if (res.ec == std::errc::result_out_of_range) {
                    // atof gives HUGE_VAL on overflow and 0 on underflow.
                    const bool tiny = std::find_if(first, last, [](char c) {
                                          return c == 'e' || c == 'E';
                                      }) != last &&
                                      std::find(first, last, '-') != last;
                    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
                } else if (res.ec != std::errc()) {
                    value = 0;
                }
                if (negative) value = -value;
            }
            // Reached even when no digits were found: an item such as "cpuC=" counts as present
            // with the value 0.
            out = value;
            return true;
        }
        if (end == evidence.size()) break;
        pos = end + 1;
    }
    return false;
}

// Both end dates are included, so a start and end on the same date add one day. An end on an
// earlier date adds nothing. The limit counts loop steps, including days the set already holds.
void addAlertDays(std::set<std::int64_t>& days, std::int64_t start, std::int64_t end) {
    const std::int64_t first = localJulianDay(start);
    const std::int64_t last = localJulianDay(end);
    int added = 0;
    for (std::int64_t d = first; d <= last && added < kMaxDaysPerAlert; ++d, ++added) days.insert(d);
}

int alertDaysWithRecords(const std::vector<Alert>& active, const std::vector<Alert>& past,
                         std::int64_t from, std::int64_t to) {
    // A set, because several alerts on one date must count as a single day.
    std::set<std::int64_t> days;
    const auto span = [&](std::int64_t start, std::int64_t end) {
        // Alerts wholly outside the window are dropped and the others clipped to it, so one that
        // opened long before `from` spends none of its capped day steps on dates outside the
        // window.
        if (end < from || start > to) return;
        addAlertDays(days, std::max(start, from), std::min(end, to));
    };
    for (const Alert& a : past) span(a.openedAt, a.closedAt);
    for (const Alert& a : active) span(a.openedAt, to);
    return int(days.size());
}

QString alertWhenText(std::int64_t unixSeconds) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(unixSeconds);
    if (at.date() == QDate::currentDate())
        return T("alerts.today").arg(at.toString(QStringLiteral("HH:mm")));
    return at.toString(QStringLiteral("dd/MM/yyyy"));
}

// The label has no parent; the layout the caller adds it to gives it one. Plain text format keeps
// Qt from reading markup in the text, and name() yields #rrggbb, so any alpha in the colours is
// dropped.
QLabel* pillLabel(const QString& text, const QColor& colour, const QColor& textColour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        QStringLiteral("background:%1;color:%2;border-radius:8px;padding:0 7px;font-size:10px;"
                       "font-weight:600;")
            .arg(colour.name(), textColour.name()));
    // A Maximum width policy stops the row's layout from stretching the pill beyond the size of
    // its text.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

// The order matters: rebuild() needs content_ to exist, and it reads since_ and the unread flags
// that loadSince() sets.
AlertsPage::AlertsPage(QWidget* parent) : QWidget(parent) {
    loadSince();

    content_ = makeScrollPage(this);

    rebuild();
}

AlertsPage::~AlertsPage() = default;

// Settles since_ and decides whether to write it back. A readable file with a positive value is
// used as it is, without a write. A missing or zero value becomes the current time and is saved,
// unless the load failed or the file is marked newer; then the time holds in memory for this run
// only.
void AlertsPage::loadSince() {
    const std::string dir = dataDir();
    const std::string path = fsx::join(dir, "alerts.ini");
    KvFile file("alerts", 1);
    file.load(path);
    sinceUnread_ = file.loadFailed();
    sinceKept_ = file.keptDamaged();
    since_ = file.getInt("since", 0, 0, kSinceMax);
    // A file set aside on load is written fresh at once, with what it held.
    const bool fresh = since_ <= 0;
    if (fresh) since_ = nowSeconds();
    // A file that is there but could not be read keeps its content; the
    // count simply starts from now for this run.
    if ((!fresh && !file.movedAside()) || file.loadFailed() || file.isNewer()) return;
    file.setInt("since", since_);
    // The folder has to exist before the save, which may be the first write into it.
    fsx::makeDirs(dir);
    file.save(path);
}

namespace {

// Compares item by item in order, so the same alerts in another order count as changed. It checks
// more fields than key() uses: a new updatedAt or seen flag gets the lists copied, yet rebuild()
// may still find the key equal and keep the widgets.
bool sameAlerts(const std::vector<Alert>& a, const std::vector<Alert>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const Alert& x, const Alert& y) {
               return x.id == y.id && x.kind == y.kind && x.severity == y.severity &&
                      x.openedAt == y.openedAt && x.closedAt == y.closedAt &&
                      x.updatedAt == y.updatedAt && x.seen == y.seen && x.evidence == y.evidence;
           });
}

}  // namespace

void AlertsPage::setView(const View& view) {
    // Most views repeat the alerts already shown; the key (and the copies)
    // would only confirm it. The day is part of what the content shows.
    if (content_->count() > 0 && keyDay_ == QDate::currentDate().toJulianDay() &&
        keyLang_ == int(lang()) && sameAlerts(active_, view.activeAlerts) &&
        sameAlerts(past_, view.recentAlerts) && historyUnread_ == view.alertFileUnreadable &&
        historyKept_ == view.alertFileKeptDamaged)
        return;
    // The copies must be in place before rebuild(), since key() and the build functions read only
    // these members and never the view.
    active_ = view.activeAlerts;
    past_ = view.recentAlerts;
    historyUnread_ = view.alertFileUnreadable;
    historyKept_ = view.alertFileKeptDamaged;
    rebuild();
}

// Takes a snapshot of the unseen ids, so the "new" pills stay even when later views report the
// same alerts as seen. The alert lists are not taken from `view` here; they come through
// setView().
void AlertsPage::opened(const View* view) {
    newIds_.clear();
    if (view) {
        for (const Alert& a : view->activeAlerts)
            if (!a.seen) newIds_.insert(a.id);
    }
    // A key always starts with the language number, so an empty lastKey_ can never equal one and
    // the rebuild is certain to run.
    lastKey_.clear();
    rebuild();
}

void AlertsPage::setSkin(const Palette& palette) {
    palette_ = palette;
    // The palette is not part of key(), so without this a change of skin would leave the old
    // colours in the style sheets.
    lastKey_.clear();
    rebuild();
}

void AlertsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool isNarrow = width() < kNarrowBelow;
    // Only crossing the limit rebuilds the content, not every resize step. A width of exactly 640
    // counts as wide.
    if (isNarrow == narrow_) return;
    narrow_ = isNarrow;
    lastKey_.clear();
    rebuild();
}

void AlertsPage::onPastToggled() {
    // The flag is part of key(), so flipping it is enough to get past the check in rebuild().
    pastOpen_ = !pastOpen_;
    rebuild();
}

// Begins with language, width mode, toggle, day and the two file states: language 0, wide, closed,
// day 2460000 and no file trouble give "0wc2460000--". The day is included because "today" texts
// go stale at midnight. Anything new that the content shows must be added here, or lastKey_
// cleared when it changes, or the page will keep old widgets.
QString AlertsPage::key() const {
    QString k = QString::number(int(lang()));
    k += narrow_ ? QLatin1Char('n') : QLatin1Char('w');
    k += pastOpen_ ? QLatin1Char('o') : QLatin1Char('c');
    k += QString::number(QDate::currentDate().toJulianDay());
    k += historyUnread_ ? (historyKept_ ? QLatin1Char('H') : QLatin1Char('h')) : QLatin1Char('-');
    k += sinceUnread_ ? (sinceKept_ ? QLatin1Char('S') : QLatin1Char('s')) : QLatin1Char('-');
    for (const Alert& a : active_) {
        // The arg() call with several strings replaces all places in one pass, so a "%1" inside
        // the evidence text is not taken for a place to fill. Evidence is included so that an open
        // alert's changing figures redraw its detail.
        k += QStringLiteral("|a%1:%2:%3:%4")
                 .arg(QString::number(a.id), QString::number(int(a.severity)),
                      QString::fromStdString(a.evidence),
                      newIds_.count(a.id) ? QStringLiteral("1") : QStringLiteral("0"));
    }
    for (const Alert& a : past_)
        k += QStringLiteral("|r%1:%2").arg(QString::number(a.id), QString::number(a.closedAt));
    return k;
}

void AlertsPage::rebuild() {
    const QString k = key();
    if (k == lastKey_ && content_->count() > 0) return;
    lastKey_ = k;
    // Kept apart from the key text so that setView() can test day and language without building a
    // whole key.
    keyDay_ = QDate::currentDate().toJulianDay();
    keyLang_ = int(lang());
    clearLayout(content_);

    auto* title = new QLabel(T("nav.alerts"));
    title->setProperty("title", true);
    content_->addWidget(title);
    content_->addWidget(wrapLabel(T("alerts.ln"), "sub", Qt::PlainText));
    // A file of the page kept unread is said once, plainly; the history first.
    // A damaged file that could not be set aside was read: say that instead.
    if (historyUnread_ || sinceUnread_) {
        const char* file = historyUnread_ ? "canh-bao.csv" : "alerts.ini";
        // The flag must belong to the file named just above, as the two files can be in different
        // states.
        const bool kept = historyUnread_ ? historyKept_ : sinceKept_;
        const QString text = T(kept ? "file.keptbad" : "file.unread").arg(QLatin1String(file));
        content_->addWidget(wrapLabel(text, "sub", Qt::PlainText));
    }

    content_->addWidget(buildSummary());
    if (!active_.empty()) content_->addWidget(buildOpenSection(newIds_));
    content_->addWidget(buildPastSection());

    auto* footer = new QWidget;
    auto* footLayout = new QHBoxLayout(footer);
    footLayout->setContentsMargins(0, 0, 0, 0);
    footLayout->addWidget(wrapLabel(T("alerts.foot"), "sub"), 1);
    auto* settings = new QPushButton(T("alerts.settings"));
    connect(settings, &QPushButton::clicked, this, [this] { emit openSettings(); });
    footLayout->addWidget(withInfo(settings, "alerts.settings"));
    content_->addWidget(footer);

    content_->addStretch();
}

QWidget* AlertsPage::buildSummary() const {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    // One serious alert is enough for the red dot and the urgent line. Open alerts without a
    // serious one give the warning colour, even when all of them are only informational; the ok
    // colour needs an empty list.
    bool serious = false;
    for (const Alert& a : active_)
        if (a.severity == Severity::Serious) serious = true;
    const QColor dotColour =
        active_.empty() ? palette_.ok : (serious ? palette_.bad : palette_.warn);
    auto* dot = new QLabel;
    dot->setFixedSize(12, 12);
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(dotColour.name()));
    row->addWidget(dot, 0, Qt::AlignTop);

    QString heading;
    QString line;
    if (active_.empty()) {
        heading = T("alerts.sum.none");
        // Takes the largest closing time instead of relying on the order of past_. With no past
        // alerts, or none with a positive closing time, it stays 0 and the text without a date is
        // used.
        std::int64_t latest = 0;
        for (const Alert& a : past_)
            if (a.closedAt > latest) latest = a.closedAt;
        line = latest > 0 ? T("alerts.sum.none.s.last").arg(alertWhenText(latest))
                          : T("alerts.sum.none.s");
    } else {
        heading = T("alerts.sum.n").arg(num(double(active_.size()), 0));
        line = serious ? T("alerts.sum.crit") : T("alerts.sum.calm");
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    auto* head = new QLabel(heading);
    head->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;"));
    column->addWidget(head);
    column->addWidget(wrapLabel(line, "sub"));
    row->addLayout(column, 1);
    row->addWidget(new InfoButton("alerts.sum"), 0, Qt::AlignTop);
    return tile;
}

QWidget* AlertsPage::buildOpenSection(const std::set<std::uint32_t>& newIds) const {
    QVBoxLayout* body = nullptr;
    QFrame* box = makeTipBox(T("alerts.open").arg(num(double(active_.size()), 0)), "alerts.open", &body);

    // Sorts a copy, so active_ keeps the view's order, which sameAlerts() compares against. The
    // sort is stable: alerts of equal severity stay in that order. Most severe first relies on the
    // numeric values of Severity rising with gravity.
    std::vector<Alert> sorted = active_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Alert& a, const Alert& b) {
        return int(a.severity) > int(b.severity);
    });

    const QColor onText = onColour(palette_);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Alert& a = sorted[i];
        if (i > 0) body->addWidget(separator(palette_));

        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(14, 8, 14, 8);
        h->setSpacing(10);

        const QColor colour = severityColour(a.severity, palette_);
        auto* badge = new QLabel(badgeText(a.severity));
        badge->setFixedSize(26, 26);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:13px;font-weight:700;")
                                 .arg(colour.name(), onText.name()));
        h->addWidget(badge, 0, Qt::AlignTop);

        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        auto* kindTitle = new QLabel(alertKindText(a.kind, "t"));
        kindTitle->setStyleSheet(QStringLiteral("font-weight:700;"));
        header->addWidget(kindTitle);
        header->addWidget(pillLabel(T(levelKey(a.severity)), colour, onText));
        // darker(100) leaves the accent as it is for the dark palette's near-black text;
        // darker(130) deepens it so that white text stands out on the light palette.
        if (newIds.count(a.id))
            header->addWidget(
                pillLabel(T("alerts.new"), palette_.accent.darker(palette_.dark ? 100 : 130), onText));
        header->addStretch();
        column->addLayout(header);
        column->addWidget(wrapLabel(detailText(a), nullptr, Qt::PlainText));
        column->addWidget(wrapLabel(alertKindText(a.kind, "a"), "sub"));
        column->addWidget(wrapLabel(T("alerts.since").arg(alertWhenText(a.openedAt)), "sub"));
        h->addLayout(column, 1);
        h->addWidget(new InfoButton("alerts.item"), 0, Qt::AlignTop);
        body->addWidget(row);
    }
    return box;
}

QWidget* AlertsPage::buildPastSection() {
    std::vector<Alert> sorted = past_;
    // Latest closing first. The row limit below is applied after this sort, so it is the oldest
    // alerts that are left out.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Alert& a, const Alert& b) { return a.closedAt > b.closedAt; });

    QPushButton* toggle = nullptr;
    // The toggle exists only in narrow mode. A wide page shows the list whatever pastOpen_ says,
    // though the flag is kept for a return to narrow.
    if (narrow_) {
        toggle = new QPushButton(pastOpen_ ? QStringLiteral("▴") : QStringLiteral("▾"));
        toggle->setFlat(true);
        toggle->setFixedWidth(30);
        TipRegistry::exempt(toggle,
                            QStringLiteral("nút thu gọn hay mở lịch sử: (i) của mục lịch sử nằm ngay cạnh"));
        connect(toggle, &QPushButton::clicked, this, [this] { onPastToggled(); });
    }
    QVBoxLayout* body = nullptr;
    // The heading counts all past alerts, which can be more than the rows below: with 55 of them
    // it says 55 while 40 are listed.
    QFrame* box = makeTipBox(T("alerts.past").arg(num(double(past_.size()), 0)), "alerts.past", &body, toggle);

    // A folded section is just its heading; the calm line at the end is hidden along with the
    // rows.
    if (narrow_ && !pastOpen_) return box;

    if (sorted.empty()) {
        QLabel* none = wrapLabel(T("alerts.past.none"), "sub");
        none->setContentsMargins(14, 10, 14, 6);
        body->addWidget(none);
    } else {
        const std::size_t rows = std::min<std::size_t>(sorted.size(), kMaxPastRows);
        for (std::size_t i = 0; i < rows; ++i) {
            const Alert& a = sorted[i];
            auto* row = new QWidget;
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(14, 5, 14, 5);
            h->setSpacing(12);
            auto* date = new QLabel(QDateTime::fromSecsSinceEpoch(a.closedAt).toString(QStringLiteral("dd/MM")));
            date->setTextFormat(Qt::PlainText);
            date->setProperty("sub", true);
            date->setFixedWidth(46);
            h->addWidget(date);
            QString text = T("alerts.h.line").arg(alertKindText(a.kind, "t"), alertDuration(lasted(a)));
            const QString extra = pastDetail(a);
            // The bracketed figure is appended after arg() has run, so a percent sign in it cannot
            // be taken for a place to fill.
            if (!extra.isEmpty()) text += QStringLiteral(" (") + extra + QStringLiteral(")");
            h->addWidget(wrapLabel(text, nullptr, Qt::PlainText), 1);
            body->addWidget(row);
        }
    }

    QLabel* calm = wrapLabel(QStringLiteral("● ") + calmText(), "sub");
    calm->setContentsMargins(14, 6, 14, 8);
    body->addWidget(calm);
    return box;
}

// Counts the days watched, today included, up to 90, and how many of them no alert touched.
// Started 10.5 days ago, d is 10 and days is 11, and the window reaches back ten times 24 hours
// from now. Below 7 days only the number of days is given, without a split into calm and not calm.
QString AlertsPage::calmText() const {
    const std::int64_t now = nowSeconds();
    // A start in the future (the clock went back) counts as today.
    const std::int64_t elapsed = std::max<std::int64_t>(0, now - since_);
    const std::int64_t d = std::min<std::int64_t>(elapsed / kDay, 89);
    const std::int64_t days = d + 1;
    if (days < 7) return T("alerts.calm.few").arg(num(double(days), 0));
    // The cap keeps the calm count from going negative. The window is measured in seconds but
    // counted in dates, and a clock change can add one: 48 hours back from Monday 00:15 over a
    // 23-hour Sunday starts on Friday 23:15 and touches 4 dates, while days is 3.
    const std::int64_t n =
        std::min<std::int64_t>(alertDaysWithRecords(active_, past_, now - d * kDay, now), days);
    QString text = T("alerts.calm").arg(num(double(days - n), 0), num(double(n), 0));
    // At least four fifths of the days were calm, tested in whole numbers to avoid rounding. With
    // 10 days, 2 alert days give 40 >= 40 and add the praise; 3 give 35 and do not.
    if (5 * (days - n) >= 4 * days) text += QLatin1Char(' ') + T("alerts.calm.good");
    return text;
}

}  // namespace vl
