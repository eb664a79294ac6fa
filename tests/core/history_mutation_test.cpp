// Both history loaders read files anyone can edit: random damage to their
// bytes must never crash them or let an out-of-range value through. The
// number of rounds is fixed and the seed too, so a failure repeats.

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/alert_store.h"
#include "core/battery_history.h"
#include "core/fsx.h"
#include "support/files.h"

namespace vl {
namespace {

// Both tests share this count, and each rotates through four fixtures, so a fixture is the base
// text in 1000 of the 4000 rounds.
constexpr int kRounds = 4000;

std::string fixture(const std::string& name) { return test::fixture("history/" + name); }

class Mutator {
 public:
  // Drawn numbers move the state of rng_ on, so the input of a round depends on the rounds before
  // it: to see round 500 again, run the loop from round 0.
  explicit Mutator(std::uint32_t seed) : rng_(seed) {}

  // Takes the text by value, so the caller's fixture stays whole. One to four steps run, each on
  // the result of the one before, so s can become empty halfway and each case must cope with that.
  std::string mutate(std::string s, const std::string& donor) {
    const int steps = 1 + pick(4);
    for (int i = 0; i < steps; ++i) {
      switch (pick(7)) {
        case 0:  // overwrite a byte with anything
          // An empty string has no byte to replace: pick(0) would return 0 and the write would
          // land on the terminator.
          if (!s.empty()) s[pick(s.size())] = static_cast<char>(pick(256));
          break;
        case 1:  // insert a byte the parsers care about
          // The + 1 makes the position after the last byte a valid choice, so an empty string can
          // grow again.
          s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)), interesting());
          break;
        case 2: {  // delete a short range
          if (s.empty()) break;
          std::size_t at = pick(s.size());
          // erase stops at the end of the string, so a count of 8 at the last byte removes just
          // that byte.
          s.erase(at, 1 + pick(8));
          break;
        }
        case 3: {  // repeat a line somewhere else
          // The copy starts anywhere, so it is often only the rest of a line: for "ab\ncd" and
          // from 1 it is "b\n". If from equals the size, the copy is empty and nothing changes.
          std::size_t from = pick(s.size() + 1);
          std::size_t lf = s.find('\n', from);
          std::string line = s.substr(from, lf == std::string::npos ? std::string::npos : lf - from + 1);
          s.insert(pick(s.size() + 1), line);
          break;
        }
        case 4:  // tear the tail
          // The new length runs from 0 to the present size, so this never pads the string with
          // zero bytes.
          s.resize(pick(s.size() + 1));
          break;
        case 5: {  // splice in a chunk of another file
          if (donor.empty()) break;
          std::size_t at = pick(donor.size());
          // substr cuts the chunk short at the end of the donor, so 1 to 40 bytes are asked for
          // and fewer may come.
          s.insert(pick(s.size() + 1), donor.substr(at, 1 + pick(40)));
          break;
        }
        // Only 6 gets here. Twenty or more nines are too large for a 64-bit integer, while short
        // runs still make plausible numbers.
        default: {  // a long run of digits, to probe the number readers
          std::string digits(1 + pick(30), '9');
          s.insert(pick(s.size() + 1), digits);
          break;
        }
      }
    }
    return s;
  }

 private:
  // Gives 0 to n - 1. Zero is handled first because n - 1 would wrap round to the largest size_t.
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  char interesting() {
    static const char kSet[] = ",\n\r#-.e+0123456789 \t";
    // sizeof counts the closing zero byte of the literal; the - 1 keeps it out of the choice.
    return kSet[pick(sizeof kSet - 1)];
  }
  std::mt19937 rng_;
};

// Accepts up to 120 ASCII letters, digits and the listed marks, and also the empty string. Commas,
// blanks and line breaks are refused, so evidence can't split a field or a line.
bool evidenceClean(const std::string& e) {
  if (e.size() > 120) return false;
  for (unsigned char c : e) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.' || c == ':' || c == ';' || c == '=' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A failed ASSERT leaves only this function, so the caller has to ask HasFatalFailure before it
// goes on.
void checkAlerts(const std::string& bytes) {
  AlertStore s;
  s.parse(bytes);
  ASSERT_GE(s.version, 1);
  ASSERT_EQ(s.newer, s.version > 1);
  ASSERT_GE(s.badLines, 0);
  ASSERT_EQ(s.damagedTail, !bytes.empty() && bytes.back() != '\n');
  std::set<std::uint32_t> ids;
  std::uint32_t maxId = 0;
  for (const Alert& a : s.alerts) {
    ASSERT_GE(a.id, 1u);
    ASSERT_LE(a.id, kAlertIdMax);
    ASSERT_TRUE(ids.insert(a.id).second) << "id " << a.id << " twice";
    // The cast turns a negative value into a very large one, so a single comparison checks both
    // ends of the range.
    ASSERT_LT(static_cast<unsigned>(a.kind), static_cast<unsigned>(kAlertKindCount));
    ASSERT_LE(static_cast<unsigned>(a.severity), 2u);
    ASSERT_GE(a.openedAt, 0);
    ASSERT_GE(a.updatedAt, 0);
    ASSERT_TRUE(evidenceClean(a.evidence));
    maxId = std::max(maxId, a.id);
  }
  // With no alerts maxId is 0, so nextId must still be above 0.
  ASSERT_GT(s.nextId, maxId);

  // What the store would write for this state reads back as the same alerts.
  std::string text = alertFileHeader();
  // One event object serves all lines of an alert: close and seen change only type and time and
  // keep the id set for the open line, which has to come first. openedAt, updatedAt and nextId
  // aren't compared afterwards.
  for (const Alert& a : s.alerts) {
    AlertEvent e;
    e.type = AlertEvent::kOpen;
    e.t = a.openedAt;
    e.id = a.id;
    e.kind = a.kind;
    e.severity = a.severity;
    e.evidence = a.evidence;
    text += alertEventLine(e) + "\n";
    if (!a.isOpen()) {
      e.type = AlertEvent::kClose;
      e.t = a.closedAt;
      text += alertEventLine(e) + "\n";
    }
    if (a.seen) {
      e.type = AlertEvent::kSeen;
      e.t = a.updatedAt;
      text += alertEventLine(e) + "\n";
    }
  }
  AlertStore back;
  back.parse(text);
  ASSERT_EQ(back.badLines, 0);
  ASSERT_EQ(back.alerts.size(), s.alerts.size());
  for (std::size_t i = 0; i < s.alerts.size(); ++i) {
    ASSERT_EQ(back.alerts[i].id, s.alerts[i].id);
    ASSERT_EQ(back.alerts[i].kind, s.alerts[i].kind);
    ASSERT_EQ(back.alerts[i].severity, s.alerts[i].severity);
    ASSERT_EQ(back.alerts[i].closedAt, s.alerts[i].closedAt);
    ASSERT_EQ(back.alerts[i].evidence, s.alerts[i].evidence);
    ASSERT_EQ(back.alerts[i].seen, s.alerts[i].seen);
  }
}

void checkHistory(const std::string& bytes) {
  HistoryData d = History::parseData(bytes);
  ASSERT_GE(d.version, 1);
  ASSERT_EQ(d.newer, d.version > 2);
  ASSERT_GE(d.badLines, 0);
  // parseData works on bytes in memory, so damage of any kind must not be reported as a failed
  // read.
  ASSERT_FALSE(d.readFailed);
  ASSERT_EQ(d.damagedTail, !bytes.empty() && bytes.back() != '\n');
  for (std::size_t i = 0; i < d.points.size(); ++i) {
    const DayPoint& p = d.points[i];
    ASSERT_TRUE(isIsoDate(p.date)) << p.date;
    if (i > 0) {
      // The strict comparison rules out repeated dates as well as wrong order.
      ASSERT_LT(d.points[i - 1].date, p.date);
    }
    ASSERT_TRUE(std::isfinite(p.fullWh) && p.fullWh > 0);
    ASSERT_TRUE(std::isfinite(p.designWh) && p.designWh > 0);
    ASSERT_GE(p.cycles, -1);
    ASSERT_LE(p.cycles, 1000000);
    ASSERT_GE(p.estimated, -1);
    ASSERT_LE(p.estimated, 1);
    // A loaded point written as a row reads back as itself, rounded.
    if (p.fullWh >= 0.005 && p.designWh >= 0.0005) {
      // The row is parsed without a header line. The limits in the condition are half of 0.01 and
      // half of 0.001: a smaller value could round to zero, which the checks above don't allow in
      // a loaded point.
      HistoryData again = History::parseData(History::formatRow(p) + "\n");
      ASSERT_EQ(again.points.size(), 1u) << History::formatRow(p);
      ASSERT_EQ(again.points[0].date, p.date);
      ASSERT_EQ(again.points[0].cycles, p.cycles);
      ASSERT_EQ(again.points[0].estimated, p.estimated);
      // 0.005 covers rounding to two decimals; the relative part covers the limited precision of a
      // double when the value is huge.
      ASSERT_NEAR(again.points[0].fullWh, p.fullWh, 0.005 + p.fullWh * 1e-12);
    }
  }
}

TEST(HistoryMutation, AlertLoaderSurvivesDamagedBytes) {
  const std::vector<std::string> seeds = {fixture("alerts_good.csv"), fixture("alerts_damaged.csv"),
                                          fixture("alerts_torn_prefix.csv"), fixture("alerts_crlf.csv")};
  Mutator m(20240307);
  for (int round = 0; round < kRounds; ++round) {
    const std::string& base = seeds[static_cast<std::size_t>(round) % seeds.size()];
    // The donor is the next fixture in the ring: round 3 damages the fourth text with chunks of
    // the first.
    const std::string bytes = m.mutate(base, seeds[static_cast<std::size_t>(round + 1) % seeds.size()]);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    checkAlerts(bytes);
    // Stops at the first bad round, so the log names one round instead of thousands.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(HistoryMutation, BatteryLoaderSurvivesDamagedBytes) {
  const std::vector<std::string> seeds = {fixture("pin_good.csv"), fixture("pin_damaged.csv"),
                                          fixture("pin_dup_dates.csv"), fixture("pin_torn_prefix.csv")};
  // This test has its own generator, so its inputs are the same whether it runs alone or after the
  // alert test.
  Mutator m(20240308);
  for (int round = 0; round < kRounds; ++round) {
    const std::string& base = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const std::string bytes = m.mutate(base, seeds[static_cast<std::size_t>(round + 1) % seeds.size()]);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    checkHistory(bytes);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace vl
