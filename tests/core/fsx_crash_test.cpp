// A writer killed at random moments must leave every file readable: the
// atomically replaced file holds one whole version, and appended histories
// keep every earlier line intact.

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fsx.h"
#include "core/numfmt.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

// Version k of the replaced file: its size varies so writes take a while.
std::string version(std::int64_t k) {
  std::string s = "gen=" + fmtInt(k) + "\n";
  s.append(static_cast<std::size_t>(500 + (k * 7919) % 150000), static_cast<char>('a' + k % 26));
  s += "\nend=" + fmtInt(k) + "\n";
  return s;
}

std::string record(std::int64_t n) { return "r" + fmtInt(n) + ":" + std::string(static_cast<std::size_t>(20 + n % 300), 'x') + ":" + fmtInt(n); }

bool parseVersion(const std::string& text, std::int64_t& k) {
  std::size_t nl = text.find('\n');
  if (text.compare(0, 4, "gen=") != 0 || nl == std::string::npos) return false;
  return parseInt64(std::string_view(text).substr(4, nl - 4), k) && text == version(k);
}

bool isRecord(const std::string& line, std::int64_t& n) {
  std::size_t colon = line.find(':');
  if (line.empty() || line[0] != 'r' || colon == std::string::npos) return false;
  return parseInt64(std::string_view(line).substr(1, colon - 1), n) && line == record(n);
}

bool isRecordPrefix(const std::string& line) {
  std::size_t colon = line.find(':');
  if (line.empty() || line[0] != 'r') return false;
  std::int64_t n = 0;
  if (colon == std::string::npos) return line.size() == 1 || parseInt64(std::string_view(line).substr(1), n);
  if (!parseInt64(std::string_view(line).substr(1, colon - 1), n)) return false;
  return record(n).compare(0, line.size(), line) == 0;
}

// Complete lines of a text; the torn tail, if any, goes to `tail`.
std::vector<std::string> lines(const std::string& text, std::string& tail) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  tail = text.substr(pos);
  return out;
}

// Tells the parent through `ready` once one whole round is on disk, so every
// kill lands while the writer is well under way.
[[noreturn]] void writerChild(const std::string& target, const std::string& records, const std::string& plain,
                              std::int64_t first, int ready) {
  for (std::int64_t i = first; i < first + 100000; ++i) {
    fsx::writeAtomic(target, version(i));
    fsx::appendRecord(records, record(i), false);
    fsx::appendLine(plain, record(i), i % 2 == 0);
    if (i == first) {
      char c = 'r';
      if (::write(ready, &c, 1) != 1) _exit(1);
      ::close(ready);
    }
  }
  _exit(0);
}

TEST(FsxCrash, KilledWriterNeverLeavesAMixOrACorruptLine) {
  test::TempDir d;
  const std::string target = d.file("state.ini");
  const std::string records = d.file("records.csv");
  const std::string plain = d.file("plain.csv");
  ASSERT_TRUE(fsx::writeAtomic(target, version(0)));

  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> pause(200, 30000);  // microseconds before the kill
  std::string prevRecords, prevPlain;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipeFd[0]);
      writerChild(target, records, plain, (round + 1) * 1000000LL, pipeFd[1]);
    }
    ::close(pipeFd[1]);
    char c = 0;
    ssize_t readyBytes = -1;
    do {
      readyBytes = ::read(pipeFd[0], &c, 1);
    } while (readyBytes < 0 && errno == EINTR);
    ::close(pipeFd[0]);
    EXPECT_EQ(readyBytes, 1) << "writer did not finish its first round";
    usleep(static_cast<useconds_t>(pause(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    std::string text;
    ASSERT_TRUE(fsx::readAll(target, text));
    std::int64_t k = -1;
    EXPECT_TRUE(parseVersion(text, k)) << "target is not one whole version (" << text.size() << " bytes)";

    // Appended records: every complete line is a record; earlier lines stay.
    std::string rec;
    if (fsx::exists(records)) {
      ASSERT_TRUE(fsx::readAll(records, rec));
    }
    std::string tail;
    std::vector<std::string> got = lines(rec, tail);
    std::int64_t last = -1;
    for (const std::string& l : got) {
      std::int64_t n = 0;
      ASSERT_TRUE(isRecord(l, n)) << "corrupt record line: " << l.substr(0, 40);
      EXPECT_GT(n, last);
      last = n;
    }
    std::string prevTail;
    std::vector<std::string> before = lines(prevRecords, prevTail);
    ASSERT_LT(before.size(), got.size()) << "every round adds at least one record";
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(got[i], before[i]);
    prevRecords = rec;

    // Plain appends: a torn line may be closed as a fragment, never merged.
    std::string pl;
    if (fsx::exists(plain)) {
      ASSERT_TRUE(fsx::readAll(plain, pl));
    }
    for (const std::string& l : lines(pl, tail)) {
      std::int64_t n = 0;
      ASSERT_TRUE(isRecord(l, n) || isRecordPrefix(l)) << "corrupt plain line: " << l.substr(0, 40);
    }
    ASSERT_EQ(pl.compare(0, prevPlain.size(), prevPlain), 0) << "an earlier append changed";
    prevPlain = pl;
  }

  // The next record append drops a torn tail; the next plain append closes it.
  ASSERT_TRUE(fsx::appendRecord(records, record(7), false));
  ASSERT_TRUE(fsx::appendLine(plain, record(7), false));
  std::string rec, pl, tail;
  ASSERT_TRUE(fsx::readAll(records, rec));
  ASSERT_TRUE(fsx::readAll(plain, pl));
  for (const std::string& l : lines(rec, tail)) {
    std::int64_t n = 0;
    EXPECT_TRUE(isRecord(l, n)) << l.substr(0, 40);
  }
  EXPECT_TRUE(tail.empty());
  lines(pl, tail);
  EXPECT_TRUE(tail.empty());
}

TEST(FsxCrash, RecordHelpersRejectFragments) {
  std::int64_t n = 0;
  EXPECT_TRUE(isRecord(record(42), n));
  EXPECT_EQ(n, 42);
  std::string r = record(42);
  EXPECT_FALSE(isRecord(r.substr(0, r.size() - 1), n));
  EXPECT_TRUE(isRecordPrefix(r.substr(0, 5)));
  EXPECT_FALSE(isRecordPrefix(r.substr(0, 5) + record(43)));
  std::int64_t k = 0;
  std::string v = version(3);
  EXPECT_TRUE(parseVersion(v, k));
  EXPECT_FALSE(parseVersion(v.substr(0, v.size() - 1), k));
}

}  // namespace
}  // namespace vl
