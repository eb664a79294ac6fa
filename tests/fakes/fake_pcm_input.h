#pragma once
// A PcmInput that makes its samples up at once (no real time passes) and
// records how it was used. The record outlives the input, which the meter
// destroys before measure() returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/pcm_input.h"

namespace vl {
namespace test {

class FakePcmInput final : public PcmInput {
 public:
  struct Record {
    int opens = 0;
    int closes = 0;
    int openRate = 0;
    std::vector<std::size_t> readSizes;  // the count asked for by each read
    std::int64_t delivered = 0;          // samples handed out in all
  };

  struct Script {
    bool openOk = true;
    // Sample number i of the stream; silence when empty.
    std::function<std::int16_t(std::int64_t)> sample;
    // Reads from this index on return -1; negative: never.
    int failFromRead = -1;
    // Reads from this index on deliver nothing (a stalled source); negative: never.
    int stallFromRead = -1;
    // Called before each read with its index (to set a stop flag, advance a clock).
    std::function<void(int)> beforeRead;
  };

  FakePcmInput(Script script, std::shared_ptr<Record> record);

  bool open(int sampleRate) override;
  long read(std::int16_t* samples, std::size_t count) override;
  void close() override;

  // A sine of the given peak amplitude and frequency at 16 kHz.
  static std::function<std::int16_t(std::int64_t)> sine(double amplitude, double hz);

 private:
  Script script_;
  std::shared_ptr<Record> record_;
  bool open_ = false;
  int reads_ = 0;
  std::int64_t next_ = 0;
};

}  // namespace test
}  // namespace vl
