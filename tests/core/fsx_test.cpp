/*
 * Checks the file helpers against a real temporary folder: path handling, whole and bounded reads,
 * atomic replacement, appends, rotation, setting a file aside and clearing stale temporaries. Most
 * tests put something on disk, make one call, then look at both the result and what is left, since
 * a failed call must also keep the old data and leave no temporary. Umask and environment
 * variables belong to the whole process, so guard objects hold changes to them for one scope. The
 * last tests check how the home and data folders are found.
 */
#include "core/fsx.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/bad_files.h"
#include "support/env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

using test::EnvGuard;
using test::modeOf;
using test::slurp;
using test::TempDir;

// ASSERT_TRUE works only in a function returning void and leaves only that function, so after a
// failed write the calling test still goes on.
void put(const std::string& path, const std::string& text) { ASSERT_TRUE(fsx::writeAll(path, text)); }

// Sets the process umask for one test and restores it.
class UmaskGuard {
 public:
  // umask returns the previous mask as it sets the new one, so a single call both changes and
  // saves it.
  explicit UmaskGuard(mode_t m) : old_(::umask(m)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};


TEST(FsxPaths, Parent) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", ""},     {"/", ""},         {"///", ""},       {"a", ""},     {"a/", ""},
      {"/a", "/"},  {"/x/y/", "/x"},   {"a//b", "a"},     {"//a", "/"},  {"/a/b/c", "/a/b"},
      {"a\\b", "a"}, {"c:\\x\\y", "c:\\x"}, {"a/b\\", "a"},
  };
  // Trailing separators go before the last name is cut, so /x/y/ gives /x, and a run of them
  // counts as one, so a//b gives a. The root and a bare name have no parent and give empty text. A
  // backslash separates just like a slash.
  for (const Case& c : cases) EXPECT_EQ(fsx::parent(c.in), c.want) << '"' << c.in << '"';
}

TEST(FsxPaths, Join) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {"", "x", "x"}, {"/a/", "x", "/a/x"}, {"/a", "x", "/a/x"}, {"a\\", "x", "a\\x"}, {"/", "x", "/x"},
  };
  // A separator is added only when the first part is not empty and does not already end in one; an
  // existing backslash is kept.
  for (const Case& c : cases) EXPECT_EQ(fsx::join(c.a, c.b), c.want);
}

TEST(FsxPaths, EnvAndTempDir) {
  {
    EnvGuard g("VL_FSX_PROBE", nullptr);
    EXPECT_EQ(fsx::env("VL_FSX_PROBE"), "");
  }
  {
    EnvGuard g("VL_FSX_PROBE", "v=1");
    EXPECT_EQ(fsx::env("VL_FSX_PROBE"), "v=1");
  }
  struct Case {
    const char* tmpdir;
    const char* want;
  } cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/var/t///", "/var/t"}, {"/", "/"}, {"///", "/"}, {"rel", "rel"}};
  // Unset and empty both fall back to /tmp. Trailing slashes are trimmed, but never down to
  // nothing, so /// becomes /. A relative value is passed through as it is.
  for (const Case& c : cases) {
    EnvGuard g("TMPDIR", c.tmpdir);
    EXPECT_EQ(fsx::tempDir(), c.want) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}

TEST(FsxQueries, ExistsAndSize) {
  TempDir d;
  EXPECT_TRUE(fsx::exists(d.path()));
  EXPECT_FALSE(fsx::exists(d.file("none")));
  // Minus one keeps a missing file apart from an empty one, whose size is 0.
  EXPECT_EQ(fsx::fileSize(d.file("none")), -1);
  put(d.file("f"), "hello");
  EXPECT_TRUE(fsx::exists(d.file("f")));
  EXPECT_EQ(fsx::fileSize(d.file("f")), 5);
}

TEST(FsxReadAll, ReadsWholeContentAcrossChunks) {
  TempDir d;
  std::string big;
  // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two chunks
  // and a lost or doubled chunk changes the content. It also contains zero bytes and newlines.
  for (int i = 0; i < 30000; ++i) big.push_back(static_cast<char>(i % 251));
  put(d.file("big"), big);
  // Old content shows that a read replaces the string and does not append to it; the empty file
  // below must clear it as well.
  std::string out = "old";
  ASSERT_TRUE(fsx::readAll(d.file("big"), out));
  EXPECT_EQ(out, big);
  put(d.file("empty"), "");
  ASSERT_TRUE(fsx::readAll(d.file("empty"), out));
  EXPECT_EQ(out, "");
}

TEST(FsxReadAll, OpenFailureAndReadErrorLeaveOutUntouched) {
  TempDir d;
  std::string out = "keep";
  EXPECT_FALSE(fsx::readAll(d.file("missing"), out));
  EXPECT_EQ(out, "keep");
  // A folder opens but every read fails: that is not an empty file.
  EXPECT_FALSE(fsx::readAll(d.path(), out));
  EXPECT_EQ(out, "keep");
}

TEST(FsxWriteAtomic, ReplacesWholeContentWithTheAskedMode) {
  TempDir d;
  // This mask would turn a mode of 0644 given to open into 0600, so the last check passes only if
  // the mode is set explicitly.
  UmaskGuard u(0077);
  const std::string p = d.file("a.ini");
  ASSERT_TRUE(fsx::writeAtomic(p, "one\n"));
  EXPECT_EQ(slurp(p), "one\n");
  EXPECT_EQ(modeOf(p), 0600u);
  ASSERT_TRUE(fsx::writeAtomic(p, ""));
  EXPECT_EQ(slurp(p), "");
  EXPECT_FALSE(fsx::exists(p + ".tmp"));
  ASSERT_TRUE(fsx::writeAtomic(p, "two", 0644));
  EXPECT_EQ(slurp(p), "two");
  EXPECT_EQ(modeOf(p), 0644u);  // the umask 077 did not narrow it
}

TEST(FsxWriteAtomic, ModeIsNotWidenedByALaxUmaskOrAnOldTemporary) {
  TempDir d;
  UmaskGuard u(0);
  const std::string p = d.file("s.ini");
  put(p + ".tmp", "stale");
  // A rename carries the mode along, so a writer that reused this leftover as it stands would give
  // the target 0666. With a umask of 0, nothing else would narrow it.
  ASSERT_EQ(::chmod((p + ".tmp").c_str(), 0666), 0);
  ASSERT_TRUE(fsx::writeAtomic(p, "x"));
  EXPECT_EQ(modeOf(p), 0600u);
}

// The atomic write does not create parent folders; makeDirs has to be called first.
TEST(FsxWriteAtomic, MissingFolderFailsAndLeavesNoTemporary) {
  TempDir d;
  const std::string p = d.file("no/such/x.ini");
  EXPECT_FALSE(fsx::writeAtomic(p, "data"));
  EXPECT_FALSE(fsx::exists(p));
  EXPECT_FALSE(fsx::exists(p + ".tmp"));
}

TEST(FsxWriteAtomic, FailedRenameKeepsTargetAndRemovesTemporary) {
  TempDir d;
  // A non-empty folder in the target's place cannot be renamed over.
  const std::string p = d.file("target");
  ASSERT_TRUE(fsx::makeDirs(p + "/inner"));
  EXPECT_FALSE(fsx::writeAtomic(p, "new"));
  EXPECT_TRUE(fsx::exists(p + "/inner"));
  EXPECT_FALSE(fsx::exists(p + ".tmp"));
}

struct AppendCase {
  const char* name;
  // When false, no file is created and the before text is not used, which separates a new file
  // from an empty one.
  bool existing;
  std::string before;
  std::string line;
  std::string afterLine;    // appendLine result
  std::string afterRecord;  // appendRecord result
};

TEST(FsxAppend, TornTailIsClosedByAppendLineAndDroppedByAppendRecord) {
  const AppendCase cases[] = {
      {"new file", false, "", "x", "x\n", "x\n"},
      {"empty file", true, "", "x", "x\n", "x\n"},
      {"whole lines", true, "a\n", "x", "a\nx\n", "a\nx\n"},
      {"line already ends", true, "a\n", "x\n", "a\nx\n", "a\nx\n"},
      {"empty line", true, "a\n", "", "a\n\n", "a\n\n"},
      {"torn only line", true, "abc", "x", "abc\nx\n", "x\n"},
      {"torn after lines", true, "l1\nl2\nfra", "x", "l1\nl2\nfra\nx\n", "l1\nl2\nx\n"},
      {"CRLF whole", true, "a\r\n", "x", "a\r\nx\n", "a\r\nx\n"},
      {"torn CR", true, "a\nb\r", "x", "a\nb\r\nx\n", "a\nx\n"},
  };
  // Both calls add a newline only if the line lacks one, and differ just in what they do with a
  // tail that has none. For "a\nb\r" the lone CR does not end a line: appendLine closes it as
  // "b\r\n", while appendRecord cuts back to "a\n".
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    // Each call gets its own copy, because the first append would already have repaired the tail
    // for the second.
    const std::string a = d.file("line.csv");
    const std::string r = d.file("record.csv");
    if (c.existing) {
      put(a, c.before);
      put(r, c.before);
    }
    ASSERT_TRUE(fsx::appendLine(a, c.line, false));
    ASSERT_TRUE(fsx::appendRecord(r, c.line, true));
    EXPECT_EQ(slurp(a), c.afterLine);
    EXPECT_EQ(slurp(r), c.afterRecord);
  }
}

TEST(FsxAppend, TornTailLongerThanOneReadChunk) {
  TempDir d;
  const std::string p = d.file("h.csv");
  std::string head = "keep1\nkeep2\n";
  // The last newline is 10000 bytes before the end, so the backward search has to go on past its
  // first chunk and then cut the file to the 12 bytes of head.
  put(p, head + std::string(10000, 'z'));
  ASSERT_TRUE(fsx::appendRecord(p, "next", false));
  EXPECT_EQ(slurp(p), head + "next\n");
  // With no newline anywhere, the search reaches the start and the whole content counts as torn.
  put(p, std::string(9000, 'q'));
  ASSERT_TRUE(fsx::appendRecord(p, "only", false));
  EXPECT_EQ(slurp(p), "only\n");
}

TEST(FsxAppend, NewFileIs0600AndExistingModeIsKept) {
  TempDir d;
  // With nothing masked out, the 0600 below can come only from the append calls themselves.
  UmaskGuard u(0);
  const std::string p = d.file("n.csv");
  ASSERT_TRUE(fsx::appendLine(p, "a", false));
  EXPECT_EQ(modeOf(p), 0600u);
  const std::string q = d.file("q.csv");
  ASSERT_TRUE(fsx::appendRecord(q, "a", false));
  EXPECT_EQ(modeOf(q), 0600u);
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  ASSERT_TRUE(fsx::appendLine(p, "b", false));
  EXPECT_EQ(modeOf(p), 0640u);
}

TEST(FsxAppend, MissingFolderFails) {
  TempDir d;
  EXPECT_FALSE(fsx::appendLine(d.file("no/x.csv"), "a", false));
  EXPECT_FALSE(fsx::appendRecord(d.file("no/x.csv"), "a", false));
}

TEST(FsxSmallOps, RemoveRenameRotate) {
  TempDir d;
  // Removing what is not there counts as success, since the wanted state already holds. Rotating
  // or replacing from a missing source fails.
  EXPECT_TRUE(fsx::removeFile(d.file("missing")));
  EXPECT_TRUE(fsx::removeDir(d.file("missing")));
  put(d.file("f"), "1");
  EXPECT_TRUE(fsx::removeFile(d.file("f")));
  EXPECT_FALSE(fsx::exists(d.file("f")));
  ASSERT_TRUE(fsx::makeDirs(d.file("dd/sub")));
  EXPECT_FALSE(fsx::removeDir(d.file("dd")));  // not empty
  EXPECT_TRUE(fsx::removeDir(d.file("dd/sub")));

  EXPECT_FALSE(fsx::rotateFile(d.file("log"), d.file("log.1")));
  put(d.file("log"), "new");
  put(d.file("log.1"), "old");
  // The older backup is overwritten, so only one generation is kept.
  EXPECT_TRUE(fsx::rotateFile(d.file("log"), d.file("log.1")));
  EXPECT_FALSE(fsx::exists(d.file("log")));
  EXPECT_EQ(slurp(d.file("log.1")), "new");

  EXPECT_FALSE(fsx::replace(d.file("gone"), d.file("x")));
  EXPECT_TRUE(fsx::replace(d.file("log.1"), d.file("x")));
  EXPECT_EQ(slurp(d.file("x")), "new");
}

// A bounded read never waits on what stands in a data file's place and never
// reads past the limit; a file that is not there is missing, whatever path
// led to it.
TEST(FsxReadLimited, WhatStandsAtThePath) {
  TempDir d;
  put(d.file("empty"), "");
  put(d.file("at-limit"), std::string(16, 'a'));
  put(d.file("over-limit"), std::string(17, 'a'));
  put(d.file("plain"), "x");
  // Null content means the read fails and the output string must keep its old text. The limit is
  // inclusive: 16 bytes pass and 17 do not. A path that runs through a regular file counts as
  // missing, not as a read error.
  const struct Case {
    const char* name;
    fsx::ReadStatus status;
    const char* content;
  } cases[] = {
      {"missing", fsx::ReadStatus::Missing, nullptr},
      {"plain/below-a-file", fsx::ReadStatus::Missing, nullptr},
      {"empty", fsx::ReadStatus::Ok, ""},
      {"at-limit", fsx::ReadStatus::Ok, "aaaaaaaaaaaaaaaa"},
      {"over-limit", fsx::ReadStatus::TooLarge, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "untouched";
    const fsx::ReadResult r = fsx::readLimited(d.file(c.name), 16, out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(out, c.content ? c.content : "untouched");
  }
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    const std::string p = d.file(std::string("bad-") + c.tag);
    std::string skip;
    if (!test::placeUnreadable(c.kind, p, "secret", skip)) {
      // A reason in skip means this system cannot set the case up; failing without one is a real
      // error.
      ASSERT_FALSE(skip.empty()) << "could not place it";
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    std::string out = "untouched";
    const fsx::ReadResult r = fsx::readLimited(p, 1 << 20, out);
    // Only missing permission is a failed open with an errno to report; the other kinds are
    // refused for what they are, whatever their content.
    EXPECT_EQ(r.status, c.kind == test::Unreadable::NoPermission ? fsx::ReadStatus::Failed : fsx::ReadStatus::NotRegular);
    if (c.kind == test::Unreadable::NoPermission) {
      EXPECT_EQ(r.error, EACCES);
    }
    EXPECT_EQ(out, "untouched");
    test::restoreAccess(p);
  }
}

TEST(FsxSetAside, ReplacesAnOlderCopyAndFailsWithoutLosingTheFile) {
  TempDir d;
  const std::string p = d.file("pin.csv");
  EXPECT_EQ(fsx::asidePath(p), p + ".bad");
  put(p, "first");
  ASSERT_TRUE(fsx::setAside(p));
  EXPECT_FALSE(fsx::exists(p));
  put(p, "second");
  // There is one copy per file, so setting it aside again replaces "first" with "second".
  ASSERT_TRUE(fsx::setAside(p));
  EXPECT_EQ(slurp(p + ".bad"), "second");

  // A folder with something in it where the copy goes: the file stays.
  ASSERT_TRUE(fsx::removeFile(p + ".bad"));
  ASSERT_TRUE(fsx::makeDirs(p + ".bad/x"));
  put(p, "third");
  EXPECT_FALSE(fsx::setAside(p));
  EXPECT_EQ(slurp(p), "third");
}

// Writes never wait on a pipe or device either: appends refuse it, and an
// atomic write replaces a stale temporary instead of opening through it.
TEST(FsxWrites, NeverOpenThroughAPipeLinkOrDevice) {
  TempDir d;
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    // The kinds left are refused for what they are, not for their access rights.
    if (c.kind == test::Unreadable::NoPermission) continue;
    SCOPED_TRACE(c.name);
    const std::string p = d.file(std::string("log-") + c.tag);
    std::string skip;
    ASSERT_TRUE(test::placeUnreadable(c.kind, p, "", skip));
    EXPECT_FALSE(fsx::appendLine(p, "x", false));
    EXPECT_FALSE(fsx::appendRecord(p, "x", false));
    // The device case is a symlink, so a write that followed it would reach the device behind it.
    // The kind must be unchanged after both refused appends.
    EXPECT_EQ(test::kindAt(p), c.kind == test::Unreadable::Fifo     ? "fifo"
                               : c.kind == test::Unreadable::DevZero ? "link"
                                                                     : "folder");
  }

  // The link temporary below points here, so this file shows whether a write went through the
  // link.
  const std::string outside = d.file("outside");
  put(outside, "not ours");
  const struct {
    const char* name;
    bool fifo;
  } tmps[] = {{"fifo temporary", true}, {"link temporary", false}};
  for (const auto& t : tmps) {
    SCOPED_TRACE(t.name);
    const std::string p = d.file(std::string("state-") + (t.fifo ? "f" : "l") + ".ini");
    if (t.fifo) {
      ASSERT_EQ(::mkfifo((p + ".tmp").c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::symlink(outside.c_str(), (p + ".tmp").c_str()), 0);
    }
    ASSERT_TRUE(fsx::writeAtomic(p, "fresh\n"));
    EXPECT_EQ(slurp(p), "fresh\n");
    EXPECT_EQ(test::kindAt(p), "file");
    EXPECT_FALSE(fsx::exists(p + ".tmp"));
  }
  // Had the temporary been opened through the link, this would now read "fresh".
  EXPECT_EQ(slurp(outside), "not ours");
}

TEST(FsxMakeDirs, CreatesParentsWith0755) {
  TempDir d;
  // A plain mkdir under this mask would give 0700, so both the top and the innermost folder are
  // checked for 0755.
  UmaskGuard u(0077);
  const std::string p = d.file("a/b/c");
  EXPECT_TRUE(fsx::makeDirs(p));
  EXPECT_TRUE(fsx::makeDirs(p));  // already there
  // An empty path means there is nothing to create and succeeds, which suits the empty result
  // parent gives for a bare name.
  EXPECT_TRUE(fsx::makeDirs(""));
  EXPECT_TRUE(fsx::makeDirs(d.file("x//y/")));
  EXPECT_TRUE(fsx::exists(d.file("x/y")));
  EXPECT_EQ(modeOf(d.file("a")), 0755u);
  EXPECT_EQ(modeOf(p), 0755u);
}

TEST(FsxMakeDirs, FailsBelowARegularFile) {
  TempDir d;
  put(d.file("file"), "x");
  EXPECT_FALSE(fsx::makeDirs(d.file("file/sub")));
  EXPECT_FALSE(fsx::makeDirs(d.file("file/sub/deeper")));
  EXPECT_TRUE(fsx::makeDirs(d.file("file")));  // exists, whatever it is
}

// Moves access and modification time into the past so that age checks need no waiting. A symlink
// would be aged itself, not its target.
void ageFile(const std::string& path, std::int64_t secondsAgo) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(time(nullptr) - secondsAgo);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Each file or folder that must stay breaks one condition: fresh.tmp is too new, .tmp has nothing
// before the suffix, old.ini has another suffix and dir.tmp is a folder. Only old.tmp, 7200
// seconds old against a limit of 3600, meets them all.
TEST(FsxCleanStaleTmp, RemovesOnlyOldRegularTmpFiles) {
  TempDir d;
  put(d.file("old.tmp"), "1");
  ageFile(d.file("old.tmp"), 7200);
  put(d.file("fresh.tmp"), "1");
  put(d.file(".tmp"), "1");  // name too short
  ageFile(d.file(".tmp"), 7200);
  put(d.file("old.ini"), "1");
  ageFile(d.file("old.ini"), 7200);
  ASSERT_TRUE(fsx::makeDirs(d.file("dir.tmp")));
  ageFile(d.file("dir.tmp"), 7200);

  EXPECT_EQ(fsx::cleanStaleTmp(d.path(), 3600), 1);
  EXPECT_FALSE(fsx::exists(d.file("old.tmp")));
  EXPECT_TRUE(fsx::exists(d.file("fresh.tmp")));
  EXPECT_TRUE(fsx::exists(d.file(".tmp")));
  EXPECT_TRUE(fsx::exists(d.file("old.ini")));
  EXPECT_TRUE(fsx::exists(d.file("dir.tmp")));
  // A folder that does not exist gives a count of 0, not an error.
  EXPECT_EQ(fsx::cleanStaleTmp(d.file("nowhere"), 0), 0);
}

// Looks up the expected home without using HOME. The result of getpwuid lives in storage that
// later calls may overwrite, so it is copied into a string; with no entry the text is empty.
std::string passwdHome() {
  struct passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

TEST(DataDir, FollowsHome) {
  EnvGuard g("HOME", "/home/tester");
  EXPECT_EQ(homeDir(), "/home/tester");
  EXPECT_EQ(dataDir(), "/home/tester/Library/Application Support/Quorvell/velmora");
}

TEST(DataDir, EmptyOrUnsetHomeFallsBackToThePasswordDatabase) {
  const std::string pw = passwdHome();
  // The cast gives both list items the type const char*; a bare nullptr has its own type, and the
  // loop would not compile.
  for (const char* v : {"", static_cast<const char*>(nullptr)}) {
    EnvGuard g("HOME", v);
    EXPECT_EQ(homeDir(), pw);
    EXPECT_EQ(dataDir(), pw + "/Library/Application Support/Quorvell/velmora");
  }
}

}  // namespace
}  // namespace vl
