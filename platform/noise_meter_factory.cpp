/*
 * Supplies the program's noise meter, a PcmNoiseMeter that opens a fresh PulsePcmInput for each
 * measurement.
 */
#include <memory>

#include "platform/linux/pulse_pcm_input.h"
#include "platform/noise_meter.h"

namespace vl {

std::unique_ptr<NoiseMeter> makeNoiseMeter() {
  return std::make_unique<PcmNoiseMeter>([] { return std::make_unique<PulsePcmInput>(); });
}

}  // namespace vl
