#include "ui/common/catalogue.h"

namespace vl {
namespace catalogue {

Rows noiseBatteryRows() { return {nullptr, 0}; }

}  // namespace catalogue
}  // namespace vl
