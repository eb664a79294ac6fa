/*
 * Builds the https root address from kUpdateHost, with a closing slash.
 */
#include "core/update_state.h"

namespace vl {

std::string updateRootUrl() { return std::string("https://") + kUpdateHost + "/"; }

}  // namespace vl
