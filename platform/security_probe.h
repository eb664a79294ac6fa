#pragma once
// Reads three security states (disk encryption, application firewall,
// system integrity protection) by running their status tools side by side
// and tells its owner through changed() once all three runs have ended.

#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/maintenance.h"  // ToolCommand

namespace vl {

class SecurityProbe : public QObject {
  Q_OBJECT

 public:
  static constexpr int kToolTimeoutMs = 6000;

  struct Options {
    ToolCommand fileVault;  // state index 0
    ToolCommand firewall;   // state index 1
    ToolCommand sip;        // state index 2
    int timeoutMs = kToolTimeoutMs;  // a run still going after this is killed
  };
  // The program's own table of system tools.
  static Options defaults();

  explicit SecurityProbe(QObject* parent = nullptr);
  SecurityProbe(Options options, QObject* parent = nullptr);

  // Launches the three runs; ignored while runs are outstanding.
  void start();
  // One run whose output sets the state of `index` (0 disk encryption,
  // 1 firewall, 2 integrity protection).
  void runOne(const QString& program, const QStringList& arguments, int index);
  // Counts one run down; at zero sets `done` and emits changed().
  void finishOne();

 signals:
  void changed();

 public:
  // Each state: 0 no answer, 1 off, 2 on.
  qint32 firewall = 0;
  qint32 fileVault = 0;
  qint32 sip = 0;
  bool done = false;
  qint32 pending = 0;

 private:
  Options options_;
};

int parseFdesetup(const QString& output);
int parseSocketFilter(const QString& output);
int parseCsrutil(const QString& output);

}  // namespace vl
