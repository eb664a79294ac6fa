/*
 * Drives the single-instance logic against real sockets, lock files and permission bits in
 * temporary folders. A start turns its folders and user name into candidate places, and claim()
 * works through them with a Lock and a Server until it becomes the instance, hands its request
 * line to the running one, or gives up. The lock decides who is the instance, while the socket
 * only carries requests, so the two are checked separately. The tests play both ends of the
 * channel from one thread, so a received request is looked at only after the event loop has been
 * pumped.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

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
  // Mode 0700 makes the folder pass as private. Both folder arguments are the same one, so the
  // paths would not differ in the fallback either.
  chmod(tmp.path().c_str(), 0700);
  const Place place = placeFor(q(tmp.path()), q(tmp.path()), "t");
  Received got;
  Lock lockA;
  Server a([&got](const Request& r) { got.requests.push_back(r); });
  ASSERT_EQ(claim({place}, "mo \n", lockA, a, 1000), ClaimResult::Instance);
  EXPECT_TRUE(lockA.held());
  EXPECT_TRUE(a.listening());

  Lock lockB;
  Server b(nullptr);
  EXPECT_EQ(claim({place}, requestLine(false, "pin"), lockB, b, 1000), ClaimResult::HandedOver);
  // A start that handed its request over keeps neither lock nor socket, so its exit cannot disturb
  // the holder.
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
  EXPECT_EQ(claim({place}, "mo \n", lockC, c, 300), ClaimResult::Failed);
  EXPECT_FALSE(c.listening());

  // Once the holder is gone, the next start becomes the instance.
  lockA.release();
  // The same lock and server objects are used again, so a failed claim must leave them fit for
  // another try.
  EXPECT_EQ(claim({place}, "mo \n", lockC, c, 1000), ClaimResult::Instance);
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

// Listening fails where the lock could be taken (a path too long for a
// socket) or no lock can be made there at all: the channel moves to the
// temporary folder and a second start hands over to it.
TEST(SingleInstance, ChannelFallsBackWhenTheFirstPlaceCannotListen) {
  test::ensureApp();
  struct Case {
    const char* name;
    bool longPath;  // else: a folder sits where the lock file would go
  } cases[] = {{"socket path too long", true}, {"lock cannot be made", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    chmod(tmp.path().c_str(), 0700);
    QString runtime = q(tmp.path()) + "/run";
    if (c.longPath) {
      runtime = longPrivateFolder(tmp, "run");
    } else {
      QDir().mkpath(runtime);
      chmod(runtime.toLocal8Bit().constData(), 0700);
    }
    QDir().mkpath(q(tmp.file("tmp")));
    const std::vector<Place> places = placesFor(runtime, q(tmp.file("tmp")), "t");
    ASSERT_EQ(places.size(), 2u);
    if (!c.longPath) {
      // A folder at the lock's path cannot be opened for writing as a lock file, so no claim can
      // succeed in the first place.
      ASSERT_TRUE(QDir().mkpath(places[0].lockPath));
    }

    Received got;
    Lock lockA;
    Server a([&got](const Request& r) { got.requests.push_back(r); });
    Claimed claimed;
    ASSERT_EQ(claim(places, "mo \n", lockA, a, 300, &claimed), ClaimResult::Instance);
    EXPECT_EQ(claimed.socketPath, places[1].socketPath);
    EXPECT_TRUE(claimed.fellBack);
    EXPECT_TRUE(a.listening());
    EXPECT_TRUE(lockA.held());

    Lock lockB;
    Server b(nullptr);
    // The second start meets the same obstacle in the first place and has to go on to the second
    // to find the running instance.
    EXPECT_EQ(claim(places, requestLine(false, "pin"), lockB, b, 300), ClaimResult::HandedOver);
    pumpUntil([&] { return !got.requests.empty(); });
    ASSERT_EQ(got.requests.size(), 1u);
    EXPECT_EQ(got.requests[0].page, "pin");
  }
}

// Where no place takes the socket the instance runs without the channel but
// keeps its lock: a second start never becomes a second instance.
TEST(SingleInstance, NoPlaceListensRunsWithoutTheChannelAndStaysSingle) {
  test::ensureApp();
  test::TempDir tmp;
  const std::vector<Place> places =
      placesFor(longPrivateFolder(tmp, "run"), longPrivateFolder(tmp, "tmp"), "t");
  ASSERT_EQ(places.size(), 2u);
  Lock lockA;
  Server a(nullptr);
  Claimed claimed;
  // A leftover value shows that claim() resets the result even when no socket could be opened.
  claimed.socketPath = "stale";
  ASSERT_EQ(claim(places, "mo \n", lockA, a, 300, &claimed), ClaimResult::Instance);
  EXPECT_TRUE(claimed.socketPath.isEmpty());
  EXPECT_FALSE(a.listening());
  EXPECT_TRUE(lockA.held());

  Lock lockB;
  Server b(nullptr);
  // The lock is taken and nobody answers, so this start can neither become the instance nor hand
  // over.
  EXPECT_EQ(claim(places, "mo \n", lockB, b, 300), ClaimResult::Failed);
  EXPECT_FALSE(lockB.held());
  lockA.release();
  EXPECT_EQ(claim(places, "mo \n", lockB, b, 300), ClaimResult::Instance);
  EXPECT_TRUE(lockB.held());
}

TEST(SingleInstance, ForeignFileAtTheNameIsLeftAlone) {
  test::ensureApp();
  test::TempDir tmp;
  // A null runtime folder selects the shared one, and the foreign file is put exactly at the
  // socket path chosen there.
  const Place place = placeFor(QString(), q(tmp.path()), "t");
  // Not a socket: something this program must not remove.
  QFile f(place.socketPath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("keep");
  f.close();
  Lock lock;
  Server s(nullptr);
  Claimed claimed;
  EXPECT_EQ(claim({place}, "mo \n", lock, s, 300, &claimed), ClaimResult::Instance);
  EXPECT_TRUE(claimed.socketPath.isEmpty());
  EXPECT_FALSE(s.listening());
  EXPECT_TRUE(lock.held());  // our own second start still stays single
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "keep");
}

}  // namespace
}  // namespace instance
}  // namespace vl
