#pragma once
// Pieces of the machine page that stand on their own: the cell writer of the
// apps table, the security items, and the texts worked out from readings.

#include <QString>
#include <QStringList>

#include <cstdint>

class QTableWidget;

namespace vl {

class MainWindow;

// Modal steps through the window's test seams when set; both boxes show
// their text as plain text, since it may hold an app's name.
bool askYesNo(MainWindow* window, const QString& title, const QString& text);
void tellInfo(MainWindow* window, const QString& title, const QString& text);

// Writes a cell: creates its item when there is none, else changes the text
// only when it differs.
void setCellText(QTableWidget* table, int row, int column, const QString& text);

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

}  // namespace vl
