#pragma once
// Process-wide record of which control got which tip and which controls were
// declared exempt, with a self-check that lists interactive controls having
// neither. GUI thread only; no lock.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <utility>
#include <vector>

namespace vl {

class TipRegistry {
public:
    struct Registration {
        QPointer<QWidget> control;
        QString key;
    };
    struct Exemption {
        QPointer<QWidget> control;
        QString reason;  // never shown
        QString label;   // class name, ":", object name
    };

    // Appends a registration; a null control is ignored. The same control may
    // be registered more than once. Entries whose control is gone are dropped
    // first, so rebuilding pages does not make the lists grow.
    static void registerControl(QWidget* control, const QString& key);

    // Appends an exemption labelled from the control; a null control is
    // ignored. Dead entries are dropped first, as above.
    static void exempt(QWidget* control, const QString& reason);

    // The live exemptions as (label, reason), in the order recorded.
    static std::vector<std::pair<QString, QString>> exemptions();

    // The distinct keys of the live registrations, in order of first appearance.
    static std::vector<QString> usedKeys();

    // The buttons, combo boxes, line edits, spin boxes, time fields and
    // sliders under root (walk order) that have neither a live registration
    // nor a live exemption. Info buttons and the editors built into combo and
    // spin boxes are left out.
    static std::vector<QWidget*> interactiveWithoutTip(QWidget* root);

    // Entries held in both lists, dead ones not yet dropped included.
    static std::size_t storedEntries();
};

}  // namespace vl
