#include "ui/common/skin_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the generated registration function in the scope
// where it is used, so it has to run outside any namespace.
static void registerSkinResource()
{
    Q_INIT_RESOURCE(skin);
}

namespace vl {

void initSkinResources()
{
    static const bool done = (registerSkinResource(), true);
    (void)done;
}

}  // namespace vl
