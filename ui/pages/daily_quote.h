#pragma once
// The daily quote beside the overview's title: a small UTF-8 file of
// "category | Vietnamese | English" lines, the user's copy in the data
// folder replacing the built-in one, one pick per calendar day.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

#include "core/lang.h"

namespace vl {

struct Quote {
  QString category;
  QString vi;
  QString en;
};

// Larger files hold no usable line.
constexpr std::int64_t kQuoteFileMax = 65535;
// A user's line is outside text; longer texts are cut (with an ellipsis) so
// one line cannot swamp the title row.
constexpr int kQuoteTextMax = 300;

extern const char* const kBuiltInQuotes;  // ":/skin/quotes.txt"

// Usable lines in file order. Decoding stops at the first NUL byte.
std::vector<Quote> parseQuotes(const QByteArray& bytes);

// The parsed file; empty when it is missing, not a regular file, larger
// than kQuoteFileMax or cannot be read.
std::vector<Quote> readQuoteFile(const QString& path);

// The data folder's "quotes.txt" when it exists, else the built-in file.
QString quoteFilePath();

// One quote per category "chung", "on", "ban", "canh", both texts the
// catalogue's in the current interface language.
std::vector<Quote> fallbackQuotes();

// The pool (the category asked, "chung" and "giaoly", in list order) entry
// for the day; an empty text when the pool is empty.
QString pickQuote(const std::vector<Quote>& quotes, const char* category,
                  std::int64_t julianDay, Lang lang);

// The whole daily pick: the file read anew, the fallback when it gives
// nothing, the entry for the day in the current interface language.
QString quoteForDay(const char* category, std::int64_t julianDay);

// The pick for today's local date.
QString dailyQuote(const char* category);

}  // namespace vl
