#pragma once
// What the window takes from the machine and the desktop, given once to its
// constructor. A default-constructed value is the real program's: the clocks
// and readers below default to the machine's own, and an empty function or
// null pointer means the window's own service, tray, dialogs or the
// platform's implementation. Tests put stand-ins in; nothing else may.

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/self_monitor.h"
#include "platform/maintenance.h"

namespace vl {

class DesktopNotifier;
class NoiseMeter;
class ProcessTable;
namespace power {
class Backend;
}

// The machine's clocks as the window reads them.
std::int64_t wallClockMs();       // wall clock, ms since 1970
int localMinuteOfDay();           // local hour x 60 + minute
std::int64_t systemBootTime();    // unix seconds of the last start, 0 unknown
void systemBeep();                // the application beep

struct WindowDeps {
  // Clocks and sound.
  std::function<std::int64_t()> wallMs = wallClockMs;
  std::function<int()> minuteOfDay = localMinuteOfDay;
  std::function<std::int64_t()> bootTime = systemBootTime;
  // Whole seconds of the over-heat and overload deciders' monotonic clock;
  // empty: the window's own, started when it is built.
  std::function<std::int64_t()> monoSeconds;
  std::function<void()> beep = systemBeep;
  // The program's own CPU time and memory.
  std::function<bool(SelfUsage&)> selfReader = [](SelfUsage& u) { return readSelfUsage(u); };

  // The service link; empty: the window's own service is asked and told.
  std::function<bool()> stale;
  std::function<void(bool onScreen)> visible;

  // Notices. `message` takes a notice whose rules passed, in place of the
  // desktop's notification service and the tray; `notifier` makes the
  // notification service's client (empty: the platform's own).
  std::function<void(const QString& title, const QString& body)> message;
  std::function<std::unique_ptr<DesktopNotifier>()> notifier;

  // Modal steps; empty: the real menu, message boxes and dialog.
  // menu: whether the apps table's one menu entry was chosen. ask: whether
  // Yes was chosen. tell: an information box. The cfg pair are the settings
  // page's; confirmHibernate answers its hibernation dialog.
  std::function<bool(const QPoint& global)> menu;
  std::function<bool(const QString& title, const QString& text)> ask;
  std::function<void(const QString& title, const QString& text)> tell;
  std::function<bool(const QString& title, const QString& text)> cfgAsk;
  std::function<void(const QString& title, const QString& text)> cfgTell;
  std::function<bool(bool turnOn)> confirmHibernate;

  // Platform seams; null or empty: the platform's own.
  ProcessTable* processTable = nullptr;
  std::shared_ptr<power::Backend> power;
  std::function<std::unique_ptr<NoiseMeter>()> noiseMeter;
  std::function<Maintenance::Options()> maintenance = Maintenance::defaults;
  // The battery's day history; empty: the data folder's own.
  std::string historyPath;
};

}  // namespace vl
