#pragma once
// Pieces of the care page that stand on their own: the dot-and-text status,
// dates, which apps the heavy-apps line leaves out, and the recommendation.

#include <QColor>
#include <QString>
#include <QStringList>

#include "engine/app_load.h"
#include "platform/maintenance.h"

namespace vl {

class MainWindow;

// "<span style='color:C'>●</span> text", the text HTML-escaped.
QString dotText(const QColor& colour, const QString& text);

// Sets the status label of task tile `tile` (0 check, 1 optimise).
void setCareStatus(MainWindow* window, int tile, const QString& text, const QColor& colour);

// Local date "dd/MM/yyyy" of unix seconds.
QString dateText(qint64 unixSeconds);

// The disk tools and this program itself, which the heavy-apps line skips.
bool isDiskToolOrSelf(const AppLoad& app);

// A memory record's megabytes as shown in the history: "N MB" below 1000,
// else gigabytes (of 1,048,576-byte megabytes) with one decimal.
QString memRecordText(qint64 megabytes);

// What the recommendation looks at.
struct CareRecoInput {
  bool hasLastCheck = false;
  MaintEntry lastCheck;      // the newest check that was not cancelled
  double diskPercent = -1;   // -1 unknown
  bool checkSupported = true;
  bool memHigh = false;
  QStringList topMemNames;   // outside text
  qint64 now = 0;            // unix seconds
};

// The recommendation sentence (plain text: it may hold app names).
QString careRecommendation(const CareRecoInput& in);

}  // namespace vl
