#pragma once
// The battery the battery page tests start from. Header-only so
// vl_test_support needs no Qt.

#include "core/readings.h"

namespace vl {
namespace test {

// A healthy laptop battery on battery power (60 %, health 90 %, 31 °C) with
// every reading known, so each case changes only what it is about.
inline Battery laptopBattery() {
  Battery b;
  b.present = true;
  b.percent.set(60, Source::OsCounters);
  b.charging.set(false, Source::OsCounters);
  b.onAc.set(false, Source::OsCounters);
  b.designWh.set(60, Source::OsCounters);
  b.fullWh.set(54, Source::OsCounters);  // 90 %
  b.nowWh.set(30, Source::OsCounters);
  b.rateW.set(-10, Source::OsCounters);
  b.tempC.set(31, Source::OsCounters);
  b.cycles.set(123, Source::OsCounters);
  return b;
}

}  // namespace test
}  // namespace vl
