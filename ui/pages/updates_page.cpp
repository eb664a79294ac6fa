/*
 * Draws the update page from a copied state and turns two stored texts, the release notes and the
 * check history, into rows. The setters store what they are given and go through rebuild(), which
 * compares a content key with that of the last build and replaces everything under the scroll
 * layout when they differ. The two parsers drop malformed pieces instead of failing, so a damaged
 * text only yields fewer rows. User actions leave as signals, and a result becomes visible when
 * the next setState() brings it in.
 */
#include "ui/pages/updates_page.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <utility>

#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"

namespace vl {
namespace {

// The page shows this literal rather than the application version that runApp() sets in
// app_entry.cpp; the two texts are equal only as long as they are changed together.
const QString kVersion = QStringLiteral("0.1.0");
// Counts the notes kept, not the pieces read: blank pieces and tags without text use up none of
// the eight.
constexpr int kMaxNotes = 8;
constexpr int kMaxTagChars = 8;
constexpr int kHistoryMaxHeight = 170;

// Plain text keeps Qt from detecting markup in the string and rendering it as rich text.
QLabel* boldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-weight:700;"));
    return label;
}

// Zero means no check time is known and gives an empty string. Otherwise the time is shown in
// local time: hour and minute for today, the full date for another day. Since the result depends
// on the current day, key() includes that day too.
QString lastCheckText(std::int64_t at) {
    if (at == 0) return QString();
    const QDateTime when = QDateTime::fromSecsSinceEpoch(at);
    if (when.date() == QDate::currentDate())
        return T("alerts.today").arg(when.toString(QStringLiteral("HH:mm")));
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// What the status row shows for one state; the colour is the background of the pill, not its text
// colour.
struct Status {
    QString pill;
    QColor colour;
    QString title;
    QString line;
};

// Switched-off checks win over a stored result, so an old offer or failure is not shown while
// checks are off. Outcomes without a case of their own fall to the "never" texts.
Status statusOf(const UpdateState& s, bool checksOn, const Palette& p) {
    if (!checksOn) return {T("up.pill.off"), p.muted, T("up.off.t"), T("up.off.s")};
    switch (s.lastResult) {
    case UpdateOutcome::UpToDate:
        return {T("up.pill.ok"), p.ok, T("up.ok.t"), T("up.ok.s").arg(lastCheckText(s.lastCheck))};
    case UpdateOutcome::Available:
        return {T("up.pill.new"), p.warn, T("up.new.t").arg(QString::fromStdString(s.latestVersion)),
                T("up.new.s").arg(kVersion)};
    case UpdateOutcome::NetFailed: return {T("up.pill.fail"), p.bad, T("up.fail.t"), T("up.fail.s")};
    case UpdateOutcome::BadReply: return {T("up.pill.bad"), p.bad, T("up.bad.t"), T("up.bad.s")};
    default: return {T("up.pill.never"), p.muted, T("up.never.t"), T("up.never.s")};
    }
}

// An empty string means the outcome has no row of its own, and rebuild() skips it. The parser
// accepts 0 to 5, so 0 and 5 end up here without a text.
QString historyRowText(const UpdateHistoryItem& item) {
    switch (item.outcome) {
    case 1: return T("up.h.ok");
    case 2: return T("up.h.new").arg(item.version);
    case 3: return T("up.h.fail");
    case 4: return T("up.h.bad");
    default: return QString();
    }
}

}  // namespace

// For example, "Fix: faster start| |Smaller file" gives two notes: tag "Fix" with text "faster
// start", then an untagged "Smaller file"; the blank piece between them is dropped.
std::vector<UpdateNote> parseUpdateNotes(std::string_view text) {
    std::vector<UpdateNote> notes;
    std::size_t pos = 0;
    while (true) {
        const std::size_t bar = text.find('|', pos);
        const std::string_view raw =
            text.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos);
        // The view is not null-terminated, so its length is passed along with the pointer.
        // Trimming comes first so that leading blanks do not count towards the tag length.
        const QString piece = QString::fromUtf8(raw.data(), int(raw.size())).trimmed();
        if (!piece.isEmpty()) {
            UpdateNote note;
            const int colon = piece.indexOf(QLatin1Char(':'));
            // A colon at index 0 or beyond index 8 does not end a tag, and the piece stays whole
            // with its colon. "Performance: x" has its colon at index 11 and so becomes plain
            // text.
            if (colon >= 1 && colon <= kMaxTagChars) {
                note.tag = piece.left(colon).trimmed();
                note.text = piece.mid(colon + 1).trimmed();
            } else {
                note.text = piece;
            }
            // A tag with nothing after it, such as "Fix:", leaves no text and is dropped.
            if (!note.text.isEmpty()) {
                notes.push_back(std::move(note));
                if (int(notes.size()) == kMaxNotes) break;
            }
        }
        // The last piece has no bar after it, so the end is tested after the piece is handled.
        // With a trailing bar pos equals the text size, which substr() still accepts, giving one
        // empty piece.
        if (bar == std::string_view::npos) break;
        pos = bar + 1;
    }
    return notes;
}

std::vector<UpdateHistoryItem> parseUpdateHistory(std::string_view text) {
    std::vector<UpdateHistoryItem> items;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(';', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(pos, end - pos);
        // For the last item this moves pos past the size and ends the loop; it must happen before
        // the checks below, whose continue would otherwise repeat the same item for ever.
        pos = end + 1;

        // Empty parts are kept because the version may be missing: "86400,1," still splits into
        // three parts. A version containing a comma makes four and the item is dropped.
        const QStringList parts =
            QString::fromUtf8(raw.data(), int(raw.size())).split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() != 3) continue;
        bool atOk = false;
        bool outcomeOk = false;
        const qlonglong at = parts[0].toLongLong(&atOk, 10);
        const int outcome = parts[1].toInt(&outcomeOk, 10);
        // Both numbers must parse completely, the time must be positive and the outcome within 0
        // to 5. From "86400,2,0.2.0;x,1," only the first item survives.
        if (!atOk || !outcomeOk || at <= 0 || outcome < 0 || outcome > 5) continue;
        items.push_back({std::int64_t(at), outcome, parts[2]});
    }
    return items;
}

UpdatePage::UpdatePage(QWidget* parent) : UpdatePage(Deps{}, parent) {}

UpdatePage::UpdatePage(Deps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
    // Must come before rebuild(), which uses content_ without a null check.
    content_ = makeScrollPage(this);

    rebuild();
}

UpdatePage::~UpdatePage() = default;

void UpdatePage::setState(const UpdateState& state, bool checksOn) {
    state_ = state;
    checksOn_ = checksOn;
    rebuild();
}

// Both flags are compared, because the same unread file can change between the two messages.
// keptDamaged shows only while unread is true.
void UpdatePage::setStateFileUnread(bool unread, bool keptDamaged) {
    if (unread == stateFileUnread_ && keptDamaged == stateFileKept_) return;
    stateFileUnread_ = unread;
    stateFileKept_ = keptDamaged;
    rebuild();
}

void UpdatePage::setAuto(bool on) {
    if (on == autoCheck_) return;
    autoCheck_ = on;
    lastKey_.clear();
    rebuild();
}

// The key holds just the dark flag of the palette, so two dark palettes with different colours
// would look unchanged; clearing the last key forces the new colours in.
void UpdatePage::setSkin(const Palette& palette) {
    palette_ = palette;
    lastKey_.clear();
    rebuild();
}

// Does not rebuild, since the box that was clicked already shows the new choice. The cleared key
// makes the next setState() rebuild even when its state is the same.
void UpdatePage::onAutoToggled(bool on) {
    autoCheck_ = on;
    lastKey_.clear();
    emit autoChanged(on);
}

// Must cover whatever rebuild() reads and can change, apart from the colours that setSkin()
// handles by clearing the last key. A new input left out here would stay stale on screen. The
// result is never empty, so an empty lastKey_ always differs from it.
QString UpdatePage::key() const {
    const QChar bar = QLatin1Char('|');
    QString k;
    k += QString::number(int(lang()));
    k += bar + QString::number(checksOn_ ? 1 : 0);
    k += bar + QString::number(autoCheck_ ? 1 : 0);
    k += bar + QString::number(int(state_.lastResult));
    k += bar + QString::number(state_.lastCheck);
    k += bar + QString::fromStdString(state_.latestVersion);
    k += bar + QString::fromStdString(state_.notes);
    k += bar + QString::fromStdString(state_.notesEn);
    k += bar + QString::fromStdString(state_.history);
    k += bar + QString::number(palette_.dark ? 1 : 0);
    // The day makes the first rebuild() call after midnight redraw, so a check from yesterday
    // stops being shown as today's.
    k += bar + QString::number(QDate::currentDate().toJulianDay());
    k += bar + QString::number(stateFileUnread_ ? (stateFileKept_ ? 2 : 1) : 0);
    return k;
}

void UpdatePage::rebuild() {
    const QString k = key();
    // Repeated calls with equal content stop here, which leaves the widgets, and with them the
    // scroll position of the history, untouched. The count covers a layout that has not been
    // filled yet.
    if (k == lastKey_ && content_->count() > 0) return;
    lastKey_ = k;
    // No member points to a widget inside this layout, so the whole content can be replaced
    // without leaving stale pointers behind.
    clearLayout(content_);

    auto* title = new QLabel(T("nav.update"));
    title->setProperty("title", true);
    content_->addWidget(title);
    if (stateFileUnread_)
        content_->addWidget(wrapLabel(T(stateFileKept_ ? "file.keptbad" : "file.unread").arg(QLatin1String("may.ini")),
                                      "sub", Qt::PlainText));

    // Version and status.
    {
        QVBoxLayout* body = nullptr;
        QFrame* box = makePlainTipBox(T("up.ver"), "up.ver", &body);
        auto* version = new QHBoxLayout;
        version->setSpacing(8);
        version->addWidget(wrapLabel(T("up.running"), "sub", Qt::PlainText));
        version->addWidget(boldLabel(kVersion));
        version->addSpacing(18);
        version->addWidget(wrapLabel(T("up.platform"), "sub", Qt::PlainText));
        version->addWidget(boldLabel(platformName(deps_.platform)));
        version->addStretch();
        body->addLayout(version);

        auto* line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color:%1;").arg(palette_.border.name()));
        body->addWidget(line);

        const Status st = statusOf(state_, checksOn_, palette_);
        // The pill's text is near-black on a dark palette and white on a light one.
        const QColor onText = palette_.dark ? QColor(QRgb(0x15110D)) : QColor(QRgb(0xFFFFFF));
        auto* status = new QHBoxLayout;
        status->setSpacing(12);
        auto* pill = new QLabel(st.pill);
        pill->setTextFormat(Qt::PlainText);
        pill->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:9px;padding:2px 10px;"
                                           "font-size:11px;font-weight:600;")
                                .arg(st.colour.name(), onText.name()));
        // Keeps the pill at the size of its text, so the spare width goes to the column beside it.
        pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        status->addWidget(pill, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        QLabel* statusTitle = wrapLabel(st.title, nullptr, Qt::PlainText);
        statusTitle->setStyleSheet(QStringLiteral("font-weight:700;"));
        column->addWidget(statusTitle);
        column->addWidget(wrapLabel(st.line, "sub", Qt::PlainText));
        status->addLayout(column, 1);
        auto* check = new QPushButton(T("up.check"));
        check->setEnabled(checksOn_);
        connect(check, &QPushButton::clicked, this, [this] { emit checkNow(); });
        status->addWidget(withInfo(check, "up.check"), 0, Qt::AlignTop);
        body->addLayout(status);
        content_->addWidget(box);
    }

    // Release notes of an offered version.
    if (checksOn_ && state_.lastResult == UpdateOutcome::Available) {
        // Vietnamese reads notes and the other languages read notesEn; when the preferred text is
        // empty the other one is shown instead.
        const std::string& mine = lang() == Lang::Vi ? state_.notes : state_.notesEn;
        const std::string& other = lang() == Lang::Vi ? state_.notesEn : state_.notes;
        const std::vector<UpdateNote> notes = parseUpdateNotes(mine.empty() ? other : mine);
        if (!notes.empty()) {
            QVBoxLayout* body = nullptr;
            QFrame* box = makePlainTipBox(T("up.notes").arg(QString::fromStdString(state_.latestVersion)),
                                          "up.notes", &body);
            for (const UpdateNote& note : notes) {
                auto* row = new QHBoxLayout;
                row->setSpacing(10);
                auto* tag = new QLabel(note.tag);
                tag->setTextFormat(Qt::PlainText);
                tag->setProperty("sub", true);
                // A fixed width lines up the note texts under each other, also for notes whose tag
                // is empty.
                tag->setFixedWidth(56);
                tag->setStyleSheet(QStringLiteral("font-weight:600;"));
                row->addWidget(tag, 0, Qt::AlignTop);
                row->addWidget(wrapLabel(note.text, nullptr, Qt::PlainText), 1);
                body->addLayout(row);
            }
            body->addWidget(wrapLabel(T("up.notes.foot"), "sub", Qt::PlainText));
            content_->addWidget(box);
        }
    }

    // Automatic weekly check.
    {
        QVBoxLayout* body = nullptr;
        QFrame* box = makePlainTipBox(T("up.auto"), "up.auto", &body);
        auto* autoBox = new QCheckBox(T("up.auto.cb"));
        // Set before the connection below, so building the page does not report a change the user
        // never made.
        autoBox->setChecked(autoCheck_);
        connect(autoBox, &QCheckBox::toggled, this, [this](bool on) { onAutoToggled(on); });
        body->addWidget(withInfo(autoBox, "up.auto"));
        body->addWidget(wrapLabel(T("up.auto.s"), "sub", Qt::PlainText));
        content_->addWidget(box);
    }

    // History of checks, newest first.
    {
        QVBoxLayout* body = nullptr;
        QFrame* box = makePlainTipBox(T("up.hist"), "up.hist", &body);
        std::vector<UpdateHistoryItem> items = parseUpdateHistory(state_.history);
        // The parser keeps text order, so reversing puts the last item of the text on top.
        std::reverse(items.begin(), items.end());
        if (items.empty()) {
            body->addWidget(wrapLabel(T("up.hist.none"), "sub", Qt::PlainText));
        } else {
            auto* list = new QWidget;
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(4);
            for (const UpdateHistoryItem& item : items) {
                const QString text = historyRowText(item);
                if (text.isEmpty()) continue;
                auto* row = new QHBoxLayout;
                row->setSpacing(12);
                auto* date = new QLabel(QDateTime::fromSecsSinceEpoch(item.at).toString(QStringLiteral("dd/MM")));
                date->setTextFormat(Qt::PlainText);
                date->setProperty("sub", true);
                date->setFixedWidth(46);
                row->addWidget(date, 0, Qt::AlignTop);
                row->addWidget(wrapLabel(text, nullptr, Qt::PlainText), 1);
                rows->addLayout(row);
            }
            list->adjustSize();
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            // The list follows the width of the view, so long rows wrap; there is no horizontal
            // bar to reach text cut off at the side.
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(list);
            scroll->setMaximumHeight(kHistoryMaxHeight);
            // Grows by 24 pixels an item up to the cap: three items ask for 76, six for 148, and
            // seven would need 172 and get 170, after which the list scrolls.
            scroll->setMinimumHeight(std::min(24 * int(items.size()) + 4, kHistoryMaxHeight));
            body->addWidget(scroll);
        }
        content_->addWidget(box);
    }

    // What a check sends.
    {
        QVBoxLayout* body = nullptr;
        QFrame* box = makePlainTipBox(T("up.sent"), "up.sent", &body);
        body->addWidget(wrapLabel(T("up.sent.t").arg(kVersion), "sub", Qt::PlainText));
        content_->addWidget(box);
    }

    // Takes up the spare height at the bottom, so the boxes stay together at the top of a tall
    // window.
    content_->addStretch();
}

}  // namespace vl
