/*
 * Tests the update check from its text helpers up to a whole request. The helpers parse and
 * compare versions, check digests, clean release notes, trim the history and pick the next time to
 * ask. The fixture then runs a checker against a scripted HTTP client and a settable clock: a test
 * queues a reply, passes in the previous UpdateState and inspects the one returned. The checker
 * works from the state it is given, so a test that spans several checks must feed one result into
 * the next call.
 */
#include "engine/update_checker.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_http.h"

namespace vl {
namespace {

// Time stands still until a test changes now, so expected timestamps can be written as now plus a
// fixed delay.
class FixedClock : public Clock {
 public:
  std::int64_t now = 1700000000;
  std::int64_t nowUnix() const override { return now; }
  std::int64_t steadyMs() const override { return 0; }
};

const std::string kSha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kRoot = "https://updates.quorvell.example/";

// Nothing is escaped here, so the arguments must already be valid inside a JSON string, and extra
// must begin with its own comma.
std::string entryJson(const std::string& version, const std::string& url = kRoot + "velmora-0.2.0.pkg",
                      const std::string& sha = kSha, const std::string& extra = "") {
  return "{\"version\":\"" + version + "\",\"url\":\"" + url + "\",\"sha256\":\"" + sha + "\"" + extra + "}";
}

std::string doc(const std::string& memberName, const std::string& entry) {
  return "{\"" + memberName + "\":" + entry + "}";
}

// A state that already holds an offer, with the failure count and times left at their defaults.
// Starting from it shows whether a reply empties the offer or keeps it.
UpdateState withOffer() {
  UpdateState s;
  s.lastResult = UpdateOutcome::Available;
  s.latestVersion = "0.1.5";
  s.url = kRoot + "old.pkg";
  s.sha256 = kSha;
  s.notes = "cu";
  s.notesEn = "old";
  s.seenVersion = "0.1.5";
  return s;
}

// ---------------------------------------------------------------- texts

TEST(UpdateVersion, ParseTable) {
  // A version has two to four parts of one to nine digits, separated by dots. Leading zeros are
  // read as decimal, so "007.08" gives 7 and 8. A ten-digit part, which might not fit a 32-bit
  // int, is refused, as are spaces and suffixes.
  struct Case {
    const char* text;
    bool ok;
    int parts[4];
  } cases[] = {
      {"1.2", true, {1, 2, 0, 0}},
      {"0.1.0", true, {0, 1, 0, 0}},
      {"10.0.3.7", true, {10, 0, 3, 7}},
      {"123456789.1", true, {123456789, 1, 0, 0}},
      {"007.08", true, {7, 8, 0, 0}},
      {"1234567890.1", false, {}},
      {"1", false, {}},
      {"1.", false, {}},
      {".1", false, {}},
      {"1..2", false, {}},
      {"v1.2", false, {}},
      {"1.2-beta", false, {}},
      {"1.2.3.4.5", false, {}},
      {" 1.2", false, {}},
      {"1.2 ", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    // Filling with 9 exposes a part the parser did not write: "1.2" must give 1, 2, 0, 0 and not
    // 1, 2, 9, 9.
    int out[4] = {9, 9, 9, 9};
    ASSERT_EQ(parseVersion(c.text, out), c.ok) << c.text;
    if (!c.ok) continue;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.parts[i]) << c.text << " part " << i;
  }
  int zeroed[4] = {9, 9, 9, 9};
  EXPECT_TRUE(parseVersion("1.2", zeroed));
  EXPECT_EQ(zeroed[2], 0) << "missing parts are zero";
}

TEST(UpdateVersion, CompareInOrder) {
  // The first differing part decides. c is below a because its second part is 0 against 1,
  // although its later parts are 9.
  int a[4] = {0, 1, 0, 0}, b[4] = {0, 1, 0, 1}, c[4] = {0, 0, 9, 9};
  EXPECT_EQ(compareVersion(a, a), 0);
  EXPECT_EQ(compareVersion(a, b), -1);
  EXPECT_EQ(compareVersion(b, a), 1);
  EXPECT_EQ(compareVersion(c, a), -1);
}

TEST(UpdateTexts, Sha256Hex) {
  EXPECT_TRUE(isSha256Hex(kSha));
  // Upper-case digits are accepted here; the checker stores the digest in lower case.
  EXPECT_TRUE(isSha256Hex(std::string(64, 'F')));
  EXPECT_FALSE(isSha256Hex(kSha.substr(1)));
  EXPECT_FALSE(isSha256Hex(kSha + "0"));
  std::string g = kSha;
  g[10] = 'g';
  EXPECT_FALSE(isSha256Hex(g));
  EXPECT_FALSE(isSha256Hex(""));
}

TEST(UpdateTexts, SanitizeNotes) {
  // CR LF and a lone LF each become one bar, so the notes end up on a single line. Other control
  // characters, such as the tab and 0x7f below, are dropped without a substitute.
  EXPECT_EQ(sanitizeNotes("a\r\nb\nc"), "a|b|c");
  EXPECT_EQ(sanitizeNotes(std::string("x\ty\x01z\x7f!", 7)), "xyz!");
  // The literals are split after \xad because the "a" that follows is a hex digit and would be
  // read as part of the escape.
  EXPECT_EQ(sanitizeNotes("S\xe1\xbb\xad" "a l\xe1\xbb\x97i"), "S\xe1\xbb\xad" "a l\xe1\xbb\x97i") << "UTF-8 stays";

  std::string twoByte;
  // The limit is 600 bytes, not characters, and here it falls exactly after 300 two-byte
  // characters.
  for (int i = 0; i < 350; ++i) twoByte += "\xc3\xa9";  // 700 bytes
  EXPECT_EQ(sanitizeNotes(twoByte), twoByte.substr(0, 600));
  const std::string odd = "a" + twoByte;  // the 600th byte starts a character
  // The leading "a" shifts the characters by one byte, so a cut at 600 would keep half of one. The
  // text ends at 599 instead, which keeps it valid UTF-8.
  EXPECT_EQ(sanitizeNotes(odd), odd.substr(0, 599));
  const std::string exact(600, 'n');
  EXPECT_EQ(sanitizeNotes(exact), exact);
  std::string threeByte = std::string(599, 'n') + "\xe2\x82\xac";  // euro sign across the cut
  EXPECT_EQ(sanitizeNotes(threeByte), std::string(599, 'n'));
}

TEST(UpdateHistory, AppendKeepsTheNewest20) {
  // An entry is time, outcome number and version, joined by commas, and entries are joined by
  // semicolons. Without a version the second comma is still written.
  EXPECT_EQ(UpdateChecker::appendHistory("", 5, UpdateOutcome::NetFailed, ""), "5,3,");
  EXPECT_EQ(UpdateChecker::appendHistory(";;", 5, UpdateOutcome::UpToDate, ""), "5,1,");
  // The empty entry after the last semicolon is dropped before the new one is added. The version
  // is reduced to its digits and dots, so it cannot bring a separator into the list.
  EXPECT_EQ(UpdateChecker::appendHistory("1,1,;", 5, UpdateOutcome::Available, "v1.2-beta"), "1,1,;5,2,1.2");

  std::string h;
  for (int i = 1; i <= 20; ++i) h += (i > 1 ? ";" : "") + std::to_string(i) + ",1,";
  const std::string next = UpdateChecker::appendHistory(h, 99, UpdateOutcome::NetFailed, "");
  EXPECT_EQ(next.substr(0, 5), "2,1,;");
  EXPECT_EQ(next.substr(next.size() - 6), ";99,3,");
  // 19 separators mean 20 entries: adding 99 to a full list pushed out entry 1.
  EXPECT_EQ(std::count(next.begin(), next.end(), ';'), 19);
}

TEST(UpdateSchedule, BackoffAndDue) {
  const std::int64_t now = 1000;
  // A success waits 604800 s, which is seven days. Failures wait one hour, six hours, one day and
  // from then on seven days. A failure passed with a count of 0 is treated like the first.
  struct Case {
    int failures;
    bool ok;
    std::int64_t next;
  } cases[] = {{0, true, now + 604800}, {0, false, now + 3600}, {1, false, now + 3600},
               {2, false, now + 21600}, {3, false, now + 86400}, {4, false, now + 604800},
               {50, false, now + 604800}};
  for (const Case& c : cases) EXPECT_EQ(UpdateChecker::nextAfter(c.failures, c.ok, now), c.next) << c.failures;
  // Adding seven days here would overflow a signed 64-bit integer, which is undefined behaviour in
  // C++, so the result stops at the maximum.
  EXPECT_EQ(UpdateChecker::nextAfter(0, true, std::numeric_limits<std::int64_t>::max() - 5),
            std::numeric_limits<std::int64_t>::max())
      << "held, not wrapped";

  UpdateState s;
  EXPECT_FALSE(UpdateChecker::dueAt(s, 5000)) << "not scheduled";
  s.lastAttempt = 900;
  s.nextAt = 2000;
  EXPECT_FALSE(UpdateChecker::dueAt(s, 1999));
  EXPECT_TRUE(UpdateChecker::dueAt(s, 2000));
  // 800 lies before lastAttempt, so nextAt can no longer be relied on. Without this rule a clock
  // set far back would hold off checks until it reached 2000 again.
  EXPECT_TRUE(UpdateChecker::dueAt(s, 800)) << "clock set back before the last attempt";
}

// ---------------------------------------------------------------- checker

struct CheckerTest : ::testing::Test {
  // Members are constructed in declaration order, so http and clock must stay above the checker
  // that receives them. Later changes to clock.now reach the checker, which the back-off test
  // depends on.
  test::FakeHttp http;
  FixedClock clock;
  UpdateChecker checker{http, clock, "0.1.0", kUpdateBuildTag};
};

TEST_F(CheckerTest, SendsTheBoundedRequest) {
  http.pushReply(200, "{}");
  http.pushReply(200, "{}");
  // The flag selects the word in the user agent: true sends "tay" and false sends "tuan".
  checker.check(true, UpdateState{});
  checker.check(false, UpdateState{});
  auto calls = http.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].url, "https://updates.quorvell.example/update/latest.json");
  EXPECT_TRUE(calls[0].fetched);
  const HttpRequest& r = calls[0].request;
  EXPECT_EQ(r.requestTimeoutMs, 10000);
  EXPECT_EQ(r.resourceTimeoutMs, 15000);
  EXPECT_EQ(r.maxBytes, 65536u);
  EXPECT_EQ(r.maxRedirects, 2);
  EXPECT_EQ(r.allowedHost, "updates.quorvell.example");
  EXPECT_EQ(r.userAgent, "Velmora/0.1.0 (tay)");
  EXPECT_EQ(calls[1].request.userAgent, "Velmora/0.1.0 (tuan)");
}

TEST_F(CheckerTest, NewerVersionIsRecordedAsAnOffer) {
  UpdateState before;
  before.failures = 2;
  before.seenVersion = "0.0.1";
  // Six digits of the digest are replaced by six upper-case ones, so it keeps its 64 digits and
  // shows the lower-casing. The doubled backslashes leave the escapes for the JSON parser to
  // decode; the notes are cleaned after that.
  const std::string entry =
      entryJson("0.2.0", kRoot + "v/0.2.0.pkg", "ABCDEF" + kSha.substr(6),
                ",\"notes\":\"D\\u00f2ng 1\\r\\nD\\u00f2ng 2\",\"notes_en\":\"Line\\tone\",\"size\":5");
  // The general member comes first and offers a higher version, so picking by position or by
  // version number would fail this test.
  http.pushReply(200, "{\"velmora\":" + entryJson("9.9.9") + ",\"" + std::string(kUpdateBuildTag) + "\":" + entry + "}");
  UpdateState s = checker.check(false, before);
  EXPECT_EQ(s.lastResult, UpdateOutcome::Available);
  EXPECT_EQ(s.latestVersion, "0.2.0") << "the build's own member wins";
  EXPECT_EQ(s.url, kRoot + "v/0.2.0.pkg");
  EXPECT_EQ(s.sha256, "abcdef" + kSha.substr(6));
  EXPECT_EQ(s.notes, "D\xc3\xb2ng 1|D\xc3\xb2ng 2");
  EXPECT_EQ(s.notesEn, "Lineone");
  EXPECT_EQ(s.failures, 0);
  EXPECT_EQ(s.lastAttempt, clock.now);
  EXPECT_EQ(s.lastCheck, clock.now);
  EXPECT_EQ(s.nextAt, clock.now + 604800);
  EXPECT_EQ(s.history, "1700000000,2,0.2.0");
  EXPECT_EQ(s.seenVersion, "0.0.1") << "never changed by the checker";
}

TEST_F(CheckerTest, FallbackMemberAndVersionComparison) {
  struct Case {
    const char* member;
    const char* offered;
    UpdateOutcome outcome;
  } cases[] = {
      {"velmora", "0.1.0", UpdateOutcome::UpToDate},
      {"velmora", "0.1.0.1", UpdateOutcome::Available},
      {"velmora", "0.0.9", UpdateOutcome::UpToDate},
      {"velmora", "1.0", UpdateOutcome::Available},
      {"velmora-win-x64", "9.0", UpdateOutcome::UpToDate},  // neither member: nothing for us
  };
  for (const Case& c : cases) {
    http.pushReply(200, doc(c.member, entryJson(c.offered)));
    UpdateState s = checker.checkImpl(true, withOffer());
    EXPECT_EQ(s.lastResult, c.outcome) << c.member << " " << c.offered;
    if (c.outcome == UpdateOutcome::UpToDate) {
      EXPECT_TRUE(s.latestVersion.empty() && s.url.empty() && s.sha256.empty() && s.notes.empty() &&
                  s.notesEn.empty())
          << "offer emptied for " << c.offered;
      EXPECT_EQ(s.nextAt, clock.now + 604800);
      EXPECT_EQ(s.lastCheck, clock.now);
    } else {
      EXPECT_EQ(s.latestVersion, c.offered);
      EXPECT_TRUE(s.notes.empty()) << "no notes in the document";
    }
    EXPECT_EQ(s.history, "") << "checkImpl leaves the history alone";
  }
}

TEST_F(CheckerTest, BadRepliesAreOutcome4AndKeepTheOffer) {
  const std::string tag = kUpdateBuildTag;
  std::string sha63 = kSha.substr(1);
  std::string shaG = kSha;
  shaG[3] = 'g';
  struct Case {
    const char* what;
    HttpResponse reply;
  } cases[] = {
      {"not JSON", {200, "<html>", ErrCode::Ok}},
      {"array", {200, "[1,2]", ErrCode::Ok}},
      {"entry is a string", {200, doc(tag, "\"0.2.0\""), ErrCode::Ok}},
      {"no version", {200, doc(tag, "{\"url\":\"" + kRoot + "a\",\"sha256\":\"" + kSha + "\"}"), ErrCode::Ok}},
      {"version is a number", {200, doc(tag, "{\"version\":2,\"url\":\"" + kRoot + "a\",\"sha256\":\"" + kSha + "\"}"), ErrCode::Ok}},
      {"version with suffix", {200, doc(tag, entryJson("0.2.0-beta")), ErrCode::Ok}},
      {"url over http", {200, doc(tag, entryJson("0.2.0", "http://updates.quorvell.example/a")), ErrCode::Ok}},
      {"url on another host", {200, doc(tag, entryJson("0.2.0", "https://evil.example/a")), ErrCode::Ok}},
      {"url host as a prefix", {200, doc(tag, entryJson("0.2.0", "https://updates.quorvell.example.evil.example/a")), ErrCode::Ok}},
      {"url without a path", {200, doc(tag, entryJson("0.2.0", "https://updates.quorvell.example")), ErrCode::Ok}},
      {"sha of 63 digits", {200, doc(tag, entryJson("0.2.0", kRoot + "a", sha63)), ErrCode::Ok}},
      {"sha with a g", {200, doc(tag, entryJson("0.2.0", kRoot + "a", shaG)), ErrCode::Ok}},
      {"no sha", {200, doc(tag, "{\"version\":\"0.2.0\",\"url\":\"" + kRoot + "a\"}"), ErrCode::Ok}},
      {"too large", {0, "", ErrCode::ReplyTooLarge}},
      {"host not allowed", {0, "", ErrCode::ReplyHostNotAllowed}},
      {"70,000-byte answer", {200, std::string(70000, ' '), ErrCode::Ok}},
  };
  for (const Case& c : cases) {
    http.push(c.reply);
    // Each case starts from a fresh state with no failures, hence a count of 1 and the one-hour
    // delay.
    UpdateState s = checker.check(false, withOffer());
    EXPECT_EQ(s.lastResult, UpdateOutcome::BadReply) << c.what;
    EXPECT_EQ(s.failures, 1) << c.what;
    EXPECT_EQ(s.nextAt, clock.now + 3600) << c.what;
    EXPECT_EQ(s.lastAttempt, clock.now) << c.what;
    // lastAttempt moves on a failure too, while lastCheck moves only when a check succeeds.
    EXPECT_EQ(s.lastCheck, 0) << c.what;
    EXPECT_EQ(s.latestVersion, "0.1.5") << c.what << ": a failed check keeps the recorded offer";
    EXPECT_EQ(s.url, kRoot + "old.pkg") << c.what;
    EXPECT_EQ(s.notesEn, "old") << c.what;
    // The version in the history is that of the retained offer, not the one named in the refused
    // reply.
    EXPECT_EQ(s.history, "1700000000,4,0.1.5") << c.what;
  }
}

TEST_F(CheckerTest, OversizedBodyIsRefusedEvenWhenTheClientLetItThrough) {
  http.setContractChecks(false);
  std::string big = doc(kUpdateBuildTag, entryJson("0.2.0"));
  // This pads the body to 65537 bytes, one above the request's limit. Trailing spaces are valid
  // JSON and the entry is a good offer, so the length alone can cause the refusal.
  big += std::string(65537 - big.size(), ' ');
  http.pushReply(200, big);
  EXPECT_EQ(checker.checkImpl(false, UpdateState{}).lastResult, UpdateOutcome::BadReply);
}

TEST_F(CheckerTest, NetworkFailuresAreOutcome3) {
  struct Case {
    const char* what;
    HttpResponse reply;
  } cases[] = {
      {"404", {404, doc("velmora", entryJson("0.2.0")), ErrCode::Ok}},
      {"500", {500, "", ErrCode::Ok}},
      {"204", {204, "", ErrCode::Ok}},
      {"time-out", {0, "", ErrCode::NetTimeout}},
      {"unreachable", {0, "", ErrCode::NetUnreachable}},
      {"tls with a status", {200, "{}", ErrCode::NetTls}},
      {"not supported here", {0, "", ErrCode::NotSupportedHere}},
  };
  // The 404 carries a usable offer and the TLS case carries status 200. The body counts only when
  // the status is 200 and the client reports no error.
  for (const Case& c : cases) {
    http.push(c.reply);
    UpdateState s = checker.checkImpl(false, withOffer());
    EXPECT_EQ(s.lastResult, UpdateOutcome::NetFailed) << c.what;
    EXPECT_EQ(s.failures, 1) << c.what;
    EXPECT_EQ(s.latestVersion, "0.1.5") << c.what;
  }
}

TEST_F(CheckerTest, ExceptionFromTheClientIsANetworkFailure) {
  http.pushThrow("socket exploded");
  UpdateState s;
  // The exception ends inside the checker and is recorded like another failed request, so the
  // count, the delay and the history stay in step.
  ASSERT_NO_THROW(s = checker.check(true, UpdateState{}));
  EXPECT_EQ(s.lastResult, UpdateOutcome::NetFailed);
  EXPECT_EQ(s.failures, 1);
  EXPECT_EQ(s.history, "1700000000,3,");
}

TEST_F(CheckerTest, BackoffGrowsWithFailuresAndSuccessResetsIt) {
  UpdateState s;
  const std::int64_t expected[] = {3600, 21600, 86400, 604800, 604800};
  for (std::int64_t gap : expected) {
    http.pushReply(404, "");
    clock.now += 10;
    // Passing the returned state back in is what makes the failure count climb from 1 to 5. The
    // gap is measured from the moved clock, not from the first attempt.
    s = checker.check(false, s);
    EXPECT_EQ(s.nextAt - clock.now, gap) << "after " << s.failures << " failures";
  }
  EXPECT_EQ(s.failures, 5);
  http.pushReply(200, "{}");
  s = checker.check(false, s);
  EXPECT_EQ(s.failures, 0);
  EXPECT_EQ(s.lastResult, UpdateOutcome::UpToDate);
  EXPECT_EQ(s.nextAt, clock.now + 604800);
  EXPECT_EQ(std::count(s.history.begin(), s.history.end(), ';'), 5) << "six checks recorded";
}

TEST_F(CheckerTest, AppVersionThatIsNoVersionTextFailsValidation) {
  // The offer itself is good, but "dev" cannot be parsed, so there is nothing to compare 0.2.0
  // with and the result is a bad reply.
  UpdateChecker odd(http, clock, "dev", kUpdateBuildTag);
  http.pushReply(200, doc("velmora", entryJson("0.2.0")));
  EXPECT_EQ(odd.checkImpl(true, UpdateState{}).lastResult, UpdateOutcome::BadReply);
}

TEST_F(CheckerTest, FakeRefusesAnotherHostWithoutARequest) {
  // The contract the checker relies on: a URL off the allowed host is
  // answered with ReplyHostNotAllowed before any request is made.
  HttpRequest req = checker.request(false);
  // The host is the allowed one, so the plain http scheme alone causes this refusal. The next URL
  // has the right scheme and the wrong host.
  HttpResponse r = http.get("http://updates.quorvell.example/update/latest.json", req);
  EXPECT_EQ(r.error, ErrCode::ReplyHostNotAllowed);
  r = http.get("https://other.example/update/latest.json", req);
  EXPECT_EQ(r.error, ErrCode::ReplyHostNotAllowed);
  auto calls = http.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].fetched);
  EXPECT_FALSE(calls[1].fetched);
}

}  // namespace
}  // namespace vl
