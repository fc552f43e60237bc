#include "resources/Resources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE declares the resource's registration function at block scope,
// which names it in the enclosing namespace: it must run outside namespace ortivex.
static void registerCompiledResources()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(reports);
    Q_INIT_RESOURCE(lid_lock_models);
    Q_INIT_RESOURCE(splint_slot);
}

namespace ortivex {

void initResources()
{
    static std::once_flag once;
    std::call_once(once, registerCompiledResources);
}

} // namespace ortivex
