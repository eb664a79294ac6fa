#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "core/file_log.h"
#include "core/log.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/window/single_instance.h"

namespace vl {
namespace instance {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Gives up silently after five seconds, so the caller has to assert the outcome itself. The 20 ms
// given to each turn limits how long a burst of events can delay the next look at the condition.
void pumpUntil(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The instance lock's place in a data folder inside `tmp`.
QString dataLock(const test::TempDir& tmp) {
  const QString data = q(tmp.file("data"));
  EXPECT_TRUE(QDir().mkpath(data));
  return lockPathIn(data);
}

// The name becomes the tail of the socket's file name, so a slash in it would move the socket into
// another folder.
TEST(SingleInstance, UserNameNeverHoldsASlash) {
  EXPECT_EQ(userNameFrom("ana"), "ana");
  for (const char* bad : {"", "../../x", "a/b", "/"}) {
    SCOPED_TRACE(bad);
    const QString n = userNameFrom(bad);
    EXPECT_FALSE(n.isEmpty());
    EXPECT_FALSE(n.contains('/'));
  }
}

TEST(SingleInstance, PrivateRuntimeFolderIsUsedOnlyWhenOthersCannotEnter) {
  test::TempDir tmp;
  const QString rt = q(tmp.file("rt"));
  const QString shared = q(tmp.file("shared"));
  QDir().mkpath(rt);
  QDir().mkpath(shared);

  // mkpath() leaves the mode to the umask, so the bits are set by hand before each expectation
  // that depends on them.
  chmod(rt.toLocal8Bit().constData(), 0700);
  Place p = placeFor(rt, shared, "ana");
  EXPECT_TRUE(p.privateFolder);
  EXPECT_EQ(p.socketPath, rt + "/quorvell-velmora-ana");
  EXPECT_EQ(p.lockPath, p.socketPath + ".lock");

  // The owner stays the same and only the mode varies: 0710 lets just the group enter and 0701
  // just the others. A single enter bit is enough to lose the private folder.
  for (mode_t m : {0755, 0710, 0701}) {
    chmod(rt.toLocal8Bit().constData(), m);
    p = placeFor(rt, shared, "ana");
    EXPECT_FALSE(p.privateFolder) << std::oct << m;
    EXPECT_EQ(p.socketPath, shared + "/quorvell-velmora-ana");
  }
  // Unset, relative or missing runtime folders fall back too.
  for (const QString& r : {QString(), QString("rel/dir"), rt + "/missing"})
    EXPECT_FALSE(placeFor(r, shared, "ana").privateFolder) << r.toStdString();
}

TEST(SingleInstance, OnlyAbsentPathsOrOwnSocketsAreUsable) {
  test::TempDir tmp;
  const QString file = q(tmp.file("plain"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_TRUE(pathUsable(q(tmp.file("absent"))));
  EXPECT_FALSE(pathUsable(file));  // not a socket: never removed
  // The link leads to an existing folder, so the path is neither absent nor a socket, whether or
  // not the link is followed.
  const QString link = q(tmp.file("link"));
  ASSERT_EQ(symlink("/tmp", link.toLocal8Bit().constData()), 0);
  EXPECT_FALSE(pathUsable(link));

  const QString sock = q(tmp.file("s"));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.toLocal8Bit().constData());
  // bind() alone creates the socket file. Without listen() nobody could connect, so the verdict
  // below rests on what the file is and not on a server answering.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(pathUsable(sock));
  close(fd);
}

TEST(SingleInstance, RequestLines) {
  // With the first argument true the page is dropped: "pin" leaves no trace in the line.
  EXPECT_EQ(requestLine(true, "pin"), QByteArray("nen\n"));
  EXPECT_EQ(requestLine(false, "canh-bao"), QByteArray("mo canh-bao\n"));
  // An empty page still leaves the space after "mo".
  EXPECT_EQ(requestLine(false, ""), QByteArray("mo \n"));
  EXPECT_EQ(requestLine(false, QString::fromUtf8("c\xC3\xA0i")), QByteArray("mo c\xC3\xA0i\n"));

  // The two lines with an embedded NUL carry explicit lengths, 12 and 9 bytes, because a plain
  // literal would end at the NUL. Parsing stops there too: the first still yields "pin", the
  // second is just "n" and opens nothing.
  struct {
    QByteArray line;
    bool open;
    const char* page;
  } cases[] = {
      {"mo canh-bao\n", true, "canh-bao"},
      {"mo \n", true, ""},
      {"mox\n", true, ""},  // "mo" and one more letter: front only
      {"mo\n", true, ""},
      {"  mo pin  \r\n", true, "pin"},
      {QByteArray("mo pin\0junk\n", 12), true, "pin"},
      {QByteArray("n\0mo pin\n", 9), false, ""},
      {"nen\n", false, ""},
      {"MO pin\n", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    const Request r = parseRequest(c.line);
    EXPECT_EQ(r.open, c.open);
    EXPECT_EQ(r.page, QString(c.page));
  }
}

TEST(SingleInstance, LockIsHeldByOneClaimAtATime) {
  test::TempDir tmp;
  const QString path = q(tmp.file("l.lock"));
  // Both locks live in one process, where POSIX record locks would not conflict, so the exclusion
  // has to work per Lock object and not per process.
  Lock a, b;
  EXPECT_TRUE(a.tryLock(path));
  EXPECT_FALSE(b.tryLock(path));
  a.release();
  EXPECT_TRUE(b.tryLock(path));
  // A lock path that is a symbolic link is never followed.
  const QString link = q(tmp.file("link.lock"));
  ASSERT_EQ(symlink(path.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  Lock c;
  EXPECT_FALSE(c.tryLock(link));
}

// Filled by the server's callback through a captured reference, so the tests declare it before the
// Server and it outlives that server.
struct Received {
  std::vector<Request> requests;
};

TEST(SingleInstance, ServerTakesOneLinePerConnection) {
  test::ensureApp();
  test::TempDir tmp;
  const QString path = q(tmp.file("sock"));
  Received got;
  Server server([&got](const Request& r) { got.requests.push_back(r); });
  ASSERT_TRUE(server.listen(path));
  struct stat st {};
  ASSERT_EQ(lstat(path.toLocal8Bit().constData(), &st), 0);
  // 077 masks the group and other bits: 0700 gives 0, while 0755 would give 055.
  EXPECT_EQ(st.st_mode & 077, 0u);  // this user only

  EXPECT_EQ(handOver(path, requestLine(false, "pin"), 300), HandOver::Delivered);
  EXPECT_EQ(handOver(path, requestLine(true, ""), 300), HandOver::Delivered);
  // Delivered means the bytes went over, not that they made sense: an unknown line counts as
  // delivered too.
  EXPECT_EQ(handOver(path, "garbage\n", 300), HandOver::Delivered);
  EXPECT_EQ(handOver(path, requestLine(false, "may"), 300), HandOver::Delivered);
  pumpUntil([&] { return got.requests.size() >= 2; });
  // The wait above ends at two requests. These extra turns give a stray third one time to arrive,
  // which the exact count below would catch.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(got.requests.size(), 2u);  // "nen" and garbage ask for nothing
  EXPECT_EQ(got.requests[0].page, "pin");
  EXPECT_EQ(got.requests[1].page, "may");
}

TEST(SingleInstance, OverlongLineIsDropped) {
  test::ensureApp();
  test::TempDir tmp;
  const QString path = q(tmp.file("sock"));
  Received got;
  Server server([&got](const Request& r) { got.requests.push_back(r); });
  ASSERT_TRUE(server.listen(path));
  QLocalSocket s;
  s.connectToServer(path);
  ASSERT_TRUE(s.waitForConnected(1000));
  // The line begins like a valid request and ends with a newline, so its length, 2 * kMaxLine + 4
  // bytes, is the only ground for dropping it.
  s.write("mo " + QByteArray(kMaxLine * 2, 'a') + "\n");
  s.flush();
  // Waits for the server to hang up. The state is tested first, so the 10 ms read wait runs only
  // once the socket has left the connected state.
  pumpUntil([&] { return s.state() != QLocalSocket::ConnectedState && !s.waitForReadyRead(10); });
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(got.requests.empty());
}

// A raw client of the channel: connects, may write, and tells when the
// server has closed its end.
class Client {
 public:
  explicit Client(const QString& path) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.toLocal8Bit().constData());
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return connected_; }
  void send(const QByteArray& bytes) {
    EXPECT_EQ(::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL), bytes.size());
  }
  bool closedByServer() const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK) <= 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

TEST(SingleInstance, ConnectionWithoutAWholeLineInTimeIsClosed) {
  test::ensureApp();
  test::TempDir tmp;
  const QString path = q(tmp.file("sock"));
  Received got;
  Server::Options o;
  o.lineTimeoutMs = 100;
  Server server([&got](const Request& r) { got.requests.push_back(r); }, o);
  ASSERT_TRUE(server.listen(path));
  for (const QByteArray& sent : {QByteArray(), QByteArray("mo pi")}) {
    SCOPED_TRACE(sent.toStdString());
    Client c(path);
    ASSERT_TRUE(c.connected());
    if (!sent.isEmpty()) c.send(sent);
    pumpUntil([&] { return c.closedByServer(); });
    EXPECT_TRUE(c.closedByServer());
    pumpUntil([&] { return server.served() == 0; });
    EXPECT_EQ(server.served(), 0);
  }
  EXPECT_TRUE(got.requests.empty());
  // The channel still takes the next line.
  EXPECT_EQ(handOver(path, requestLine(false, "pin"), 300), HandOver::Delivered);
  pumpUntil([&] { return !got.requests.empty(); });
  ASSERT_EQ(got.requests.size(), 1u);
  EXPECT_EQ(got.requests[0].page, "pin");
}

TEST(SingleInstance, OnlyAFewConnectionsAreServedAtOnce) {
  test::ensureApp();
  test::TempDir tmp;
  const QString path = q(tmp.file("sock"));
  Received got;
  Server::Options o;
  o.maxConnections = 3;
  o.lineTimeoutMs = 60000;  // the idle ones stay unless pushed out
  Server server([&got](const Request& r) { got.requests.push_back(r); }, o);
  ASSERT_TRUE(server.listen(path));
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 3; ++i) {
    idle.push_back(std::make_unique<Client>(path));
    pumpUntil([&] { return server.served() == i + 1; });
  }
  ASSERT_EQ(server.served(), 3);

  // One more closes the oldest idle one, never more than three are held.
  Client extra(path);
  ASSERT_TRUE(extra.connected());
  pumpUntil([&] { return idle[0]->closedByServer(); });
  EXPECT_TRUE(idle[0]->closedByServer());
  EXPECT_FALSE(extra.closedByServer());
  EXPECT_FALSE(idle[1]->closedByServer());
  EXPECT_FALSE(idle[2]->closedByServer());
  EXPECT_EQ(server.served(), 3);

  // A real second start while every place is held by idle ones is served.
  EXPECT_EQ(handOver(path, requestLine(false, "may"), 300), HandOver::Delivered);
  pumpUntil([&] { return !got.requests.empty(); });
  ASSERT_EQ(got.requests.size(), 1u);
  EXPECT_EQ(got.requests[0].page, "may");
  EXPECT_LE(server.served(), 3);

  // An idle one that already holds its line when pushed out is served, not dropped.
  extra.send("mo pin\n");
  Client another(path);
  pumpUntil([&] { return got.requests.size() == 2; });
  ASSERT_EQ(got.requests.size(), 2u);
  EXPECT_EQ(got.requests[1].page, "pin");
}

class CapturedLog final : public Logger {
 public:
  CapturedLog() { setGlobalLogger(this); }
  ~CapturedLog() override { setGlobalLogger(nullptr); }
  void log(const LogLine& line) override { lines.push_back(line); }
  std::vector<LogLine> lines;
};

// Puts the soft limit on open files back when it goes.
class FileLimit {
 public:
  FileLimit() { getrlimit(RLIMIT_NOFILE, &old_); }
  ~FileLimit() { restore(); }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;
  // No descriptor can be opened from now on.
  bool exhaust() {
    const int lowest = dup(0);
    if (lowest < 0) return false;
    close(lowest);
    rlimit low = old_;
    low.rlim_cur = static_cast<rlim_t>(lowest);
    return setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  void restore() { setrlimit(RLIMIT_NOFILE, &old_); }

 private:
  rlimit old_{};
};

// Makes the server's next accept fail for want of descriptors, which makes
// the local server close itself and remove its socket file.
void failNextAccept(Server& server, const QString& path) {
  Client c(path);  // made before the limit, so only the accept lacks one
  FileLimit limit;
  ASSERT_TRUE(limit.exhaust());
  pumpUntil([&] { return !server.listening() || c.closedByServer(); });
  limit.restore();
  EXPECT_TRUE(c.closedByServer());
}

Server::Options quickRetries() {
  Server::Options o;
  o.watchMs = 20;
  o.retryMinMs = 10;
  o.retryMaxMs = 40;
  return o;
}

// The listener is made again, says so once in the diagnostic log, and the
// channel takes lines as before.
TEST(SingleInstance, ListenerComesBackAfterAFailedAccept) {
  test::ensureApp();
  test::TempDir tmp;
  const QString path = q(tmp.file("sock"));
  CapturedLog log;
  Received got;
  Server server([&got](const Request& r) { got.requests.push_back(r); }, quickRetries());
  ASSERT_TRUE(server.listen(path));
  failNextAccept(server, path);
  pumpUntil([&] { return server.listening() && !log.lines.empty(); });
  EXPECT_TRUE(server.listening());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(std::string(log.lines[0].component), "instance");
  EXPECT_NE(log.lines[0].detail.find("listening again"), std::string::npos) << log.lines[0].detail;

  EXPECT_EQ(handOver(path, requestLine(false, "pin"), 300), HandOver::Delivered);
  pumpUntil([&] { return !got.requests.empty(); });
  ASSERT_EQ(got.requests.size(), 1u);
  // Closed on purpose, it stays closed.
  server.close();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_FALSE(server.listening());
  EXPECT_EQ(log.lines.size(), 1u);
}

// Another listener that took the path meanwhile keeps it while it lives; the
// stopped one says once that it cannot listen yet and comes back after.
TEST(SingleInstance, ListenerThatStoppedNeverTakesALiveSocket) {
  test::ensureApp();
  test::TempDir tmp;
  const QString path = q(tmp.file("sock"));
  CapturedLog log;
  Server server(nullptr, quickRetries());
  ASSERT_TRUE(server.listen(path));
  failNextAccept(server, path);
  Received got;
  Server other([&got](const Request& r) { got.requests.push_back(r); });
  ASSERT_TRUE(other.listen(path));
  pumpUntil([&] { return !log.lines.empty(); });
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(other.listening());
  EXPECT_FALSE(server.listening());
  EXPECT_EQ(handOver(path, requestLine(false, "may"), 300), HandOver::Delivered);
  pumpUntil([&] { return !got.requests.empty(); });
  EXPECT_EQ(got.requests.size(), 1u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(std::string(log.lines[0].component), "instance-retry");

  other.close();
  pumpUntil([&] { return server.listening(); });
  EXPECT_TRUE(server.listening());
  EXPECT_TRUE(accepting(path, 300));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(std::string(log.lines[1].component), "instance");
}

TEST(SingleInstance, NoInstanceWhenNothingListens) {
  test::ensureApp();
  test::TempDir tmp;
  EXPECT_EQ(handOver(q(tmp.file("none")), "mo \n", 300), HandOver::NoInstance);
  // A leftover socket of a dead instance does not count as one.
  Server dead(nullptr);
  const QString path = q(tmp.file("left"));
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.toLocal8Bit().constData());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // close() does not unlink the path: the socket file stays behind and connecting to it is
  // refused, just as after a crash.
  close(fd);
  EXPECT_EQ(handOver(path, "mo \n", 300), HandOver::NoInstance);
  // ...and is replaced by the next listener.
  EXPECT_TRUE(dead.listen(path));
  // A real connection shows that the path now leads to the new listener and not merely to the old
  // file.
  EXPECT_TRUE(accepting(path, 300));
}

TEST(SingleInstance, LiveSocketIsNeverTakenAway) {
  test::ensureApp();
  test::TempDir tmp;
  const QString path = q(tmp.file("sock"));
  Server first(nullptr), second(nullptr);
  ASSERT_TRUE(first.listen(path));
  EXPECT_FALSE(second.listen(path));
  // Both checks are needed: had the socket file been removed, first would still count as listening
  // but could no longer be reached.
  EXPECT_TRUE(first.listening());
  EXPECT_TRUE(accepting(path, 300));
}

TEST(SingleInstance, ClaimHandsOverToTheHolderOrBecomesTheInstance) {
  test::ensureApp();
  test::TempDir tmp;
  chmod(tmp.path().c_str(), 0700);
  const Place place = placeFor(q(tmp.path()), q(tmp.path()), "t");
  const QString data = dataLock(tmp);
  Received got;
  Lock lockA;
  Server a([&got](const Request& r) { got.requests.push_back(r); });
  Claimed claimed;
  ASSERT_EQ(claim(data, {place}, "mo \n", lockA, a, 1000, &claimed), ClaimResult::Instance);
  EXPECT_TRUE(lockA.held());
  EXPECT_EQ(claimed.lockPath, data);
  EXPECT_FALSE(claimed.lockFellBack);
  EXPECT_TRUE(a.listening());

  Lock lockB;
  Server b(nullptr);
  EXPECT_EQ(claim(data, {place}, requestLine(false, "pin"), lockB, b, 1000), ClaimResult::HandedOver);
  EXPECT_FALSE(lockB.held());
  EXPECT_FALSE(b.listening());
  pumpUntil([&] { return !got.requests.empty(); });
  ASSERT_EQ(got.requests.size(), 1u);
  EXPECT_EQ(got.requests[0].page, "pin");

  // The holder stops answering (shutting down) but keeps the lock: a start
  // does not become a second instance; it gives up once the deadline passes.
  a.close();
  Lock lockC;
  Server c(nullptr);
  EXPECT_EQ(claim(data, {place}, "mo \n", lockC, c, 300), ClaimResult::Failed);
  EXPECT_FALSE(c.listening());

  // Once the holder is gone, the next start becomes the instance.
  lockA.release();
  EXPECT_EQ(claim(data, {place}, "mo \n", lockC, c, 1000), ClaimResult::Instance);
  EXPECT_TRUE(c.listening());
}

// A private folder whose socket path is longer than a socket name may be.
QString longPrivateFolder(const test::TempDir& tmp, const char* name) {
  // 120 characters are fine for a folder name but exceed the 108 bytes Linux has for a whole
  // socket path. With mode 0700 the folder still counts as private and is offered as a place.
  const QString dir = q(tmp.file(name)) + "/" + QString(120, 'x');
  EXPECT_TRUE(QDir().mkpath(dir));
  chmod(dir.toLocal8Bit().constData(), 0700);
  return dir;
}

TEST(SingleInstance, FallbackPlaceOnlyAfterThePrivateFolder) {
  test::TempDir tmp;
  chmod(tmp.path().c_str(), 0700);
  const std::vector<Place> both = placesFor(q(tmp.path()), "/tmp", "t");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_TRUE(both[0].privateFolder);
  EXPECT_EQ(both[1].socketPath, "/tmp/quorvell-velmora-t");
  // Without a runtime folder only the shared place is left.
  EXPECT_EQ(placesFor(QString(), "/tmp", "t").size(), 1u);
}

// Listening fails in the private folder (a path too long for a socket): the
// channel moves to the temporary folder and a second start hands over to it.
TEST(SingleInstance, ChannelFallsBackWhenTheFirstPlaceCannotListen) {
  test::ensureApp();
  test::TempDir tmp;
  chmod(tmp.path().c_str(), 0700);
  QDir().mkpath(q(tmp.file("tmp")));
  const std::vector<Place> places = placesFor(longPrivateFolder(tmp, "run"), q(tmp.file("tmp")), "t");
  ASSERT_EQ(places.size(), 2u);
  const QString data = dataLock(tmp);

  Received got;
  Lock lockA;
  Server a([&got](const Request& r) { got.requests.push_back(r); });
  Claimed claimed;
  ASSERT_EQ(claim(data, places, "mo \n", lockA, a, 300, &claimed), ClaimResult::Instance);
  EXPECT_EQ(claimed.socketPath, places[1].socketPath);
  EXPECT_TRUE(claimed.fellBack);
  EXPECT_EQ(claimed.lockPath, data);
  EXPECT_TRUE(a.listening());

  Lock lockB;
  Server b(nullptr);
  EXPECT_EQ(claim(data, places, requestLine(false, "pin"), lockB, b, 300), ClaimResult::HandedOver);
  pumpUntil([&] { return !got.requests.empty(); });
  ASSERT_EQ(got.requests.size(), 1u);
  EXPECT_EQ(got.requests[0].page, "pin");
}

// The lock is always the data folder's, whatever the shared folder holds
// under the channel's names: a second start never becomes a second
// instance, even when the first one could not listen anywhere.
TEST(SingleInstance, LockIsTakenInTheDataFolderWhateverTheSharedFolderHolds) {
  test::ensureApp();
  enum class Plant { Nothing, Folder, Link };
  const struct {
    const char* name;
    Plant lock;
    bool socketFile;  // a plain file where the socket would go
  } cases[] = {
      {"nothing planted", Plant::Nothing, false},
      {"folder at the lock, file at the socket", Plant::Folder, true},
      {"link at the lock, file at the socket", Plant::Link, true},
      {"link at the lock only", Plant::Link, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    const QString shared = q(tmp.file("shared"));
    QDir().mkpath(shared);
    const std::vector<Place> places = placesFor(QString(), shared, "t");
    ASSERT_EQ(places.size(), 1u);
    if (c.lock == Plant::Folder) {
      ASSERT_TRUE(QDir().mkpath(places[0].lockPath));
    } else if (c.lock == Plant::Link) {
      ASSERT_EQ(symlink(tmp.file("elsewhere").c_str(), places[0].lockPath.toLocal8Bit().constData()), 0);
    }
    if (c.socketFile) {
      QFile f(places[0].socketPath);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString data = dataLock(tmp);

    Lock lockA;
    Server a(nullptr);
    Claimed claimed;
    ASSERT_EQ(claim(data, places, "nen\n", lockA, a, 300, &claimed), ClaimResult::Instance);
    EXPECT_EQ(claimed.lockPath, data);
    EXPECT_FALSE(claimed.lockFellBack);
    EXPECT_EQ(a.listening(), !c.socketFile);

    Lock lockB;
    Server b(nullptr);
    const ClaimResult second = claim(data, places, "nen\n", lockB, b, 300);
    EXPECT_EQ(second, c.socketFile ? ClaimResult::Failed : ClaimResult::HandedOver);
    EXPECT_FALSE(lockB.held());
    EXPECT_FALSE(b.listening());
  }
}

// A data folder that cannot hold a lock at all: the lock goes to the
// channel's place instead, and a second start still stays single.
TEST(SingleInstance, LockFallsBackWhenTheDataFolderCannotHoldOne) {
  test::ensureApp();
  test::TempDir tmp;
  chmod(tmp.path().c_str(), 0700);
  const Place place = placeFor(q(tmp.path()), q(tmp.path()), "t");
  const QString data = dataLock(tmp);
  ASSERT_TRUE(QDir().mkpath(data));  // a folder in the lock's place

  Lock lockA;
  Server a(nullptr);
  Claimed claimed;
  ASSERT_EQ(claim(data, {place}, "mo \n", lockA, a, 300, &claimed), ClaimResult::Instance);
  EXPECT_TRUE(claimed.lockFellBack);
  EXPECT_EQ(claimed.lockPath, place.lockPath);
  EXPECT_EQ(claimed.lockProblem, "a folder is in the way");
  EXPECT_TRUE(a.listening());

  a.close();  // unreachable, but the lock is still held
  Lock lockB;
  Server b(nullptr);
  EXPECT_EQ(claim(data, {place}, "mo \n", lockB, b, 300), ClaimResult::Failed);
  EXPECT_FALSE(b.listening());
}

// Where no place takes the socket the instance runs without the channel but
// keeps its lock: a second start never becomes a second instance.
TEST(SingleInstance, NoPlaceListensRunsWithoutTheChannelAndStaysSingle) {
  test::ensureApp();
  test::TempDir tmp;
  const std::vector<Place> places =
      placesFor(longPrivateFolder(tmp, "run"), longPrivateFolder(tmp, "tmp"), "t");
  ASSERT_EQ(places.size(), 2u);
  const QString data = dataLock(tmp);
  Lock lockA;
  Server a(nullptr);
  Claimed claimed;
  claimed.socketPath = "stale";
  ASSERT_EQ(claim(data, places, "mo \n", lockA, a, 300, &claimed), ClaimResult::Instance);
  EXPECT_TRUE(claimed.socketPath.isEmpty());
  EXPECT_FALSE(a.listening());
  EXPECT_TRUE(lockA.held());

  Lock lockB;
  Server b(nullptr);
  EXPECT_EQ(claim(data, places, "mo \n", lockB, b, 300), ClaimResult::Failed);
  EXPECT_FALSE(lockB.held());
  lockA.release();
  EXPECT_EQ(claim(data, places, "mo \n", lockB, b, 300), ClaimResult::Instance);
  EXPECT_TRUE(lockB.held());
}

TEST(SingleInstance, ForeignFileAtTheNameIsLeftAlone) {
  test::ensureApp();
  test::TempDir tmp;
  const Place place = placeFor(QString(), q(tmp.path()), "t");
  // Not a socket: something this program must not remove.
  QFile f(place.socketPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("keep");
  f.close();
  Lock lock;
  Server s(nullptr);
  Claimed claimed;
  EXPECT_EQ(claim(dataLock(tmp), {place}, "mo \n", lock, s, 300, &claimed), ClaimResult::Instance);
  EXPECT_TRUE(claimed.socketPath.isEmpty());
  EXPECT_FALSE(s.listening());
  EXPECT_TRUE(lock.held());  // our own second start still stays single
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "keep");
}

}  // namespace
}  // namespace instance
}  // namespace vl
