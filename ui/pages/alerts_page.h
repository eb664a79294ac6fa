#pragma once
// The alerts page: a summary tile, the open alerts with a plain-language
// detail and action, the past alerts of the last 90 days, a calm-days line
// and a way to the settings. It keeps one setting of its own, the moment
// watching began, in "alerts.ini" of the data folder.
//
// The host window feeds it with setView() on every refresh and opened() when
// it shows the page; the content is rebuilt only when what it shows changed.

#include <QColor>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/alert.h"
#include "engine/view.h"
#include "ui/common/palette.h"

class QResizeEvent;

namespace vl {

class AlertsPage : public QWidget {
    Q_OBJECT

public:
    explicit AlertsPage(QWidget* parent = nullptr);
    ~AlertsPage() override;

    // Takes the view's open and recent alerts; rebuilds only when the content
    // key changed.
    void setView(const View& view);
    // The window shows the page: the open alerts not yet seen in `view` (none
    // without a view) get the "new" pill until the page is opened again.
    void opened(const View* view);
    void setSkin(const Palette& palette);

    // Everything the content shows, as one text.
    QString key() const;
    void rebuild();
    // The narrow-mode toggle of the past section.
    void onPastToggled();

    // When watching began (unix seconds), as read from or first written to
    // "alerts.ini".
    std::int64_t since() const { return since_; }
    bool narrow() const { return narrow_; }
    bool pastOpen() const { return pastOpen_; }

signals:
    // The footer's settings button was pressed.
    void openSettings();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadSince();
    QWidget* buildSummary() const;
    QWidget* buildOpenSection(const std::set<std::uint32_t>& newIds) const;
    QWidget* buildPastSection();
    QString calmText() const;

    std::vector<Alert> active_;
    std::vector<Alert> past_;
    std::set<std::uint32_t> newIds_;
    Palette palette_;
    QVBoxLayout* content_ = nullptr;
    QString lastKey_;
    qint64 keyDay_ = 0;  // the day and language lastKey_ was built in
    int keyLang_ = -1;
    bool narrow_ = false;
    bool pastOpen_ = false;
    std::int64_t since_ = 0;
    bool sinceUnread_ = false;    // "alerts.ini" is there but could not be read
    bool historyUnread_ = false;  // the view says the alert history could not be read
    // Of those, a file that was read but damaged, and could not be set aside.
    bool sinceKept_ = false;
    bool historyKept_ = false;
};

// The catalogue text "alerts.k." + kind word + "." + suffix; suffix "t"
// (title), "d" (detail) or "a" (action).
QString alertKindText(AlertKind kind, const char* suffix);

// A duration in words: under a minute (negative included), whole minutes up
// to an hour, whole hours up to two days, then whole days.
QString alertDuration(std::int64_t seconds);

// The number of the first ";"-separated item of `evidence` that begins with
// name + "=", read like the C library's atof (the longest leading decimal
// number with "." as the point, 0 when there is none) whatever the locale.
// False, with `out` untouched, when no such item exists.
bool alertEvidence(std::string_view evidence, std::string_view name, double& out);

// Adds to `days` the local dates (as Julian day numbers) from the date of
// `start` to the date of `end`, at most 400 of them.
void addAlertDays(std::set<std::int64_t>& days, std::int64_t start, std::int64_t end);

// Distinct local calendar dates within [from, to] touched by an alert: a past
// alert spans its opening to its closing time, an open one its opening time
// to `to`.
int alertDaysWithRecords(const std::vector<Alert>& active, const std::vector<Alert>& past,
                         std::int64_t from, std::int64_t to);

// "alerts.today" with the local "HH:mm" when `unixSeconds` falls on today,
// else the local "dd/MM/yyyy".
QString alertWhenText(std::int64_t unixSeconds);

// A small rounded label on a coloured ground.
QLabel* pillLabel(const QString& text, const QColor& colour, const QColor& textColour);

}  // namespace vl
