#include "support/env.h"

#include <stdlib.h>
#include <time.h>

namespace vl {
namespace test {

EnvGuard::EnvGuard(const char* name, const char* value) : name_(name) {
  if (const char* old = ::getenv(name)) old_ = old;
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

EnvGuard::~EnvGuard() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

TzGuard::TzGuard(const char* tz) {
  env_.emplace("TZ", tz);
  ::tzset();
}

TzGuard::~TzGuard() {
  // The old TZ must be back before tzset reads it.
  env_.reset();
  ::tzset();
}

}  // namespace test
}  // namespace vl
