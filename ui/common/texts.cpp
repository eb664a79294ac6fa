/*
 * Looks up texts by key in a hash filled from the catalogue's row arrays on first use, and formats
 * numbers to match. T() and tFor() share find(), which points into that hash, and decode(), which
 * makes a new QString from the chosen bytes. T() and num() read the language setLang() stored, so
 * strings already fetched keep their old language until asked for again.
 */
#include "ui/common/texts.h"

#include <QLocale>

#include "ui/common/catalogue.h"

namespace vl {
namespace {

// Read and written by the GUI thread only; a plain integer on purpose.
int g_lang = static_cast<int>(Lang::Vi);

// Only a reserve hint: a count that differs from the rows costs memory or a rehash, not
// correctness.
constexpr int kEntryCount = 698;

QHash<QString, TextEntry> buildTable() {
    QHash<QString, TextEntry> table;
    table.reserve(kEntryCount);
    const catalogue::Rows parts[] = {
        catalogue::tipRows(),      catalogue::noiseBatteryRows(), catalogue::careAlertsRows(),
        catalogue::settingsRows(), catalogue::restRows(),
    };
    for (const catalogue::Rows& part : parts) {
        for (std::size_t i = 0; i < part.count; ++i) {
            const catalogue::Row& row = part.rows[i];
            // insert() replaces an equal key, so a key present in two parts keeps the later part's
            // texts. Only the pointers are stored, so the row texts must outlive the table.
            table.insert(QString::fromLatin1(row.key), TextEntry{row.vi, row.en});
        }
    }
    return table;
}

const TextEntry* find(const char* key) {
    const QHash<QString, TextEntry>& table = textTable();
    const auto it = table.constFind(QString::fromLatin1(key));
    // The pointer stays valid because the table is const once built.
    return it == table.constEnd() ? nullptr : &it.value();
}

QString decode(const TextEntry& entry, Lang lang) {
    return QString::fromUtf8(lang != Lang::Vi ? entry.en : entry.vi);
}

}  // namespace

const QHash<QString, TextEntry>& textTable() {
    // Built once, thread-safely; an exception leaves it unbuilt for the next try.
    static const QHash<QString, TextEntry> table = buildTable();
    return table;
}

void setLang(Lang lang) { g_lang = static_cast<int>(lang); }

Lang lang() { return static_cast<Lang>(g_lang); }

Lang systemLang() {
    return QLocale::system().language() == QLocale::Vietnamese ? Lang::Vi : Lang::En;
}

QString T(const char* key) {
    const TextEntry* entry = find(key);
    return entry ? decode(*entry, lang()) : QString::fromLatin1(key);
}

QString tFor(const char* key, Lang lang) {
    const TextEntry* entry = find(key);
    return entry ? decode(*entry, lang) : QString();
}

bool hasKey(const char* key) { return find(key) != nullptr; }

std::vector<QString> keysWithPrefix(const char* prefix) {
    const QHash<QString, TextEntry>& table = textTable();
    const QString p = QString::fromLatin1(prefix);
    std::vector<QString> keys;
    // Walks the whole table, since a hash has no prefix order.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        if (it.key().startsWith(p, Qt::CaseSensitive)) keys.push_back(it.key());
    }
    return keys;
}

QString num(double value, int decimals) {
    const QLocale locale(lang() != Lang::Vi ? QLocale::English : QLocale::Vietnamese,
                         QLocale::AnyCountry);
    return locale.toString(value, 'f', decimals);
}

}  // namespace vl
