/*
 * Checks that the update part of the engine state starts empty and survives being written to the
 * machine file and read back. The write goes from stateTo through serialize, and the read goes
 * from parse through stateFrom. One test also fixes the exact keys and their order in the file.
 */
#include "core/update_state.h"

#include <gtest/gtest.h>

#include "core/kv_file.h"
#include "core/machine_state.h"

namespace {

TEST(UpdateState, DefaultIsZeroAndEmpty) {
  const vl::UpdateState u;
  EXPECT_EQ(u.lastResult, vl::UpdateOutcome::NeverChecked);
  EXPECT_EQ(u.lastAttempt, 0);
  EXPECT_EQ(u.lastCheck, 0);
  EXPECT_EQ(u.nextAt, 0);
  EXPECT_EQ(u.failures, 0);
  EXPECT_TRUE(u.latestVersion.empty() && u.url.empty() && u.sha256.empty() && u.notes.empty() &&
              u.notesEn.empty() && u.history.empty() && u.seenVersion.empty());
}

TEST(UpdateState, DefaultWritesEveryKeyEmpty) {
  vl::EngineState s;
  const vl::UpdateState copy = s.update;  // as carried in a view and back
  s.update = copy;
  vl::KvFile f(vl::kMachineKvName, vl::kMachineVersion);
  vl::stateTo(s, f);
  const std::string text = f.serialize();
  // Takes everything from the first "upd." to the end of the file. The comparison therefore also
  // fails if a key is added after this block, or if the order within it changes.
  const std::string tail = text.substr(text.find("upd."));
  EXPECT_EQ(tail,
            "upd.last_check=0\nupd.last_attempt=0\nupd.last_result=0\nupd.seen_version=\n"
            "upd.next_at=0\nupd.failures=0\nupd.latest_version=\nupd.url=\nupd.sha256=\n"
            "upd.notes=\nupd.notes_en=\nupd.history=\n");
}

TEST(UpdateState, RoundTripsThroughTheMachineFile) {
  vl::EngineState s;
  // The fields all get values different from their defaults, so one that is not written or not
  // read shows up below.
  vl::UpdateState& u = s.update;
  u.lastResult = vl::UpdateOutcome::Available;
  u.lastAttempt = 1709701000;
  u.lastCheck = 1709700000;
  u.nextAt = 1710300000;
  u.failures = 2;
  u.latestVersion = "0.2.0";
  // The address begins with the update root and the checksum has 64 characters, the form the
  // loader's mutation test demands of a kept offer. The test needs an offer that is kept.
  u.url = vl::updateRootUrl() + "pkg/velmora.dmg";
  u.sha256 = std::string(64, 'f');
  // Two bytes of UTF-8, which must come back unchanged.
  u.notes = "ghi ch\xC3\xBA";
  u.notesEn = "notes";
  // Holds commas, semicolons and an empty part, so the file format must not treat these characters
  // as its own.
  u.history = "1709600000,3,;1709700000,2,0.2.0";
  u.seenVersion = "0.1.5";
  vl::KvFile f(vl::kMachineKvName, vl::kMachineVersion);
  vl::stateTo(s, f);
  vl::KvFile back(vl::kMachineKvName, vl::kMachineVersion);
  ASSERT_TRUE(back.parse(f.serialize()).ok());
  const vl::UpdateState r = vl::stateFrom(back).update;
  EXPECT_EQ(r.lastResult, u.lastResult);
  EXPECT_EQ(r.lastAttempt, u.lastAttempt);
  EXPECT_EQ(r.lastCheck, u.lastCheck);
  EXPECT_EQ(r.nextAt, u.nextAt);
  EXPECT_EQ(r.failures, u.failures);
  EXPECT_EQ(r.latestVersion, u.latestVersion);
  EXPECT_EQ(r.url, u.url);
  EXPECT_EQ(r.sha256, u.sha256);
  EXPECT_EQ(r.notes, u.notes);
  EXPECT_EQ(r.notesEn, u.notesEn);
  EXPECT_EQ(r.history, u.history);
  EXPECT_EQ(r.seenVersion, u.seenVersion);
}

// Fixes the scheme and the closing slash. The slash matters for prefix tests: without it, a longer
// host name that merely begins with the same letters would match.
TEST(UpdateState, RootAddressIsHttpsOnTheUpdateHost) {
  EXPECT_EQ(vl::updateRootUrl(), std::string("https://") + vl::kUpdateHost + "/");
}

}  // namespace
