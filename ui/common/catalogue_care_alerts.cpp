#include "ui/common/catalogue.h"

namespace vl {
namespace catalogue {

Rows careAlertsRows() { return {nullptr, 0}; }

}  // namespace catalogue
}  // namespace vl
