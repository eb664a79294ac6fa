// The key/value parser with the typed readers of the two files built on it,
// "may.ini" and "cau-hinh.ini". Beyond not crashing: every kept key follows
// the key rule, a rewrite reads back without a bad line and with the same
// pairs, and what the state and configuration mappings write reads back
// without a rejected value.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/kv_file.h"
#include "core/machine_state.h"
#include "fuzz_check.h"

namespace {

bool keyRule(const std::string& k) {
  if (k.empty()) return false;
  for (char c : k) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> pairs(const vl::KvFile& f) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const vl::KvFile::Entry& e : f.entries()) {
    if (e.kind == vl::KvFile::kKeyValue) out.emplace_back(e.key, e.value);
  }
  return out;
}

void checkFile(const char* name, std::string_view text) {
  vl::KvFile f(name, 1);
  const vl::Status s = f.parse(text);
  VL_FUZZ_CHECK(s.ok() == (text.size() <= vl::KvFile::kMaxBytes));
  if (!s.ok()) {
    VL_FUZZ_CHECK(f.entries().empty() && f.fileVersion() == 0);
    return;
  }
  VL_FUZZ_CHECK(f.fileVersion() >= 1 && f.fileVersion() <= 999999);
  const auto before = pairs(f);
  for (std::size_t i = 0; i < before.size(); ++i) {
    VL_FUZZ_CHECK(keyRule(before[i].first));
    for (std::size_t j = 0; j < i; ++j) VL_FUZZ_CHECK(before[j].first != before[i].first);
  }

  const std::string written = f.serialize();
  if (written.size() <= vl::KvFile::kMaxBytes) {
    vl::KvFile again(name, 1);
    VL_FUZZ_CHECK(again.parse(written).ok());
    VL_FUZZ_CHECK(again.badLines() == 0);
    VL_FUZZ_CHECK(again.fileVersion() == 1);
    VL_FUZZ_CHECK(pairs(again) == before);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkFile(vl::kMachineKvName, text);
  checkFile(vl::kConfigKvName, text);

  vl::KvFile f(vl::kMachineKvName, vl::kMachineVersion);
  if (!f.parse(text).ok()) return 0;
  const vl::EngineState state = vl::stateFrom(f);
  const vl::RunInfo run = vl::runFrom(f);
  const vl::Config config = vl::configFrom(f);

  vl::KvFile out(vl::kMachineKvName, vl::kMachineVersion);
  vl::stateTo(state, out);
  vl::runTo(run, out);
  vl::configTo(config, out);
  vl::KvFile back(vl::kMachineKvName, vl::kMachineVersion);
  VL_FUZZ_CHECK(back.parse(out.serialize()).ok());
  vl::stateFrom(back);
  vl::runFrom(back);
  vl::configFrom(back);
  VL_FUZZ_CHECK(back.badLines() == 0);
  VL_FUZZ_CHECK(back.badValues() == 0);
  return 0;
}
