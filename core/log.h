#pragma once
// Log records and the sink every logging part receives (null: drop records).

#include <cstdint>
#include <string>

#include "core/errors.h"

namespace vl {

enum class LogLevel : std::uint8_t { Error = 0, Warn = 1, Info = 2 };

// "E", "W" or "I": how a level is written wherever a record is printed.
inline const char* logLevelLetter(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "E";
    case LogLevel::Warn: return "W";
    case LogLevel::Info: return "I";
  }
  return "I";
}

struct LogLine {
  std::int64_t time = 0;  // unix seconds
  LogLevel level = LogLevel::Info;
  ErrCode code = ErrCode::Ok;
  const char* component = nullptr;  // constant text such as "state"; null reads as empty
  std::string detail;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void log(const LogLine& line) = 0;
};

}  // namespace vl
