/*
 * Pins the text and timing of the status file written for a companion hub, along with the paths,
 * notice policy and manifest around it. A verdict becomes a HubStatus, statusJson turns that into
 * one line, and HubChannel::update decides whether the line goes to disk. The clock value is
 * passed in as plain seconds, so the timing tests need no waiting. The channel tests write real
 * files in temporary folders and compare the bytes with what statusJson gives for the expected
 * stamp.
 */
#include "engine/hub_channel.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/fsx.h"
#include "support/env.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

// Sets level and message only. Tests of severity or quiet hours fill those fields themselves.
HubStatus status(Level level, const std::string& message) {
  HubStatus s;
  s.level = level;
  s.message = message;
  return s;
}

using test::EnvGuard;
using test::modeOf;
using test::slurp;


TEST(JsonEscape, ShortEscapesControlBytesAndUtf8) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\tb", "a\\tb"},
      {"l1\nl2\r", "l1\\nl2\\r"},
      {"C:\\temp", "C:\\\\temp"},
      {std::string("x\x01y"), "x\\u0001y"},
      {std::string("\x1f\x7f"), "\\u001f\x7f"},
      {std::string("a\0b", 3), "a\\u0000b"},
      {"Máy hơi nóng: 95 °C", "Máy hơi nóng: 95 °C"},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonEscape(c.in), c.want) << c.in;
}

TEST(StatusJson, ExactlyFourKeysOnOneLine) {
  HubStatus s = status(Level::Check, "Ổ \"đĩa\"\tđầy");
  s.severity = Severity::Serious;  // shown only in the extended form
  s.quiet = true;
  s.quietUntil = 1700000000;
  // Severity and quiet hours are set above so that this fails if the short form lets them through.
  EXPECT_EQ(statusJson(s, 0, false),
            "{\"ma\": \"velmora\", \"muc\": \"can-xem\", \"loi\": \"Ổ \\\"đĩa\\\"\\tđầy\", "
            "\"gio\": \"1970-01-01T00:00:00Z\"}\n");
  EXPECT_EQ(statusJson(status(Level::Hot, "x"), 86400, false),
            "{\"ma\": \"velmora\", \"muc\": \"nong\", \"loi\": \"x\", \"gio\": \"1970-01-02T00:00:00Z\"}\n");
}

TEST(StatusJson, ExtendedFormAddsSeverityAndQuietHours) {
  HubStatus s = status(Level::Good, "ok");
  s.severity = Severity::Check;
  s.quiet = true;
  s.quietUntil = 42;
  EXPECT_EQ(statusJson(s, 0, true),
            "{\"ma\": \"velmora\", \"muc\": \"tot\", \"loi\": \"ok\", \"cap\": \"can-xem\", \"im_lang\": true, "
            "\"im_lang_den\": 42, \"gio\": \"1970-01-01T00:00:00Z\"}\n");
  // quietUntil is still 42 here, yet its key must vanish: the quiet flag decides that, not the
  // number. The flag's own key stays and reads false, whereas an unset severity drops its key.
  s.severity.reset();
  s.quiet = false;
  EXPECT_EQ(statusJson(s, 0, true),
            "{\"ma\": \"velmora\", \"muc\": \"tot\", \"loi\": \"ok\", \"im_lang\": false, "
            "\"gio\": \"1970-01-01T00:00:00Z\"}\n");
}

TEST(HubStatusFrom, LeavesTheAppClauseOutAndQuietUntilOnlyWhenQuiet) {
  Verdict v;
  v.level = Level::Hot;
  v.reason = reason::CpuHot;
  v.value = 96.0;
  v.app = "ZzEditorZz";
  // The expected sentence comes from the same verdict without its app, so rewording the sentences
  // does not break this test.
  Verdict bare = v;
  bare.app.clear();
  const HubStatus s = hubStatusFrom(v, Severity::Serious, false, 1234, Lang::En);
  EXPECT_EQ(s.level, Level::Hot);
  EXPECT_EQ(s.message, sentenceFor(bare, Lang::En));
  EXPECT_EQ(s.message.find("ZzEditorZz"), std::string::npos);
  EXPECT_EQ(s.quietUntil, 0);
  ASSERT_TRUE(s.severity.has_value());
  EXPECT_EQ(*s.severity, Severity::Serious);
  EXPECT_EQ(hubStatusFrom(v, std::nullopt, true, 1234, Lang::Vi).quietUntil, 1234);
  EXPECT_EQ(hubStatusFrom(v, std::nullopt, true, 1234, Lang::Vi).message, sentenceFor(bare, Lang::Vi));
}

TEST(HubChannel, RewritesOnChangeOrEveryTenMinutes) {
  test::TempDir dir;
  HubChannel ch(dir.file("a/trang-thai"));
  const HubStatus ok = status(Level::Good, "fine");
  EXPECT_TRUE(ch.update(ok, 1000, false)) << "first write creates the folders";
  // Starts as true so the check below proves that update clears the flag on a held-back write.
  bool failed = true;
  EXPECT_FALSE(ch.update(ok, 1001, false, &failed));
  EXPECT_FALSE(failed) << "held back is not failed";
  EXPECT_EQ(slurp(ch.filePath()), statusJson(ok, 1000, false));
  EXPECT_FALSE(ch.update(ok, 1599, false)) << "599 s later: unchanged";
  EXPECT_EQ(slurp(ch.filePath()), statusJson(ok, 1000, false));
  // The limit is inclusive and counts from the last write: 1600 - 1000 = 600. Had the refused call
  // at 1001 moved the base, only 599 s would have passed and this would be held back.
  EXPECT_TRUE(ch.update(ok, 1600, false)) << "600 s later: refreshed";
  EXPECT_TRUE(ch.update(status(Level::Good, "other"), 1601, false)) << "a new sentence at once";
  EXPECT_TRUE(ch.update(status(Level::Check, "other"), 1602, false)) << "a new level at once";
  EXPECT_TRUE(ch.update(status(Level::Check, "other"), 1603, true)) << "forced";
  EXPECT_EQ(slurp(ch.filePath()), statusJson(status(Level::Check, "other"), 1603, false));
}

TEST(HubChannel, AClockSetBackCountsAsTimePassed) {
  test::TempDir dir;
  HubChannel ch(dir.path());
  const HubStatus ok = status(Level::Good, "fine");
  ASSERT_TRUE(ch.update(ok, 5000, false));
  EXPECT_TRUE(ch.update(ok, 4000, false));
  EXPECT_EQ(slurp(ch.filePath()), statusJson(ok, 4000, false));
  // 4100 is 100 s after the write at 4000. Against the old base of 5000 it would look like another
  // step back and be written again.
  EXPECT_FALSE(ch.update(ok, 4100, false)) << "the stamp of the write is the new base";
}

TEST(HubChannel, AFailedWriteIsRetriedByTheNextUpdate) {
  test::TempDir dir;
  // A regular file used as a parent folder makes the write fail whatever the user's permissions.
  const std::string blocker = dir.file("blocker");
  ASSERT_TRUE(fsx::writeAll(blocker, "not a folder"));
  HubChannel bad(blocker + "/trang-thai");
  bool failed = false;
  EXPECT_FALSE(bad.update(status(Level::Good, "x"), 10, false, &failed));
  EXPECT_TRUE(failed) << "a write that could not be made is told apart";

  HubChannel ch(dir.file("s"));
  ASSERT_TRUE(fsx::makeDirs(ch.filePath()));  // a folder in the file's place
  EXPECT_FALSE(ch.update(status(Level::Good, "x"), 10, false));
  ASSERT_TRUE(fsx::removeDir(ch.filePath()));
  // Same status one second later: if the failed attempt had counted as a write, this one would be
  // held back.
  EXPECT_TRUE(ch.update(status(Level::Good, "x"), 11, false)) << "no success was recorded, so no hold-back";
}

TEST(HubChannel, FileIsReadableByOthersWhateverTheUmaskOrALeftoverTmp) {
  test::TempDir dir;
  HubChannel ch(dir.path());
  ASSERT_TRUE(fsx::writeAll(ch.filePath() + ".tmp", "torn"));
  ASSERT_EQ(::chmod((ch.filePath() + ".tmp").c_str(), 0600), 0);
  // The umask would strip group and other bits from a new file, and the leftover already has 0600,
  // so 0644 must be set explicitly. The umask is process-wide, so it is restored before any ASSERT
  // can leave the test.
  const mode_t old = ::umask(077);
  const bool wrote = ch.update(status(Level::Good, "x"), 10, false);
  ::umask(old);
  ASSERT_TRUE(wrote);
  EXPECT_EQ(modeOf(ch.filePath()), 0644u);
  EXPECT_FALSE(fsx::exists(ch.filePath() + ".tmp"));
}

TEST(HubChannel, NoFolderMeansNoWrite) {
  HubChannel ch("");
  EXPECT_FALSE(ch.update(status(Level::Good, "x"), 10, false));
}

TEST(StatusDir, UnderHomeAndNeverAtTheRoot) {
  {
    EnvGuard home("HOME", "/home/someone");
    EXPECT_EQ(statusDir(), "/home/someone/Library/Application Support/Quorvell/trang-thai");
  }
  // The cast lets the list deduce const char* for both entries; a bare nullptr would not compile
  // here.
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    EnvGuard home("HOME", value);
    const std::string dir = statusDir();
    const std::string h = homeDir();
    if (h.empty())
      EXPECT_EQ(dir, "");
    else
      EXPECT_EQ(dir, fsx::join(h, "Library/Application Support/Quorvell/trang-thai"));
    // rfind with position 0 matches only at the start. An empty home joined blindly would give a
    // path in the system-wide /Library.
    EXPECT_NE(dir.rfind("/Library", 0), 0u) << dir;
  }
}

TEST(HubPolicy, NotifyUnlessTheHubTakesNoticesInAnUnknownState) {
  struct Case {
    HubProc proc;
    bool takes;
    bool want;
  } cases[] = {
      {HubProc::Unknown, true, false},       {HubProc::Unknown, false, true},
      {HubProc::NotInstalled, true, true},   {HubProc::NotInstalled, false, true},
      {HubProc::Installed, true, true},      {HubProc::Installed, false, true},
  };
  // Just one of the six combinations silences the app: an unknown hub state together with a hub
  // that takes notices.
  for (const Case& c : cases)
    EXPECT_EQ(appShouldNotify(c.proc, c.takes), c.want) << int(c.proc) << " " << c.takes;
  EXPECT_FALSE(hubRunning());
  EXPECT_EQ(hubRoot(), "/Library/Application Support/Quorvell");
  EXPECT_EQ(hubProcess() == HubProc::Installed, hubInstalled());
  // The result depends on the machine running the test, so NotInstalled is asserted only when the
  // bundle is absent from this path.
  if (!fsx::exists("/Applications/Quorvell Hub.app")) {
    EXPECT_EQ(hubProcess(), HubProc::NotInstalled);
    EXPECT_TRUE(appShouldNotify(hubProcess(), false));
  }
}

TEST(Manifest, PrettyPrintedWithOneCommandPerPage) {
  const std::string want =
      "{\n"
      "  \"ma\": \"velmora\",\n"
      "  \"ten\": \"Velmora\",\n"
      "  \"mo_ta\": \"Sức khoẻ máy\",\n"
      "  \"phien_ban\": \"0.1.0\",\n"
      "  \"bieu_tuong\": \"velmora\",\n"
      "  \"trang_thai\": \"trang-thai/velmora.json\",\n"
      "  \"lenh\": {\n"
      "    \"tong-quan\": [\"/opt/a \\\"b\\\"\", \"--trang\", \"tong-quan\"],\n"
      "    \"may\": [\"/opt/a \\\"b\\\"\", \"--trang\", \"may\"],\n"
      "    \"pin\": [\"/opt/a \\\"b\\\"\", \"--trang\", \"pin\"],\n"
      "    \"kiem-tra\": [\"/opt/a \\\"b\\\"\", \"--trang\", \"kiem-tra\"],\n"
      "    \"canh-bao\": [\"/opt/a \\\"b\\\"\", \"--trang\", \"canh-bao\"],\n"
      "    \"cai-dat\": [\"/opt/a \\\"b\\\"\", \"--trang\", \"cai-dat\"]\n"
      "  }\n"
      "}\n";
  // The program path holds a space and quotes: the quotes are escaped, and the space stays inside
  // a single array element. The comparison is exact, so key order, indentation and the final
  // newline count too.
  EXPECT_EQ(manifestJson("0.1.0", "/opt/a \"b\""), want);
}

}  // namespace
}  // namespace vl
