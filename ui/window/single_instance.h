#pragma once
// The single-instance channel: a per-user local socket with a one-line text
// protocol. A second start hands its request line to the running instance
// and exits; the first start claims the channel (the instance lock, held for
// the instance's whole life, then the socket) before it builds its window, so
// two quick starts cannot both become instances.
//
// The instance lock lives in the data folder, which only the user can write,
// so nobody else can take it away or plant a file in its place. The socket
// lives in the user's private runtime folder when there is one; otherwise,
// or when it cannot be listened on there (a path too long for a socket, a
// folder it cannot write), in the shared temporary folder, where a path
// owned by someone else is never used or removed. Both sides check that the
// peer runs as the same user.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace vl {
namespace instance {

constexpr const char kNamePrefix[] = "quorvell-velmora-";
// The instance lock's file in the data folder.
constexpr const char kLockFileName[] = "instance.lock";
// Longest request line taken from a connection; longer ones are dropped.
constexpr int kMaxLine = 4096;
// A second start writes its line at once; a connection without a whole line
// after this long is closed.
constexpr int kLineTimeoutMs = 2000;
// Connections served at the same time; one more closes the oldest at once.
constexpr int kMaxConnections = 8;

// `USER`, or the password database's name for this user when `USER` is
// empty or holds a "/".
QString userName();
QString userNameFrom(const QString& envUser);

// Where the channel lives.
struct Place {
  QString socketPath;  // absolute
  QString lockPath;    // socketPath + ".lock", for a data folder that cannot hold the lock
  bool privateFolder = false;  // in a folder only this user can enter
};

// The instance lock's path in `dataDir`.
QString lockPathIn(const QString& dataDir);

// Whether `dir` is a folder owned by this user that nobody else may enter.
bool isPrivateFolder(const QString& dir);
// The place in `runtimeDir` when it is a private folder, else in `tmpDir`.
Place placeFor(const QString& runtimeDir, const QString& tmpDir, const QString& user);
// Where to try, in order: placeFor's place, then, when that is in the
// runtime folder, the temporary folder's place as the fallback.
std::vector<Place> placesFor(const QString& runtimeDir, const QString& tmpDir, const QString& user);
// The places from XDG_RUNTIME_DIR, the temporary folder and userName().
std::vector<Place> defaultPlaces();

// Whether nothing is at `path`, or a socket owned by this user is.
bool pathUsable(const QString& path);
// Whether the process at the other end of a connected local socket runs as
// this user.
bool peerIsSameUser(qintptr fd);

// "nen" when started in the background, else "mo " and the page code; each
// followed by a line feed.
QByteArray requestLine(bool background, const QString& page);

// What a received line asks for: open (and bring the window to the front),
// with the page code from the fourth character on.
struct Request {
  bool open = false;
  QString page;
};
Request parseRequest(const QByteArray& line);

enum class HandOver {
  Delivered,   // the running instance took the whole line
  NoInstance,  // nobody of this user listens there
  Failed,      // connected, but the line could not be written
};
// Connects within `waitMs`, checks the peer, writes the line and waits up to
// `waitMs` for it to be written.
HandOver handOver(const QString& socketPath, const QByteArray& line, int waitMs);

// The claim of the channel: the lock files taken, held until destruction.
class Lock {
 public:
  Lock() = default;
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  // Takes the lock at `path` too (true when already held). False when another
  // process holds it, which `busy` reports, or when the file cannot be made
  // or is not this user's, which `why` words.
  bool tryLock(const QString& path, bool* busy = nullptr, QString* why = nullptr);
  bool held() const { return !held_.empty(); }
  void release();

 private:
  std::vector<std::pair<QString, int>> held_;  // path, descriptor
};

// The running instance's end of the channel. Each accepted connection from
// this user gets its line read (at most kMaxLine bytes) and is closed; a



//
// The listener can stop on its own: the local server closes itself when an
// accept fails (too many open files) and takes its socket file with it.
// While it should listen, a light check notices that, and the socket is made
// again after a short back-off that grows while it keeps failing. The
// diagnostic log gets one line when it listens again, and one more when the
// first try to do so failed.
class Server {
 public:
  using OnRequest = std::function<void(const Request&)>;
  struct Options {
    int lineTimeoutMs = kLineTimeoutMs;
    int maxConnections = kMaxConnections;
    int watchMs = 1000;       // how often the listener is checked
    int retryMinMs = 200;     // first wait before it is made again
    int retryMaxMs = 5000;    // longest wait between tries
  };
  explicit Server(OnRequest onRequest);
  Server(OnRequest onRequest, const Options& options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Removes a stale socket at the path (only one of this user's that no
  // longer accepts connections) and listens there, user only. On failure
  // `live` tells whether a listener that still answers holds the path.
  bool listen(const QString& socketPath, bool* live = nullptr);
  // Stops listening for good: no connection is taken any more.
  void close();
  bool listening() const;
  // Connections being served now.
  int served() const { return static_cast<int>(served_.size()); }

 private:
  bool open(const QString& socketPath, bool* live, QString* why);
  void evictOldest();
  void onConnection();
  void onData(QLocalSocket* socket);
  void finish(QLocalSocket* socket);
  void watch();
  void retry();

  OnRequest onRequest_;
  Options opts_;
  std::unique_ptr<QLocalServer> server_;
  QString path_;  // where it should listen; empty once closed
  struct Made {  // the listening socket and its file, as made
    int fd = -1;
    dev_t sockDev = 0;
    ino_t sockIno = 0;
    dev_t fileDev = 0;
    ino_t fileIno = 0;
  } made_;
  std::vector<QLocalSocket*> served_;
  QTimer* watch_ = nullptr;  // children of server_
  QTimer* retry_ = nullptr;
  int retryMs_ = 0;
  bool retryLogged_ = false;  // this stop's failed try was logged
  QString stopReason_;
  QElapsedTimer upSince_;    // since it last began listening
  QElapsedTimer downSince_;  // since it was last seen stopped
};

// Whether something accepts connections at `socketPath` right now.
bool accepting(const QString& socketPath, int waitMs);

// The outcome of a start: hand the line over, or become the instance.
enum class ClaimResult {
  HandedOver,  // a running instance took the line
  Instance,    // the lock is ours and the server listens (or no place can take the socket)
  Failed,      // an instance holds the lock but takes no line
};
// Where an instance ended up.
struct Claimed {
  QString socketPath;     // where the server listens; empty: running without the channel
  bool fellBack = false;  // listening at a later place, the first one could not be used
  QString lockPath;       // the lock held; empty: none could be taken anywhere
  bool lockFellBack = false;  // the data folder could not hold the lock
  QString lockProblem;        // why not, in a few words
};
// Tries the hand-over at every place, then the lock, until one works or
// `deadlineMs` passes. The instance lock is taken at `lockPath` (in the data
// folder); only when no lock can be made there at all is it taken at the
// first place that can hold one. A lock another process holds means an
// instance runs (or is starting or shutting down): the start keeps trying to
// hand over and never becomes a second instance. With the lock, the server
// listens at the first place that takes the socket; where none takes it the
// instance runs without the channel and keeps its lock.
ClaimResult claim(const QString& lockPath, const std::vector<Place>& places, const QByteArray& line,
                  Lock& lock, Server& server, int deadlineMs, Claimed* claimed = nullptr);

}  // namespace instance
}  // namespace vl
