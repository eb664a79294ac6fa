#pragma once
// The care page: the read-only disk check with its last result, the
// optimisation tile, the memory in use with the apps holding the most, one
// recommendation and the maintenance history. It owns the maintenance runner
// and its log, made anew with every page.
//
// It is filled when built, when the runner reports a change, when the
// history is opened or closed, around a memory trim, and by the window's
// refresh while it is on screen.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

#include "engine/app_load.h"
#include "platform/maintenance.h"
#include "ui/pages/page_input.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vl {

// "<span style='color:C'>●</span> text", the text HTML-escaped.
QString dotText(const QColor& colour, const QString& text);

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

class CarePage : public QWidget {
  Q_OBJECT

 public:
  struct Deps {
    // Whether Yes was chosen; empty: a real question box.
    std::function<bool(const QString& title, const QString& text)> ask;
    // The runner table and log of the page's maintenance runner.
    std::function<Maintenance::Options()> maintenance = Maintenance::defaults;
  };

  // Builds the page and fills it from `input`.
  explicit CarePage(Deps deps, const PageInput& input, QWidget* parent = nullptr);

  // Fills every part of the page from `input`, kept for the page's own
  // refreshes.
  void refresh(const PageInput& input);
  // Fills it again from the input last given.
  void refresh();

  // Confirms and starts a task.
  void runMaintenance(MaintKind kind);
  // Starts a memory trim where one is supported.
  void runMemTrim();
  void onMemTrimResult(const MemTrimResult& result);
  void onMaintenanceProgress(int percent);

  // The page's runner and log.
  Maintenance* maintenance() const { return maintenance_; }
  bool trimBusy() const { return trimBusy_; }
  QString trimTime() const { return trimTime_; }
  // Memory use was 75 % or more, and the two heaviest apps' names, as of
  // the last refresh.
  bool memHigh() const { return memHigh_; }
  QStringList topMemNames() const { return topMemNames_; }

 signals:
  // The processes link: the user asked for the list of apps.
  void openApps();
  // The runner's state or records changed (the machine page shows the
  // last disk check).
  void maintenanceChanged();

 private:
  void onMaintenanceChanged();
  void onHistoryToggled(bool on);
  // Sets the status label of task tile `tile` (0 check, 1 optimise).
  void setCareStatus(int tile, const QString& text, const QColor& colour);

  Deps deps_;
  PageInput input_;
  Maintenance* maintenance_ = nullptr;
  std::array<QLabel*, 2> careStatus_{};  // task tiles: 0 check, 1 optimise
  std::array<QLabel*, 2> careDetail_{};
  std::array<QPushButton*, 2> careRun_{};
  QProgressBar* checkProgress_ = nullptr;
  QPushButton* checkStop_ = nullptr;
  QLabel* memStatus_ = nullptr;
  QLabel* memDetail_ = nullptr;
  QProgressBar* memBar_ = nullptr;
  QPushButton* trimButton_ = nullptr;  // only where a trim is supported
  QLabel* heavyApps_ = nullptr;
  QPushButton* procsLink_ = nullptr;
  QLabel* recoLabel_ = nullptr;
  QToolButton* histToggle_ = nullptr;
  QWidget* histList_ = nullptr;
  QVBoxLayout* histLayout_ = nullptr;
  bool trimBusy_ = false;
  qint64 trimBefore_ = -1;  // bytes available around the last good trim; -1 = none
  qint64 trimAfter_ = -1;
  QString trimTime_;
  QStringList topMemNames_;
  bool memHigh_ = false;
  QString histKey_;
};

}  // namespace vl
