#pragma once
// A private dbus-daemon for one test, with a fake desktop service on it: the
// program's D-Bus clients are pointed at address(), so nothing a test does
// reaches the machine's own buses. The bus has no service activation, lets
// anyone own any name, and ends with the object, as do the fakes.
// Header-only so vl_test_support needs no Qt.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "support/qt_core_app.h"
#include "support/temp_dir.h"

namespace vl {
namespace test {

// Runs the event loop for `ms`, for a test that shows nothing happens.
inline void spinFor(int ms) {
  QElapsedTimer t;
  t.start();
  spinUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
}

// A child process whose standard output is collected line by line.
class LineProcess {
 public:
  LineProcess() { proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
  ~LineProcess() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  bool start(const QString& program, const QStringList& args) {
    proc_.start(program, args, QIODevice::ReadOnly);
    return proc_.waitForStarted(10000);
  }
  // Every complete line printed so far.
  const QStringList& lines() {
    buffer_ += proc_.readAllStandardOutput();
    int nl;
    while ((nl = buffer_.indexOf('\n')) >= 0) {
      lines_ << QString::fromUtf8(buffer_.left(nl));
      buffer_.remove(0, nl + 1);
    }
    return lines_;
  }
  bool waitForLines(int n) {
    return spinUntil([&] { return lines().size() >= n || proc_.state() == QProcess::NotRunning; }) &&
           lines().size() >= n;
  }

 private:
  QProcess proc_;
  QByteArray buffer_;
  QStringList lines_;
};

class PrivateBus {
 public:
  PrivateBus() {
    const QString conf = QString::fromStdString(dir_.file("bus.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n  <type>session</type>\n  <listen>unix:path=");
    f.write(dir_.file("bus").c_str());
    f.write("</listen>\n  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n</busconfig>\n");
    f.close();
    if (!daemon_.start(QStringLiteral("/usr/bin/dbus-daemon"),
                       {QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")}) ||
        !daemon_.waitForLines(1))
      return;
    address_ = daemon_.lines().first().trimmed().toStdString();
  }

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  // A bus address where nothing listens.
  std::string deadAddress() const { return "unix:path=" + dir_.file("no-bus"); }

  // Starts a fake service from tests/fakes on this bus and waits until it
  // owns its name (it prints "ready"); every later line is one record.
  std::unique_ptr<LineProcess> startFake(const char* script, const QStringList& args) {
    auto p = std::make_unique<LineProcess>();
    QStringList all{QStringLiteral(VL_FIXTURES "/../fakes/") + QLatin1String(script), QStringLiteral("--address"),
                    QString::fromStdString(address_)};
    all << args;
    if (!p->start(QStringLiteral("/usr/bin/python3"), all) || !p->waitForLines(1) ||
        p->lines().first() != QLatin1String("ready"))
      return nullptr;
    return p;
  }

 private:
  TempDir dir_;
  LineProcess daemon_;
  std::string address_;
};

// The records a fake printed after "ready", waiting until there are `n`.
inline QStringList recordsOf(LineProcess& fake, int n) {
  fake.waitForLines(n + 1);
  return fake.lines().mid(1);
}

}  // namespace test
}  // namespace vl
