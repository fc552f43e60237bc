#include "tools/insoles/FootLandmarkStore.h"

#include "core/EventBus.h"
#include "scene/FileManagerEvents.h"

namespace insoles {

FootLandmarkStore::FootLandmarkStore(IMeshModule* meshModule, EventBus* bus)
    : meshModule_(meshModule)
    , bus_(bus)
{
    if (bus_)
        subscription_ = bus_->subscribe<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) { landmarks.clear(); });
}

FootLandmarkStore::~FootLandmarkStore()
{
    if (bus_)
        bus_->unsubscribe(subscription_);
}

} // namespace insoles
