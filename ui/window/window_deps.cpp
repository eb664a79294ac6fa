/*
 * Real clock and beep functions that the fields of WindowDeps default to.
 */
#include "ui/window/window_deps.h"

#include <QApplication>
#include <QDateTime>
#include <QTime>

#include "core/clock.h"

namespace vl {

std::int64_t wallClockMs() { return QDateTime::currentMSecsSinceEpoch(); }

int localMinuteOfDay() {
  // Read once so hour and minute belong together; 13:05 gives 785.
  const QTime now = QTime::currentTime();
  return now.hour() * 60 + now.minute();
}

std::int64_t systemBootTime() { return systemClock().bootTime(); }

void systemBeep() { QApplication::beep(); }

}  // namespace vl
