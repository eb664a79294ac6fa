/*
 * Pins down which texts parseJson accepts and what it builds from them. Small helpers make texts
 * that sit exactly on a limit or one step past it, and a table checks the verdict for each. Later
 * tests read the resulting JsonValue tree through its members, its items and find. The rest cover
 * what must hold around a parse: a failed one leaves the output alone, the process locale has no
 * effect, and numbers beyond the range of a double are still accepted.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "support/files.h"

namespace {

using vl::JsonValue;
using vl::parseJson;

// Drops the tree and returns only the verdict, which is all the table needs.
bool ok(const std::string& text) {
  JsonValue v;
  return parseJson(text, v);
}

// Wraps inner in depth pairs of brackets: nested(2, "1") gives [[1]], where the number itself sits
// at level three.
std::string nested(int depth, const std::string& inner) {
  return std::string(static_cast<std::size_t>(depth), '[') + inner +
         std::string(static_cast<std::size_t>(depth), ']');
}

std::string arrayOf(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ",1" : "1");
  return s + "]";
}

// The keys differ, so the member limit is tested without repeated keys: objectOf(2) gives
// {"k0":1,"k1":1}. The std::string in the middle is needed because two plain literals can't be
// added.
std::string objectOf(int n) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":1";
  return s + "}";
}

// Adds quotes but escapes nothing, so the body must already be written as JSON, or be wrong on
// purpose.
std::string jsonStr(const std::string& body) { return "\"" + body + "\""; }

struct Case {
  const char* name;
  std::string text;
  bool accepted;
};

TEST(JsonReader, AcceptsAndRefusesByTable) {
  const std::string twoByte = "\xC3\xA9";  // é
  std::string s2048;
  // 2048 characters of two bytes make 4096 bytes. The table accepts this and refuses one more
  // byte, which shows that the string limit counts bytes and not characters.
  for (int i = 0; i < 2048; ++i) s2048 += twoByte;
  // Limits come in pairs, the last accepted size and the first refused one: 8 levels, 64 items or
  // members, 4096 bytes. A plain value takes up a level too, so nested(7, "1") passes with the
  // number at level eight and nested(8, "1") fails.
  const Case cases[] = {
      {"empty object with blanks", " {} ", true},
      {"empty text", "", false},
      {"blank only", " ", false},
      {"all white space kinds", "\t\r\n [ ] \n", true},
      {"trailing comma array", "[1,]", false},
      {"trailing comma object", "{\"a\":1,}", false},
      {"leading comma", "[,1]", false},
      {"missing comma", "[1 2]", false},
      {"unclosed array", "[1", false},
      {"unclosed object", "{\"a\":1", false},
      {"object key not string", "{a:1}", false},
      {"object missing colon", "{\"a\" 1}", false},
      {"two top values", "1 2", false},
      {"leading zero", "01", false},
      {"plus sign", "+1", false},
      {"leading dot", ".5", false},
      {"bare fraction dot", "1.", false},
      {"bare exponent", "1e", false},
      {"exponent sign only", "1e+", false},
      {"double minus", "--1", false},
      {"bare minus", "-", false},
      {"minus zero", "-0", true},
      {"small exponent", "0.5e-3", true},
      {"upper exponent", "1E+2", true},
      {"literals", "[true,false,null]", true},
      {"bad literal", "tru", false},
      {"literal with tail", "nulls", false},
      {"capital literal", "True", false},
      {"eight deep, empty", nested(8, ""), true},
      {"nine deep", nested(9, ""), false},
      {"number at level nine", nested(8, "1"), false},
      {"number at level eight", nested(7, "1"), true},
      {"eight deep objects", "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{}}}}}}}}", true},
      {"nine deep objects", "{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{\"a\":{}}}}}}}}}", false},
      {"64 items", arrayOf(64), true},
      {"65 items", arrayOf(65), false},
      {"64 members", objectOf(64), true},
      {"65 members", objectOf(65), false},
      {"4096 ascii", jsonStr(std::string(4096, 'x')), true},
      {"4097 ascii", jsonStr(std::string(4097, 'x')), false},
      {"2048 two-byte chars", jsonStr(s2048), true},
      {"2048 two-byte chars and one more", jsonStr(s2048 + "x"), false},
      {"4097 byte key", "{" + jsonStr(std::string(4097, 'k')) + ":1}", false},
      {"escapes grow past limit", jsonStr(std::string(4095, 'x') + "\\n\\n"), false},
      {"unterminated string", "\"abc", false},
      {"raw tab", "\"a\tb\"", false},
      {"raw line feed", "\"a\nb\"", false},
      {"DEL allowed", "\"a\x7F\"", true},
      {"all simple escapes", "\"\\\" \\/ \\\\ \\b \\f \\n \\r \\t\"", true},
      {"unknown escape", "\"\\x\"", false},
      {"escape at end", "\"\\", false},
      {"short unicode escape", "\"\\u12\"", false},
      {"non-hex unicode escape", "\"\\u12G4\"", false},
      {"lone low surrogate", "\"\\uDE00\"", false},
      {"lone high surrogate", "\"\\uD83D\"", false},
      {"high then letter", "\"\\uD83Dx\"", false},
      {"high then non-low escape", "\"\\uD83D\\u0041\"", false},
      {"escaped nul", "\"\\u0000\"", false},
      {"encoded surrogate", "\"\xED\xA0\x80\"", false},
      {"overlong two byte", "\"\xC0\x80\"", false},
      {"overlong three byte", "\"\xE0\x80\x80\"", false},
      {"overlong four byte", "\"\xF0\x80\x80\x80\"", false},
      {"above U+10FFFF", "\"\xF4\x90\x80\x80\"", false},
      {"F5 lead", "\"\xF5\x80\x80\x80\"", false},
      {"stray continuation", "\"\x80\"", false},
      {"missing continuation", "\"\xC3\"", false},
      {"wrong continuation", "\"\xE2\x82x\"", false},
      {"three byte ok", "\"\xE2\x82\xAC\"", true},
      {"four byte ok", "\"\xF0\x9F\x98\x80\"", true},
      {"max code point", "\"\xF4\x8F\xBF\xBF\"", true},
      {"bytes outside strings", "[\xC3\xA9]", false},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it.
    EXPECT_EQ(ok(c.text), c.accepted) << c.name;
  }
}

TEST(JsonReader, BuildsTheTree) {
  JsonValue v;
  ASSERT_TRUE(parseJson("{\"n\":-12.5e1,\"s\":\"h\\u00e9\",\"b\":true,\"z\":null,\"a\":[1,[2]],\"o\":{}}", v));
  ASSERT_EQ(v.type, JsonValue::kObject);
  ASSERT_EQ(v.members.size(), 6u);
  // Members keep the order of the text, so the first one written is at index 0.
  EXPECT_EQ(v.members[0].first, "n");
  EXPECT_EQ(v.find("n")->type, JsonValue::kNumber);
  EXPECT_DOUBLE_EQ(v.find("n")->number, -125.0);
  EXPECT_EQ(v.find("s")->text, "h\xC3\xA9");
  EXPECT_TRUE(v.find("b")->boolean);
  EXPECT_EQ(v.find("z")->type, JsonValue::kNull);
  const JsonValue* a = v.find("a");
  ASSERT_EQ(a->items.size(), 2u);
  EXPECT_EQ(a->items[1].items[0].number, 2.0);
  EXPECT_EQ(v.find("o")->type, JsonValue::kObject);
  EXPECT_EQ(v.find("missing"), nullptr);
  EXPECT_EQ(a->find("0"), nullptr);  // not an object
}

// The pair combines to 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is F0 9F 98 80 in UTF-8.
// The second half repeats it with lower-case hex digits.
TEST(JsonReader, SurrogatePairGivesFourBytes) {
  JsonValue v;
  ASSERT_TRUE(parseJson("\"\\uD83D\\uDE00\"", v));
  EXPECT_EQ(v.text, "\xF0\x9F\x98\x80");
  ASSERT_TRUE(parseJson("\"\\ud83d\\ude00\"", v));
  EXPECT_EQ(v.text, "\xF0\x9F\x98\x80");
}

// The parser doesn't merge or refuse repeated keys. Code that needs the later value has to walk
// members, because find stops at the first match.
TEST(JsonReader, RepeatedKeysKeptAndFindGivesFirst) {
  JsonValue v;
  ASSERT_TRUE(parseJson("{\"a\":1,\"a\":2}", v));
  ASSERT_EQ(v.members.size(), 2u);
  EXPECT_EQ(v.find("a")->number, 1.0);
  EXPECT_EQ(v.members[1].second.number, 2.0);
}

TEST(JsonReader, FailedParseLeavesOutUntouched) {
  JsonValue v;
  ASSERT_TRUE(parseJson("{\"keep\":\"me\"}", v));
  // The second text breaks only after a valid member "a", so a parser that filled the output as it
  // went would be caught. The same v is used throughout, and the type is asserted first because
  // find would not give "keep" on a changed value.
  for (const char* bad : {"[1,", "{\"a\":1,\"b\":tru}", "", "\"\\uDE00\""}) {
    EXPECT_FALSE(parseJson(bad, v)) << bad;
    ASSERT_EQ(v.type, JsonValue::kObject);
    EXPECT_EQ(v.find("keep")->text, "me");
  }
}

TEST(JsonReader, NumbersIgnoreTheUserLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string saved = old ? old : "C";
  int tried = 0;
  // Both use a decimal comma.
  for (const char* name : {"vi_VN.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    // A failed setlocale leaves the locale as it was, so there is nothing to restore here.
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    ++tried;
    JsonValue v;
    const bool parsed = parseJson("[1.25,0.5e-3,-2.5E2]", v);
    // The locale belongs to the whole process. It is put back before the first ASSERT, since a
    // failure there returns at once and would leave the comma locale to later tests.
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(v.items[0].number, 1.25);
    EXPECT_DOUBLE_EQ(v.items[1].number, 0.0005);
    EXPECT_DOUBLE_EQ(v.items[2].number, -250.0);
  }
  if (tried == 0) GTEST_SKIP() << "no decimal-comma locale installed";
}

TEST(JsonReader, NumbersOutOfRangeAreReadAsInfinityOrZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string many(400, '9');
  struct N {
    std::string text;
    double value;
    bool negative;
  };
  // A number is judged by its full value, not by its exponent alone. 0.0001e312 is 1e308 and fits,
  // while 0.0001e-320 is 1e-324, less than half the smallest double, and becomes 0. The last two
  // rows are the largest double and the smallest one above zero.
  const N cases[] = {
      {"1e400", inf, false},
      {"-1e400", -inf, true},
      {"1e-400", 0.0, false},
      {"-1e-400", 0.0, true},
      {"0.0001e-320", 0.0, false},
      {"0.0001e312", 1e308, false},         // in range once the fraction's zeros count
      {"1" + many + "e-50", inf, false},    // large in spite of a negative exponent
      {"0." + many + "e-330", 0.0, false},  // small in spite of many digits
      {"1e99999999999999999999999", inf, false},
      {"1e-99999999999999999999999", 0.0, false},
      {"1.7976931348623157e308", 1.7976931348623157e308, false},
      {"4.9e-324", 4.9e-324, false},
  };
  for (const N& c : cases) {
    SCOPED_TRACE(c.text);
    JsonValue v;
    ASSERT_TRUE(parseJson(c.text, v));
    EXPECT_EQ(v.number, c.value);
    // -0.0 compares equal to 0.0, so the sign of a vanished negative number needs a check of its
    // own.
    EXPECT_EQ(std::signbit(v.number), c.negative);
  }
}

TEST(JsonReader, ReadsTheFixtureDocuments) {
  struct F {
    const char* file;
    bool accepted;
  };
  for (const F& f : {F{"update_good.json", true}, F{"update_trailing_comma.json", false},
                     F{"update_too_deep.json", false}, F{"update_bad_utf8.json", false}}) {
    const std::string text = vl::test::fixture(std::string("json/") + f.file);
    JsonValue v;
    EXPECT_EQ(parseJson(text, v), f.accepted) << f.file;
    if (f.accepted) {
      const JsonValue* entry = v.find("velmora");
      // Must be an ASSERT: the next line follows the pointer.
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->find("version")->text, "0.2.0");
    }
  }
}

}  // namespace
