/*
 * Works out the wait between samples by settling the base period first and then passing it through
 * the battery rule. A positive override returns before either step, and without a last battery
 * reading the base goes out unadapted.
 */
#include "engine/sample_interval.h"

#include <algorithm>
#include <limits>

namespace vl {

int adaptedIntervalMs(int ms, bool visible, const Battery& battery) {
  if (ms <= 0 || !battery.present || !battery.onAc.has() || *battery.onAc.value) return ms;
  int doublings = 0;
  if (battery.percent.has() && *battery.percent.value < 20.0) ++doublings;
  if (!visible) ++doublings;
  if (doublings == 0) return ms;
  // In 64 bits so an unusually long input cannot overflow on its way to the cap.
  const std::int64_t longer = static_cast<std::int64_t>(ms) << doublings;
  // For example, 200000 ms when hidden at 15 % charge gets two doublings, 800000, and is cut to
  // 600000; at 50 % only the hidden one applies, giving 400000.
  return static_cast<int>(std::min<std::int64_t>(longer, kMaxAdaptedIntervalMs));
}

int intervalInForceMs(const SampleTimes& times, bool visible, int visibleOverrideMs, int hiddenOverrideMs,
                      const Battery* lastBattery) {
  const int override = visible ? visibleOverrideMs : hiddenOverrideMs;
  if (override > 0) return override;
  const std::int64_t sec = visible ? times.visibleSec : times.hiddenSec;
  const std::int64_t wide = sec * 1000;
  // Clamped before narrowing, since seconds times 1000 can pass the range of int.
  const int base = static_cast<int>(std::clamp<std::int64_t>(wide, std::numeric_limits<int>::min(),
                                                             std::numeric_limits<int>::max()));
  if (!lastBattery) return base;
  return adaptedIntervalMs(base, visible, *lastBattery);
}

int intervalInForceMs(const Config& config, bool visible, int visibleOverrideMs, int hiddenOverrideMs,
                      const Battery* lastBattery) {
  return intervalInForceMs(sampleTimes(config.sampleLevel), visible, visibleOverrideMs, hiddenOverrideMs,
                           lastBattery);
}

}  // namespace vl
