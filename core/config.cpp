/*
 * Derives sampling periods and quiet-hour decisions from a Config, resolves page codes through one
 * fixed table, and converts a Config to and from key/value text. Quiet times are minutes after
 * local midnight in memory and "HH:MM" in the file, with readTime and timeText as the two
 * directions. Nothing here keeps state between calls; the current time and its calendar form come
 * in from the caller.
 */
#include "core/config.h"

#include <time.h>

#include <vector>

namespace vl {

SampleTimes sampleTimes(const std::string& level) {
  // The values follow the field order of SampleTimes, so "fast" means 1 s visible, 10 s hidden,
  // and full samples every 30 s hidden but every 3 s visible.
  if (level == "fast") return SampleTimes{1, 10, 30, 3};
  if (level == "eco") return SampleTimes{5, 60, 120, 15};
  return SampleTimes{2, 30, 60, 6};
}

bool inQuietHours(const LocalTm& tm, const Config& config) {
  if (!config.quietEnabled) return false;
  const std::int32_t start = config.quietStartMin;
  const std::int32_t end = config.quietEndMin;
  // An empty range must leave here: with equal ends the last return would be true for every minute
  // of the day.
  if (start == end) return false;
  const std::int32_t m = tm.hour * 60 + tm.minute;
  if (start < end) return m >= start && m < end;
  // The range crosses midnight. With 1320 and 420, 23:30 (1410) passes the first test and 06:59
  // (419) the second, while 07:00 (420) fails both because the end is exclusive.
  return m >= start || m < end;
}

std::int64_t quietEndsAt(std::int64_t now, const Clock& clock, const Config& config) {
  const LocalTm lt = clock.local(now);
  // A failed local-time conversion leaves month 0; building on it would
  // give a time in year 0 instead of the failure value.
  if (lt.month < 1) return 0;
  const std::int32_t endMin = config.quietEndMin;
  struct tm t {};
  t.tm_year = lt.year - 1900;
  t.tm_mon = lt.month - 1;
  t.tm_mday = lt.day;
  t.tm_hour = endMin / 60;
  t.tm_min = endMin % 60;
  t.tm_sec = 0;
  t.tm_isdst = -1;  // let the C library decide daylight saving
  // At the end minute itself the answer is already tomorrow's, matching the exclusive end in
  // inQuietHours. mktime normalises the day, so 31 January plus one, day 32, becomes 1 February.
  if (lt.hour * 60 + lt.minute >= endMin) t.tm_mday += 1;
  const time_t r = mktime(&t);
  if (r == static_cast<time_t>(-1)) return 0;
  return static_cast<std::int64_t>(r);
}

namespace {

struct PageRow {
  PageInfo info;
  const char* alias;  // null when the page has none
};

// Row n must hold the PageId whose value is n, because pageInfo casts the id straight to an index.
const PageRow kPages[] = {
    {{PageId::Overview, "tong-quan", true}, nullptr},
    {{PageId::Computer, "may", true}, "ung-dung"},
    {{PageId::Battery, "pin", true}, nullptr},
    {{PageId::Maintenance, "kiem-tra", false}, nullptr},
    {{PageId::Alerts, "canh-bao", true}, "nhac-viec"},
    {{PageId::Settings, "cai-dat", true}, "cau-hinh"},
};
constexpr int kPageRows = static_cast<int>(sizeof(kPages) / sizeof(kPages[0]));

}  // namespace

bool pageFromCode(const std::string& code, PageId& id) {
  // Set before the scan, so each false return leaves Overview, also for "kiem-tra", which matches
  // a row but is not listed.
  id = PageId::Overview;
  for (const PageRow& row : kPages) {
    if (code == row.info.code || (row.alias != nullptr && code == row.alias)) {
      if (!row.info.listed) return false;
      id = row.info.id;
      return true;
    }
  }
  return false;
}

int pageCount() { return kPageRows; }

// Any value outside the table, negative ones included, gives the first row
// so a bad id can never read past the table.
const PageInfo& pageAt(int index) {
  if (index < 0 || index >= kPageRows) return kPages[0].info;
  return kPages[index].info;
}

const PageInfo& pageInfo(PageId id) { return pageAt(static_cast<int>(id)); }

namespace {

// Needs a value that is not negative, which timeText ensures through mod; 7 gives "07".
std::string two(std::int32_t v) {
  std::string s;
  s += static_cast<char>('0' + (v / 10) % 10);
  s += static_cast<char>('0' + v % 10);
  return s;
}

// Non-negative remainder, so a negative minute count still writes a valid time.
std::int32_t mod(std::int32_t v, std::int32_t m) {
  std::int32_t r = v % m;
  return r < 0 ? r + m : r;
}

// Hours wrap at 24, so the text stays within what readTime accepts: 1320 gives "22:00" and 1500
// gives "01:00".
std::string timeText(std::int32_t minutes) {
  return two(mod(minutes / 60, 24)) + ":" + two(mod(minutes, 60));
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// "HH:MM" with hour 0..23 and minute 0..59; anything else keeps `def`.
std::int32_t readTime(const KvFile& file, const char* key, std::int32_t def) {
  if (!file.has(key)) return def;
  const std::string v = file.get(key, "");
  // The length is tested first, which keeps the indexing in bounds. "7:00" has four characters and
  // so keeps the default.
  if (v.size() != 5 || !digit(v[0]) || !digit(v[1]) || v[2] != ':' || !digit(v[3]) ||
      !digit(v[4])) {
    return def;
  }
  const std::int32_t h = (v[0] - '0') * 10 + (v[1] - '0');
  const std::int32_t m = (v[3] - '0') * 10 + (v[4] - '0');
  if (h > 23 || m > 59) return def;
  return h * 60 + m;
}

}  // namespace

// The fallbacks repeat the member defaults of Config; change both together.
Config configFrom(const KvFile& file) {
  Config c;
  c.lang = file.getEnum("lang", {"auto", "vi", "en"}, "auto");
  c.theme = file.getEnum("theme", {"auto", "light", "dark"}, "auto");
  c.fontSize = file.getEnum("font.size", {"small", "medium", "large"}, "small");
  c.notifyEnabled = file.getBool("notify.enabled", true);
  c.quietEnabled = file.getBool("quiet.enabled", false);
  c.quietStartMin = readTime(file, "quiet.start", 1320);
  c.quietEndMin = readTime(file, "quiet.end", 420);
  c.sampleLevel = file.getEnum("sample.level", {"eco", "medium", "fast"}, "medium");
  c.updateEnabled = file.getBool("update.enabled", true);
  c.autostartMac = file.getBool("autostart.mac", false);
  c.reportIncludeApps = file.getBool("report.include_apps", false);
  return c;
}

// The key names must match those in configFrom, or a saved setting is not found on the next load.
void configTo(const Config& config, KvFile& file) {
  file.set("lang", config.lang);
  file.set("theme", config.theme);
  file.set("font.size", config.fontSize);
  file.setBool("notify.enabled", config.notifyEnabled);
  file.setBool("quiet.enabled", config.quietEnabled);
  file.set("quiet.start", timeText(config.quietStartMin));
  file.set("quiet.end", timeText(config.quietEndMin));
  file.set("sample.level", config.sampleLevel);
  file.setBool("update.enabled", config.updateEnabled);
  file.setBool("autostart.mac", config.autostartMac);
  file.setBool("report.include_apps", config.reportIncludeApps);
}

}  // namespace vl
