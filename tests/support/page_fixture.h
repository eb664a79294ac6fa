#pragma once
// What a page test starts from: the interface in English on the light
// default palette, app icons from a lookup that finds none (no real
// executable is asked about), and a view with the load figures set.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include <QIcon>
#include <QString>

#include "engine/view.h"
#include "ui/common/palette.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"
#include "ui/pages/page_input.h"

namespace vl {
namespace test {

// Switches the interface to English and returns an input in English on the
// light default palette, with no view yet.
inline PageInput englishInput() {
  setLang(Lang::En);
  PageInput in;
  in.palette = palette(false, Skin::Default);
  in.lang = Lang::En;
  return in;
}

// App icons from a lookup that finds none, for as long as this lives.
struct NoAppIcons {
  NoAppIcons() {
    setAppIconSources([](std::uint32_t) { return std::string(); },
                      [](const QString&) { return QIcon(); });
  }
  ~NoAppIcons() { setAppIconSources({}, {}); }
  NoAppIcons(const NoAppIcons&) = delete;
  NoAppIcons& operator=(const NoAppIcons&) = delete;
};

// A view whose load figures (CPU %, memory and system-disk bytes) are set
// from the system's counters; every other reading is empty.
inline std::shared_ptr<View> loadView(double cpu, std::uint64_t ramUsed, std::uint64_t ramTotal,
                                      std::uint64_t diskFree, std::uint64_t diskTotal) {
  auto v = std::make_shared<View>();
  Snapshot::Load& l = v->snapshot.load;
  l.cpuPercent.set(cpu, Source::OsCounters);
  l.ramUsed.set(ramUsed, Source::OsCounters);
  l.ramTotal.set(ramTotal, Source::OsCounters);
  l.diskFree.set(diskFree, Source::OsCounters);
  l.diskTotal.set(diskTotal, Source::OsCounters);
  return v;
}

// Adds what the alerts and updates pages show: an open processor-heat alert
// of ten minutes and a newer version on offer.
inline void addHotAlertAndOffer(View& v) {
  Alert a;
  a.id = 7;
  a.kind = AlertKind::CpuHot;
  a.severity = Severity::Check;
  a.openedAt = std::time(nullptr) - 600;
  a.updatedAt = a.openedAt;
  a.evidence = "cpu=97.0";
  v.activeAlerts.push_back(a);
  v.updateState.lastResult = UpdateOutcome::Available;
  v.updateState.latestVersion = "0.2.0";
}

}  // namespace test
}  // namespace vl
