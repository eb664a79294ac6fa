#pragma once
// The configuration the core runs with, the rules derived from it (sampling
// periods, quiet hours), its file form "cau-hinh.ini", and the page codes
// the command line and the single-instance channel use.

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/kv_file.h"

namespace vl {

struct Config {
  std::string lang = "auto";          // "auto", "vi" or "en"
  std::string theme = "auto";         // "auto", "light" or "dark"
  std::string fontSize = "small";     // "small", "medium" or "large"
  std::string sampleLevel = "medium"; // "eco", "medium" or "fast"
  bool notifyEnabled = true;
  bool quietEnabled = false;
  bool updateEnabled = true;
  bool reportIncludeApps = false;
  bool autostartMac = false;
  std::int32_t quietStartMin = 1320;  // 22:00, minutes after local midnight
  std::int32_t quietEndMin = 420;     // 07:00
};

// Sampling periods in seconds for one sample level.
struct SampleTimes {
  std::int32_t visibleSec = 2;
  std::int32_t hiddenSec = 30;
  std::int32_t fullEveryHiddenSec = 60;
  std::int32_t fullEveryVisibleSec = 6;
};

// "fast", "eco", anything else (exact, case-sensitive) gives "medium".
SampleTimes sampleTimes(const std::string& level);

// Whether a local time lies in the configured quiet hours (false when off
// or when start equals end).
bool inQuietHours(const LocalTm& tm, const Config& config);

// Unix seconds of the next end of quiet hours after `now` (today's end when
// it is still ahead, else tomorrow's); 0 when the conversion fails. Looks
// at neither the switch nor the start.
std::int64_t quietEndsAt(std::int64_t now, const Clock& clock, const Config& config);

// Pages that can be named by a code.
enum class PageId : std::int32_t {
  Overview = 0,
  Computer = 1,
  Battery = 2,
  Maintenance = 3,
  Alerts = 4,
  Settings = 5,
};

struct PageInfo {
  PageId id;
  const char* code;  // never null
  bool listed;       // the page can be opened by its code
};

// Maps a code or alias to a listed page. False (id Overview) for anything
// else, an unlisted page's code included.
bool pageFromCode(const std::string& code, PageId& id);
// The row of a page; the first row for any id outside 0..5.
const PageInfo& pageInfo(PageId id);
int pageCount();
// The row at an index; the first row for any index outside 0..pageCount()-1.
const PageInfo& pageAt(int index);

// The file form of a configuration.
constexpr const char kConfigFileName[] = "cau-hinh.ini";
constexpr const char kConfigKvName[] = "cau-hinh";
constexpr std::int32_t kConfigVersion = 1;

// Reads a configuration; rejected values fall back and are counted by the file.
Config configFrom(const KvFile& file);
// Writes every key in its fixed order.
void configTo(const Config& config, KvFile& file);

}  // namespace vl
