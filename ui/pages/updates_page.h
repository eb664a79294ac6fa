#pragma once
// The updates page: the running version and platform, the state of the update
// check with a check-now button, the release notes of an offered version, the
// automatic weekly check switch, the history of past checks and what a check
// sends. The page never checks by itself: it emits checkNow() and
// autoChanged() and shows the state the window hands it.

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/update_state.h"
#include "ui/common/palette.h"
#include "ui/pages/platform_name.h"

namespace vl {

// One release-note line.
struct UpdateNote {
    QString tag;  // possibly empty
    QString text;
};

// One past check.
struct UpdateHistoryItem {
    std::int64_t at = 0;  // unix seconds
    int outcome = 0;      // 0..5, the UpdateOutcome values
    QString version;      // possibly empty
};

class UpdatePage : public QWidget {
    Q_OBJECT

public:
    struct Deps {
        // The system and architecture named beside the version.
        PlatformFacts platform = currentPlatform();
    };

    explicit UpdatePage(QWidget* parent = nullptr);
    explicit UpdatePage(Deps deps, QWidget* parent = nullptr);
    ~UpdatePage() override;

    // Copies the state and whether update checks exist; rebuilds only when
    // the content key changed.
    void setState(const UpdateState& state, bool checksOn);
    // The machine-state file that holds the update state could not be read,
    // or was damaged and could not be set aside: the page says so in one
    // plain line.
    void setStateFileUnread(bool unread, bool keptDamaged = false);
    // The stored automatic-check choice; nothing happens when unchanged.
    void setAuto(bool on);
    void setSkin(const Palette& palette);
    // The automatic-check box changed: stores it and emits autoChanged; the
    // next setState rebuilds.
    void onAutoToggled(bool on);

    QString key() const;
    void rebuild();

    bool autoCheck() const { return autoCheck_; }
    bool checksOn() const { return checksOn_; }

signals:
    void checkNow();
    void autoChanged(bool on);

private:
    Deps deps_;
    UpdateState state_;
    bool checksOn_ = false;
    bool autoCheck_ = true;
    bool stateFileUnread_ = false;
    bool stateFileKept_ = false;  // ...because it was damaged and could not be set aside
    Palette palette_;
    QVBoxLayout* content_ = nullptr;
    QString lastKey_;
};

// The same page under the plural name its file carries.
using UpdatesPage = UpdatePage;

// At most 8 notes from "|"-separated UTF-8 pieces; "tag: text" when 1 to 8
// characters come before the first colon.
std::vector<UpdateNote> parseUpdateNotes(std::string_view text);

// The well-formed "time,outcome,version" items of a ";"-separated UTF-8
// text, in text order.
std::vector<UpdateHistoryItem> parseUpdateHistory(std::string_view text);

}  // namespace vl
