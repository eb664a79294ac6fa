// A user's "quotes.txt" through the window's own file read. Beyond not
// crashing: a file over the bound gives nothing, every quote kept has a
// bounded, trimmed Vietnamese text, and the daily pick draws from its pool.

#include <QByteArray>
#include <QString>

#include "fuzz_check.h"
#include "fuzz_file.h"
#include "ui/pages/daily_quote.h"

namespace {

bool trimmedBounded(const QString& s) { return s == s.trimmed() && s.size() <= vl::kQuoteTextMax; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vl::fuzz::writeInput(data, size);
  const std::vector<vl::Quote> quotes =
      vl::readQuoteFile(QString::fromStdString(vl::fuzz::inputPath()));
  if (size > static_cast<std::size_t>(vl::kQuoteFileMax)) {
    VL_FUZZ_CHECK(quotes.empty());
    return 0;
  }
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
  VL_FUZZ_CHECK(vl::parseQuotes(bytes).size() == quotes.size());

  bool inPool = false;
  for (const vl::Quote& q : quotes) {
    VL_FUZZ_CHECK(!q.vi.isEmpty());
    VL_FUZZ_CHECK(trimmedBounded(q.vi) && trimmedBounded(q.en));
    VL_FUZZ_CHECK(q.category == q.category.trimmed());
    if (q.category == QLatin1String("on") || q.category == QLatin1String("chung") ||
        q.category == QLatin1String("giaoly"))
      inPool = true;
  }
  // An empty third part is an empty English text, so only the Vietnamese
  // pick must be there whenever the pool has a quote.
  for (std::int64_t day : {std::int64_t(2460000), std::int64_t(2460001)}) {
    VL_FUZZ_CHECK(vl::pickQuote(quotes, "on", day, vl::Lang::Vi).isEmpty() != inPool);
    vl::pickQuote(quotes, "on", day, vl::Lang::En);
  }
  return 0;
}
