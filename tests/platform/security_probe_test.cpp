/*
 * Checks the probe that runs three command-line tools as child processes and reads each tool's
 * text into a state: 2 for on, 1 for off, 0 for not known. One test feeds text straight to the
 * parsers. The others mostly build an option table that points at fixture scripts, start the probe
 * and spin the event loop until `done` or `pending` shows that the round has ended. Results arrive
 * while that loop runs, so a state is worth checking only after such a wait.
 */
#include "platform/security_probe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>
#include "support/qt_core_app.h"

namespace {

QCoreApplication& app() { return vl::test::ensureCoreApp(); }

// Runs the event loop until `done` holds; the bound only keeps a broken
// build from hanging the suite.
bool waitFor(const std::function<bool()>& done, int limitMs = 20000) {
  // Callers assert on the result, so a round that does not end in time stops the test before it
  // reads half-filled states.
  return vl::test::spinUntil(done, limitMs);
}

// VL_FIXTURES has to be a string literal, as it is joined to "/tools/" at compile time.
QString tool(const char* name) { return QStringLiteral(VL_FIXTURES "/tools/") + QLatin1String(name); }

vl::ToolCommand say(const QString& text) { return {tool("fake_tool.sh"), {text, "0"}}; }

// All three parameters have the same type, so a swapped order still compiles; it is FileVault,
// firewall, SIP. The time limit keeps its default unless the caller changes it afterwards.
vl::SecurityProbe::Options table(vl::ToolCommand fv, vl::ToolCommand fw, vl::ToolCommand sip) {
  app();  // child processes are only watched once the application exists
  vl::SecurityProbe::Options o;
  o.fileVault = std::move(fv);
  o.firewall = std::move(fw);
  o.sip = std::move(sip);
  return o;
}

TEST(SecurityParsers, StatesFromToolOutput) {
  struct Case {
    int (*parse)(const QString&);
    const char* text;
    int state;
  };
  // Matching ignores case but needs the whole phrase: "being turned on" ends in "on" and still
  // gives 0. For the firewall a sign of off beats a sign of on, so "disabled, enabled" gives 1.
  const Case cases[] = {
      {vl::parseFdesetup, "FileVault is On.", 2},
      {vl::parseFdesetup, "FILEVAULT IS ON", 2},
      {vl::parseFdesetup, "FileVault is Off.", 1},
      {vl::parseFdesetup, "", 0},
      {vl::parseFdesetup, "FileVault is being turned on", 0},
      {vl::parseSocketFilter, "Firewall is disabled. (State = 0)", 1},
      {vl::parseSocketFilter, "STATE = 0 but enabled", 1},
      {vl::parseSocketFilter, "disabled, enabled", 1},
      {vl::parseSocketFilter, "Firewall is enabled. (State = 1)", 2},
      {vl::parseSocketFilter, "(State = 2)", 2},
      {vl::parseSocketFilter, "Firewall is ENABLED", 2},
      {vl::parseSocketFilter, "unknown answer", 0},
      {vl::parseCsrutil, "System Integrity Protection status: enabled.", 2},
      {vl::parseCsrutil, "System Integrity Protection status: DISABLED.", 1},
      {vl::parseCsrutil, "System Integrity Protection status: unknown (Custom Configuration).", 0},
      {vl::parseCsrutil, "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parse(QString::fromUtf8(c.text)), c.state) << c.text;
}

TEST(SecurityProbe, StartsIdle) {
  vl::SecurityProbe p;
  EXPECT_EQ(p.firewall, 0);
  EXPECT_EQ(p.fileVault, 0);
  EXPECT_EQ(p.sip, 0);
  EXPECT_FALSE(p.done);
  EXPECT_EQ(p.pending, 0);
}

TEST(SecurityProbe, ReadsThreeStatesAndSignalsOnce) {
  vl::SecurityProbe p(table(say("FileVault is On."), say("Firewall is disabled. (State = 0)"),
                            say("System Integrity Protection status: enabled.")));
  int changed = 0;
  QObject::connect(&p, &vl::SecurityProbe::changed, [&] { ++changed; });
  p.start();
  // The count is set inside start(), before any event is handled, so it can be checked without a
  // wait.
  EXPECT_EQ(p.pending, 3);
  p.start();  // ignored while runs are outstanding
  EXPECT_EQ(p.findChildren<QProcess*>().size(), 3);
  ASSERT_TRUE(waitFor([&] { return p.done; }));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(p.pending, 0);
  EXPECT_EQ(p.fileVault, 2);
  EXPECT_EQ(p.firewall, 1);
  EXPECT_EQ(p.sip, 2);
  // The process objects may outlive `done` for a moment; this wait shows that they do go and do
  // not pile up from round to round.
  ASSERT_TRUE(waitFor([&] { return p.findChildren<QProcess*>().isEmpty(); }));

  // A second round reruns all three tools.
  p.start();
  EXPECT_EQ(p.pending, 3);
  // Waits on `pending`, because the first round has already set `done`.
  ASSERT_TRUE(waitFor([&] { return p.pending == 0; }));
  EXPECT_EQ(changed, 2);
}

TEST(SecurityProbe, MissingToolsStillEndTheRound) {
  // A program that cannot be started makes QProcess report an error and no finished signal, so the
  // round has to count that error as an end too.
  const vl::ToolCommand missing{tool("no_such_tool.sh"), {}};
  vl::SecurityProbe p(table(missing, missing, missing));
  int changed = 0;
  QObject::connect(&p, &vl::SecurityProbe::changed, [&] { ++changed; });
  p.start();
  ASSERT_TRUE(waitFor([&] { return p.done; }));
  // Any further signal would have been queued by now.
  QCoreApplication::processEvents();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(p.fileVault, 0);
  EXPECT_EQ(p.firewall, 0);
  EXPECT_EQ(p.sip, 0);
}

TEST(SecurityProbe, AMissingToolKeepsTheStateItHad) {
  vl::SecurityProbe p(table(say("FileVault is On."), say("State = 1"), say("status: disabled")));
  p.start();
  ASSERT_TRUE(waitFor([&] { return p.done; }));
  ASSERT_EQ(p.fileVault, 2);
  int changed = 0;
  QObject::connect(&p, &vl::SecurityProbe::changed, [&] { ++changed; });
  // runOne() is called without start(), so the count of outstanding runs is set by hand; the
  // failed run takes it from 1 to 0.
  p.pending = 1;
  p.runOne(tool("no_such_tool.sh"), {}, 0);
  ASSERT_TRUE(waitFor([&] { return p.pending == 0; }));
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(p.fileVault, 2);
}

TEST(SecurityProbe, OutputIsCutAtNulAndExitCodeDoesNotMatter) {
  // Only text before the NUL counts: FileVault reads "Off" and not the "On" behind it, and the
  // firewall, with nothing in front, stays at 0.
  vl::SecurityProbe p(table({tool("nul_tool.sh"), {"FileVault is Off.", "FileVault is On."}},
                            {tool("nul_tool.sh"), {"", "State = 1"}},
                            {tool("fake_tool.sh"), {"status: enabled", "7"}}));
  p.start();
  ASSERT_TRUE(waitFor([&] { return p.done; }));
  EXPECT_EQ(p.fileVault, 1);
  EXPECT_EQ(p.firewall, 0);
  EXPECT_EQ(p.sip, 2);
}

TEST(SecurityProbe, HangingToolIsKilledAndItsPartialOutputCounts) {
  auto o = table(say("FileVault is Off."), {tool("hang_tool.sh"), {"Firewall is enabled."}},
                 {tool("crash_tool.sh"), {"status: disabled"}});
  // Far below the 20 s bound of waitFor(), so the kill comes well before the test would give up.
  o.timeoutMs = 300;
  vl::SecurityProbe p(o);
  p.start();
  ASSERT_TRUE(waitFor([&] { return p.done; }));
  EXPECT_EQ(p.fileVault, 1);
  EXPECT_EQ(p.firewall, 2);
  EXPECT_EQ(p.sip, 1);
}

TEST(SecurityProbe, ProgramTableNamesTheSystemToolsAndReportsNothingWithoutThem) {
  const auto d = vl::SecurityProbe::defaults();
  EXPECT_EQ(d.fileVault.program, QStringLiteral("/usr/bin/fdesetup"));
  EXPECT_EQ(d.fileVault.arguments, QStringList{"status"});
  EXPECT_EQ(d.firewall.program, QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw"));
  EXPECT_EQ(d.firewall.arguments, QStringList{"--getglobalstate"});
  EXPECT_EQ(d.sip.program, QStringLiteral("/usr/bin/csrutil"));
  EXPECT_EQ(d.sip.arguments, QStringList{"status"});
  EXPECT_EQ(d.timeoutMs, 6000);
  if (QFile::exists(d.fileVault.program) || QFile::exists(d.firewall.program) || QFile::exists(d.sip.program))
    GTEST_SKIP() << "system security tools present";
  // table() is not used here, so the application has to be created explicitly.
  app();
  vl::SecurityProbe p;
  p.start();
  ASSERT_TRUE(waitFor([&] { return p.done; }));
  EXPECT_EQ(p.fileVault + p.firewall + p.sip, 0);
}

}  // namespace
