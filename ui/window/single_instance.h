#pragma once
// The single-instance channel: a per-user local socket with a one-line text
// protocol. A second start hands its request line to the running instance
// and exits; the first start claims the channel (a lock held for the
// instance's whole life, then the socket) before it builds its window, so two
// quick starts cannot both become instances.
//
// The socket lives in the user's private runtime folder when there is one;
// otherwise, or when it cannot be listened on there (a path too long for a
// socket, a folder it cannot write), in the shared temporary folder, where a
// path owned by someone else is never used or removed. Both sides check that
// the peer runs as the same user.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace vl {
namespace instance {

constexpr const char kNamePrefix[] = "quorvell-velmora-";
// Longest request line taken from a connection; longer ones are dropped.
constexpr int kMaxLine = 4096;

// `USER`, or the password database's name for this user when `USER` is
// empty or holds a "/".
QString userName();
QString userNameFrom(const QString& envUser);

// Where the channel lives.
struct Place {
  QString socketPath;  // absolute
  QString lockPath;    // socketPath + ".lock"
  bool privateFolder = false;  // in a folder only this user can enter
};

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
  // or is not this user's.
  bool tryLock(const QString& path, bool* busy = nullptr);
  bool held() const { return !held_.empty(); }
  void release();

 private:
  std::vector<std::pair<QString, int>> held_;  // path, descriptor
};

// The running instance's end of the channel. Each accepted connection from
// this user gets its line read (at most kMaxLine bytes) and is closed; a
// line that asks to open is passed to the callback.
class Server {
 public:
  using OnRequest = std::function<void(const Request&)>;
  explicit Server(OnRequest onRequest);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Removes a stale socket at the path (only one of this user's that no
  // longer accepts connections) and listens there, user only. On failure
  // `live` tells whether a listener that still answers holds the path.
  bool listen(const QString& socketPath, bool* live = nullptr);
  void close();
  bool listening() const;

 private:
  void onConnection();
  void onData(QLocalSocket* socket);

  OnRequest onRequest_;
  std::unique_ptr<QLocalServer> server_;
};

// Whether something accepts connections at `socketPath` right now.
bool accepting(const QString& socketPath, int waitMs);

// The outcome of a start: hand the line over, or become the instance.
enum class ClaimResult {
  HandedOver,  // a running instance took the line
  Instance,    // the lock is ours and the server listens (or no place can take the channel)
  Failed,      // an instance holds the channel but takes no line
};
// Where an instance ended up.
struct Claimed {
  QString socketPath;     // where the server listens; empty: running without the channel
  bool fellBack = false;  // listening at a later place, the first one could not be used
};
// Tries the hand-over at every place, then the lock, until one works or
// `deadlineMs` passes. The instance lock is the first place's that can hold
// one; the server listens at the first place from there that takes the
// socket, whose lock is taken too. Where none takes it the instance runs
// without the channel and keeps its lock, so a second start still cannot
// become a second instance.
ClaimResult claim(const std::vector<Place>& places, const QByteArray& line, Lock& lock,
                  Server& server, int deadlineMs, Claimed* claimed = nullptr);

}  // namespace instance
}  // namespace vl
