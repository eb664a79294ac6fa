// The program's entry: set-up, one-time settings migration, command line,
// the single-instance claim, then the window and the event loop.

#include "ui/window/app_entry.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QSessionManager>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

#include "core/data_file.h"
#include "core/file_log.h"
#include "core/fsx.h"
#include "core/migration.h"
#include "engine/hub_channel.h"
#include "platform/power.h"
#include "ui/window/command_line.h"
#include "ui/window/main_window.h"
#include "ui/window/single_instance.h"

namespace vl {

namespace {

// How long a start keeps asking while another instance holds the channel
// without answering (it may be starting up or shutting down).
constexpr int kClaimDeadlineMs = 10000;

int signalFds[2] = {-1, -1};

void onSignal(int) {
  const char c = 1;
  // Only async-signal-safe work here; the event loop does the rest.
  const ssize_t n = ::write(signalFds[0], &c, 1);
  (void)n;
}

// Termination requests end the program through the same path as quitting.
bool installQuitSignals(QObject* context) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalFds) != 0)
    return false;
  auto* notifier = new QSocketNotifier(signalFds[1], QSocketNotifier::Read, context);
  QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
    char buf[64];
    while (::read(signalFds[1], buf, sizeof buf) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  return true;
}

// Records kept back until the start knows it is the instance: a second
// start that hands over must not repeat what the running one has logged.
class HeldLog final : public Logger {
 public:
  void log(const LogLine& line) override { lines_.push_back(line); }
  void passOn() {
    if (Logger* sink = globalLogger())
      for (const LogLine& l : lines_) sink->log(l);
    lines_.clear();
  }

 private:
  std::vector<LogLine> lines_;
};

// The diagnostic log "chan-doan.log" in the data folder: files set aside or
// kept unread, and the sampling thread's warnings. Cleared on the way out;
// a thread that outlives the entry keeps its own share.
struct DiagnosticLog {
  DiagnosticLog() {
    FileLoggerOptions o;
    o.folder = dataDir();
    o.homeDir = homeDir();
    o.dataDir = dataDir();
    shareGlobalLogger(std::make_shared<FileLogger>(o));
  }
  ~DiagnosticLog() { shareGlobalLogger(nullptr); }
  DiagnosticLog(const DiagnosticLog&) = delete;
  DiagnosticLog& operator=(const DiagnosticLog&) = delete;
};

void migrateSettings() {
  std::map<std::string, std::string> keys;
  {
    QSettings store;
    for (const QString& k : store.allKeys())
      keys[k.toUtf8().toStdString()] = store.value(k).toString().toUtf8().toStdString();
  }
  migrateLegacyAtStartup(dataDir(), keys);
}

QString cpuLimitText() {
  power::CpuLimit limit{std::string(), 100, 100};
  if (!power::readCpuLimit(limit)) return QString::fromUtf8("kh\xC3\xB4ng \xC4\x91\xE1\xBB\x8D" "c \xC4\x91\xC6\xB0\xE1\xBB\xA3" "c");
  return QString::fromUtf8("c\xE1\xBA\xAFm s\xE1\xBA\xA1" "c %1%, pin %2%").arg(limit.ac).arg(limit.dc);
}

int cpuLimitTest() {
  const QString title = QString::fromUtf8("Th\xE1\xBB\xAD Gi\xE1\xBA\xA3m t\xE1\xBA\xA3i");
  const QString before = cpuLimitText();
  const bool ok1 = throttleStart();
  QMessageBox first(QMessageBox::Information, title,
                    QString::fromUtf8("Tr\xC6\xB0\xE1\xBB\x9B" "c: %1\n\xC4\x90" "ang gi\xE1\xBA\xA3m: %2\n%3\n\n"
                                      "B\xE1\xBA\xA5m OK \xC4\x91\xE1\xBB\x83 tr\xE1\xBA\xA3 l\xE1\xBA\xA1i.")
                        .arg(before, cpuLimitText(),
                             ok1 ? QString::fromUtf8("\xC4\x90\xC3\xA3 h\xE1\xBA\xA1.")
                                 : QString::fromUtf8("KH\xC3\x94NG h\xE1\xBA\xA1 \xC4\x91\xC6\xB0\xE1\xBB\xA3" "c.")),
                    QMessageBox::Ok);
  first.exec();
  const bool ok2 = throttleRestore();
  QMessageBox second(QMessageBox::Information, title,
                     QString::fromUtf8("Sau khi tr\xE1\xBA\xA3: %1\n%2")
                         .arg(cpuLimitText(),
                              ok2 ? QStringLiteral("Xong.")
                                  : QString::fromUtf8("KH\xC3\x94NG tr\xE1\xBA\xA3 \xC4\x91\xC6\xB0\xE1\xBB\xA3" "c.")),
                     QMessageBox::Ok);
  second.exec();
  return ok1 && ok2 ? 0 : 1;
}

}  // namespace

bool divertUnreadableSettings(const QString& configHome, const QString& runFolder, Logger* logger) {
  const QString org = QCoreApplication::organizationName();
  const QString files[] = {configHome + QLatin1Char('/') + org + QLatin1Char('/') +
                               QCoreApplication::applicationName() + QStringLiteral(".conf"),
                           configHome + QLatin1Char('/') + org + QStringLiteral(".conf")};
  bool divert = false;
  for (const QString& f : files) {
    // Only what stands there is looked at; the store reads the content.
    const DataFile probe = loadDataFile(QFile::encodeName(f).toStdString(), 0, logger, false);
    if (probe.state == DataFile::Unreadable && probe.why != ErrCode::FileTooLarge) divert = true;
  }
  if (divert) QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, runFolder);
  return divert;
}

// True when the command line asks only for text (help or version): such a
// start must also work in a terminal with no display to connect to.
bool asksOnlyForText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help" || a == "-?" || a == "--help-all" || a == "-v" ||
        a == "--version")
      return true;
  }
  return false;
}

int runApp(int argc, char** argv) {
  if (asksOnlyForText(argc, argv) && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  // Every widget here is drawn in memory. On X11 the GL integration alone
  // would load the GL driver when the window is first shown, some 10 MB of
  // private memory for nothing. A choice of the user's own is kept; ours is
  // settled at once and not handed on to the programs opened from here.
  const bool glChosen = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
  if (!glChosen) qputenv("QT_XCB_GL_INTEGRATION", "none");
  QApplication app(argc, argv);
  if (!glChosen) {
    QOpenGLContext::supportsThreadedOpenGL();
    qunsetenv("QT_XCB_GL_INTEGRATION");
  }
  QFont font = QApplication::font();
  font.setKerning(false);
  QApplication::setFont(font);

  QCoreApplication::setOrganizationName(QStringLiteral("Quorvell"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("quorvell.com"));
  QCoreApplication::setApplicationName(QStringLiteral("Velmora"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
  QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
  QApplication::setQuitOnLastWindowClosed(false);

  std::optional<DiagnosticLog> diagnostics;
  if (!asksOnlyForText(argc, argv)) diagnostics.emplace();
  // A settings file that cannot be read leaves the store in a private folder
  // for the run; it goes with the run.
  QTemporaryDir settingsRun;
  HeldLog settingsLog;
  divertUnreadableSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                           settingsRun.path(), &settingsLog);
  migrateSettings();

  const CommandLine cl = parseCommandLine(dropLaunchArgs(QCoreApplication::arguments()));
  if (cl.help) {
    std::fputs(cl.helpText.toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (cl.version) {
    std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                qPrintable(QCoreApplication::applicationVersion()));
    return 0;
  }
  if (cl.throttleTest) return cpuLimitTest();

  // Claim the channel before the window exists, so two quick starts never
  // both become instances writing the same files.
  MainWindow* window = nullptr;
  instance::Lock lock;
  instance::Server server([&window](const instance::Request& r) {
    if (!window) return;
    window->openPage(r.page);
    window->bringToFront();
  });
  const std::vector<instance::Place> places = instance::defaultPlaces();
  // The lock's folder must exist before the lock can be taken there.
  fsx::makeDirs(dataDir());
  const QString lockPath = instance::lockPathIn(QString::fromStdString(dataDir()));
  instance::Claimed claimed;
  const instance::ClaimResult claim =
      instance::claim(lockPath, places, instance::requestLine(cl.background, cl.page), lock,
                      server, kClaimDeadlineMs, &claimed);
  if (claim == instance::ClaimResult::HandedOver) return 0;
  if (claim == instance::ClaimResult::Failed) {
    std::fputs("velmora: Velmora \xC4\x91" "ang ch\xE1\xBA\xA1y nh\xC6\xB0ng kh\xC3\xB4ng nh\xE1\xBA\xAD"
               "n y\xC3\xAAu c\xE1\xBA\xA7u (Velmora is running but did not take the request)\n",
               stderr);
    return 1;
  }
  settingsLog.passOn();
  // Said once: a start that cannot keep its lock or channel where it should
  // still runs.
  if (claimed.lockPath.isEmpty()) {
    std::fprintf(stderr, "velmora: the instance lock cannot be taken at %s (%s); running without it\n",
                 qPrintable(lockPath), qPrintable(claimed.lockProblem));
  } else if (claimed.lockFellBack) {
    std::fprintf(stderr, "velmora: the instance lock cannot be taken at %s (%s); using %s\n",
                 qPrintable(lockPath), qPrintable(claimed.lockProblem), qPrintable(claimed.lockPath));
  }
  if (claimed.socketPath.isEmpty()) {
    std::fprintf(stderr,
                 "velmora: the single-instance socket cannot be used at %s; running without it\n",
                 qPrintable(places.back().socketPath));
  } else if (claimed.fellBack) {
    std::fprintf(stderr, "velmora: cannot listen for the single-instance socket at %s; using %s\n",
                 qPrintable(places.front().socketPath), qPrintable(claimed.socketPath));
  }

  // First on the way out: a start during the shut-down must not hand its
  // line to an instance that is going away.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&server] { server.close(); });

  // Before the window starts the service: a termination request from now on
  // waits in the pipe and takes the clean path once the event loop runs.
  installQuitSignals(&app);
  MainWindow w;
  window = &w;

  QTimer::singleShot(2000, &w, [&w, &app] {
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &w,
                     [&w](Qt::ApplicationState state) {
                       if (state == Qt::ApplicationActive && !w.isVisible()) w.bringToFront();
                     });
  });
  if (cl.pageSet) w.openPage(cl.page);
  if (!cl.background) w.show();
  QObject::connect(
      &app, &QGuiApplication::commitDataRequest, &w, [&w](QSessionManager&) { w.markCleanExit(); },
      Qt::DirectConnection);
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &w, [&w] {
    // Without a tray icon that exists there is no way back to a closed
    // window: quit instead of living on invisibly.
    if (!hubInstalled() && !w.hasTray()) QCoreApplication::quit();
  });

  const int rc = app.exec();
  window = nullptr;
  return rc;
}

}  // namespace vl
