#pragma once
// The machine page: a one-sentence headline about the computer's load, four
// tiles (processor, memory, system disk, operating system with its uptime and
// security states) and the table of the heaviest apps. It owns the security
// probe, made anew with every page and started shortly after it.
//
// It is built empty. The window fills the headline and tiles (refresh) and
// the table (fillTable) while the page is on screen, and the tiles also when
// the disk-check records change; the probe's answers refresh the tiles from
// the input last given.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "engine/app_load.h"
#include "platform/maintenance.h"
#include "ui/pages/apps_table.h"
#include "ui/pages/page_input.h"

class QFrame;
class QGridLayout;
class QLabel;

namespace vl {

class SecurityProbe;

// Adds "<label>: on|off" for a known state (1 off, 2 on); nothing for 0.
void appendOnOff(QStringList& items, int state, const char* labelKey);

// The headline's catalogue key; a percent of -1 is unknown.
const char* machineHeadlineKey(double cpuPercent, double memPercent, double diskPercent);

// The processor name without the trade marks and the word " CPU ", with
// white space collapsed.
QString cleanCpuName(const QString& name);

// "Up for ..." from the boot time and now (unix seconds); empty when the boot
// time is unknown (0 or less) or not before now.
QString uptimeText(std::int64_t bootTime, std::int64_t now);

class MachinePage : public QWidget {
 public:
  struct Deps {
    // The apps table's menu, boxes and process table.
    AppsTable::Deps table;
    // Unix seconds of the last system start, 0 unknown. Read with every
    // refresh: it is kept as a wall-clock time and moves when the clock is
    // stepped.
    std::function<std::int64_t()> bootTime = [] { return systemClock().bootTime(); };
    // The wall clock, ms since 1970.
    std::function<std::int64_t()> wallMs = [] { return systemClock().nowUnix() * 1000; };
    // The newest disk check on record, whatever its result; false when there
    // is none. Empty: none.
    std::function<bool(MaintEntry& last)> lastCheck;
    // Whether a disk check can run here. Where none can, the disk's health
    // is not reported, whatever an old record says.
    std::function<bool()> diskCheckAvailable = [] { return Maintenance::supported(MaintKind::Check); };
  };

  // `sortSpecs`: the table's keys, which outlive a rebuild of the page.
  MachinePage(Deps deps, std::vector<SortSpec> sortSpecs = AppsTable::defaultSortSpecs(),
              QWidget* parent = nullptr);

  // Fills the headline and the tiles from `input` (nothing without a view),
  // kept for the page's own refreshes.
  void refresh(const PageInput& input);
  // Fills them again from the input last given.
  void refresh();
  // Fills the apps table; see AppsTable::fillTable.
  void fillTable(const PageInput& input, bool anyGpu);
  // Two rows of two tiles and fewer table columns when narrow.
  void setNarrow(bool narrow);

  AppsTable* appsTable() const { return appsTable_; }
  const std::vector<SortSpec>& sortSpecs() const { return appsTable_->sortSpecs(); }
  SecurityProbe* securityProbe() const { return securityProbe_; }

 private:
  Deps deps_;
  PageInput input_;
  QLabel* machineHeadline_ = nullptr;
  QGridLayout* machineGrid_ = nullptr;
  std::array<QFrame*, 4> machineTiles_{};  // processor, memory, system disk, operating system
  std::array<QLabel*, 4> machineValues_{};
  std::array<QLabel*, 4> machineSubs_{};
  QLabel* securityLine_ = nullptr;
  AppsTable* appsTable_ = nullptr;
  SecurityProbe* securityProbe_ = nullptr;
};

}  // namespace vl
