#include "tools/scoliosis/ScoliosisCommands.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <utility>

namespace scoliosis {

namespace {

/// The forward step installs the new surface object in the present mesh;
/// undo and redo bring back whole Mesh copies (a new actor in place of the
/// old one), announced on the process-wide bus.
SurfaceSwapStyle scoliosisSwapStyle()
{
    SurfaceSwapStyle style;
    style.restoreWholeMesh = true;
    return style;
}

void publishApply(const BraceDesign& design)
{
    if (std::shared_ptr<EventBus> bus = EventBus::TryGetInstance())
        bus->publish(ScoliosisDesignApplyEvent {design});
}

} // namespace

ScoliosisMeshCommand::ScoliosisMeshCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
    BodyPreviewLayer* previewLayer, vtkSmartPointer<vtkPolyData> newSurface,
    vtkSmartPointer<vtkTransform> previewTransform, std::string typeId)
    : meshModule_(meshModule)
    , sceneView_(sceneView)
    , previewLayer_(previewLayer)
    , newSurface_(std::move(newSurface))
    , previewTransform_(std::move(previewTransform))
    , typeId_(std::move(typeId))
    , history_(scoliosisSwapStyle())
{
}

ScoliosisMeshCommand::~ScoliosisMeshCommand() = default;

bool ScoliosisMeshCommand::execute()
{
    // Recorded either way: the history shows every alignment or shell the
    // handler asked for, also one that found no working mesh.
    Mesh* mesh = newSurface_ ? scene::defaultMesh(meshModule_) : nullptr;
    if (!mesh)
        return true;
    history_.captureBefore(*mesh);
    history_.install(*mesh, newSurface_, sceneView_);
    applyTransformWithSnapshots(preview_, previewLayer_, previewTransform_);
    return true;
}

void ScoliosisMeshCommand::undo()
{
    if (!history_.hasBefore() || !meshModule_ || !sceneView_)
        return;
    history_.undo(meshModule_, sceneView_);
    restoreBodyPreview(previewLayer_, preview_.before);
}

void ScoliosisMeshCommand::redo()
{
    if (!history_.hasAfter() || !meshModule_ || !sceneView_)
        return;
    history_.redo(meshModule_, sceneView_);
    restoreBodyPreview(previewLayer_, preview_.after);
}

ScoliosisDesignCommand::ScoliosisDesignCommand(BraceDesign before, BraceDesign after)
    : before_(std::move(before))
    , after_(std::move(after))
{
}

bool ScoliosisDesignCommand::execute()
{
    publishApply(after_);
    return true;
}

void ScoliosisDesignCommand::undo()
{
    publishApply(before_);
}

void ScoliosisDesignCommand::redo()
{
    publishApply(after_);
}

} // namespace scoliosis
