/*
 * Follows a daily quote from file bytes to the text shown: parsing lines into Quote records,
 * picking one by category and day number, and choosing between the user's own file, the built-in
 * file and the catalogue. The parse and pick tests use literal data. The file tests point HOME at
 * a temporary folder, so the own file can be written, damaged or left out freely.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>

#include <string>
#include <vector>

#include "core/fsx.h"
#include "support/bad_files.h"
#include "support/env.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/texts.h"
#include "ui/pages/daily_quote.h"

namespace vl {
namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(QuoteParse, LinesAndParts) {
  struct Case {
    const char* name;
    // Bytes with a length, because one case holds a NUL: 7 bytes for the first line, 8 for the
    // second without a line end, the NUL, then 7 more make 23. Without the explicit length, the
    // array would end at the NUL and the text after it would not be tested.
    QByteArray text;
    std::vector<Quote> want;
  } cases[] = {
      {"three parts trimmed", " on |  Yên  | Calm ", {{"on", u("Yên"), "Calm"}}},
      {"two parts: English is the Vietnamese", "chung|Một", {{"chung", u("Một"), u("Một")}}},
      {"blank Vietnamese is dropped", "on |   | Calm", {}},
      {"one part is dropped", "just text", {}},
      {"parts past the third are ignored", "ban|a|b|c|d", {{"ban", "a", "b"}}},
      {"empty parts count", "|a|", {{"", "a", ""}}},
      {"hash begins a category, not a comment", "#x | a | b", {{"#x", "a", "b"}}},
      {"carriage returns and empty lines", "on|a|b\r\n\r\n\ncanh|c|d\r\n",
       {{"on", "a", "b"}, {"canh", "c", "d"}}},
      {"a NUL ends the text", QByteArray("on|a|b\ncanh|c|d\0on|e|f\n", 23),
       {{"on", "a", "b"}, {"canh", "c", "d"}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    const std::vector<Quote> got = parseQuotes(c.text);
    // Stops on a wrong count, as the loop below indexes `want` by the size of `got`.
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].category, c.want[i].category) << c.name;
      EXPECT_EQ(got[i].vi, c.want[i].vi) << c.name;
      EXPECT_EQ(got[i].en, c.want[i].en) << c.name;
    }
  }
}

TEST(QuoteParse, OverlongTextIsCutWithAnEllipsis) {
  const QByteArray longText(1000, 'x');
  const std::vector<Quote> got = parseQuotes("on|" + longText + "|short");
  ASSERT_EQ(got.size(), 1u);
  // The limit includes the ellipsis, so the cut text has exactly the maximum length.
  EXPECT_EQ(got[0].vi.size(), kQuoteTextMax);
  EXPECT_TRUE(got[0].vi.endsWith(QChar(0x2026)));
  EXPECT_EQ(got[0].en, QStringLiteral("short"));

  // A character outside the basic plane is never split at the cut.
  QString emoji;
  // Each of these characters takes two UTF-16 units in a QString, so 400 of them have a size of
  // 800.
  for (int i = 0; i < 400; ++i) emoji += QString::fromUtf8("\xF0\x9F\x8C\xBF");
  const std::vector<Quote> wide = parseQuotes("on|" + emoji.toUtf8());
  ASSERT_EQ(wide.size(), 1u);
  const QString cut = wide[0].vi;
  // May be one below the limit, when a full-length cut would fall inside a pair.
  EXPECT_LE(cut.size(), kQuoteTextMax);
  // The last unit is the ellipsis; a low surrogate just before it shows that the final pair is
  // whole.
  EXPECT_TRUE(cut.at(cut.size() - 2).isLowSurrogate());
}

TEST(QuotePick, PoolAndDay) {
  // The pool holds the asked category plus "chung" and "giaoly", and the day modulo its size is
  // the index. With four entries for "on", day 7 gives index 3 and day 2459002 gives index 2.
  // "canh" and "ban" entries stay out unless asked for.
  const std::vector<Quote> quotes = {
      {"on", "on1", "ON1"},   {"canh", "c1", "C1"},   {"chung", "g1", "G1"},
      {"giaoly", "t1", "T1"}, {"ban", "b1", "B1"},    {"on", "on2", "ON2"},
  };
  // The pool for "on" in file order: on1, g1, t1, on2.
  EXPECT_EQ(pickQuote(quotes, "on", 0, Lang::Vi), QStringLiteral("on1"));
  EXPECT_EQ(pickQuote(quotes, "on", 1, Lang::Vi), QStringLiteral("g1"));
  EXPECT_EQ(pickQuote(quotes, "on", 3, Lang::Vi), QStringLiteral("on2"));
  EXPECT_EQ(pickQuote(quotes, "on", 7, Lang::En), QStringLiteral("ON2"));
  // The same day gives the other text of the same entry.
  EXPECT_EQ(pickQuote(quotes, "on", 2459002, Lang::Vi), QStringLiteral("t1"));
  EXPECT_EQ(pickQuote(quotes, "on", 2459002, Lang::En), QStringLiteral("T1"));
  // "giaoly" asked alone is still only chung + giaoly.
  EXPECT_EQ(pickQuote(quotes, "giaoly", 1, Lang::Vi), QStringLiteral("t1"));
  // Categories are compared exactly.
  EXPECT_EQ(pickQuote(quotes, "ON", 0, Lang::Vi), QStringLiteral("g1"));

  const std::vector<Quote> onlyCaution = {{"canh", "c1", "C1"}, {"canh", "c2", "C2"}};
  // With nothing in the pool the result is empty; a quote from another category is not used
  // instead.
  EXPECT_TRUE(pickQuote(onlyCaution, "on", 5, Lang::Vi).isEmpty());
  EXPECT_TRUE(pickQuote({}, "on", 5, Lang::Vi).isEmpty());
}

// Quotes read through the data folder of a private HOME.
class QuoteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    setLang(Lang::En);
    // The new HOME has no data folder yet, and writeOwn() could not create its file without one.
    QDir().mkpath(QString::fromStdString(dataDir()));
  }
  void TearDown() override { setLang(Lang::En); }

  // Replaces what an earlier call wrote. The file closes when the function returns, so the bytes
  // are written out before the caller reads them.
  void writeOwn(const QByteArray& bytes) {
    QFile f(own());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  static QString own() { return QString::fromStdString(dataDir()) + "/quotes.txt"; }

  test::TempDir home;
  // Must stay below `home`: members are set up in order of declaration, and this one needs the
  // folder's path.
  test::EnvGuard homeGuard{"HOME", home.path().c_str()};
};

TEST_F(QuoteFileTest, SizeLimitIsInclusive) {
  // One valid line padded with blank lines to the exact size.
  QByteArray bytes = "on|own|OWN\n";
  // The line takes 11 bytes and newlines fill the rest. Blank lines yield no quotes, so the count
  // below stays at 1.
  QByteArray atLimit = bytes + QByteArray(static_cast<int>(kQuoteFileMax) - bytes.size(), '\n');
  ASSERT_EQ(atLimit.size(), kQuoteFileMax);
  writeOwn(atLimit);
  EXPECT_EQ(quoteFilePath(), own());
  EXPECT_EQ(readQuoteFile(own()).size(), 1u);
  EXPECT_EQ(quoteForDay("on", 0), QStringLiteral("OWN"));

  // One byte over the limit refuses the whole file, even though its first line is still valid.
  writeOwn(atLimit + "\n");
  EXPECT_TRUE(readQuoteFile(own()).empty());
  // The four catalogue quotes, not the built-in file: the pool for "on" is
  // the "chung" and "on" fallbacks, alternating by day parity.
  EXPECT_EQ(quoteForDay("on", 0), T("quote.chung"));
  EXPECT_EQ(quoteForDay("on", 1), T("quote.on"));
  EXPECT_EQ(quoteForDay("on", 2), T("quote.chung"));
  // The catalogue has no "giaoly" quote, which leaves "chung" alone in the pool for every day.
  EXPECT_EQ(quoteForDay("giaoly", 1), T("quote.chung"));
  // The pool is "chung" then "canh", and 3 modulo 2 is 1.
  EXPECT_EQ(quoteForDay("canh", 3), T("quote.canh"));
}

TEST_F(QuoteFileTest, UnusableOwnFileFallsBackToTheCatalogue) {
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", ""},
      {"no valid line", "no separator here\nstill none\n"},
      {"binary", QByteArray("\0\x01|x", 4)},
  };
  for (const Case& c : cases) {
    writeOwn(c.bytes);
    setLang(Lang::Vi);
    // Day 1 picks the second of "chung" and "ban", which shows that the category is still
    // respected in the fallback.
    EXPECT_EQ(quoteForDay("ban", 1), T("quote.ban")) << c.name;
    setLang(Lang::En);
    EXPECT_EQ(quoteForDay("ban", 1), T("quote.ban")) << c.name;
  }
}

// Nothing in the file's place can make the window wait, and the user's own
// file is never moved or changed: the catalogue quotes stand in.
TEST_F(QuoteFileTest, UnreadableOwnFileIsKeptAndNotWaitedOn) {
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = own().toStdString();
    std::string skip;
    // Some kinds may not be possible where the test runs. Those are skipped, but a reason must be
    // given, so a failed setup cannot pass unnoticed.
    if (!test::placeUnreadable(c.kind, path, "on|own|OWN\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    // Taken before the reads, so that a change in what lies at the path shows up afterwards.
    const std::string before = test::kindAt(path);
    EXPECT_EQ(quoteFilePath(), own());
    EXPECT_TRUE(readQuoteFile(own()).empty());
    EXPECT_EQ(quoteForDay("on", 0), T("quote.chung"));
    EXPECT_EQ(test::kindAt(path), before);
    EXPECT_FALSE(fsx::exists(path + ".bad"));
    // Clears the path for the next case, which is placed at the same spot.
    test::removePlaced(path);
  }
}

// A usable file stands alone: with no entry for "on" the result is empty, and the catalogue does
// not fill the gap.
TEST_F(QuoteFileTest, OwnFileWithOtherCategoriesGivesNothing) {
  writeOwn("canh | a | A\ncanh | b | B\n");
  EXPECT_TRUE(quoteForDay("on", 4).isEmpty());
  EXPECT_EQ(quoteForDay("canh", 1), QStringLiteral("B"));
}

TEST_F(QuoteFileTest, OwnFileWithCarriageReturns) {
  // The second line has two parts, so its Vietnamese text also serves as the English one on day 1.
  writeOwn("chung | một | one\r\nchung | hai\r\n");
  setLang(Lang::Vi);
  EXPECT_EQ(quoteForDay("on", 0), u("một"));
  EXPECT_EQ(quoteForDay("on", 1), u("hai"));
  setLang(Lang::En);
  EXPECT_EQ(quoteForDay("on", 0), QStringLiteral("one"));
  EXPECT_EQ(quoteForDay("on", 1), u("hai"));
}

TEST_F(QuoteFileTest, BuiltInFileWhenThereIsNoOwnCopy) {
  EXPECT_EQ(quoteFilePath(), QString::fromLatin1(kBuiltInQuotes));
  QFile raw(QString::fromLatin1(kBuiltInQuotes));
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray bytes = raw.readAll();
  const std::vector<Quote> quotes = readQuoteFile(quoteFilePath());
  // Every line is a full quote with both texts, in the five categories.
  EXPECT_EQ(static_cast<int>(quotes.size()), bytes.count('\n'));
  QSet<QString> categories;
  for (const Quote& q : quotes) {
    categories.insert(q.category);
    EXPECT_FALSE(q.vi.isEmpty());
    EXPECT_FALSE(q.en.isEmpty());
    // The parser copies the Vietnamese text when the English part is absent, so equal texts would
    // reveal an untranslated line.
    EXPECT_NE(q.vi, q.en) << q.vi.toStdString();
  }
  EXPECT_EQ(categories, (QSet<QString>{"chung", "giaoly", "on", "ban", "canh"}));
  const QString today = quoteForDay("on", 2460000);
  EXPECT_FALSE(today.isEmpty());
  // Ties the complete lookup to its parts: same file, same day and the English set in SetUp.
  EXPECT_EQ(today, pickQuote(quotes, "on", 2460000, Lang::En));
}

}  // namespace
}  // namespace vl
