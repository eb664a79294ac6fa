// "noise.csv" through the store's own load. Beyond not crashing: every row
// kept is in range, and the line the store writes for it reads back as the
// same measurement.

#include <cmath>
#include <string>

#include "engine/noise.h"
#include "fuzz_check.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vl::fuzz::writeInput(data, size);
  const vl::NoiseStore store(vl::fuzz::inputPath());
  for (const vl::NoiseResult& r : store.load()) {
    VL_FUZZ_CHECK(r.t >= 1);
    VL_FUZZ_CHECK(r.avgDb >= 0 && r.avgDb <= 200 && r.peakDb >= 0 && r.peakDb <= 200);
    VL_FUZZ_CHECK(!r.silent);

    std::string line = vl::NoiseStore::formatLine(r);
    VL_FUZZ_CHECK(!line.empty() && line.back() == '\n');
    line.pop_back();
    vl::NoiseResult back;
    VL_FUZZ_CHECK(vl::NoiseStore::parseLine(line, back));
    VL_FUZZ_CHECK(back.t == r.t && back.seconds == r.seconds);
    VL_FUZZ_CHECK(std::fabs(back.avgDb - r.avgDb) <= 0.05 + 1e-9);
    VL_FUZZ_CHECK(std::fabs(back.peakDb - r.peakDb) <= 0.05 + 1e-9);
  }
  return 0;
}
