/*
 * Drives KvFile through its text form and its disk form: parse fills a list of entries, typed
 * getters and setters read and change them, and serialize writes the list back under a header
 * line. The object also carries counts of bad lines and bad values, and the outcome of the last
 * load. That outcome reaches into save, which refuses after a failed load or after reading a newer
 * file. Parsing cases work on strings alone, while the KvFiles cases build their files in a
 * temporary folder and compare what is on disk afterwards.
 */
#include "core/kv_file.h"

#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/fsx.h"
#include "support/bad_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

using test::slurp;
using test::TempDir;

// The version is 0 until something has been parsed. Empty text then counts as a file of the
// current version with no entries.
TEST(KvParse, EmptyTextAndZeroVersionHeader) {
  KvFile kv("may", 1);
  EXPECT_EQ(kv.fileVersion(), 0);
  ASSERT_TRUE(kv.parse("").ok());
  EXPECT_TRUE(kv.entries().empty());
  EXPECT_EQ(kv.fileVersion(), 1);

  // Version 0 is not accepted as a header, so the line stays as a plain comment at index 0 and
  // serialize puts a real header above it. That gives two entries, the comment and a=1.
  ASSERT_TRUE(kv.parse("# vl-may 0\na=1\n").ok());
  EXPECT_EQ(kv.fileVersion(), 1);
  ASSERT_EQ(kv.entries().size(), 2u);
  EXPECT_EQ(kv.entries()[0].kind, KvFile::kComment);
  EXPECT_EQ(kv.serialize(), "# vl-may 1\n# vl-may 0\na=1\n");
}

// A header needs the exact prefix and name, then a whole number from 1 to 999999; blanks around
// it, a carriage return and a plus sign are tolerated. A first line that misses this leaves the
// version at the current one, 1.
TEST(KvParse, HeaderVersions) {
  struct Case {
    const char* first;
    int version;
    // True when the line was taken as the header and so leaves no entry behind.
    bool consumed;
  } cases[] = {
      {"# vl-may 1", 1, true},
      {"# vl-may 7", 7, true},
      {"# vl-may \t 12 \r", 12, true},
      {"# vl-may +3", 3, true},
      {"# vl-may 999999", 999999, true},
      {"# vl-may 1000000", 1, false},
      {"# vl-may -1", 1, false},
      {"# vl-may 2x", 1, false},
      {"# vl-may 99999999999999999999", 1, false},
      {"# vl-noise 4", 1, false},
      {"# vl-may", 1, false},
      {"#vl-may 2", 1, false},
  };
  for (const Case& c : cases) {
    KvFile kv("may", 1);
    ASSERT_TRUE(kv.parse(std::string(c.first) + "\nk=v\n").ok());
    EXPECT_EQ(kv.fileVersion(), c.version) << c.first;
    // A consumed header leaves only k=v; a rejected one stays in the list as a comment, which
    // makes two entries.
    EXPECT_EQ(kv.entries().size(), c.consumed ? 1u : 2u) << c.first;
  }
  KvFile kv("may", 1);
  ASSERT_TRUE(kv.parse("a=1\n").ok());  // no header: the line is a value
  EXPECT_EQ(kv.fileVersion(), 1);
  EXPECT_EQ(kv.get("a", ""), "1");
}

// The four bad lines are Key=1 (capital letter), a b=1 (blank inside the key), x (no equals sign)
// and =5 (no key). Blank lines vanish without being counted.
TEST(KvParse, LinesKeysAndComments) {
  KvFile kv("t", 1);
  const std::string text =
      "# vl-t 1\n"
      "Key=1\n"
      "a b=1\n"
      "  a.b_c = x = y  \n"
      "x\n"
      "=5\n"
      "\n"
      "   \t\n"
      "   # indented comment  \n"
      "#plain\n"
      "empty=\n"
      "h=# not a comment\n";
  ASSERT_TRUE(kv.parse(text).ok());
  EXPECT_EQ(kv.badLines(), 4);
  // The first equals sign splits the line and outer blanks go, so the rest of the text, including
  // the second equals sign, belongs to the value.
  EXPECT_EQ(kv.get("a.b_c", ""), "x = y");
  EXPECT_TRUE(kv.has("empty"));
  // A key with an empty value is present, so the fallback is not used here.
  EXPECT_EQ(kv.get("empty", "def"), "");
  EXPECT_EQ(kv.get("h", ""), "# not a comment");
  EXPECT_FALSE(kv.has("Key"));
  EXPECT_FALSE(kv.has("x"));
  EXPECT_EQ(kv.get("missing", "def"), "def");
  // Comments come back with their indentation and trailing blanks intact, while key and value
  // lines are rewritten trimmed.
  EXPECT_EQ(kv.serialize(),
            "# vl-t 1\n"
            "a.b_c=x = y\n"
            "   # indented comment  \n"
            "#plain\n"
            "empty=\n"
            "h=# not a comment\n");
}

// The later a=3 replaces the value inside the first entry, so a stays ahead of b. A repeated key
// is not counted as a bad line.
TEST(KvParse, DuplicateKeysKeepFirstPlaceAndLastValue) {
  KvFile kv("t", 1);
  ASSERT_TRUE(kv.parse("# vl-t 1\na=1\nb=2\na=3\n").ok());
  EXPECT_EQ(kv.get("a", ""), "3");
  EXPECT_EQ(kv.badLines(), 0);
  EXPECT_EQ(kv.serialize(), "# vl-t 1\na=3\nb=2\n");
}

TEST(KvParse, WindowsLineEndsReadLikeLineFeeds) {
  KvFile kv("t", 1);
  ASSERT_TRUE(kv.parse("# vl-t 1\r\na=1\r\n# note\r\nb=two\r\nc=3").ok());
  EXPECT_EQ(kv.fileVersion(), 1);
  EXPECT_EQ(kv.get("a", ""), "1");
  EXPECT_EQ(kv.get("b", ""), "two");
  EXPECT_EQ(kv.get("c", ""), "3");  // last line without a line feed
  EXPECT_EQ(kv.serialize(), "# vl-t 1\na=1\n# note\nb=two\nc=3\n");
}

TEST(KvParse, SizeLimit) {
  const std::string head = "# vl-t 1\na=1\n";
  // The head takes 13 bytes, so 65522 number signs and a line feed bring the text to exactly 65536
  // bytes, the largest size accepted.
  std::string exact = head + std::string(65536 - head.size() - 1, '#') + "\n";
  ASSERT_EQ(exact.size(), 65536u);
  KvFile ok("t", 1);
  EXPECT_TRUE(ok.parse(exact).ok());
  EXPECT_EQ(ok.get("a", ""), "1");

  KvFile big("t", 1);
  ASSERT_TRUE(big.parse("a=1\n").ok());
  // At 65537 bytes the parse fails as a whole. It also drops the a=1 of the earlier parse and puts
  // the version back to 0, so no stale entries remain.
  Status s = big.parse(exact + "#");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.code(), ErrCode::FileTooLarge);
  EXPECT_EQ(s.err.detail, "t");
  EXPECT_TRUE(big.entries().empty());
  EXPECT_EQ(big.fileVersion(), 0);
}

// The count of bad values is not reset by parse: the one from reading a=x as a number is still
// there after the second text, whose line zz adds a bad line.
TEST(KvParse, BadValueCountSurvivesAReparse) {
  KvFile kv("t", 1);
  ASSERT_TRUE(kv.parse("a=x\n").ok());
  kv.getInt("a", 0, 0, 10);
  ASSERT_TRUE(kv.parse("zz\n").ok());
  EXPECT_EQ(kv.badValues(), 1);
  EXPECT_EQ(kv.badLines(), 1);
}

TEST(KvGetters, IntBoolEnum) {
  KvFile kv("t", 1);
  ASSERT_TRUE(kv.parse("a=12abc\nb=\nc=99\nd=+7\ne=-50\nf=9223372036854775808\n"
                       "t1=true\nt2=yes\nt3=\nt4=1\nt5=0\ng=dark\nh=Dark\n")
                  .ok());
  // Text left after the digits, an empty value, a number outside -50 to 50 and one past the 64-bit
  // range (f is 2^63) give the fallback and count once. The bounds are inclusive, as e=-50 shows,
  // and an absent key such as zz gives the fallback without counting.
  struct IntCase {
    const char* key;
    std::int64_t want;
    int addsBad;
  } ints[] = {{"a", -1, 1}, {"b", -1, 1}, {"c", -1, 1}, {"d", 7, 0}, {"e", -50, 0}, {"f", -1, 1}, {"zz", -1, 0}};
  for (const IntCase& c : ints) {
    int before = kv.badValues();
    EXPECT_EQ(kv.getInt(c.key, -1, -50, 50), c.want) << c.key;
    EXPECT_EQ(kv.badValues() - before, c.addsBad) << c.key;
  }
  // Just 1 and 0 are read as booleans. Words such as true and an empty value count as bad and give
  // the fallback.
  struct BoolCase {
    const char* key;
    bool want;
    int addsBad;
  } bools[] = {{"t1", false, 1}, {"t2", false, 1}, {"t3", false, 1}, {"t4", true, 0}, {"t5", false, 0}, {"zz", false, 0}};
  for (const BoolCase& c : bools) {
    int before = kv.badValues();
    EXPECT_EQ(kv.getBool(c.key, false), c.want) << c.key;
    EXPECT_EQ(kv.badValues() - before, c.addsBad) << c.key;
  }
  // With the other fallback the same bad value gives true, so the result comes from the caller and
  // not from the text.
  EXPECT_TRUE(kv.getBool("t1", true));
  // The count is taken again here because the call above has just added to it.
  int before = kv.badValues();
  // Matching is case-sensitive, so Dark is bad and gives the fallback, which need not be in the
  // list. The absent zz adds nothing, hence a difference of 1.
  EXPECT_EQ(kv.getEnum("g", {"light", "dark"}, "auto"), "dark");
  EXPECT_EQ(kv.getEnum("h", {"light", "dark"}, "auto"), "auto");
  EXPECT_EQ(kv.getEnum("zz", {"light", "dark"}, "auto"), "auto");
  EXPECT_EQ(kv.badValues() - before, 1);
}

// A point is the decimal sign and digits may be missing on one side of it, but not on both.
// Exponents, commas, names such as nan and values outside -100 to 100 give the fallback 9 and
// count as bad.
TEST(KvGetters, DoubleDecimalRule) {
  struct Case {
    const char* value;
    double want;
    bool bad;
  } cases[] = {
      {"1.5", 1.5, false},  {"-.5", -0.5, false}, {"+2", 2, false},    {"3.", 3, false},
      {"0.3", 0.3, false},  {"1e3", 9, true},     {"1,5", 9, true},    {"", 9, true},
      {".", 9, true},       {" 1", 9, false},     {"1.2.3", 9, true},  {"200", 9, true},
      {"-100", -100, false}, {"nan", 9, true},
  };
  for (const Case& c : cases) {
    KvFile kv("t", 1);
    kv.set("x", c.value);  // set strips blanks: " 1" becomes "1"
    // The table's 9 for \" 1\" is overridden here: the value is stored as 1 and so reads as 1.0.
    double want = std::string(c.value) == " 1" ? 1.0 : c.want;
    EXPECT_EQ(kv.getDouble("x", 9, -100, 100), want) << '"' << c.value << '"';
    EXPECT_EQ(kv.badValues(), c.bad ? 1 : 0) << '"' << c.value << '"';
  }
}

// Setting an existing key keeps its place among the comments, while new keys go to the end in call
// order.
TEST(KvSetters, ReplaceInPlaceOrAppend) {
  KvFile kv("t", 1);
  ASSERT_TRUE(kv.parse("# vl-t 1\na=1\n# c\nb=2\n").ok());
  kv.set("a", "new");
  kv.setInt("n", -42);
  kv.setBool("on", true);
  kv.setBool("off", false);
  kv.set("Bad Key", "v");  // written as asked; the next parse drops it
  EXPECT_EQ(kv.serialize(), "# vl-t 1\na=new\n# c\nb=2\nn=-42\non=1\noff=0\nBad Key=v\n");
  KvFile again("t", 1);
  ASSERT_TRUE(again.parse(kv.serialize()).ok());
  // The key with capitals and a blank was written out, but reading it back turns it into the one
  // bad line.
  EXPECT_EQ(again.badLines(), 1);
  EXPECT_EQ(again.getInt("n", 0, -100, 100), -42);
}

// Each line break character becomes one blank, so \\r\\n leaves two between a and b, and outer
// blanks are then stripped. Without this a value could spill into a second line of the file.
TEST(KvSetters, LineBreaksInValuesBecomeBlanks) {
  KvFile kv("t", 1);
  kv.set("k", "a\r\nb ");
  EXPECT_EQ(kv.get("k", ""), "a  b");
  kv.set("k", "\n\tx\r");
  EXPECT_EQ(kv.get("k", ""), "x");
  EXPECT_EQ(kv.serialize(), "# vl-t 1\nk=x\n");
}

// Values are written with at most six decimals and no trailing zeros. So 0.1234567 rounds to
// 0.123457, 1e-7 rounds to 0, and 12345.000001 keeps its last digit because the limit is on
// decimals, not on significant digits.
TEST(KvSetters, DoubleText) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {{1.5, "1.5"}, {2.0, "2"}, {0.1234567, "0.123457"}, {-0.25, "-0.25"}, {100, "100"},
               {0, "0"},     {1e-7, "0"}, {12345.000001, "12345.000001"}};
  for (const Case& c : cases) {
    KvFile kv("t", 1);
    kv.setDouble("d", c.v);
    EXPECT_EQ(kv.get("d", ""), c.want) << c.v;
  }
}

TEST(KvFindErase, RemovesTheEntry) {
  KvFile kv("t", 1);
  ASSERT_TRUE(kv.parse("# c\na=1\nb=2\n").ok());
  // Comments take up positions too: the comment is at 0, so a is at 1. Erasing an absent key below
  // changes nothing.
  EXPECT_EQ(kv.find("a"), 1);
  EXPECT_EQ(kv.find("zz"), -1);
  kv.erase("a");
  kv.erase("zz");
  EXPECT_FALSE(kv.has("a"));
  EXPECT_EQ(kv.serialize(), "# vl-t 1\n# c\nb=2\n");
}

// Runs a test under a locale with a decimal comma, where printf-style formatting would write 1,5.
class KvCommaLocale : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // setlocale gives null when the locale is not installed; the skip then keeps the test body
    // from running.
    if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << "locale " << GetParam() << " is not available (LOCPATH)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Proves that the comma is really in force, since otherwise the test would pass without
    // exercising anything.
    ASSERT_STREQ(probe, "1,5");
  }
  // The locale belongs to the whole process, so it is put back before other tests run.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(KvCommaLocale, DoublesUseAPoint) {
  KvFile kv("t", 1);
  kv.setDouble("d", 1.5);
  kv.setDouble("e", 0.1234567);
  EXPECT_EQ(kv.serialize(), "# vl-t 1\nd=1.5\ne=0.123457\n");
  KvFile back("t", 1);
  ASSERT_TRUE(back.parse("d=1.5\nc=1,5\n").ok());
  EXPECT_EQ(back.getDouble("d", 0, 0, 10), 1.5);
  // A comma is refused even where the locale uses one: the value gives the fallback 7 and counts
  // as bad.
  EXPECT_EQ(back.getDouble("c", 7, 0, 10), 7);
  EXPECT_EQ(back.badValues(), 1);
}

INSTANTIATE_TEST_SUITE_P(Locales, KvCommaLocale, ::testing::Values("vi_VN.UTF-8", "de_DE.UTF-8"));

TEST(KvFiles, MissingFileIsEmptyCurrentVersionAndSaves) {
  TempDir d;
  const std::string p = d.file("sub/dir/noise.ini");
  KvFile kv("noise", 1);
  // This entry must be gone after the load, because a missing file counts as a successful load of
  // an empty one.
  ASSERT_TRUE(kv.parse("stale=1\n").ok());
  ASSERT_TRUE(kv.load(p).ok());
  EXPECT_TRUE(kv.entries().empty());
  EXPECT_EQ(kv.fileVersion(), 1);
  kv.setBool("enabled", true);
  ASSERT_TRUE(kv.save(p).ok());  // creates the folders
  EXPECT_EQ(slurp(p), "# vl-noise 1\nenabled=1\n");
  // No temporary file stays behind after a successful save.
  EXPECT_FALSE(fsx::exists(p + ".tmp"));

  KvFile back("noise", 1);
  ASSERT_TRUE(back.load(p).ok());
  EXPECT_TRUE(back.getBool("enabled", false));
}

TEST(KvFiles, RewriteKeepsOrderAndCommentsAndDropsBadLines) {
  TempDir d;
  const std::string p = d.file("alerts.ini");
  ASSERT_TRUE(fsx::writeAll(p, "# vl-alerts 1\r\n# watch start\r\nsince=100\r\nBROKEN\r\nother=x\r\n"));
  KvFile kv("alerts", 1);
  ASSERT_TRUE(kv.load(p).ok());
  EXPECT_EQ(kv.badLines(), 1);
  kv.setInt("since", 200);
  ASSERT_TRUE(kv.save(p).ok());
  // The rewrite uses plain line feeds, keeps the comment and the order, and changes since where it
  // stood.
  EXPECT_EQ(slurp(p), "# vl-alerts 1\n# watch start\nsince=200\nother=x\n");
  // The dropped line is not lost: the text as it was is kept beside.
  EXPECT_EQ(slurp(p + ".bad"), "# vl-alerts 1\r\n# watch start\r\nsince=100\r\nBROKEN\r\nother=x\r\n");
}

TEST(KvFiles, NewerFileIsReadButNeverWritten) {
  TempDir d;
  const std::string p = d.file("may.ini");
  // A line this version cannot read does not make a newer file bad.
  const std::string text = "# vl-may 7\na=1\nnot for us\n";
  ASSERT_TRUE(fsx::writeAll(p, text));
  KvFile kv("may", 1);
  ASSERT_TRUE(kv.load(p).ok());
  EXPECT_FALSE(kv.movedAside());
  EXPECT_EQ(kv.getInt("a", 0, 0, 9), 1);
  EXPECT_EQ(kv.fileVersion(), 7);
  EXPECT_TRUE(kv.isNewer());
  kv.setInt("a", 2);
  // The refusal comes from the version seen by load, 7 against 1. Values can still be read and
  // changed in memory, but the file keeps its exact bytes.
  Status s = kv.save(p);
  EXPECT_EQ(s.code(), ErrCode::FormatNewer);
  EXPECT_EQ(s.err.detail, "may");
  EXPECT_EQ(slurp(p), text);
}

// A file whose content is the problem is moved aside whole and saving goes
// on with what could be used; an older copy aside is replaced.
TEST(KvFiles, BadContentIsSetAsideAndSavingResumes) {
  // The keep line comes before the long one, yet it is not recovered: text over the limit is
  // rejected whole.
  const std::string big = "# vl-may 1\nkeep=1\n" + std::string(70000, '#') + "\n";
  const struct Case {
    const char* name;
    std::string text;
    const char* kept;  // a key the load still gives, or null
  } cases[] = {
      {"over the limit", big, nullptr},
      {"garbage", "\x7f\x01ELF\x02\x01\x01\n\xff\xfe=\n", nullptr},
      {"a bad line among good ones", "# vl-may 1\nkeep=1\nno equals sign\n", "keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string p = d.file("may.ini");
    ASSERT_TRUE(fsx::writeAll(p + ".bad", "older copy"));
    ASSERT_TRUE(fsx::writeAll(p, c.text));
    KvFile kv("may", 1);
    ASSERT_TRUE(kv.load(p).ok());
    EXPECT_TRUE(kv.movedAside());
    EXPECT_FALSE(kv.loadFailed());
    EXPECT_EQ(kv.has("keep"), c.kept != nullptr);
    EXPECT_EQ(slurp(p + ".bad"), c.text);
    // Load has moved the file away, so nothing stands at the path until the save below writes a
    // fresh one.
    EXPECT_FALSE(fsx::exists(p));
    kv.setInt("fresh", 1);
    ASSERT_TRUE(kv.save(p).ok());
    EXPECT_EQ(slurp(p), c.kept ? "# vl-may 1\nkeep=1\nfresh=1\n" : "# vl-may 1\nfresh=1\n");
    // The fresh file loads clean: nothing more is set aside.
    KvFile again("may", 1);
    ASSERT_TRUE(again.load(p).ok());
    EXPECT_FALSE(again.movedAside());
    EXPECT_EQ(slurp(p + ".bad"), c.text);
  }
}

// What cannot be read is kept as it is, never waited on, and never replaced
// for as long as no later load succeeds.
TEST(KvFiles, UnreadableFilesAreKeptAndNeverSaved) {
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string p = d.file("noise.ini");
    std::string skip;
    // A case that cannot be set up on this system gives a reason in skip and is passed over
    // instead of failing.
    if (!test::placeUnreadable(c.kind, p, "# vl-noise 1\nenabled=1\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    const std::string before = test::kindAt(p);
    KvFile kv("noise", 1);
    Status s = kv.load(p);
    EXPECT_TRUE(s.failed);
    // A permission problem has its own code; the other kinds share ReadFailed.
    EXPECT_EQ(s.code(), c.kind == test::Unreadable::NoPermission ? ErrCode::AccessDenied : ErrCode::ReadFailed);
    EXPECT_TRUE(kv.loadFailed());
    EXPECT_FALSE(kv.movedAside());
    kv.setBool("enabled", false);
    EXPECT_TRUE(kv.save(p).failed);
    EXPECT_EQ(test::kindAt(p), before);
    EXPECT_FALSE(fsx::exists(p + ".bad"));
    // Access comes back only after the checks, so the file stays unreadable through both load and
    // save.
    test::restoreAccess(p);
  }
}

TEST(KvFiles, UnreadableExistingFileKeepsObjectAndRefusesSave) {
  TempDir d;
  // A folder in the file's place exists but cannot be read as a file.
  const std::string p = d.file("may.ini");
  ASSERT_TRUE(fsx::makeDirs(p));
  KvFile kv("may", 1);
  // Puts a value in memory first, to show that a failed load leaves the entries alone, unlike a
  // parse over the size limit.
  ASSERT_TRUE(kv.parse("# vl-may 1\nmem=5\n").ok());
  Status s = kv.load(p);
  EXPECT_EQ(s.code(), ErrCode::ReadFailed);
  EXPECT_EQ(s.err.detail, "may");
  EXPECT_EQ(kv.getInt("mem", 0, 0, 9), 5);  // left as it was
  EXPECT_TRUE(kv.loadFailed());
  // The refusal belongs to the object, not to the path: even another file is not written, and the
  // error is that of the failed load.
  EXPECT_EQ(kv.save(d.file("other.ini")).code(), ErrCode::ReadFailed);
  EXPECT_FALSE(fsx::exists(d.file("other.ini")));

  // A later successful load lifts the refusal.
  ASSERT_TRUE(kv.load(d.file("missing.ini")).ok());
  EXPECT_FALSE(kv.loadFailed());
  EXPECT_TRUE(kv.save(d.file("other.ini")).ok());
}

// Content that is the problem but cannot be moved aside (a full folder
// stands where the copy goes): the file is kept, and the object tells that
// it was damaged rather than unreadable; a file truly unread is not.
TEST(KvFiles, DamagedFileThatCannotBeSetAsideIsKeptAndSaidSo) {
  const struct Case {
    const char* name;
    std::string text;
    bool folderInPlace;
    bool kept;
  } cases[] = {
      {"a bad line", "# vl-alerts 1\nsince=5\nno equals sign\n", false, true},
      {"over the limit", "# vl-alerts 1\n" + std::string(70000, '#') + "\n", false, true},
      {"a folder in its place", "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string p = d.file("alerts.ini");
    // With a non-empty folder at the .bad name, the damaged file cannot be moved there.
    ASSERT_TRUE(fsx::makeDirs(p + ".bad/full"));
    if (c.folderInPlace) {
      ASSERT_TRUE(fsx::makeDirs(p));
    } else {
      ASSERT_TRUE(fsx::writeAll(p, c.text));
    }
    KvFile kv("alerts", 1);
    // The outcome is read from the object's flags below, which tell the damaged case from the
    // unread one.
    kv.load(p);
    EXPECT_TRUE(kv.loadFailed());
    EXPECT_EQ(kv.keptDamaged(), c.kept);
    EXPECT_FALSE(kv.movedAside());
    // Saving is refused in the three cases alike, so a damaged file that has no copy aside is not
    // overwritten.
    EXPECT_TRUE(kv.save(p).failed);
    if (!c.folderInPlace) {
      EXPECT_EQ(slurp(p), c.text);
    }
  }
}

TEST(KvFiles, UnwritableFolderGivesWriteFailed) {
  TempDir d;
  // A regular file stands where the folder should be, so the path below it cannot be created.
  ASSERT_TRUE(fsx::writeAll(d.file("plain"), "x"));
  KvFile kv("throttle", 1);
  Status s = kv.save(d.file("plain/throttle.ini"));
  EXPECT_EQ(s.code(), ErrCode::WriteFailed);
  EXPECT_EQ(s.err.detail, "throttle");
}

}  // namespace
}  // namespace vl
