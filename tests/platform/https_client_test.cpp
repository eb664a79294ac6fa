/*
 * Checks HttpsClient in two layers: its own rules against a scripted transport and a hand-set
 * clock, then whole transfers through CurlTransport to a loopback HTTPS server. The scripted tests
 * build a fresh Rig per case, queue replies, call get() and compare both the response and the
 * requests the transport saw. The live tests share one server, one temporary folder and one set of
 * certificates, made once for the suite. When that setup fails, the port stays empty and the live
 * tests skip with the stored reason instead of failing. Refusals are proved by counting requests
 * as well as by the error code.
 */
#include "platform/https_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux/curl_transport.h"

namespace vl {
namespace {

// ------------------------------------------------------------ client rules

// Answers from a script and records what it was asked.
class ScriptedTransport final : public HttpTransport {
 public:
  // Played front to back, one per fetch, so the order of pushing is the order of the hops.
  std::deque<Reply> replies;
  std::vector<Request> seen;
  // Runs after the request is recorded and before the reply is handed back, so a test can move the
  // clock as if the transfer had taken that long.
  std::function<void()> onFetch;

  Reply fetch(const Request& r) override {
    seen.push_back(r);
    if (onFetch) onFetch();
    // A fetch beyond the script gets a default Reply instead of failing here; tests notice it
    // through the size of `seen`.
    if (replies.empty()) return Reply{};
    Reply out = replies.front();
    replies.pop_front();
    return out;
  }
};

// Builds a transfer that ended normally, whatever its status. A non-empty location turns a 3xx
// status into a redirect the client may follow.
HttpTransport::Reply completed(int status, const std::string& body = {},
                               const std::string& location = {}) {
  HttpTransport::Reply r;
  r.outcome = HttpTransport::Outcome::Completed;
  r.status = status;
  r.body = body;
  r.location = location;
  return r;
}

// The shared baseline of limits. Live tests rely on these numbers without setting them: the
// 1000-byte cap decides between /bytes/1000 and /bytes/1001, and the limit of two redirects
// between /redirect/2 and /redirect/3.
HttpRequest requestFor(const std::string& host) {
  HttpRequest r;
  r.requestTimeoutMs = 1000;
  r.resourceTimeoutMs = 5000;
  r.maxBytes = 1000;
  r.maxRedirects = 2;
  r.allowedHost = host;
  r.userAgent = "Velmora/0.1.0";
  return r;
}

// A client wired to a scripted transport and a settable clock. The client owns the transport, and
// `transport` only borrows it, so it is valid as long as `client` lives.
struct Rig {
  ScriptedTransport* transport = nullptr;
  std::int64_t clock = 1000;
  std::unique_ptr<HttpsClient> client;
  Rig() {
    auto t = std::make_unique<ScriptedTransport>();
    transport = t.get();
    // The raw pointer must be taken before this move empties `t`. The lambda captures `this` and
    // reads `clock` on each call, so later changes take effect, but a Rig must stay where it was
    // built: a moved one would still read the old object's clock.
    client = std::make_unique<HttpsClient>(std::move(t), [this] { return clock; });
  }
};

TEST(HttpsUrl, RawTextIsCheckedBeforeAnyRequest) {
  struct Case {
    const char* url;
    bool fetched;
  };
  // Accepted rows show that the path may be missing and that the port is free to differ. Refused
  // rows each bend one thing: the letter case of scheme or host, a trailing dot, a longer host
  // name, user info, a port that is empty, above 65535 or not numeric, blanks and line breaks, or
  // the slashes after the scheme.
  const Case cases[] = {
      {"https://upd.example.com/update/latest.json", true},
      {"https://upd.example.com", true},
      {"https://upd.example.com:8443/x?y=1#z", true},
      {"http://upd.example.com/update/latest.json", false},
      {"HTTPS://upd.example.com/", false},
      {"Https://upd.example.com/", false},
      {"https://UPD.example.com/", false},
      {"https://upd.example.com./", false},
      {"https://other.example.com/", false},
      {"https://upd.example.com.evil.net/", false},
      {"https://upd.example.com@evil.net/", false},
      {"https://evil.net@upd.example.com/", false},
      {"https://evil.net\\@upd.example.com/", false},
      {"https://upd.example.com:/", false},
      {"https://upd.example.com:99999/", false},
      {"https://upd.example.com:80a/", false},
      {"https://upd.example.com/a b", false},
      {"https://upd.example.com/\r\nX: y", false},
      {"https:upd.example.com/", false},
      {"https:///upd.example.com/", false},
      {" https://upd.example.com/", false},
      {"", false},
      {"ftp://upd.example.com/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Rig rig;
    // A good answer is queued even for refused rows, so if the client did fetch one, both the
    // count and the error would show it.
    rig.transport->replies.push_back(completed(200, "{}"));
    const HttpResponse r = rig.client->get(c.url, requestFor("upd.example.com"));
    // The error alone would not prove that the check comes first; zero recorded requests does.
    EXPECT_EQ(rig.transport->seen.size(), c.fetched ? 1u : 0u);
    EXPECT_EQ(r.error, c.fetched ? ErrCode::Ok : ErrCode::ReplyHostNotAllowed);
    if (!c.fetched) {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.body.empty());
    }
  }
}

// An empty allowed host matches nothing; it does not mean that any host will do.
TEST(HttpsUrl, EmptyAllowedHostRefusesEverything) {
  Rig rig;
  EXPECT_EQ(rig.client->get("https://a/", requestFor("")).error, ErrCode::ReplyHostNotAllowed);
  EXPECT_TRUE(rig.transport->seen.empty());
}

// The brackets only mark where the address ends, so host comes out bare and the colons inside it
// are not taken for the port separator. An unclosed bracket, or text after it that is neither port
// nor path, is refused.
TEST(HttpsUrl, IPv6LiteralNamesItsHostWithoutBrackets) {
  HttpsUrl u;
  ASSERT_TRUE(HttpsClient::parseHttpsUrl("https://[::1]:8443/p", u));
  EXPECT_EQ(u.host, "::1");
  EXPECT_EQ(u.port, "8443");
  EXPECT_EQ(u.rest, "/p");
  EXPECT_FALSE(HttpsClient::parseHttpsUrl("https://[::1/p", u));
  EXPECT_FALSE(HttpsClient::parseHttpsUrl("https://[::1]x/p", u));
}

TEST(HttpsUrl, LocationValuesResolveAgainstTheCurrentUrl) {
  struct Case {
    const char* base;
    const char* location;
    const char* expected;
  };
  // With base path /a/b, a relative "c/d" replaces the last segment and gives /a/c/d; "?r" keeps
  // the path but drops the old query and fragment; "#g" keeps the query too. A base without a path
  // gains a "/" first. A "//other" value keeps just the scheme, so the base's port is not carried
  // to the new host.
  const Case cases[] = {
      {"https://h:1/a/b?q#f", "/c", "https://h:1/c"},
      {"https://h:1/a/b?q#f", "c/d", "https://h:1/a/c/d"},
      {"https://h:1/a/b?q#f", "?r", "https://h:1/a/b?r"},
      {"https://h:1/a/b?q#f", "#g", "https://h:1/a/b?q#g"},
      {"https://h", "c", "https://h/c"},
      {"https://h", "?r", "https://h/?r"},
      {"https://h/a", "//other/x", "https://other/x"},
      {"https://[::1]:5/a", "/b", "https://[::1]:5/b"},
      // Absolute values pass unchanged, so the scheme check sees them as sent.
      {"https://h/a", "HTTPS://h/b", "HTTPS://h/b"},
      {"https://h/a", "http://h/b", "http://h/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.location);
    EXPECT_EQ(HttpsClient::resolveLocation(c.base, c.location), c.expected);
  }
}

TEST(HttpsRedirects, FollowedOnlyToHttpsOnTheSameHostUpToTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::string> locations;  // one redirect per entry, then a 200
    int maxRedirects;
    ErrCode error;
    std::size_t fetches;
  };
  // `fetches` includes the starting request. In "third of two" the start, /one and /two are
  // fetched, and the redirect that /two answers with exceeds the limit, so /three is not
  // requested. The refused targets end after one fetch because they are checked before being asked
  // for.
  const Case cases[] = {
      {"two of two", {"/one", "https://h/two"}, 2, ErrCode::Ok, 3},
      {"third of two", {"/one", "/two", "/three"}, 2, ErrCode::ReplyHostNotAllowed, 3},
      {"none allowed", {"/one"}, 0, ErrCode::ReplyHostNotAllowed, 1},
      {"plain http", {"http://h/x"}, 2, ErrCode::ReplyHostNotAllowed, 1},
      {"scheme in capitals", {"HTTPS://h/x"}, 2, ErrCode::ReplyHostNotAllowed, 1},
      {"other host", {"https://evil/x"}, 2, ErrCode::ReplyHostNotAllowed, 1},
      {"host in capitals", {"https://H/x"}, 2, ErrCode::ReplyHostNotAllowed, 1},
      {"network-path to other host", {"//evil/x"}, 2, ErrCode::ReplyHostNotAllowed, 1},
      {"user info", {"https://h@evil/x"}, 2, ErrCode::ReplyHostNotAllowed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    for (const auto& l : c.locations) rig.transport->replies.push_back(completed(302, "", l));
    // Always queued last, so following a redirect that should be refused would end in a 200 and be
    // caught by the checks below.
    rig.transport->replies.push_back(completed(200, "final"));
    HttpRequest req = requestFor("h");
    req.maxRedirects = c.maxRedirects;
    const HttpResponse r = rig.client->get("https://h/start", req);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(rig.transport->seen.size(), c.fetches);
    if (c.error == ErrCode::Ok) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, "final");
      EXPECT_EQ(rig.transport->seen[1].url, "https://h/one");
      EXPECT_EQ(rig.transport->seen[2].url, "https://h/two");
    } else {
      // A refused redirect must not leak the 302 status into the response: callers see 0 and an
      // empty body.
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.body.empty());
    }
  }
}

TEST(HttpsRedirects, StatusesThatAreNotFollowedAreFinal) {
  struct Case {
    int status;
    const char* location;
  };
  // Two 3xx statuses that are not followed even with a location, a 302 with nowhere to go, and a
  // 200 whose location means nothing. All are handed to the caller as ordinary answers with error
  // Ok.
  for (const Case& c : {Case{300, "/x"}, Case{304, "/x"}, Case{302, ""}, Case{200, "/x"}}) {
    SCOPED_TRACE(c.status);
    Rig rig;
    rig.transport->replies.push_back(completed(c.status, "b", c.location));
    const HttpResponse r = rig.client->get("https://h/", requestFor("h"));
    EXPECT_EQ(r.error, ErrCode::Ok);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, "b");
    EXPECT_EQ(rig.transport->seen.size(), 1u);
  }
}

TEST(HttpsOutcomes, TransportEndingsMapToErrorCodes) {
  struct Case {
    HttpTransport::Outcome outcome;
    ErrCode error;
  };
  const Case cases[] = {
      {HttpTransport::Outcome::TooLarge, ErrCode::ReplyTooLarge},
      {HttpTransport::Outcome::Tls, ErrCode::NetTls},
      {HttpTransport::Outcome::Timeout, ErrCode::NetTimeout},
      {HttpTransport::Outcome::Failed, ErrCode::NetUnreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.outcome));
    Rig rig;
    // The reply keeps status 200 and a partial body on purpose: when the transfer did not
    // complete, the client has to drop both.
    HttpTransport::Reply reply = completed(200, "partial");
    reply.outcome = c.outcome;
    rig.transport->replies.push_back(reply);
    const HttpResponse r = rig.client->get("https://h/", requestFor("h"));
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
  }
  // By contrast, a completed transfer with an error status is no transport error, so 404 keeps its
  // status and body.
  Rig rig;
  rig.transport->replies.push_back(completed(404, "missing"));
  const HttpResponse r = rig.client->get("https://h/", requestFor("h"));
  EXPECT_EQ(r.error, ErrCode::Ok);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "missing");
}

TEST(HttpsLimits, TimeOutsAndCapReachTheTransportIn64Bits) {
  struct Case {
    std::int32_t requestMs;
    std::int32_t resourceMs;
    std::int64_t deadlineAfter;
  };
  // The deadline is the resource limit plus the grace, counted from the clock at the start. A zero
  // or negative limit counts as 0, so -5 does not shorten the grace.
  const Case cases[] = {
      {250, 400, 400 + HttpsClient::kGraceMs},  // sub-second values stay exact
      {INT32_MAX, INT32_MAX, std::int64_t(INT32_MAX) + HttpsClient::kGraceMs},  // no wrap
      {1000, 0, HttpsClient::kGraceMs},  // no resource limit: only the grace
      {1000, -5, HttpsClient::kGraceMs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resourceMs);
    Rig rig;
    // A start time beyond 32 bits, so a deadline or cap narrowed on its way to the transport would
    // give a visibly wrong number.
    rig.clock = std::int64_t(1) << 40;
    rig.transport->replies.push_back(completed(200));
    HttpRequest req = requestFor("h");
    req.requestTimeoutMs = c.requestMs;
    req.resourceTimeoutMs = c.resourceMs;
    req.maxBytes = std::uint64_t(1) << 40;
    // The carriage return and line feed are removed and the rest is kept, so the text stays a
    // single header value.
    req.userAgent = "Velmora\r\nX-Injected: 1";
    ASSERT_EQ(rig.client->get("https://h/", req).error, ErrCode::Ok);
    ASSERT_EQ(rig.transport->seen.size(), 1u);
    const HttpTransport::Request& seen = rig.transport->seen[0];
    EXPECT_EQ(seen.idleTimeoutMs, c.requestMs);
    EXPECT_EQ(seen.deadlineMs - rig.clock, c.deadlineAfter);
    EXPECT_EQ(seen.maxBytes, std::uint64_t(1) << 40);
    EXPECT_EQ(seen.userAgent, "VelmoraX-Injected: 1");  // no header can be smuggled in
  }
}

// A 5 s resource time-out gives the chain 5 s plus the 2 s grace.
TEST(HttpsLimits, OneDeadlineCoversTheWholeRedirectChain) {
  struct Case {
    std::int64_t hopMs;
    ErrCode error;
    std::size_t fetches;
  };
  // The clock starts at 1000, so the deadline is 1000 + 5000 + 2000 = 8000. Hops of 3000 reach
  // 7000 before the third fetch, which may start; hops of 3500 reach exactly 8000, which already
  // counts as too late. The first row ends at 10000 and is still Ok: here the scripted clock is
  // judged before a fetch, and stopping a running transfer is left to the transport.
  const Case cases[] = {
      {3000, ErrCode::Ok, 3u},          // 6 s after two hops: still within the grace
      {3500, ErrCode::NetTimeout, 2u},  // 7 s after two hops: the deadline itself
      {4000, ErrCode::NetTimeout, 2u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hopMs);
    Rig rig;
    rig.transport->replies.push_back(completed(302, "", "/a"));
    rig.transport->replies.push_back(completed(302, "", "/b"));
    rig.transport->replies.push_back(completed(200));
    rig.transport->onFetch = [&rig, &c] { rig.clock += c.hopMs; };
    HttpRequest req = requestFor("h");
    req.resourceTimeoutMs = 5000;
    const HttpResponse r = rig.client->get("https://h/", req);
    EXPECT_EQ(r.error, c.error);
    ASSERT_EQ(rig.transport->seen.size(), c.fetches);
    // Each hop gets the same absolute deadline; a fresh one per hop would let a redirect chain
    // extend its own time.
    for (const HttpTransport::Request& hop : rig.transport->seen) EXPECT_EQ(hop.deadlineMs, 1000 + 7000);
  }
}

// ------------------------------------------------------------ real transfers

pid_t spawnLogged(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A small fixed environment keeps the caller's settings out of the tools and their messages in
  // plain English.
  char* envp[] = {const_cast<char*>("LANG=C"), const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // Both output streams append to the same file, so neither overwrites the other and successive
  // tools add to one log.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  // posix_spawn does not search PATH, so the first argument has to be a full path. On success the
  // caller owns the child and must wait for it; -1 means nothing to wait for.
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Runs a tool to its end, without a time limit. Only a normal exit with code 0 is success; death
// by a signal counts as failure.
bool runTool(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = spawnLogged(args, log);
  if (pid <= 0) return false;
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return false;
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// A file that cannot be opened reads as an empty string, which the wait for the port file depends
// on.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Holds the server and files shared by the live tests. A non-empty port_ is the one sign that
// setup succeeded; each early return leaves it empty.
class HttpsLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loopback only: a proxy from the environment must not take the requests.
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
    char tmpl[] = "/tmp/vl-https-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    // Stored as soon as the folder exists, so teardown removes it even if a later step fails.
    dir_ = tmpl;
    const std::string log = dir_ + "/setup.log";
    const std::string ssl = "/usr/bin/openssl";
    const std::string py = "/usr/bin/python3";
    if (access(ssl.c_str(), X_OK) != 0 || access(py.c_str(), X_OK) != 0) {
      why_ = "needs /usr/bin/openssl and /usr/bin/python3";
      return;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it. The certificate names the loopback address and no host name, which
    // CertificateProblemsAreTlsFailures needs.
    std::ofstream(dir_ + "/srv.ext")
        << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
           "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                         "-nodes"};
    // Inserts the key options after the first two words, the program and its subcommand, so `head`
    // needs at least those. -nodes leaves the key unencrypted, so nothing prompts for a
    // passphrase.
    auto req = [&](std::vector<std::string> head) {
      head.insert(head.begin() + 2, ec.begin(), ec.end());
      return head;
    };
    // The order matters: the server certificate is signed last, from a request and an authority
    // made before it. The second authority signs nothing and serves only as a wrong trust root.
    // The first failing tool stops the chain.
    const bool made =
        runTool(req({ssl, "req", "-x509", "-keyout", dir_ + "/ca.key", "-out", dir_ + "/ca.pem",
                     "-days", "2", "-subj", "/CN=Velmora Test CA", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"}),
                log) &&
        runTool(req({ssl, "req", "-x509", "-keyout", dir_ + "/other.key", "-out",
                     dir_ + "/other.pem", "-days", "2", "-subj", "/CN=Other Test CA", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"}),
                log) &&
        runTool(req({ssl, "req", "-keyout", dir_ + "/srv.key", "-out", dir_ + "/srv.csr", "-subj",
                     "/CN=127.0.0.1"}),
                log) &&
        runTool({ssl, "x509", "-req", "-in", dir_ + "/srv.csr", "-CA", dir_ + "/ca.pem", "-CAkey",
                 dir_ + "/ca.key", "-CAcreateserial", "-out", dir_ + "/srv.pem", "-days", "2",
                 "-extfile", dir_ + "/srv.ext"},
                log);
    if (!made) {
      why_ = "openssl could not make the test certificates (" + log + ")";
      return;
    }
    const std::string portFile = dir_ + "/port";
    requests_ = dir_ + "/requests.log";
    std::ofstream(requests_).close();
    server_ = spawnLogged({py, std::string(VL_FIXTURES) + "/https/server.py", dir_ + "/srv.pem",
                           dir_ + "/srv.key", portFile, requests_},
                          dir_ + "/server.log");
    if (server_ <= 0) {
      why_ = "could not start the test server";
      return;
    }
    // Up to 200 looks 50 ms apart, so about ten seconds, but an early exit of the server ends the
    // wait at once.
    for (int i = 0; i < 200 && port_.empty(); ++i) {
      int st = 0;
      if (waitpid(server_, &st, WNOHANG) == server_) {
        // The child has just been reaped and its number may be reused, so teardown must not signal
        // it.
        server_ = -1;
        why_ = "the test server exited (" + dir_ + "/server.log)";
        return;
      }
      // Goes into url() as read, so the file must hold the digits alone, without a line break.
      port_ = slurp(portFile);
      if (port_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port_.empty()) why_ = "the test server did not start listening";
  }

  static void TearDownTestSuite() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      int st = 0;
      // Waits until the server is gone before deleting the folder it was given its files in, and
      // leaves no zombie behind.
      waitpid(server_, &st, 0);
      server_ = -1;
    }
    if (!dir_.empty()) {
      std::error_code ec;
      // The error_code form reports a failed removal without throwing out of teardown.
      std::filesystem::remove_all(dir_, ec);
    }
  }

  void SetUp() override {
    if (port_.empty()) GTEST_SKIP() << "HTTPS transfers skipped: " << why_;
  }

  static std::string url(const std::string& path) {
    return "https://127.0.0.1:" + port_ + path;
  }

  // Builds a new client and transport per call, so tests do not share connections or cookies. The
  // default `ca` is evaluated at each call, after setup has filled dir_.
  static HttpResponse get(const std::string& target, HttpRequest req = requestFor("127.0.0.1"),
                          const std::string& ca = dir_ + "/ca.pem") {
    HttpsClient client(std::make_unique<CurlTransport>(ca));
    return client.get(target, req);
  }

  // Counts line ends in the server's log, so the server must write one line per request, and have
  // it in the file before the client sees the answer. Tests compare differences, as the log grows
  // over the whole suite.
  static std::size_t requestCount() {
    const std::string s = slurp(requests_);
    return std::size_t(std::count(s.begin(), s.end(), '\n'));
  }

  static std::string dir_;
  static std::string port_;
  static std::string requests_;
  static pid_t server_;
  static std::string why_;
};

std::string HttpsLive::dir_;
std::string HttpsLive::port_;
std::string HttpsLive::requests_;
pid_t HttpsLive::server_ = -1;
// The reason shown if not even the temporary folder could be made.
std::string HttpsLive::why_ = "not set up";

TEST_F(HttpsLive, PlainAnswerWithTheTwoHeadersAndNoCookies) {
  const HttpResponse ok = get(url("/ok"));
  EXPECT_EQ(ok.error, ErrCode::Ok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "hello");

  // The cookie set on the way is not sent back on the redirected request.
  const HttpResponse h = get(url("/cookie"));
  EXPECT_EQ(h.error, ErrCode::Ok);
  // The server echoes what it received. The user agent is the one from requestFor(), which sets no
  // accept value itself.
  EXPECT_EQ(h.body, "ua=Velmora/0.1.0\naccept=application/json\ncookie=<none>\n");
}

TEST_F(HttpsLive, StatusOtherThan200ComesBackWithItsBody) {
  const HttpResponse r = get(url("/status/404"));
  EXPECT_EQ(r.error, ErrCode::Ok);
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "status 404");
}

TEST_F(HttpsLive, RedirectChains) {
  struct Case {
    const char* path;
    ErrCode error;
  };
  // Named strings because the cases keep only their c_str() pointers. Both targets use the
  // server's own port, so just the scheme or the host name differs from an allowed redirect.
  const std::string httpSame = "/to?u=http://127.0.0.1:" + port_ + "/ok";
  const std::string otherHost = "/to?u=https://localhost:" + port_ + "/ok";
  const Case cases[] = {
      {"/redirect/2", ErrCode::Ok},
      {"/redirect/3", ErrCode::ReplyHostNotAllowed},
      {httpSame.c_str(), ErrCode::ReplyHostNotAllowed},
      {otherHost.c_str(), ErrCode::ReplyHostNotAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::size_t before = requestCount();
    const HttpResponse r = get(url(c.path));
    EXPECT_EQ(r.error, c.error);
    if (c.error == ErrCode::Ok) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, "done");
      // Two redirects and the final answer.
      EXPECT_EQ(requestCount() - before, 3u);
    } else if (std::string(c.path).rfind("/redirect/", 0) == 0) {
      EXPECT_EQ(requestCount() - before, 3u);  // the third redirect is not followed
    } else {
      EXPECT_EQ(requestCount() - before, 1u);
    }
  }
}

TEST_F(HttpsLive, BodyCapIsExactWithAndWithoutALength) {
  struct Case {
    const char* path;
    ErrCode error;
  };
  // The cap of 1000 is inclusive: 1000 bytes pass and 1001 do not. A chunked answer announces no
  // total, so there the limit can only be applied to the bytes as they arrive.
  const Case cases[] = {
      {"/bytes/1000", ErrCode::Ok},
      {"/bytes/1001", ErrCode::ReplyTooLarge},
      {"/chunked/1000", ErrCode::Ok},
      {"/chunked/1001", ErrCode::ReplyTooLarge},
      {"/chunked/100000", ErrCode::ReplyTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResponse r = get(url(c.path));  // maxBytes 1000
    EXPECT_EQ(r.error, c.error);
    if (c.error == ErrCode::Ok) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body.size(), 1000u);
    } else {
      EXPECT_TRUE(r.body.empty());
    }
  }
  // An answer that carries no body is not judged by the length it names.
  const HttpResponse same = get(url("/notmodified"));
  EXPECT_EQ(same.error, ErrCode::Ok);
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());
}

TEST_F(HttpsLive, ARedirectsOwnBodyDoesNotCountAgainstTheCap) {
  for (const char* path : {"/redirectbody/5000", "/redirectchunked/100000", "/redirectbody/10"}) {
    SCOPED_TRACE(path);
    const HttpResponse r = get(url(path));  // maxBytes 1000
    EXPECT_EQ(r.error, ErrCode::Ok);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello") << "the final answer's body, nothing of the redirect's";
  }
  // The final answer's body still does.
  HttpRequest small = requestFor("127.0.0.1");
  // One byte less than the final "hello", so the cap must still fire after the redirect's larger
  // body was let through.
  small.maxBytes = 4;
  EXPECT_EQ(get(url("/redirectbody/5000"), small).error, ErrCode::ReplyTooLarge);
}

TEST_F(HttpsLive, RefusedUrlsSendNothing) {
  // The server's count shows that nothing arrived, which the error code alone could not.
  const std::size_t before = requestCount();
  for (const std::string& u : {"http://127.0.0.1:" + port_ + "/ok", "HTTPS://127.0.0.1:" + port_ + "/ok",
                               "https://localhost:" + port_ + "/ok"}) {
    SCOPED_TRACE(u);
    EXPECT_EQ(get(u).error, ErrCode::ReplyHostNotAllowed);
  }
  EXPECT_EQ(requestCount(), before);
}

// The second request allows "localhost", so it passes the client's host check and the failure can
// only come from the certificate's name.
TEST_F(HttpsLive, CertificateProblemsAreTlsFailures) {
  // Signed by an authority the client was not given.
  EXPECT_EQ(get(url("/ok"), requestFor("127.0.0.1"), dir_ + "/other.pem").error, ErrCode::NetTls);
  // Trusted, but issued for 127.0.0.1 only.
  EXPECT_EQ(get("https://localhost:" + port_ + "/ok", requestFor("localhost")).error,
            ErrCode::NetTls);
}

TEST_F(HttpsLive, StalledTransfersTimeOut) {
  struct Case {
    const char* path;
    std::int32_t requestMs;
    std::int32_t resourceMs;
  };
  // Each row lets one limit strike well before the other. /hang trips the 300 ms idle limit while
  // the whole may take 5000 ms plus grace. /trickle keeps resetting its 2000 ms idle limit, so the
  // overall deadline of 700 + 2000 = 2700 ms has to end it.
  const Case cases[] = {
      {"/hang", 300, 5000},     // no data at all
      {"/trickle", 2000, 700},  // data keeps coming, too slowly for the whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest req = requestFor("127.0.0.1");
    req.requestTimeoutMs = c.requestMs;
    req.resourceTimeoutMs = c.resourceMs;
    EXPECT_EQ(get(url(c.path), req).error, ErrCode::NetTimeout);
  }
}

TEST_F(HttpsLive, SilentPeerAndClosedPort) {
  // A listener that never answers the handshake.
  const int quiet = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(quiet, 0);
  // Zeroed, so the port is 0 and bind() lets the system pick a free one; getsockname() below then
  // tells which.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(quiet, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Nothing calls accept(): the kernel completes the TCP connection from the backlog by itself, so
  // the client connects and then waits in vain for the TLS handshake.
  ASSERT_EQ(listen(quiet, 4), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(quiet, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string quietPort = std::to_string(ntohs(a.sin_port));
  HttpRequest req = requestFor("127.0.0.1");
  req.requestTimeoutMs = 300;
  EXPECT_EQ(get("https://127.0.0.1:" + quietPort + "/", req).error, ErrCode::NetTimeout);
  // Closing the listener turns the silent port into a refusing one, so the next request must
  // report NetUnreachable, not a time-out.
  close(quiet);

  // The same port, now closed: refused at once.
  EXPECT_EQ(get("https://127.0.0.1:" + quietPort + "/").error, ErrCode::NetUnreachable);
}

}  // namespace
}  // namespace vl
