#include "ui/window/single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace vl {
namespace instance {

namespace {

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

}  // namespace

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

bool Lock::tryLock(const QString& path, bool* busy) {
  if (busy) *busy = false;
  for (const auto& h : held_)
    if (h.first == path) return true;
  const int fd = ::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    ::close(fd);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (busy) *busy = errno == EWOULDBLOCK;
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

Server::Server(OnRequest onRequest) : onRequest_(std::move(onRequest)) {}

Server::~Server() { close(); }

bool Server::listen(const QString& socketPath, bool* live) {
  close();
  if (live) *live = false;
  if (!pathUsable(socketPath)) return false;
  // A socket that still answers belongs to a live instance; never take it away.
  if (accepting(socketPath, 50)) {
    if (live) *live = true;
    return false;
  }
  ::unlink(nativePath(socketPath).constData());
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                   [this] { onConnection(); });
  if (!server_->listen(socketPath)) {
    server_.reset();
    return false;
  }
  return true;
}

void Server::close() {
  if (!server_) return;
  server_->close();
  server_.reset();
}

bool Server::listening() const { return server_ && server_->isListening(); }

void Server::onConnection() {
  while (server_ && server_->hasPendingConnections()) {
    QLocalSocket* s = server_->nextPendingConnection();
    if (!s) break;
    QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    if (!peerIsSameUser(s->socketDescriptor())) {
      s->abort();
      s->deleteLater();
      continue;
    }
    s->setReadBufferSize(kMaxLine + 1);
    QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] { onData(s); });
    if (s->bytesAvailable() > 0) onData(s);
  }
}

void Server::onData(QLocalSocket* s) {
  // Wait for the whole line; a line longer than the bound is refused.
  if (!s->canReadLine()) {
    if (s->bytesAvailable() > kMaxLine) s->disconnectFromServer();
    return;
  }
  const QByteArray line = s->readLine(kMaxLine + 1);
  s->disconnectFromServer();
  if (line.size() > kMaxLine) return;
  const Request r = parseRequest(line);
  if (r.open && onRequest_) onRequest_(r);
}

ClaimResult claim(const std::vector<Place>& places, const QByteArray& line, Lock& lock,
                  Server& server, int deadlineMs, Claimed* claimed) {
  Claimed none;
  Claimed& out = claimed ? *claimed : none;
  out = Claimed();
  QElapsedTimer t;
  t.start();
  for (;;) {
    for (const Place& p : places)
      if (handOver(p.socketPath, line, 300) == HandOver::Delivered) return ClaimResult::HandedOver;

    // The instance lock: the first place that can hold one. A lock someone
    // else holds means an instance is starting or shutting down.
    bool busy = false;
    std::size_t first = places.size();
    for (std::size_t i = 0; i < places.size() && !busy; ++i) {
      if (lock.tryLock(places[i].lockPath, &busy)) first = i;
      if (first < places.size()) break;
    }
    // No place can hold a lock at all (folders it cannot write, someone
    // else's files): nothing can be claimed, run without the channel.
    if (!busy && first == places.size()) return ClaimResult::Instance;

    for (std::size_t i = first; i < places.size() && !busy; ++i) {
      if (i != first && !lock.tryLock(places[i].lockPath, &busy)) continue;
      bool live = false;
      if (server.listen(places[i].socketPath, &live)) {
        out.socketPath = places[i].socketPath;
        out.fellBack = i > 0;
        return ClaimResult::Instance;
      }
      // A live listener without the lock: hand over to it next round.
      busy = live;
    }
    // Listening failed everywhere (a path too long for a socket, someone
    // else's file at the name): keep the lock, so our own starts still stay
    // single, and run without the channel.
    if (!busy) return ClaimResult::Instance;
    lock.release();
    if (t.elapsed() >= deadlineMs) return ClaimResult::Failed;
    // The holder is starting or shutting down; ask again shortly.
    QThread::msleep(100);
  }
}

}  // namespace instance
}  // namespace vl
