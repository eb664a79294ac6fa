// Bounded random-mutation runs over every reader of outside bytes: the JSON
// reader, the machine-state and configuration mappings, the migration and
// the log scrubber. Fixed seeds, so a failure repeats exactly.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "core/config.h"
#include "core/file_log.h"
#include "core/json.h"
#include "core/kv_file.h"
#include "core/machine_state.h"
#include "core/migration.h"
#include "support/files.h"

namespace {

// Tests with three seed texts cycle through them by index, so the first two seeds get 6667
// mutations and the third gets 6666.
constexpr int kMutations = 20000;

using vl::test::fixture;

// Owns one generator that supplies the choices for the edits. The text it returns therefore
// depends on the seed and on how many numbers were drawn before, and adding or removing a draw
// changes the inputs that follow.
class Mutator {
 public:
  explicit Mutator(std::uint32_t seed) : rng_(seed) {}

  // One to four random edits of `base`; the edits include bytes that matter
  // to the readers (quotes, brackets, escapes, '=', line breaks, UTF-8 leads).
  std::string mutate(const std::string& base) {
    std::string s = base;
    const int edits = 1 + static_cast<int>(rng_() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position can equal the size, which means "append" for the inserting cases. For "abc"
      // it runs from 0 to 3. The overwriting, erasing and cutting cases check `at < s.size()`
      // first.
      const std::size_t at = s.empty() ? 0 : rng_() % (s.size() + 1);
      switch (rng_() % 6) {
        case 0:
          if (!s.empty() && at < s.size()) s[at] = static_cast<char>(rng_() & 0xFF);
          break;
        case 1:
          s.insert(at, 1, interesting());
          break;
        case 2:
          // The count of 1 to 8 may run past the end, because erase stops at the end of the
          // string.
          if (!s.empty() && at < s.size()) s.erase(at, 1 + rng_() % 8);
          break;
        case 3: {
          // An empty string would make the next line compute a remainder by zero. An earlier edit
          // in the same call can empty the text, so this is tested here and not once per call.
          if (s.empty()) break;
          const std::size_t from = rng_() % s.size();
          const std::size_t len = 1 + rng_() % 32;
          // substr clips the length at the end and returns its own copy, so inserting a piece of
          // the string into itself does not read shifted bytes.
          s.insert(at, s.substr(from, len));
          break;
        }
        case 4:
          // Repeats one byte up to 12 times, so a single edit can add a run of brackets and raise
          // the nesting sharply.
          s.insert(at, std::string(1 + rng_() % 12, interesting()));
          break;
        default:
          // Cuts the text at a random point. Position 0 leaves it empty, and the remaining edits
          // of the call must cope with that.
          if (at < s.size()) s.resize(at);
          break;
      }
      // Four edits add at most 4 * 32 = 128 bytes, so the cap takes effect just for a base already
      // close to 200000 bytes.
      if (s.size() > 200000) s.resize(200000);
    }
    return s;
  }

 private:
  char interesting() {
    static const char kBytes[] = "\"\\[]{},:=#\n\r\t u0123456789eE+-.\x80\xBF\xC2\xE0\xED\xF0\xF4\xFF";
    // sizeof counts the closing zero of the literal, and the minus one keeps it out of the draw. A
    // zero byte can still come from the overwriting edit, which picks from all 256 values.
    return kBytes[rng_() % (sizeof(kBytes) - 1)];
  }
  std::mt19937 rng_;
};

// Whether a UTF-8 string is well formed (no surrogates, no overlongs).
bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the sequence length. 0x80 to 0xC1 and 0xF5 upward get 0: they are
    // continuation bytes, leads that could spell just overlong forms, or leads beyond U+10FFFF.
    std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    // Tested before the loop reads `s[i + k]`, so a sequence cut off at the end of the text is
    // refused and not read past.
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      if (c < 0x80 || c > 0xBF) return false;
      // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, and (3 << 6) | 0x29
      // gives 0xE9.
      cp = (cp << 6) | (c & 0x3F);
    }
    // E0 80 80 decodes to 0 and is refused as overlong, and ED A0 80 gives 0xD800, a surrogate.
    // Two-byte forms need no test here because the smallest accepted lead, C2, already starts at
    // 0x80.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += n;
  }
  return true;
}

// Every accepted tree keeps the reader's limits.
void checkTree(const vl::JsonValue& v, int level) {
  // The root is level 1 and children are one deeper. A failed ASSERT leaves just the current call,
  // so callers up the recursion go on and the test itself has to ask whether a fatal failure
  // happened.
  ASSERT_LT(level, vl::kJsonRefusedLevel);
  ASSERT_GE(v.type, vl::JsonValue::kNull);
  ASSERT_LE(v.type, vl::JsonValue::kArray);
  ASSERT_LE(v.items.size(), vl::kJsonMaxEntries);
  ASSERT_LE(v.members.size(), vl::kJsonMaxEntries);
  ASSERT_LE(v.text.size(), vl::kJsonMaxString);
  ASSERT_TRUE(validUtf8(v.text));
  for (const auto& m : v.members) {
    ASSERT_LE(m.first.size(), vl::kJsonMaxString);
    ASSERT_TRUE(validUtf8(m.first));
    checkTree(m.second, level + 1);
  }
  for (const auto& i : v.items) checkTree(i, level + 1);
}

TEST(Mutation, JsonReader) {
  const std::string seeds[] = {
      fixture("json/update_good.json"),
      "[[[[[[[[]]]]]]]]",
      "{\"a\":\"\\uD83D\\uDE00\\u00e9\\n\",\"b\":[1,-0.5e-3,true,null]}",
  };
  Mutator m(0x5EED1);
  int accepted = 0;
  for (int i = 0; i < kMutations; ++i) {
    const std::string text = m.mutate(seeds[i % 3]);
    vl::JsonValue out;
    // A recognisable value placed in the output beforehand. When the parser refuses the text, the
    // checks below require it to be still there, so a half-built tree must not leak out.
    out.type = vl::JsonValue::kString;
    out.text = "sentinel";
    if (vl::parseJson(text, out)) {
      ++accepted;
      checkTree(out, 1);
      // The assertions in checkTree cannot end this test. Without this query the loop would run on
      // after a failure, and the input that caused it would not be printed.
      if (HasFatalFailure()) {
        ADD_FAILURE() << "input: " << text;
        return;
      }
    } else {
      ASSERT_EQ(out.type, vl::JsonValue::kString) << text;
      ASSERT_EQ(out.text, "sentinel") << text;
    }
  }
  EXPECT_GT(accepted, 0);  // the run also reached the accepting paths
}

TEST(Mutation, MachineStateLoader) {
  const std::string seeds[] = {fixture("state/good.ini"), fixture("state/out_of_range.ini"),
                               fixture("state/duplicated.ini")};
  Mutator m(0x5EED2);
  for (int i = 0; i < kMutations; ++i) {
    const std::string text = m.mutate(seeds[i % 3]);
    vl::KvFile f(vl::kMachineKvName, vl::kMachineVersion);
    // A refused text yields no state to check. The assertions below apply to texts that still
    // parse after the edits.
    if (!f.parse(text).ok()) continue;
    const vl::EngineState s = vl::stateFrom(f);
    const vl::RunInfo r = vl::runFrom(f);
    ASSERT_GE(s.lastPercent, -1) << text;
    ASSERT_LE(s.lastPercent, 100) << text;
    ASSERT_GE(s.cal.step, 0);
    ASSERT_LE(s.cal.step, 6);
    ASSERT_GE(s.cal.fullSince, -1);
    ASSERT_LE(s.cal.abortReason, 5);
    ASSERT_LE(s.cal.whBefore, 10000);
    ASSERT_GE(s.dayCount, 0);
    ASSERT_LE(s.dayCount, 100000);
    ASSERT_LE(static_cast<int>(s.update.lastResult), 5);
    ASSERT_LE(s.update.failures, 1000);
    ASSERT_GE(r.pid, 0);
    ASSERT_LE(r.pid, 100000000);
    ASSERT_LE(r.start, vl::kMaxStoredTime);
    // A kept offer always points at the update host.
    if (!s.update.url.empty()) {
      // Comparing the first part of the address with the root is a prefix test. An address shorter
      // than the root compares unequal and fails as well.
      ASSERT_EQ(s.update.url.compare(0, vl::updateRootUrl().size(), vl::updateRootUrl()), 0);
      ASSERT_EQ(s.update.sha256.size(), 64u);
    }
    // What is written reads back without rejects, and a second round trip
    // writes the same bytes (the first may round a double to six decimals).
    vl::KvFile out(vl::kMachineKvName, vl::kMachineVersion);
    vl::stateTo(s, out);
    vl::runTo(r, out);
    vl::KvFile again(vl::kMachineKvName, vl::kMachineVersion);
    ASSERT_TRUE(again.parse(out.serialize()).ok());
    vl::KvFile out2(vl::kMachineKvName, vl::kMachineVersion);
    vl::stateTo(vl::stateFrom(again), out2);
    vl::runTo(vl::runFrom(again), out2);
    // Asked after stateFrom and runFrom have read `again`, so a reject counted during those reads
    // would show here too.
    ASSERT_EQ(again.badValues(), 0) << text;
    ASSERT_EQ(out2.serialize(), out.serialize()) << text;
  }
}

TEST(Mutation, ConfigLoaderAndMigration) {
  vl::Config c;
  c.quietEnabled = true;
  vl::KvFile seedFile(vl::kConfigKvName, vl::kConfigVersion);
  vl::configTo(c, seedFile);
  const std::string seed = seedFile.serialize();
  Mutator m(0x5EED3);
  for (int i = 0; i < kMutations; ++i) {
    const std::string text = m.mutate(seed);
    vl::KvFile f(vl::kConfigKvName, vl::kConfigVersion);
    if (!f.parse(text).ok()) continue;
    const vl::Config r = vl::configFrom(f);
    ASSERT_GE(r.quietStartMin, 0);
    // Times are minutes of the day, so 1439 is 23:59 and 1440 is already out of range.
    ASSERT_LT(r.quietStartMin, 1440);
    ASSERT_GE(r.quietEndMin, 0);
    ASSERT_LT(r.quietEndMin, 1440);
    ASSERT_TRUE(r.lang == "auto" || r.lang == "vi" || r.lang == "en") << r.lang;

    // The same bytes as settings-store values must migrate without harm.
    std::map<std::string, std::string> keys;
    // Assigning by key keeps the last value if a key repeats.
    for (const auto& e : f.entries()) keys[e.key] = e.value;
    // These two keys get raw slices of the mutated text, so the migration meets broken values even
    // when the parsed entries are tidy. The start `text.size() / 2` cannot exceed the size, so
    // substr does not throw on short or empty text.
    keys["cal/abortReason"] = text.substr(0, 64);
    keys["lastPercent"] = text.substr(text.size() / 2, 16);
    vl::KvFile cfg(vl::kConfigKvName, vl::kConfigVersion);
    vl::KvFile mach(vl::kMachineKvName, vl::kMachineVersion);
    ASSERT_TRUE(vl::migrateFromLegacy(keys, cfg, mach));
    vl::KvFile again(vl::kMachineKvName, vl::kMachineVersion);
    ASSERT_TRUE(again.parse(mach.serialize()).ok());
    // The marker has to survive writing and reading back as 1, which shows that the migration
    // recorded its own completion.
    ASSERT_EQ(again.getInt(vl::kMigrationKey, 0, 0, 1), 1);
    const vl::EngineState s = vl::stateFrom(again);
    ASSERT_LE(s.lastPercent, 100);
  }
}

TEST(Mutation, LogScrubber) {
  const std::string seed =
      "/Users/bob/Library/Application Support/x/pin.csv C:\\Users\\dan\\y me@host /home/ \t\xC3\xA9";
  Mutator m(0x5EED4);
  for (int i = 0; i < kMutations; ++i) {
    const std::string text = m.mutate(seed);
    const std::string out =
        vl::scrubDetail(text, "/Users/bob", "/Users/bob/Library/Application Support/x");
    ASSERT_LE(out.size(), vl::kLogDetailMax);
    for (char ch : out) {
      const unsigned char b = static_cast<unsigned char>(ch);
      // Printable ASCII is 32 to 126, so the tab and the two-byte letter in the seed, and control
      // bytes added by edits, must not reach the output as they are.
      ASSERT_TRUE(b >= 32 && b <= 126) << text;
    }
    ASSERT_EQ(out.find('@'), std::string::npos) << text;
  }
}

}  // namespace
