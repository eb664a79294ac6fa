// "maintenance.log" through the maintenance object's own load. Beyond not
// crashing: at most 50 records stay, each valid, and the line written for a
// record reads back as the same record.

#include <QString>

#include "fuzz_check.h"
#include "fuzz_file.h"
#include "platform/maintenance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vl::fuzz::writeInput(data, size);
  vl::Maintenance::Options options;
  options.logPath = QString::fromStdString(vl::fuzz::inputPath());
  const vl::Maintenance m(options);

  VL_FUZZ_CHECK(m.entries.size() <= vl::Maintenance::kMaxEntries);
  for (const vl::MaintEntry& e : m.entries) {
    VL_FUZZ_CHECK(e.at > 0 && e.value >= 0);
    const int kind = static_cast<int>(e.kind);
    const int result = static_cast<int>(e.result);
    VL_FUZZ_CHECK(kind >= 0 && kind <= 2 && result >= 0 && result <= 4);

    vl::MaintEntry back;
    VL_FUZZ_CHECK(vl::decodeEntry(vl::encodeEntry(e), back));
    VL_FUZZ_CHECK(back.at == e.at && back.kind == e.kind && back.result == e.result);
    // Only memory records carry their megabytes into the line.
    if (e.kind == vl::MaintKind::Memory) VL_FUZZ_CHECK(back.value == e.value);
  }
  return 0;
}
