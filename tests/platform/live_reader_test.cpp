// The program's reader on the machine the tests run on.

#include <dirent.h>
#include <errno.h>  // program_invocation_short_name
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/app_load.h"
#include "engine/platform.h"
#include "platform/linux/linux_system_source.h"

namespace vl {
namespace {

// A folder that cannot be opened and one that holds only dot names both give false, so callers can
// treat a missing sysfs class like an empty one.
bool folderHasEntries(const char* path) {
  DIR* d = ::opendir(path);
  if (!d) return false;
  bool any = false;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') any = true;
  ::closedir(d);
  return any;
}

TEST(LiveReader, ReadsThisMachine) {
  std::unique_ptr<Reader> reader = makeReader();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->parts, kPartsFull);
  const Snapshot first = reader->read();
  EXPECT_FALSE(first.load.cpuPercent.has()) << "the first read has no base yet";
  // The ticks must have moved on for a load; a machine this busy always does
  // within a few passes.
  Snapshot s = reader->read();
  for (int i = 0; i < 20 && !s.load.cpuPercent.has(); ++i) s = reader->read();
  EXPECT_GT(s.unixTime, 1'600'000'000);
  EXPECT_TRUE(checkSnapshot(s).empty());

  ASSERT_TRUE(s.load.cpuPercent.has()) << "the second read has a load";
  EXPECT_GE(*s.load.cpuPercent.value, 0.0);
  EXPECT_LE(*s.load.cpuPercent.value, 100.0);
  ASSERT_TRUE(s.load.ramTotal.has() && s.load.ramUsed.has());
  EXPECT_GT(*s.load.ramUsed.value, 0u);
  EXPECT_LE(*s.load.ramUsed.value, *s.load.ramTotal.value);
  ASSERT_TRUE(s.load.diskTotal.has() && s.load.diskFree.has());
  EXPECT_GT(*s.load.diskTotal.value, 0u);
  EXPECT_LE(*s.load.diskFree.value, *s.load.diskTotal.value);

  // Nothing on Linux gives these; they stay empty, never made up.
  for (const Reading<double>* r : {&s.thermal.zoneC, &s.thermal.perfPercent, &s.battery.adapterW})
    EXPECT_EQ(r->missingReason, missing::NotAvailable);
  EXPECT_EQ(s.thermal.osLevel.missingReason, missing::NotAvailable);

  if (!folderHasEntries("/sys/class/power_supply")) {
    EXPECT_FALSE(s.battery.present);
    for (const Reading<double>* r : {&s.battery.percent, &s.battery.nowWh, &s.battery.rateW})
      EXPECT_EQ(r->missingReason, missing::NotAvailable);
    EXPECT_EQ(s.battery.onAc.missingReason, missing::NotAvailable);
  }
  if (!folderHasEntries("/sys/class/hwmon") && !folderHasEntries("/sys/class/thermal")) {
    EXPECT_FALSE(s.thermal.cpuC.has());
    EXPECT_EQ(s.thermal.cpuC.missingReason, missing::NotAvailable);
  }

  // The own process is listed under its whole name (the kernel's, or where
  // the kernel cut it at 15 bytes the base name of argv[0]) with the start
  // time the end-process check compares against.
  char comm[17] = {};
  ASSERT_EQ(::prctl(PR_GET_NAME, comm), 0);
  const std::string argv0Base = program_invocation_short_name;
  const std::string whole =
      std::strlen(comm) == 15 && argv0Base.compare(0, 15, comm) == 0 ? argv0Base : std::string(comm);
  const ProcSample* self = nullptr;
  for (const ProcSample& p : s.processes) {
    EXPECT_TRUE(std::isfinite(p.cpuPercent) && p.cpuPercent >= 0) << p.pid;
    EXPECT_TRUE(std::isfinite(p.ioBytesPerSec) && p.ioBytesPerSec >= 0) << p.pid;
    if (p.pid == ::getpid()) self = &p;
  }
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->name, whole);
  EXPECT_GT(self->memBytes, 0u);
  EXPECT_EQ(self->startTime, processStartTime(::getpid()));
  EXPECT_GT(s.processes.size(), 1u);
  EXPECT_FALSE(first.processes.empty());

  reader->parts = kPartsLight;
  const Snapshot light = reader->read();
  EXPECT_TRUE(light.processes.empty());
  EXPECT_EQ(light.parts, kPartsLight);
}

TEST(LiveReader, StaticFactsOfThisMachine) {
  std::unique_ptr<Reader> reader = makeReader();
  const StaticInfo info = reader->staticInfo();
  ASSERT_TRUE(info.logicalCores.has());
  // _SC_NPROCESSORS_ONLN counts the processors online now, not those configured.
  EXPECT_EQ(*info.logicalCores.value, static_cast<std::int32_t>(::sysconf(_SC_NPROCESSORS_ONLN)));
  ASSERT_TRUE(info.ramBytes.has());
  EXPECT_GT(*info.ramBytes.value, 0u);
  EXPECT_FALSE(info.os.empty());
  EXPECT_FALSE(info.arch.empty());
}

}  // namespace
}  // namespace vl
