// The battery day history "pin.csv". Beyond not crashing: the points are
// valid days in strictly ascending order, and the rows the writer makes for
// them read back as the same days.

#include <string>
#include <string_view>
#include <vector>

#include "core/battery_history.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vl::HistoryData h = vl::History::parseData(bytes);

  VL_FUZZ_CHECK(h.badLines >= 0);
  VL_FUZZ_CHECK(h.newer == (h.version > vl::kHistoryVersion));
  std::string text = vl::History::fileHeader();
  for (std::size_t i = 0; i < h.points.size(); ++i) {
    const vl::DayPoint& p = h.points[i];
    VL_FUZZ_CHECK(vl::isIsoDate(p.date));
    VL_FUZZ_CHECK(p.fullWh > 0 && p.designWh > 0);
    VL_FUZZ_CHECK(p.cycles >= -1 && p.cycles <= 1000000);
    VL_FUZZ_CHECK(p.estimated >= -1 && p.estimated <= 1);
    if (i > 0) VL_FUZZ_CHECK(h.points[i - 1].date < p.date);
  }

  // Rows keep two and three decimals; a capacity that rounds to nothing is
  // no reading a battery gives, so only the others must come back.
  std::vector<vl::DayPoint> kept;
  for (const vl::DayPoint& p : h.points) {
    if (p.fullWh >= 0.005 && p.designWh >= 0.0005) kept.push_back(p);
  }
  for (const vl::DayPoint& p : kept) text += vl::History::formatRow(p) + "\n";

  const vl::HistoryData again = vl::History::parseData(text);
  VL_FUZZ_CHECK(again.version == vl::kHistoryVersion && again.badLines == 0 && !again.damagedTail);
  VL_FUZZ_CHECK(again.points.size() == kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    VL_FUZZ_CHECK(again.points[i].date == kept[i].date);
    VL_FUZZ_CHECK(again.points[i].cycles == kept[i].cycles);
    VL_FUZZ_CHECK(again.points[i].estimated == kept[i].estimated);
  }
  return 0;
}
