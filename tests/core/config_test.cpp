/*
 * Checks the settings: their defaults, sampling intervals, quiet hours, page codes, and the way
 * they are saved to and read from a key-value file. Quiet times are held as minutes after midnight
 * and written as HH:MM. Reading never fails as a whole: a missing or refused value leaves the
 * default for that key, and the file object counts refused values, except for quiet times. The
 * calendar tests set the time zone themselves, so the machine's own zone does not matter.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/clock.h"
#include "core/kv_file.h"
#include "support/env.h"

namespace {

using vl::Config;
using vl::KvFile;
using vl::PageId;

// The current time is passed to quietEndsAt as an argument, so these readings can stay 0. What the
// tests use is the inherited local time conversion.
class FixedClock : public vl::Clock {
 public:
  std::int64_t nowUnix() const override { return 0; }
  std::int64_t steadyMs() const override { return 0; }
};


vl::LocalTm at(int h, int m) {
  vl::LocalTm t;
  t.year = 2024;
  t.month = 3;
  t.day = 7;
  t.hour = h;
  t.minute = m;
  return t;
}

Config quiet(int startMin, int endMin, bool on = true) {
  Config c;
  c.quietEnabled = on;
  c.quietStartMin = startMin;
  c.quietEndMin = endMin;
  return c;
}

TEST(ConfigDefaults, MatchTheDocumentedValues) {
  Config c;
  EXPECT_EQ(c.lang, "auto");
  EXPECT_EQ(c.theme, "auto");
  EXPECT_EQ(c.fontSize, "small");
  EXPECT_EQ(c.sampleLevel, "medium");
  EXPECT_TRUE(c.notifyEnabled);
  EXPECT_FALSE(c.quietEnabled);
  EXPECT_TRUE(c.updateEnabled);
  EXPECT_FALSE(c.reportIncludeApps);
  EXPECT_FALSE(c.autostartMac);
  // 1320 minutes is 22:00 and 420 is 07:00, so the default span runs across midnight.
  EXPECT_EQ(c.quietStartMin, 1320);
  EXPECT_EQ(c.quietEndMin, 420);
}

TEST(SampleTimes, ByLevel) {
  struct C {
    const char* level;
    int v, h, fh, fv;
  };
  // Level names must match exactly. Another case, a trailing space or an empty name gives the
  // medium times instead of an error.
  for (const C& c : {C{"fast", 1, 10, 30, 3}, C{"eco", 5, 60, 120, 15}, C{"medium", 2, 30, 60, 6},
                     C{"Fast", 2, 30, 60, 6}, C{"", 2, 30, 60, 6}, C{"eco ", 2, 30, 60, 6}}) {
    const vl::SampleTimes t = vl::sampleTimes(c.level);
    EXPECT_EQ(t.visibleSec, c.v) << c.level;
    EXPECT_EQ(t.hiddenSec, c.h) << c.level;
    EXPECT_EQ(t.fullEveryHiddenSec, c.fh) << c.level;
    EXPECT_EQ(t.fullEveryVisibleSec, c.fv) << c.level;
  }
}

TEST(QuietHours, InsideAndOutside) {
  struct C {
    int start, end;
    bool on;
    int h, m;
    bool inside;
  };
  // The start minute is inside and the end minute is outside. When the start is later than the end
  // the span wraps: from 1320 to 420, both 23:30 and 06:59 are inside and 07:00 is not. Equal
  // start and end make an empty span, not a whole day.
  const C cases[] = {
      {1320, 420, true, 23, 30, true},  {1320, 420, true, 6, 59, true},
      {1320, 420, true, 7, 0, false},   {1320, 420, true, 21, 59, false},
      {1320, 420, true, 22, 0, true},   {1320, 420, true, 0, 0, true},
      {780, 900, true, 13, 0, true},    {780, 900, true, 15, 0, false},
      {780, 900, true, 12, 59, false},  {780, 900, true, 14, 59, true},
      {600, 600, true, 10, 0, false},   {600, 600, true, 3, 0, false},
      {1320, 420, false, 23, 30, false}, {780, 900, false, 14, 0, false},
  };
  for (const C& c : cases) {
    EXPECT_EQ(vl::inQuietHours(at(c.h, c.m), quiet(c.start, c.end, c.on)), c.inside)
        << c.start << "-" << c.end << " at " << c.h << ":" << c.m;
  }
}

// The fields are taken as UTC whatever zone is set, because timegm ignores it. The struct counts
// years from 1900 and months from 0.
std::int64_t utc(int y, int mo, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  return static_cast<std::int64_t>(timegm(&t));
}

TEST(QuietEndsAt, NextEndInUtc) {
  vl::test::TzGuard tz("UTC0");
  FixedClock clock;
  const Config c = quiet(1320, 420);
  struct C {
    std::int64_t now, expect;
  };
  // The result is the next end strictly after now: at 06:59 it is one minute away, but at 07:00
  // sharp it is tomorrow's. Leap day and New Year check that adding a day carries into the month
  // and year.
  const C cases[] = {
      {utc(2024, 3, 7, 23, 0), utc(2024, 3, 8, 7, 0)},
      {utc(2024, 3, 7, 3, 0), utc(2024, 3, 7, 7, 0)},
      {utc(2024, 3, 7, 7, 0), utc(2024, 3, 8, 7, 0)},
      {utc(2024, 3, 7, 6, 59), utc(2024, 3, 7, 7, 0)},
      {utc(2024, 2, 29, 23, 0), utc(2024, 3, 1, 7, 0)},
      {utc(2024, 12, 31, 8, 0), utc(2025, 1, 1, 7, 0)},
  };
  for (const C& k : cases) EXPECT_EQ(vl::quietEndsAt(k.now, clock, c), k.expect) << k.now;
  // Neither the switch nor the start matters.
  EXPECT_EQ(vl::quietEndsAt(utc(2024, 3, 7, 3, 0), clock, quiet(0, 420, false)),
            utc(2024, 3, 7, 7, 0));
}

TEST(QuietEndsAt, DaylightSavingLeftToTheCLibrary) {
  // Central Europe moves to summer time at 02:00 on 2024-03-31.
  vl::test::TzGuard tz("CET-1CEST,M3.5.0,M10.5.0/3");
  FixedClock clock;
  const std::int64_t eveningBefore = utc(2024, 3, 30, 22, 0);  // 23:00 CET
  // The end is 07:00 summer time, which is 05:00 UTC. Only seven hours pass between 23:00 and
  // 07:00 that night, so adding a fixed number of seconds would be an hour off.
  EXPECT_EQ(vl::quietEndsAt(eveningBefore, clock, quiet(1320, 420)), utc(2024, 3, 31, 5, 0));
}

TEST(QuietEndsAt, FailedLocalTimeGivesZero) {
  // An empty LocalTm stands for a failed conversion. The result must then be 0 and not a time
  // worked out from empty fields.
  class NoLocalClock : public FixedClock {
   public:
    vl::LocalTm local(std::int64_t) const override { return vl::LocalTm{}; }
  };
  NoLocalClock clock;
  EXPECT_EQ(vl::quietEndsAt(1709802000, clock, quiet(1320, 420)), 0);
}

TEST(PageCodes, FromCode) {
  struct C {
    const char* code;
    bool ok;
    PageId id;
  };
  // Several codes may lead to one page, as with may and ung-dung. The code kiem-tra is refused
  // although the page table has a row for it.
  const C cases[] = {
      {"tong-quan", true, PageId::Overview}, {"may", true, PageId::Computer},
      {"ung-dung", true, PageId::Computer},  {"pin", true, PageId::Battery},
      {"canh-bao", true, PageId::Alerts},    {"nhac-viec", true, PageId::Alerts},
      {"cai-dat", true, PageId::Settings},   {"cau-hinh", true, PageId::Settings},
      {"kiem-tra", false, PageId::Overview}, {"", false, PageId::Overview},
      {"TONG-QUAN", false, PageId::Overview}, {"pin ", false, PageId::Overview},
  };
  for (const C& c : cases) {
    // Starting from Settings shows that a failed lookup does write its output: it sets Overview,
    // so a caller that ignores the result still has a valid page.
    PageId id = PageId::Settings;
    EXPECT_EQ(vl::pageFromCode(c.code, id), c.ok) << c.code;
    EXPECT_EQ(id, c.id) << c.code;
  }
}

TEST(PageCodes, TableRowsAndOutOfRangeLookups) {
  ASSERT_EQ(vl::pageCount(), 6);
  const char* codes[] = {"tong-quan", "may", "pin", "kiem-tra", "canh-bao", "cai-dat"};
  for (int i = 0; i < 6; ++i) {
    // Rows must stand in the order of the PageId values, because the position and the number are
    // used for each other. Moving a row without its enum value breaks this.
    EXPECT_EQ(static_cast<int>(vl::pageAt(i).id), i);
    EXPECT_STREQ(vl::pageAt(i).code, codes[i]);
    EXPECT_EQ(vl::pageAt(i).listed, i != 3);
    // Comparing addresses shows that both lookups return a reference to the same table row, not a
    // copy.
    EXPECT_EQ(&vl::pageInfo(static_cast<PageId>(i)), &vl::pageAt(i));
  }
  // Any value outside the table gives the first row, negative ones included.
  for (int bad : {6, 7, 1000, -1, -6, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(&vl::pageAt(bad), &vl::pageAt(0)) << bad;
    EXPECT_EQ(&vl::pageInfo(static_cast<PageId>(bad)), &vl::pageAt(0)) << bad;
  }
}

// Adds the header line itself, so callers pass only the key lines.
KvFile parsed(const std::string& body) {
  KvFile f(vl::kConfigKvName, vl::kConfigVersion);
  EXPECT_TRUE(f.parse("# vl-cau-hinh 1\n" + body).ok());
  return f;
}

TEST(ConfigFile, WritesKeysInOrder) {
  Config c;
  c.lang = "vi";
  c.quietEnabled = true;
  c.quietStartMin = 1500;  // wraps to 01:00
  // 425 minutes is 7 hours and 5 minutes, and both parts are padded to two digits.
  c.quietEndMin = 425;
  KvFile f(vl::kConfigKvName, vl::kConfigVersion);
  vl::configTo(c, f);
  EXPECT_EQ(f.serialize(),
            "# vl-cau-hinh 1\n"
            "lang=vi\n"
            "theme=auto\n"
            "font.size=small\n"
            "notify.enabled=1\n"
            "quiet.enabled=1\n"
            "quiet.start=01:00\n"
            "quiet.end=07:05\n"
            "sample.level=medium\n"
            "update.enabled=1\n"
            "autostart.mac=0\n"
            "report.include_apps=0\n");
}

TEST(ConfigFile, RoundTrip) {
  Config c;
  c.lang = "en";
  c.theme = "dark";
  c.fontSize = "large";
  c.sampleLevel = "eco";
  c.notifyEnabled = false;
  c.quietEnabled = true;
  c.updateEnabled = false;
  c.reportIncludeApps = true;
  c.autostartMac = true;
  c.quietStartMin = 0;
  c.quietEndMin = 1439;
  KvFile f(vl::kConfigKvName, vl::kConfigVersion);
  vl::configTo(c, f);
  // The first line is cut off because parsed puts its own header in front.
  KvFile back = parsed(f.serialize().substr(f.serialize().find('\n') + 1));
  const Config r = vl::configFrom(back);
  EXPECT_EQ(r.lang, "en");
  EXPECT_EQ(r.theme, "dark");
  EXPECT_EQ(r.fontSize, "large");
  EXPECT_EQ(r.sampleLevel, "eco");
  EXPECT_FALSE(r.notifyEnabled);
  EXPECT_TRUE(r.quietEnabled);
  EXPECT_FALSE(r.updateEnabled);
  EXPECT_TRUE(r.reportIncludeApps);
  EXPECT_TRUE(r.autostartMac);
  EXPECT_EQ(r.quietStartMin, 0);
  EXPECT_EQ(r.quietEndMin, 1439);
  EXPECT_EQ(back.badValues(), 0);
}

TEST(ConfigFile, QuietTimeParsing) {
  // Exactly two digits, a colon and two digits are accepted, up to 23:59. So 07:30 gives 450,
  // while 7:00 and 007:00 leave the default of 1320.
  struct C {
    const char* value;
    int expect;
  };
  for (const C& c : {C{"7:00", 1320}, C{"24:00", 1320}, C{"22:60", 1320}, C{"22-00", 1320},
                     C{"00:00", 0}, C{"23:59", 1439}, C{"07:30", 450}, C{"07:3a", 1320},
                     C{"007:00", 1320}, C{"", 1320}}) {
    KvFile f = parsed(std::string("quiet.start=") + c.value + "\n");
    EXPECT_EQ(vl::configFrom(f).quietStartMin, c.expect) << c.value;
    EXPECT_EQ(f.badValues(), 0) << c.value;  // a bad time is not counted
  }
}

TEST(ConfigFile, RejectedValuesFallBackAndCount) {
  // All nine lines hold a refused value, so the count must be nine. Words such as yes, true and on
  // do not work for switches, which are saved as 1 or 0.
  KvFile f = parsed(
      "lang=fr\ntheme=blue\nfont.size=huge\nnotify.enabled=yes\nquiet.enabled=true\n"
      "sample.level=Fast\nupdate.enabled=2\nautostart.mac=x\nreport.include_apps=on\n");
  const Config c = vl::configFrom(f);
  EXPECT_EQ(c.lang, "auto");
  EXPECT_EQ(c.theme, "auto");
  EXPECT_EQ(c.fontSize, "small");
  EXPECT_EQ(c.sampleLevel, "medium");
  EXPECT_TRUE(c.notifyEnabled);
  EXPECT_FALSE(c.quietEnabled);
  EXPECT_TRUE(c.updateEnabled);
  EXPECT_FALSE(c.autostartMac);
  EXPECT_FALSE(c.reportIncludeApps);
  EXPECT_EQ(f.badValues(), 9);
}

TEST(ConfigFile, MissingKeysGiveDefaults) {
  KvFile f = parsed("");
  const Config c = vl::configFrom(f);
  EXPECT_EQ(c.lang, "auto");
  EXPECT_EQ(c.quietStartMin, 1320);
  EXPECT_EQ(c.quietEndMin, 420);
  // An absent key is normal, for instance in a file that sets only some options, and must not
  // count as a bad value.
  EXPECT_EQ(f.badValues(), 0);
}

}  // namespace
