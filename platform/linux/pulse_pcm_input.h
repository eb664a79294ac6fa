#pragma once
// PcmInput over PulseAudio's simple API (also served by PipeWire).

#include <string>

#include "platform/pcm_input.h"

struct pa_simple;

namespace vl {

class PulsePcmInput final : public PcmInput {
 public:
  // Empty server and device: the user's default server and source.
  explicit PulsePcmInput(std::string server = {}, std::string device = {});
  ~PulsePcmInput() override;
  PulsePcmInput(const PulsePcmInput&) = delete;
  PulsePcmInput& operator=(const PulsePcmInput&) = delete;

  bool open(int sampleRate) override;
  long read(std::int16_t* samples, std::size_t count) override;
  void close() override;

 private:
  std::string server_;
  std::string device_;
  pa_simple* stream_ = nullptr;
};

}  // namespace vl
