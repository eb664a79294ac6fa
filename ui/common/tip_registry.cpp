/*
 * Keeps two process-wide lists, controls with a tip key and controls excused from having one, and
 * compares them with a widget tree to find what was left out. Entries watch their control through
 * a QPointer, which turns null when the control is deleted. Only adding an entry removes dead ones
 * from its list; the queries that list entries skip them. Pages must therefore record their
 * controls before interactiveWithoutTip() looks at them.
 */
#include "ui/common/tip_registry.h"

#include <QAbstractButton>
#include <QSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>

#include "ui/common/info_button.h"

namespace vl {
namespace {

// The local static is created on the first call, so the list is ready whenever a caller first
// needs it.
std::vector<TipRegistry::Registration>& registrations() {
    static std::vector<TipRegistry::Registration> list;
    return list;
}

std::vector<TipRegistry::Exemption>& exemptionList() {
    static std::vector<TipRegistry::Exemption> list;
    return list;
}

// Pages are rebuilt on every language change; without this the lists would
// keep one dead entry per control per rebuild for the life of the process.
template <typename Entry>
void dropDead(std::vector<Entry>& list) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Entry& e) { return e.control.isNull(); }),
               list.end());
}

// Sliders the user sets, not the scroll bars of views and popups.
bool isInteractive(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QSlider*>(w);
}

// Editable combo boxes and spin boxes hold a line edit as a direct child; the user sees one
// control, so the tip belongs to the outer one.
bool isBuiltInEditor(const QWidget* w) {
    if (!qobject_cast<const QLineEdit*>(w)) return false;
    const QObject* parent = w->parent();
    return qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent);
}

// A table's corner button shows only while both its headers do; with the row
// or column header hidden no user can reach it.
bool isHiddenCornerButton(const QWidget* w) {
    const auto* table = qobject_cast<const QTableView*>(w->parent());
    if (!table || !qobject_cast<const QAbstractButton*>(w)) return false;
    // isHidden() rather than !isVisible(): a header that was not hidden itself is merely invisible
    // while its page is not shown, and that must not excuse the button.
    return table->verticalHeader()->isHidden() || table->horizontalHeader()->isHidden();
}

}  // namespace

void TipRegistry::registerControl(QWidget* control, const QString& key) {
    if (!control) return;
    auto& list = registrations();
    dropDead(list);
    list.push_back(Registration{control, key});
}

void TipRegistry::exempt(QWidget* control, const QString& reason) {
    if (!control) return;
    auto& list = exemptionList();
    dropDead(list);
    // The label is fixed at this moment: an object name set after exempt() does not reach it, so
    // name the control first.
    const QString label = QString::fromLatin1(control->metaObject()->className()) +
                          QLatin1Char(':') + control->objectName();
    list.push_back(Exemption{control, reason, label});
}

std::vector<std::pair<QString, QString>> TipRegistry::exemptions() {
    std::vector<std::pair<QString, QString>> out;
    for (const Exemption& e : exemptionList()) {
        if (!e.control.isNull()) out.emplace_back(e.label, e.reason);
    }
    return out;
}

std::vector<QString> TipRegistry::usedKeys() {
    std::vector<QString> keys;
    for (const Registration& r : registrations()) {
        if (r.control.isNull()) continue;
        if (std::find(keys.begin(), keys.end(), r.key) == keys.end()) keys.push_back(r.key);
    }
    return keys;
}

std::vector<QWidget*> TipRegistry::interactiveWithoutTip(QWidget* root) {
    std::vector<QWidget*> out;
    if (!root) return out;
    const auto named = [](const auto& list, const QWidget* w) {
        return std::any_of(list.begin(), list.end(), [w](const auto& e) {
            return !e.control.isNull() && e.control.data() == w;
        });
    };
    // findChildren() returns descendants only, so root itself is not checked.
    const QList<QWidget*> all = root->findChildren<QWidget*>(QString(), Qt::FindChildrenRecursively);
    for (QWidget* w : all) {
        if (!isInteractive(w)) continue;
        // An info button counts as a button too and would otherwise be reported as lacking a tip.
        if (qobject_cast<InfoButton*>(w)) continue;
        if (isBuiltInEditor(w) || isHiddenCornerButton(w)) continue;
        if (named(registrations(), w) || named(exemptionList(), w)) continue;
        out.push_back(w);
    }
    return out;
}

std::size_t TipRegistry::storedEntries() {
    return registrations().size() + exemptionList().size();
}

}  // namespace vl
