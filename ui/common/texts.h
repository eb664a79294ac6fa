#pragma once
// Every text the windows show comes from one built-in catalogue: a key with a
// Vietnamese and an English text. This file also holds the process-wide
// interface language and the formatting of shown numbers in that language.
//
// Used on the GUI thread only, except that the one-time build of the
// catalogue is safe against concurrent first use.

#include <QHash>
#include <QString>

#include <vector>

#include "core/lang.h"

namespace vl {

// One catalogue entry: constant NUL-terminated UTF-8 texts, decoded at each
// lookup and never copied.
struct TextEntry {
    const char* vi;
    const char* en;
};

// Sets the current interface language. Any value other than Lang::Vi is
// treated as English by every lookup and by num().
void setLang(Lang lang);

// The current interface language; Lang::Vi until setLang() is called.
Lang lang();

// Lang::Vi when the system locale's language is Vietnamese, else Lang::En.
Lang systemLang();

// The text of `key` in the current language; a key not in the catalogue
// gives the key itself, so a missing entry shows up on screen.
QString T(const char* key);

// The text of `key` in `lang`, whatever the current language; a key not in
// the catalogue gives a null QString.
QString tFor(const char* key, Lang lang);

// Whether the catalogue holds `key`.
bool hasKey(const char* key);

// Every key that begins with `prefix` (case-sensitive), in the map's own
// unspecified order. An empty prefix gives every key.
std::vector<QString> keysWithPrefix(const char* prefix);

// `value` in fixed notation with `decimals` digits after the separator, in the
// locale of the current language with digit grouping: Vietnamese writes
// "1.234,5", English "1,234.5".
QString num(double value, int decimals);

// The whole catalogue, built on first use and kept until the process exits.
const QHash<QString, TextEntry>& textTable();

}  // namespace vl
