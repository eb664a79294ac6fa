/*
 * Picks one quote for a category and a day. quoteForDay takes the path from quoteFilePath, where a
 * quotes.txt in the data folder goes before the built-in one, parses that file, turns to four
 * texts of the program when no quote came out, and lets pickQuote choose by day number. Nothing is
 * cached, so each call reads the file again and an edited file counts from the next call.
 */
#include "ui/pages/daily_quote.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include "core/data_file.h"
#include "core/fsx.h"
#include "ui/common/skin_resources.h"
#include "ui/common/texts.h"

namespace vl {

const char* const kBuiltInQuotes = ":/skin/quotes.txt";

namespace {

QString bounded(const QString& text) {
  if (text.size() <= kQuoteTextMax) return text;
  // One place is kept for the ellipsis, so the result never exceeds kQuoteTextMax.
  int cut = kQuoteTextMax - 1;
  // Never split a surrogate pair.
  if (text.at(cut - 1).isHighSurrogate()) --cut;
  return text.left(cut) + QChar(0x2026);
}

}  // namespace

std::vector<Quote> parseQuotes(const QByteArray& bytes) {
  const int nul = bytes.indexOf('\0');
  const QString text = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
  std::vector<Quote> out;
  const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (QString line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;
    // A line reads category|vi|en: with two fields vi serves both languages, an empty vi drops the
    // line, and fields past the third are ignored.
    const QStringList parts = line.split(QLatin1Char('|'));
    if (parts.size() < 2) continue;
    Quote q;
    q.category = parts.at(0).trimmed();
    q.vi = bounded(parts.at(1).trimmed());
    if (q.vi.isEmpty()) continue;
    q.en = parts.size() >= 3 ? bounded(parts.at(2).trimmed()) : q.vi;
    out.push_back(std::move(q));
  }
  return out;
}

std::vector<Quote> readQuoteFile(const QString& path) {
  initSkinResources();
  if (path.startsWith(QLatin1Char(':'))) {
    QFile file(path);
    if (file.size() > kQuoteFileMax || !file.open(QIODevice::ReadOnly)) return {};
    // Asking for one byte past the limit exposes a file longer than size() told.
    const QByteArray bytes = file.read(kQuoteFileMax + 1);
    if (bytes.size() > kQuoteFileMax) return {};
    return parseQuotes(bytes);
  }
  // The user's own file: never written here, so never set aside; a pipe or
  // device in its place answers at once instead of blocking the window.
  const DataFile file = loadDataFile(QFile::encodeName(path).toStdString(),
                                     static_cast<std::size_t>(kQuoteFileMax), nullptr, false);
  if (file.state != DataFile::Read) return {};
  // fromRawData borrows the buffer without copying it; file outlives the call, and the quotes hold
  // decoded text of their own.
  return parseQuotes(QByteArray::fromRawData(file.bytes.data(), static_cast<int>(file.bytes.size())));
}

QString quoteFilePath() {
  const QString own = QString::fromStdString(dataDir()) + QStringLiteral("/quotes.txt");
  if (QFileInfo::exists(own)) return own;
  return QString::fromLatin1(kBuiltInQuotes);
}

std::vector<Quote> fallbackQuotes() {
  std::vector<Quote> out;
  for (const char* c : {"chung", "on", "ban", "canh"}) {
    const QString text = T((QByteArray("quote.") + c).constData());
    out.push_back(Quote{QString::fromLatin1(c), text, text});
  }
  return out;
}

QString pickQuote(const std::vector<Quote>& quotes, const char* category,
                  std::int64_t julianDay, Lang lang) {
  const QString asked = QString::fromLatin1(category);
  std::vector<const Quote*> pool;
  for (const Quote& q : quotes) {
    if (q.category == asked || q.category == QLatin1String("chung") ||
        q.category == QLatin1String("giaoly"))
      pool.push_back(&q);
  }
  if (pool.empty()) return QString();
  // With 4 quotes in the pool, day 10 gives index 2 and day -1 gives (-1 + 4) % 4 = 3, where a
  // plain % would give -1.
  const auto n = static_cast<std::int64_t>(pool.size());
  // Julian days are positive in practice; keep the index in range anyway.
  const std::int64_t index = ((julianDay % n) + n) % n;
  const Quote& q = *pool[static_cast<std::size_t>(index)];
  return lang == Lang::Vi ? q.vi : q.en;
}

QString quoteForDay(const char* category, std::int64_t julianDay) {
  std::vector<Quote> quotes = readQuoteFile(quoteFilePath());
  // A user's file that cannot be read or holds no valid line leads here as well; the built-in file
  // is not tried then.
  if (quotes.empty()) quotes = fallbackQuotes();
  return pickQuote(quotes, category, julianDay, vl::lang());
}

QString dailyQuote(const char* category) {
  // currentDate is the local date, so the day number moves on at local midnight.
  return quoteForDay(category, QDate::currentDate().toJulianDay());
}

}  // namespace vl
