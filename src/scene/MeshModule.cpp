/*
 * Builds the scene model's handlers and hands out plain pointers to them. The constructor fills
 * the shared pointers through initialize(), and from then on each getter only reads its own
 * member, so a returned pointer is good until the module goes or initialize() runs again. Nothing
 * here picks, draws or listens to events; a new module stays passive until subscribeToEvents
 * connects it.
 */
#include "scene/MeshModule.h"

#include "scene/AlignRingHandler.h"
#include "scene/AnchorHandler.h"
#include "scene/AngleResultVisualizationHandler.h"
#include "scene/AxesHandler.h"
#include "scene/HeadLayerHandler.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/LineHandler.h"
#include "scene/MarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/PlaneHandler.h"
#include "scene/RingHandler.h"
#include "scene/SideToolAngleToolLineHandler.h"
#include "scene/SideToolAngleToolMarkerHandler.h"
#include "scene/SplineMarkerHandler.h"

MeshModule::MeshModule()
{
    // A virtual call from a constructor resolves to MeshModule's own version, so a derived class's
    // override would not run here.
    initialize();
}

MeshModule::~MeshModule() = default;

MeshHandler* MeshModule::getMeshHandler() { return meshHandler_.get(); }
MarkerHandler* MeshModule::getMarkerHandler() { return markerHandler_.get(); }
LineHandler* MeshModule::getLineHandler() { return lineHandler_.get(); }
PlaneHandler* MeshModule::getPlaneHandler() { return planeHandler_.get(); }
RingHandler* MeshModule::getRingHandler() { return ringHandler_.get(); }
AlignRingHandler* MeshModule::getAlignRingHandler() { return alignRingHandler_.get(); }
HeadMarkerHandler* MeshModule::getHeadMarkerHandler() { return headMarkerHandler_.get(); }
AxesHandler* MeshModule::getAxesHandler() { return axesHandler_.get(); }
HeadLayerHandler* MeshModule::getHeadLayerHandler() { return headLayerHandler_.get(); }

SideToolAngleToolMarkerHandler* MeshModule::getSideToolAngleToolMarkerHandler()
{
    return angleToolMarkerHandler_.get();
}

SideToolAngleToolLineHandler* MeshModule::getSideToolAngleToolLineHandler()
{
    return angleToolLineHandler_.get();
}

AngleResultVisualizationHandler* MeshModule::getAngleResultVisualizationHandler()
{
    return angleResultHandler_.get();
}

// Same class as the primary marker handler but a separate instance with its own markers. The
// marker pick and the clearing on a step change read only the primary one.
MarkerHandler* MeshModule::getSecondaryMarkerHandler() { return secondaryMarkerHandler_.get(); }
SplineMarkerHandler* MeshModule::getSplineMarkerHandler() { return splineMarkerHandler_.get(); }
AnchorHandler* MeshModule::getAnchorHandler() { return anchorHandler_.get(); }
// The watcher is a direct member, so this address is never null and needs no initialize().
MeshIdentityWatcher* MeshModule::getMeshIdentityWatcher() { return &identityWatcher_; }

void MeshModule::initialize()
{
    // A second call would replace every handler with an empty one and leave pointers from earlier
    // getter calls dangling unless someone else shares ownership.
    meshHandler_ = std::make_shared<MeshHandler>();
    markerHandler_ = std::make_shared<MarkerHandler>();
    secondaryMarkerHandler_ = std::make_shared<MarkerHandler>();
    splineMarkerHandler_ = std::make_shared<SplineMarkerHandler>();
    lineHandler_ = std::make_shared<LineHandler>();
    planeHandler_ = std::make_shared<PlaneHandler>();
    ringHandler_ = std::make_shared<RingHandler>();
    alignRingHandler_ = std::make_shared<AlignRingHandler>();
    headMarkerHandler_ = std::make_shared<HeadMarkerHandler>();
    axesHandler_ = std::make_shared<AxesHandler>();
    headLayerHandler_ = std::make_shared<HeadLayerHandler>();
    angleToolMarkerHandler_ = std::make_shared<SideToolAngleToolMarkerHandler>();
    angleToolLineHandler_ = std::make_shared<SideToolAngleToolLineHandler>();
    angleResultHandler_ = std::make_shared<AngleResultVisualizationHandler>();
    anchorHandler_ = std::make_shared<AnchorHandler>();
}

// Scene picking lives in MeshPicking.cpp.

// Event reactions live in MeshModuleEvents.cpp.
