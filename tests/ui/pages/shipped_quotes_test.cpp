// The quotes file compiled into the program, read the way the window reads it.
// A fault here never shows as an error: a stray separator loses the English
// text, a file over the size limit silently gives way to the four catalogue
// quotes, and a miscounted category changes which quote each day brings.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "ui/common/skin_resources.h"
#include "ui/pages/daily_quote.h"

namespace vl {
namespace {

// One quote a line, short enough for the title row in either language.
constexpr int kMaxTextLength = 120;

struct ShippedLine {
  int number;  // 1-based, for messages
  QString category;
  QString vi;
  QString en;
};

QByteArray shippedBytes() {
  initSkinResources();
  QFile file(QString::fromLatin1(kBuiltInQuotes));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

std::string where(const ShippedLine& l) {
  return "line " + std::to_string(l.number) + ": " + l.vi.toStdString();
}

struct ShippedFile {
  std::vector<ShippedLine> lines;  // those written correctly
  QStringList faults;              // one message per fault in the written form
};

// Splits the raw file, checking the written form of every line on the way:
// exactly "category | Vietnamese | English", nothing blank, nothing padded.
ShippedFile splitShipped(const QByteArray& bytes) {
  ShippedFile out;
  const QString text = QString::fromUtf8(bytes);
  if (text.contains(QChar::ReplacementCharacter)) out.faults << "the file is not valid UTF-8";
  if (!text.endsWith(QLatin1Char('\n'))) out.faults << "the last line has no line feed";
  if (text.contains(QLatin1Char('\r'))) out.faults << "carriage return in the file";
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    const QString at = QStringLiteral("line %1: %2").arg(i + 1).arg(line);
    const QStringList parts = line.split(QStringLiteral(" | "));
    bool ok = parts.size() == 3 && line.count(QLatin1Char('|')) == 2;
    for (const QString& p : parts) ok = ok && !p.isEmpty() && p == p.trimmed();
    if (!ok) {
      out.faults << at;
      continue;
    }
    out.lines.push_back(ShippedLine{i + 1, parts.at(0), parts.at(1), parts.at(2)});
  }
  return out;
}

TEST(ShippedQuotes, FitTheReaderAndAreAllUsable) {
  const QByteArray bytes = shippedBytes();
  ASSERT_FALSE(bytes.isEmpty()) << "the built-in quotes resource is missing";
  // Past the limit the program would ignore the whole file.
  EXPECT_LE(bytes.size(), kQuoteFileMax);
  EXPECT_EQ(bytes.indexOf('\0'), -1);

  const ShippedFile file = splitShipped(bytes);
  ASSERT_TRUE(file.faults.isEmpty()) << file.faults.join(QLatin1Char('\n')).toStdString();
  const std::vector<Quote> loaded = readQuoteFile(QString::fromLatin1(kBuiltInQuotes));
  // The program keeps every line, each with the texts as written.
  ASSERT_EQ(loaded.size(), file.lines.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    const ShippedLine& l = file.lines[i];
    EXPECT_EQ(loaded[i].category, l.category) << where(l);
    EXPECT_EQ(loaded[i].vi, l.vi) << where(l);
    EXPECT_EQ(loaded[i].en, l.en) << where(l);
  }
}

TEST(ShippedQuotes, CountsPerCategory) {
  const std::vector<ShippedLine> lines = splitShipped(shippedBytes()).lines;
  QHash<QString, int> counted;
  for (const ShippedLine& l : lines) ++counted[l.category];

  const struct {
    const char* category;
    int count;
  } want[] = {{"chung", 113}, {"giaoly", 79}, {"on", 66}, {"ban", 56}, {"canh", 52}};
  int total = 0;
  for (const auto& w : want) {
    EXPECT_EQ(counted.value(QString::fromLatin1(w.category)), w.count) << w.category;
    counted.remove(QString::fromLatin1(w.category));
    total += w.count;
  }
  EXPECT_TRUE(counted.isEmpty()) << "unknown category " << counted.keys().value(0).toStdString();
  EXPECT_EQ(static_cast<int>(lines.size()), total);
}

TEST(ShippedQuotes, TextsAreShortDistinctAndComposed) {
  const std::vector<ShippedLine> lines = splitShipped(shippedBytes()).lines;
  ASSERT_FALSE(lines.empty());
  QHash<QString, int> seenVi;
  QHash<QString, int> seenEn;
  for (const ShippedLine& l : lines) {
    EXPECT_NE(l.vi, l.en) << where(l);
    for (const QString* text : {&l.vi, &l.en}) {
      EXPECT_LE(text->size(), kMaxTextLength) << where(l) << " | " << text->toStdString();
      // Decomposed accents render apart from their letters in some fonts.
      EXPECT_EQ(*text, text->normalized(QString::NormalizationForm_C)) << where(l);
    }

    const auto vi = seenVi.constFind(l.vi);
    EXPECT_TRUE(vi == seenVi.constEnd()) << where(l) << " repeats line " << vi.value();
    seenVi.insert(l.vi, l.number);
    const auto en = seenEn.constFind(l.en);
    EXPECT_TRUE(en == seenEn.constEnd()) << where(l) << " repeats line " << en.value();
    seenEn.insert(l.en, l.number);
  }
}

// One quote stands for a whole day, so none may speak of a time of day or a
// season that the reader may not be in.
TEST(ShippedQuotes, StandAllDayAndAllYear) {
  const struct {
    const char* pattern;
    const char* caught;
  } words[] = {
      {"(?i)\\b(morning|afternoon|evening|tonight|bedtime|winter|summer|autumn)s?\\b",
       "Morning light is never in a hurry."},
      {"(?i)\\bbefore (you )?sleep\\b", "Before sleep, recall one good thing."},
      {"(?i)buổi (sáng|trưa|chiều|tối)|nắng (sớm|chiều)|(sáng|trưa|chiều|tối|đêm) nay", "Nắng sớm chẳng bao giờ vội vàng."},
      {"(?i)mùa (xuân|hè|hạ|thu|đông)|trước khi (đi )?ngủ", "Mùa đông trời tối sớm."},
  };
  const std::vector<ShippedLine> lines = splitShipped(shippedBytes()).lines;
  ASSERT_FALSE(lines.empty());
  for (const auto& w : words) {
    const QRegularExpression re(QString::fromUtf8(w.pattern), QRegularExpression::UseUnicodePropertiesOption);
    ASSERT_TRUE(re.isValid()) << w.pattern;
    EXPECT_TRUE(re.match(QString::fromUtf8(w.caught)).hasMatch()) << w.pattern;
    for (const ShippedLine& l : lines) {
      EXPECT_FALSE(re.match(l.vi).hasMatch() || re.match(l.en).hasMatch()) << where(l) << " | " << l.en.toStdString();
    }
  }
}

}  // namespace
}  // namespace vl
