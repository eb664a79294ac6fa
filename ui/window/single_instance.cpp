#include "ui/window/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/data_file.h"
#include "core/file_log.h"
#include "core/log.h"

namespace vl {
namespace instance {

namespace {

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// One line in the diagnostic log about the channel.
void logChannel(LogLevel level, const char* component, const QString& detail) {
  Logger* sink = globalLogger();
  if (!sink) return;
  LogLine line;
  line.time = systemClock().nowUnix();
  line.level = level;
  line.code = ErrCode::OsApiFailed;
  line.component = component;
  line.detail = detail.toStdString();
  sink->log(line);
}

// A duration as the log gives it: seconds with one decimal, no locale.
QString seconds(qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 1); }

// Why the listener stopped, in a few words. The local server words a failed
// accept as "Unknown error" and the number.
QString stopReason(const QLocalServer& server) {
  const QString said = server.errorString();
  if (said.isEmpty()) return QStringLiteral("its socket file went away");
  const QLatin1String unknown("Unknown error ");
  const int at = said.lastIndexOf(unknown);
  bool isNumber = false;
  const int error = at >= 0 ? said.mid(at + unknown.size()).toInt(&isNumber) : 0;
  if (isNumber) return QStringLiteral("accept failed: ") + QString::fromStdString(fileErrorText(error));
  return said;
}

}  // namespace

QString lockPathIn(const QString& dataDir) {
  return QDir(dataDir).absoluteFilePath(QLatin1String(kLockFileName));
}

QString userNameFrom(const QString& envUser) {
  if (!envUser.isEmpty() && !envUser.contains(QLatin1Char('/'))) return envUser;
  // USER is outside input and becomes part of a path: take the name the
  // system knows for this user instead.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name && !QByteArray(found->pw_name).contains('/'))
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(getuid());
}

QString userName() { return userNameFrom(qEnvironmentVariable("USER")); }

bool isPrivateFolder(const QString& dir) {
  if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) return false;
  struct stat st {};
  if (lstat(nativePath(dir).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

Place placeFor(const QString& runtimeDir, const QString& tmpDir, const QString& user) {
  Place p;
  const QString name = QLatin1String(kNamePrefix) + user;
  if (isPrivateFolder(runtimeDir)) {
    p.socketPath = QDir(runtimeDir).absoluteFilePath(name);
    p.privateFolder = true;
  } else {
    p.socketPath = QDir(tmpDir.isEmpty() ? QStringLiteral("/tmp") : tmpDir).absoluteFilePath(name);
  }
  p.lockPath = p.socketPath + QStringLiteral(".lock");
  return p;
}

std::vector<Place> placesFor(const QString& runtimeDir, const QString& tmpDir, const QString& user) {
  std::vector<Place> places{placeFor(runtimeDir, tmpDir, user)};
  if (places.front().privateFolder) places.push_back(placeFor(QString(), tmpDir, user));
  return places;
}

std::vector<Place> defaultPlaces() {
  return placesFor(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath(), userName());
}

bool pathUsable(const QString& path) {
  struct stat st {};
  if (lstat(nativePath(path).constData(), &st) != 0) return errno == ENOENT;
  return S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

bool peerIsSameUser(qintptr fd) {
  if (fd < 0) return false;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return len == sizeof cred && cred.uid == getuid();
}

QByteArray requestLine(bool background, const QString& page) {
  QByteArray line = background ? QByteArray("nen") : QByteArray("mo ") + page.toUtf8();
  line += '\n';
  return line;
}

Request parseRequest(const QByteArray& line) {
  QByteArray bytes = line;
  const int nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  const QString text = QString::fromUtf8(bytes).trimmed();
  Request r;
  if (text.startsWith(QLatin1String("mo"))) {
    r.open = true;
    r.page = text.mid(3);
  }
  return r;
}

HandOver handOver(const QString& socketPath, const QByteArray& line, int waitMs) {
  if (!pathUsable(socketPath)) return HandOver::NoInstance;
  QLocalSocket socket;
  socket.connectToServer(socketPath, QIODevice::ReadWrite);
  if (!socket.waitForConnected(waitMs)) return HandOver::NoInstance;
  // Someone else's listener is no instance of ours: tell it nothing.
  if (!peerIsSameUser(socket.socketDescriptor())) {
    socket.abort();
    return HandOver::NoInstance;
  }
  if (socket.write(line) != line.size()) {
    socket.abort();
    return HandOver::Failed;
  }
  QElapsedTimer t;
  t.start();
  while (socket.bytesToWrite() > 0 && t.elapsed() < waitMs) {
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, waitMs - t.elapsed())))) break;
  }
  const bool written = socket.bytesToWrite() == 0;
  socket.disconnectFromServer();
  return written ? HandOver::Delivered : HandOver::Failed;
}

bool accepting(const QString& socketPath, int waitMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath, QIODevice::ReadWrite);
  const bool ok = socket.waitForConnected(waitMs);
  socket.abort();
  return ok;
}

Lock::~Lock() { release(); }

bool Lock::tryLock(const QString& path, bool* busy, QString* why) {
  if (busy) *busy = false;
  for (const auto& h : held_)
    if (h.first == path) return true;
  const int fd = ::open(nativePath(path).constData(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (why) *why = QString::fromStdString(fileErrorText(errno));
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    if (why)
      *why = S_ISREG(st.st_mode) ? QStringLiteral("not this user's file")
                                 : QStringLiteral("not a regular file");
    ::close(fd);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (busy) *busy = e == EWOULDBLOCK;
    if (why)
      *why = e == EWOULDBLOCK ? QStringLiteral("held by another process")
                              : QString::fromStdString(fileErrorText(e));
    ::close(fd);
    return false;
  }
  held_.emplace_back(path, fd);
  return true;
}

void Lock::release() {
  for (const auto& h : held_) {
    flock(h.second, LOCK_UN);
    ::close(h.second);
  }
  held_.clear();
}

Server::Server(OnRequest onRequest) : Server(std::move(onRequest), Options()) {}

Server::Server(OnRequest onRequest, const Options& options)
    : onRequest_(std::move(onRequest)), opts_(options) {}

Server::~Server() { close(); }

bool Server::listen(const QString& socketPath, bool* live) {
  close();
  if (live) *live = false;
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                   [this] { onConnection(); });
  if (!open(socketPath, live, nullptr)) {
    server_.reset();
    return false;
  }
  path_ = socketPath;
  upSince_.start();
  watch_ = new QTimer(server_.get());
  watch_->setInterval(opts_.watchMs);
  QObject::connect(watch_, &QTimer::timeout, server_.get(), [this] { watch(); });
  watch_->start();
  retry_ = new QTimer(server_.get());
  retry_->setSingleShot(true);
  QObject::connect(retry_, &QTimer::timeout, server_.get(), [this] { retry(); });
  retryMs_ = opts_.retryMinMs;
  return true;
}

bool Server::open(const QString& socketPath, bool* live, QString* why) {
  if (!pathUsable(socketPath)) {
    if (why) *why = QStringLiteral("another user's file is in the way");
    return false;
  }
  // A socket that still answers belongs to a live instance; never take it away.
  if (accepting(socketPath, 50)) {
    if (live) *live = true;
    if (why) *why = QStringLiteral("another listener holds the socket");
    return false;
  }
  ::unlink(nativePath(socketPath).constData());
  if (!server_->listen(socketPath)) {
    if (why) *why = server_->errorString();
    return false;
  }
  made_ = Made();
  made_.fd = static_cast<int>(server_->socketDescriptor());
  struct stat st {};
  if (fstat(made_.fd, &st) == 0) {
    made_.sockDev = st.st_dev;
    made_.sockIno = st.st_ino;
  }
  if (lstat(nativePath(socketPath).constData(), &st) == 0) {
    made_.fileDev = st.st_dev;
    made_.fileIno = st.st_ino;
  }
  return true;
}

void Server::close() {
  path_.clear();
  served_.clear();
  watch_ = retry_ = nullptr;
  if (!server_) return;
  // The served connections and the timers go with it.
  server_->close();
  server_.reset();
}

// After a failed accept the local server still says it listens (and asking
// it for its descriptor then crashes), but it has closed its socket and
// removed the file. So both are checked against what was made: the
// descriptor still open on the same socket, and the file still in place.
bool Server::listening() const {
  if (!server_ || !server_->isListening() || path_.isEmpty()) return false;
  struct stat sock {};
  struct stat file {};
  return fstat(made_.fd, &sock) == 0 && sock.st_dev == made_.sockDev &&
         sock.st_ino == made_.sockIno && lstat(nativePath(path_).constData(), &file) == 0 &&
         S_ISSOCK(file.st_mode) && file.st_dev == made_.fileDev && file.st_ino == made_.fileIno;
}

void Server::watch() {
  if (path_.isEmpty() || listening()) return;
  stopReason_ = stopReason(*server_);
  retryLogged_ = false;
  watch_->stop();
  // A listener that stops again soon after it was made waits longer each
  // time; one that stayed up a while starts from the shortest wait.
  if (upSince_.elapsed() >= 30000) retryMs_ = opts_.retryMinMs;
  downSince_.start();
  retry_->start(retryMs_);
  retryMs_ = std::min(retryMs_ * 2, opts_.retryMaxMs);
}

void Server::retry() {
  if (path_.isEmpty()) return;
  QString why;
  bool opened = false;
  // The stopped server still names the path and removes it when closed:
  // close it only while no live listener holds the path.
  if (accepting(path_, 50)) {
    why = QStringLiteral("another listener holds the socket");
  } else {
    server_->close();
    opened = open(path_, nullptr, &why);
  }
  if (opened) {
    logChannel(LogLevel::Warn, "instance",
               QStringLiteral("single-instance socket stopped listening (%1); listening again after %2 s")
                   .arg(stopReason_, seconds(downSince_.elapsed())));
    upSince_.start();
    watch_->start();
    return;
  }
  if (!retryLogged_) {
    retryLogged_ = true;
    logChannel(LogLevel::Error, "instance-retry",
               QStringLiteral("single-instance socket stopped listening (%1) and cannot listen again yet "
                              "(%2); still trying")
                   .arg(stopReason_, why));
  }
  retry_->start(retryMs_);
  retryMs_ = std::min(retryMs_ * 2, opts_.retryMaxMs);
}

void Server::onConnection() {
  while (server_ && server_->hasPendingConnections()) {
    QLocalSocket* s = server_->nextPendingConnection();
    if (!s) break;
    // Someone else's: closed now, and deleted now, so a burst leaves nothing
    // behind.
    if (!peerIsSameUser(s->socketDescriptor())) {
      s->abort();
      delete s;
      continue;
    }
    // One more than we serve at once: the oldest goes, not the newcomer. A
    // real second start writes its line at once and reports success, so
    // turning the newest away would drop its request in silence while idle
    // connections held every place.
    while (served() >= opts_.maxConnections) evictOldest();
    served_.push_back(s);
    s->setReadBufferSize(kMaxLine + 1);
    QObject::connect(s, &QLocalSocket::disconnected, s, [this, s] { finish(s); });
    QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] { onData(s); });
    QTimer::singleShot(opts_.lineTimeoutMs, s, [this, s] { finish(s); });
    if (s->bytesAvailable() > 0) onData(s);
  }
}

void Server::evictOldest() {
  QLocalSocket* oldest = served_.front();
  // A line already on its way is taken, not lost.
  oldest->waitForReadyRead(0);
  if (oldest->canReadLine()) {
    onData(oldest);
    if (std::find(served_.begin(), served_.end(), oldest) == served_.end()) return;
  }
  // Deleted now, not later: a burst is taken in one turn of the event loop,
  // and sockets left for later would pile up for all of it.
  served_.erase(served_.begin());
  oldest->disconnect();
  oldest->abort();
  delete oldest;
}

void Server::finish(QLocalSocket* s) {
  const auto it = std::find(served_.begin(), served_.end(), s);
  if (it == served_.end()) return;
  served_.erase(it);
  s->abort();
  s->deleteLater();
}

void Server::onData(QLocalSocket* s) {
  // Wait for the whole line; a line longer than the bound is refused.
  if (!s->canReadLine()) {
    if (s->bytesAvailable() > kMaxLine) finish(s);
    return;
  }
  const QByteArray line = s->readLine(kMaxLine + 1);
  finish(s);
  if (line.size() > kMaxLine) return;
  const Request r = parseRequest(line);
  if (r.open && onRequest_) onRequest_(r);
}

namespace {

// The instance lock: in the data folder, or where the places keep one when
// no lock can be made there at all. False with `busy` when another process
// holds it; false without when none could be taken anywhere.
bool takeLock(const QString& lockPath, const std::vector<Place>& places, Lock& lock, bool& busy,
              Claimed& out) {
  busy = false;
  if (lock.tryLock(lockPath, &busy, &out.lockProblem)) {
    out.lockPath = lockPath;
    return true;
  }
  if (busy) return false;
  out.lockFellBack = true;
  for (const Place& p : places) {
    if (lock.tryLock(p.lockPath, &busy)) {
      out.lockPath = p.lockPath;
      return true;
    }
    if (busy) return false;
  }
  return false;
}

}  // namespace

ClaimResult claim(const QString& lockPath, const std::vector<Place>& places, const QByteArray& line,
                  Lock& lock, Server& server, int deadlineMs, Claimed* claimed) {
  Claimed none;
  Claimed& out = claimed ? *claimed : none;
  QElapsedTimer t;
  t.start();
  for (;;) {
    out = Claimed();
    for (const Place& p : places)
      if (handOver(p.socketPath, line, 300) == HandOver::Delivered) return ClaimResult::HandedOver;

    bool busy = false;
    // Without any lock at all (a data folder that cannot hold one, and
    // places that cannot either) the start still runs: there is nothing
    // else to keep it single.
    if (takeLock(lockPath, places, lock, busy, out) || !busy) {
      for (std::size_t i = 0; i < places.size() && !busy; ++i) {
        bool live = false;
        if (server.listen(places[i].socketPath, &live)) {
          out.socketPath = places[i].socketPath;
          out.fellBack = i > 0;
          return ClaimResult::Instance;
        }
        // A live listener that did not take the line: it has just begun
        // listening, or it is shutting down; ask it again.
        busy = live;
      }
      // Listening failed everywhere (a path too long for a socket, someone
      // else's file at the name): keep the lock, so a second start still
      // stays single, and run without the channel.
      if (!busy) return ClaimResult::Instance;
    }
    lock.release();
    if (t.elapsed() >= deadlineMs) {
      out = Claimed();
      return ClaimResult::Failed;
    }
    // The holder is starting, shutting down or unreachable; ask again shortly.
    QThread::msleep(100);
  }
}

}  // namespace instance
}  // namespace vl
