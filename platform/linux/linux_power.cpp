#include "platform/linux/linux_power.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

#include "core/fsx.h"

namespace vl {
namespace power {

namespace {

bool isExecutable(const std::string& path) {
  const QFileInfo fi(QString::fromStdString(path));
  return fi.isFile() && fi.isExecutable();
}

// logind answers "yes", "no", "na" or "challenge"; only a plain yes lets a
// suspend through without asking.
bool answersYes(const std::string& output, bool gdbusForm) {
  const QString t = QString::fromStdString(output).trimmed();
  return gdbusForm ? t == QLatin1String("('yes',)") : t == QLatin1String("s \"yes\"");
}

}  // namespace

LinuxPower::LinuxPower() : LinuxPower(Options{}) {}

LinuxPower::LinuxPower(Options options) : options_(std::move(options)) {}

bool LinuxPower::haveSystemBus() const {
  return fsx::exists(fsx::join(options_.root, "run/dbus/system_bus_socket"));
}

bool LinuxPower::canSleep() {
  return haveSystemBus() && (isExecutable(options_.busctl) || isExecutable(options_.gdbus));
}

bool LinuxPower::callLogind(const char* method, bool withInteractiveArg, std::string& out) const {
  QString program;
  QStringList args;
  const QString m = QString::fromLatin1(method);
  if (isExecutable(options_.busctl)) {
    program = QString::fromStdString(options_.busctl);
    args << QStringLiteral("--system") << QStringLiteral("call") << QStringLiteral("org.freedesktop.login1")
         << QStringLiteral("/org/freedesktop/login1") << QStringLiteral("org.freedesktop.login1.Manager") << m;
    if (withInteractiveArg) args << QStringLiteral("b") << QStringLiteral("false");
  } else if (isExecutable(options_.gdbus)) {
    program = QString::fromStdString(options_.gdbus);
    args << QStringLiteral("call") << QStringLiteral("--system") << QStringLiteral("--dest")
         << QStringLiteral("org.freedesktop.login1") << QStringLiteral("--object-path")
         << QStringLiteral("/org/freedesktop/login1") << QStringLiteral("--method")
         << (QStringLiteral("org.freedesktop.login1.Manager.") + m);
    if (withInteractiveArg) args << QStringLiteral("false");
  } else {
    return false;
  }

  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, args, QIODevice::ReadOnly);
  if (!p.waitForStarted(options_.callTimeoutMs)) return false;
  if (!p.waitForFinished(options_.callTimeoutMs)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  out = p.readAllStandardOutput().toStdString();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool LinuxPower::sleepNow() {
  if (!haveSystemBus()) return false;
  const bool gdbusForm = !isExecutable(options_.busctl);
  std::string answer;
  if (!callLogind("CanSuspend", false, answer) || !answersYes(answer, gdbusForm)) return false;
  std::string ignored;
  return callLogind("Suspend", true, ignored);
}

std::unique_ptr<Backend> makePlatformBackend() { return std::make_unique<LinuxPower>(); }

}  // namespace power
}  // namespace vl
