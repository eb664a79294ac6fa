/*
 * Builds the microphone section and the delete row that another page places, and handles their
 * input. Each builder stores its widgets in ui_ as weak pointers and then calls refreshPerm() or
 * refreshCount() to fill them, so both refreshers also have to cope with pieces that are gone.
 * Handlers write the setting or clear the store first and reload the page afterwards. An answer to
 * the permission request may arrive on another thread and reaches the page only through its event
 * queue.
 */
#include "ui/pages/noise_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/pages/noise_page.h"
#include "ui/pages/page_dialogs.h"

namespace vl {
namespace {

// Folds a number outside 1 to 3 into 0, the unknown state: 7 and -1 both become 0. The text and
// colour functions go through it, so they accept any int.
int clampAccess(int access) { return access >= 1 && access <= 3 ? access : 0; }

}  // namespace

QString micPrivacyLink() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone");
#else
    // No per-application microphone permission pane to open here.
    return QString();
#endif
}

QString permPillText(int access) {
    switch (clampAccess(access)) {
    case 1: return T("noise.cfg.pn.1");
    case 2: return T("noise.cfg.pn.2");
    case 3: return T("noise.cfg.pn.3");
    default: return T("noise.cfg.pn.0");
    }
}

// A missing device is muted and an undecided permission takes the warning colour, which leaves the
// bad colour to a denial alone.
QColor permPillColor(int access, const Palette& palette) {
    switch (clampAccess(access)) {
    case 1: return palette.ok;
    case 2: return palette.bad;
    case 3: return palette.muted;
    default: return palette.warn;
    }
}

QString permPillStyle(const QColor& color) {
    // A single arg() fills both places of %1, so background and border have the same colour. The
    // name has the form #rrggbb and carries no alpha.
    return QStringLiteral(
               "background:%1;color:#fff;border:1px solid %1;border-radius:8px;padding:0 8px;font-size:10px;"
               "font-weight:600;")
        .arg(color.name());
}

// ---------------------------------------------------------------- page members

int NoisePage::permState() const {
    // A state the page already holds wins; the meter is asked only while that is unknown, and
    // without a meter the answer is 0.
    if (access_ != MicAccess::Unknown) return clampAccess(static_cast<int>(access_));
    if (!meter_) return 0;
    return clampAccess(static_cast<int>(meter_->access()));
}

QString NoisePage::permText(int access) {
    switch (clampAccess(access)) {
    case 1: return T("noise.cfg.perm.granted");
    case 2: return T("noise.cfg.perm.denied");
    case 3: return T("noise.cfg.perm.nodev");
    default: return T("noise.cfg.perm.unknown");
    }
}

QFrame* NoisePage::settingsSection() {
    QVBoxLayout* body = nullptr;
    QFrame* box = makeBox(T("noise.cfg.title"), &body);

    auto* enable = new QCheckBox(T("noise.cfg.enable"));
    enable->setChecked(enabled());
    body->addWidget(withInfo(enable, "noise.cfg.enable"));
    body->addWidget(wrapLabel(T("noise.cfg.note"), "sub"));

    auto* permRow = new QHBoxLayout;
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(new QLabel(T("noise.cfg.perm")));
    auto* pillRow = new QHBoxLayout;
    pillRow->setSpacing(6);
    auto* pill = new QLabel;
    pillRow->addWidget(pill, 0, Qt::AlignTop);
    QLabel* permLabel = wrapLabel(QString(), "sub");
    pillRow->addWidget(permLabel, 1);
    col->addLayout(pillRow);
    permRow->addLayout(col, 1);
    auto* openSys = new QPushButton(T("noise.cfg.opensys"));
    QWidget* openSysRow = withInfo(openSys, "noise.cfg.opensys");
    permRow->addWidget(openSysRow, 0, Qt::AlignTop);
    permRow->addWidget(new InfoButton("noise.cfg.perm"), 0, Qt::AlignTop);
    body->addLayout(permRow);
    body->addWidget(wrapLabel(T("noise.cfg.revoke"), "sub"));

    // These have to be set before refreshPerm(), which returns at once while the pill or its text
    // label is null.
    ui_.enableBox = enable;
    ui_.permPill = pill;
    ui_.permTextLabel = permLabel;
    ui_.openSysRow = openSysRow;
    ui_.openSysButton = openSys;
    refreshPerm();
    connect(openSys, &QPushButton::clicked, this, [this] { onOpenPrivacy(); });

    auto* liveRow = new QHBoxLayout;
    liveRow->addWidget(new QLabel(T("noise.cfg.live")));
    auto* combo = new QComboBox;
    const int current = liveMinutes();
    for (int m : {1, 5, 15}) {
        // The minutes travel as item data, which onLiveMinutesChanged() reads back, so the
        // translated text is not parsed. For a stored 5 the match comes when the list has two
        // items, which selects index 1.
        combo->addItem(T("noise.live.min").arg(num(double(m), 0)), m);
        if (m == current) combo->setCurrentIndex(combo->count() - 1);
    }
    liveRow->addWidget(withInfo(combo, "noise.cfg.live"));
    liveRow->addStretch();
    body->addLayout(liveRow);
    ui_.liveBox = combo;

    // Connected last: filling the combo and setting the check box above would otherwise already
    // run the handlers, which write the settings and may ask for microphone access.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { onLiveMinutesChanged(); });
    connect(enable, &QCheckBox::toggled, this, [this](bool on) { onEnableToggled(on); });
    return box;
}

QWidget* NoisePage::clearRow() {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(new QLabel(T("noise.cfg.clear")));
    QLabel* count = wrapLabel(QString(), "sub");
    col->addWidget(count);
    h->addLayout(col, 1);
    auto* del = new QPushButton(T("cfg.delete"));
    h->addWidget(withInfo(del, "noise.cfg.clear"));
    ui_.countLabel = count;
    ui_.clearButton = del;
    refreshCount();
    connect(del, &QPushButton::clicked, this, [this] { onClearMeasurements(); });
    return row;
}

void NoisePage::refreshPerm() {
    // Null before the section is built and again after the settings page has destroyed it.
    if (!ui_.permPill || !ui_.permTextLabel) return;
    int a = static_cast<int>(access_);
    if (a == 0 && meter_) a = static_cast<int>(meter_->access());
    a = clampAccess(a);
    const QString text = permPillText(a);
    if (ui_.permPill->text() != text) ui_.permPill->setText(text);
    const QString css = permPillStyle(permPillColor(a, palette_));
    if (ui_.permPill->styleSheet() != css) ui_.permPill->setStyleSheet(css);
    const QString body = permText(a);
    if (ui_.permTextLabel->text() != body) ui_.permTextLabel->setText(body);
    // The button is offered only after a denial, and only where there is a pane to open.
    if (ui_.openSysRow) ui_.openSysRow->setVisible(a == 2 && !privacyLink_.isEmpty());
}

void NoisePage::refreshCount() {
    if (!ui_.countLabel) return;
    // Counts what the store loads now, not the page's results_.
    const QString text = T("noise.cfg.count").arg(num(double(store_.load().size()), 0));
    if (ui_.countLabel->text() != text) ui_.countLabel->setText(text);
}

void NoisePage::onEnableToggled(bool on) {
    writeEnabled(on);
    if (on) {
        if (meter_) {
            // The callback shares ownership of the life record, so its mutex and flag still exist
            // if the answer comes after the page is gone. Holding the lock during the call keeps
            // the destructor from finishing midway.
            std::shared_ptr<Life> life = life_;
            meter_->requestAccess([life, this](MicAccess answer) {
                std::lock_guard<std::mutex> lock(life->mu);
                if (life->alive) onAccessAnswered(answer);
            });
        }
    } else {
        // Raises the stop flag for the worker, then ends live listening as a stop by the user,
        // before the reload below.
        stop_.exchange(true);
        if (live_) stopLive(User);
    }
    // Runs without waiting for the permission answer, which triggers its own reload when it
    // arrives.
    reload();
    refreshPerm();
}

void NoisePage::onAccessAnswered(MicAccess) {
    // Runs on whatever thread the platform answers on, with the page known to
    // be alive (its life lock is held): only post to the page. The answer is
    // not needed: reload asks the meter again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs on the page's thread; a page destroyed before delivery takes the queued call
            // with it.
            reload();
            refreshPerm();
        },
        Qt::QueuedConnection);
}

void NoisePage::onLiveMinutesChanged() {
    if (!ui_.liveBox) return;
    const QVariant data = ui_.liveBox->currentData();
    // With no item selected there is no data, and the stored minutes stay as they are.
    if (!data.isValid()) return;
    writeLiveMinutes(data.toInt());
}

void NoisePage::onOpenPrivacy() {
    if (privacyLink_.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(privacyLink_));
}

void NoisePage::onClearMeasurements() {
    if (!questionBox(this, T("noise.cfg.clear"), T("noise.cfg.confirm"))) return;
    (void)store_.clear();
    reload();
    // The row is filled from the store again instead of being set to zero, so it shows what is
    // really left.
    refreshCount();
}

}  // namespace vl
