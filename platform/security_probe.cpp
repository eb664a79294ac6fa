/*
 * Runs three status tools at once and turns the text each one prints into 0, 1 or 2. Control goes
 * from start() through runOne() to the process signals, and each ended run passes through
 * finishOne(), which emits changed() after the last. The runs share the pending count, and the
 * exit code plays no part in the result.
 */
#include "platform/security_probe.h"

#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>

namespace vl {

SecurityProbe::Options SecurityProbe::defaults() {
  Options o;
  o.fileVault = {QStringLiteral("/usr/bin/fdesetup"), {QStringLiteral("status")}};
  o.firewall = {QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw"),
                {QStringLiteral("--getglobalstate")}};
  o.sip = {QStringLiteral("/usr/bin/csrutil"), {QStringLiteral("status")}};
  return o;
}

SecurityProbe::SecurityProbe(QObject* parent) : SecurityProbe(defaults(), parent) {}

SecurityProbe::SecurityProbe(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

void SecurityProbe::start() {
  if (pending > 0) return;
  // Set in full before the first launch, so a run that fails at once takes 3 to 2 and cannot
  // announce the end early.
  pending = 3;
  runOne(options_.fileVault.program, options_.fileVault.arguments, 0);
  runOne(options_.firewall.program, options_.firewall.arguments, 1);
  runOne(options_.sip.program, options_.sip.arguments, 2);
}

void SecurityProbe::runOne(const QString& program, const QStringList& arguments, int index) {
  auto* p = new QProcess(this);
  p->setProcessChannelMode(QProcess::MergedChannels);
  // A run counts down once, whichever of its signals comes first.
  auto counted = std::make_shared<bool>(false);

  connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          [this, p, index, counted](int, QProcess::ExitStatus) {
            if (*counted) return;
            *counted = true;
            QByteArray bytes = p->readAll();
            const int nul = bytes.indexOf('\0');
            // Only the text before the first NUL byte reaches the parser.
            if (nul >= 0) bytes.truncate(nul);
            const QString text = QString::fromUtf8(bytes);
            switch (index) {
              case 0: fileVault = parseFdesetup(text); break;
              case 1: firewall = parseSocketFilter(text); break;
              case 2: sip = parseCsrutil(text); break;
              default: break;
            }
            // Deletion is deferred because this handler runs inside a signal of p itself.
            p->deleteLater();
            finishOne();
          });
  connect(p, &QProcess::errorOccurred, this, [this, p, counted](QProcess::ProcessError error) {
    // Other errors are followed by finished().
    if (error != QProcess::FailedToStart || *counted) return;
    *counted = true;
    // The state keeps its former value here, since there is no output to parse.
    p->deleteLater();
    finishOne();
  });
  // With p as context, the timer lapses once p is deleted; a kill leads to finished(), which
  // counts the run.
  QTimer::singleShot(options_.timeoutMs, p, [p] {
    if (p->state() != QProcess::NotRunning) p->kill();
  });
  p->start(program, arguments, QIODevice::ReadWrite);
}

void SecurityProbe::finishOne() {
  const qint32 was = pending;
  pending = was - 1;
  // A lone runOne() call with pending at 0 also ends here, leaving 0 rather than -1.
  if (was <= 1) {
    pending = 0;
    done = true;
    emit changed();
  }
}

int parseFdesetup(const QString& output) {
  const QString t = output.toLower();
  if (t.contains(QLatin1String("filevault is on"))) return 2;
  if (t.contains(QLatin1String("filevault is off"))) return 1;
  return 0;
}

int parseSocketFilter(const QString& output) {
  const QString t = output.toLower();
  // Off is tested first, so it wins when the text matches both.
  if (t.contains(QLatin1String("state = 0")) || t.contains(QLatin1String("disabled"))) return 1;
  if (t.contains(QLatin1String("state = 1")) || t.contains(QLatin1String("state = 2")) ||
      t.contains(QLatin1String("enabled")))
    return 2;
  return 0;
}

int parseCsrutil(const QString& output) {
  const QString t = output.toLower();
  // The prefix belongs to the match: a bare "enabled" elsewhere decides nothing.
  if (t.contains(QLatin1String("status: enabled"))) return 2;
  if (t.contains(QLatin1String("status: disabled"))) return 1;
  return 0;
}

}  // namespace vl
