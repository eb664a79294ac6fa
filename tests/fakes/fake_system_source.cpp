/*
 * Answers process and GPU queries from fields the test fills, counting each call.
 */
#include "fakes/fake_system_source.h"

#include <algorithm>

namespace vl {
namespace test {

void FakeSystemSource::setProc(std::int32_t pid, const ProcUsage& u) {
  // Setting a pid again replaces its counters without listing it twice.
  if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
  procs[pid] = u;
}

std::vector<std::int32_t> FakeSystemSource::listPids() {
  ++pidListCalls;
  return pids;
}

std::optional<ProcUsage> FakeSystemSource::processUsage(std::int32_t pid) {
  ++usageCalls;
  const auto it = procs.find(pid);
  if (it == procs.end()) return std::nullopt;
  return it->second;
}

std::map<std::int32_t, std::uint64_t> FakeSystemSource::gpuTimeNs(const std::vector<std::int32_t>& pids) {
  ++gpuCalls;
  // The list is only recorded; the whole gpu map is returned unfiltered.
  gpuPids = pids;
  return gpu;
}

}  // namespace test
}  // namespace vl
