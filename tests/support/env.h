#pragma once
// Scoped changes to the process environment for one test; the old value is
// put back when the object goes away.

#include <optional>
#include <string>

namespace vl {
namespace test {

// Sets (or, with a null value, clears) an environment variable.
class EnvGuard {
 public:
  EnvGuard(const char* name, const char* value);
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Sets TZ and makes the C library take it up (tzset), both ways.
class TzGuard {
 public:
  explicit TzGuard(const char* tz);
  ~TzGuard();
  TzGuard(const TzGuard&) = delete;
  TzGuard& operator=(const TzGuard&) = delete;

 private:
  std::optional<EnvGuard> env_;
};

}  // namespace test
}  // namespace vl
