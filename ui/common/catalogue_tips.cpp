#include "ui/common/catalogue.h"

namespace vl {
namespace catalogue {

Rows tipRows() { return {nullptr, 0}; }

}  // namespace catalogue
}  // namespace vl
