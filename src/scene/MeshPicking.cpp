// Picking queries of the scene model: the mesh handler's two pickers and the
// mesh module's scene-wide picker.

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <vtkCellPicker.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include "scene/AlignRingHandler.h"
#include "scene/MarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/RingHandler.h"

namespace {

/// The picker's hit is on `actor`: same actor and a real cell.
bool hits(vtkCellPicker* picker, vtkActor* actor)
{
    // The null test matters: after a miss the picker's actor is null too and would equal a null
    // actor.
    return actor && picker->GetActor() == actor && picker->GetCellId() != -1;
}

// Meaningful only once the caller has established a hit; the picker holds some position after a
// miss as well.
std::array<double, 3> pickPosition(vtkCellPicker* picker)
{
    std::array<double, 3> p{};
    picker->GetPickPosition(p.data());
    return p;
}

/// Whether the block's locator is current for `polyData`.
template <typename Block>
bool locatorCurrent(const Block& block, vtkPolyData* polyData, vtkMTimeType pointsTime,
                    vtkMTimeType polysTime)
{
    // The address alone is not enough, because a mesh edited in place keeps it; the two time
    // stamps catch that. Changes that touch neither stamp keep the locator.
    return block.locator && block.locatorPolyData == polyData && block.pointsMTime == pointsTime
        && block.polysMTime == polysTime;
}

} // namespace

// Does the actual swap for the singleMeshPick_ block and checks nothing, so callers must pass a
// non-null locator and polydata with points.
void MeshHandler::installPickLocator(vtkSmartPointer<vtkAbstractCellLocator> locator, vtkPolyData* polyData)
{
    PickBlock& block = singleMeshPick_;
    if (!block.picker)
        block.picker = vtkSmartPointer<vtkCellPicker>::New();
    // The old locator has to leave the picker before the member is overwritten; afterwards nothing
    // here could name it and the picker would hold both.
    if (block.locator)
        block.picker->RemoveLocator(block.locator);
    block.locator = std::move(locator);
    block.picker->AddLocator(block.locator);
    block.locatorPolyData = polyData;
    // The stamps are read now, not when the locator was built, so the locator must match the
    // polydata's present state.
    block.pointsMTime = pointsModificationTime(polyData);
    block.polysMTime = polysModificationTime(polyData);
}

// Entry for a locator built elsewhere; it spares ensurePickLocator the build at the next pick.
// Unusable arguments leave the current locator in place. Only the argument order tells the two
// overloads apart.
void MeshHandler::installPickLocator(vtkPolyData* polyData, vtkSmartPointer<vtkAbstractCellLocator> locator)
{
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() == 0 || !locator)
        return;
    installPickLocator(std::move(locator), polyData);
}

bool MeshHandler::pickLocatorMatches(vtkPolyData* polyData) const
{
    if (!polyData || !polyData->GetPoints())
        return false;
    return locatorCurrent(singleMeshPick_, polyData, pointsModificationTime(polyData), polysModificationTime(polyData));
}

// Builds at the first pick and again only after a change; the build runs on the calling thread, so
// that one pick takes longer.
void MeshHandler::ensurePickLocator(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints())
        return;
    if (locatorCurrent(singleMeshPick_, polyData, pointsModificationTime(polyData),
                       polysModificationTime(polyData)))
        return;
    installPickLocator(buildStaticCellLocator(polyData), polyData);
    // Reached only after a real build, so picks with a current locator never read the environment.
    if (std::getenv("ORTIVEX_FRAME_TRACE")) {
        std::fprintf(stderr, "[FrameTrace] pick lokatoru kuruldu: %lld hucre\n",
                     static_cast<long long>(polyData->GetNumberOfCells()));
        std::fflush(stderr);
    }
}

// Same scheme as ensurePickLocator on the other block. Each picker keeps its own locator, so
// alternating between the two on different meshes forces no rebuilds.
void MeshHandler::ensureInteractionLocator(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints())
        return;
    PickBlock& block = interactionPick_;
    // Taken before the build and stored after it, so the stamps describe the state the build
    // started from.
    const vtkMTimeType pointsTime = pointsModificationTime(polyData);
    const vtkMTimeType polysTime = polysModificationTime(polyData);
    if (locatorCurrent(block, polyData, pointsTime, polysTime))
        return;
    if (!block.picker)
        block.picker = vtkSmartPointer<vtkCellPicker>::New();
    if (block.locator)
        block.picker->RemoveLocator(block.locator);
    block.locator = buildStaticCellLocator(polyData);
    block.picker->AddLocator(block.locator);
    block.locatorPolyData = polyData;
    block.pointsMTime = pointsTime;
    block.polysMTime = polysTime;
}

// Picks among everything pickable in the renderer, then accepts only this mesh's actor. An object
// in front of the mesh therefore turns the click into a miss, unlike in pickPointOnMesh.
PickedPoint MeshHandler::getInteractionPoint(Mesh* mesh, vtkRenderer* renderer, double x, double y)
{
    if (!mesh || !mesh->polyData || !renderer)
        return std::nullopt;
    // Needed although ensureInteractionLocator also creates the picker: that method returns early
    // for polydata without points, and the picker is used right after.
    if (!interactionPick_.picker)
        interactionPick_.picker = vtkSmartPointer<vtkCellPicker>::New();
    ensureInteractionLocator(mesh->polyData);
    vtkCellPicker* picker = interactionPick_.picker;
    picker->Pick(x, y, 0.0, renderer);
    if (hits(picker, mesh->actor))
        return pickPosition(picker);
    return std::nullopt;
}

PickedPoint MeshHandler::pickPointOnMesh(Mesh* mesh, vtkRenderer* renderer, double x, double y)
{
    if (!mesh || !mesh->polyData || !renderer || !mesh->actor)
        return std::nullopt;
    PickBlock& block = singleMeshPick_;
    if (!block.picker)
        block.picker = vtkSmartPointer<vtkCellPicker>::New();
    // The pick list limits the picker to this one actor, so objects in front cannot block the
    // pick. It is rebuilt only when the actor changes.
    if (block.pickListActor != mesh->actor.Get()) {
        block.picker->InitializePickList();
        block.picker->AddPickList(mesh->actor);
        block.picker->PickFromListOn();
        block.pickListActor = mesh->actor;
    }
    ensurePickLocator(mesh->polyData);
    block.picker->Pick(x, y, 0.0, renderer);
    // With a single actor in the list, a valid cell id already proves the hit is on this mesh.
    if (block.picker->GetCellId() >= 0)
        return pickPosition(block.picker);
    return std::nullopt;
}

PickedPoint MeshModule::getInteractionPoint(Mesh* mesh, double x, double y, vtkRenderer* renderer)
{
    if (!mesh || !meshHandler_)
        return std::nullopt;
    return meshHandler_->getInteractionPoint(mesh, renderer, x, y);
}

// Without a renderer no pick runs and the picker still holds its previous result, so callers here
// check the renderer before reading it.
vtkCellPicker* MeshModule::pickSceneAt(double x, double y, vtkRenderer* renderer)
{
    if (!scenePicker_)
        scenePicker_ = vtkSmartPointer<vtkCellPicker>::New();
    if (meshHandler_) {
        for (const auto& [name, mesh] : meshHandler_->meshes) {
            if (mesh && mesh->polyData)
                scenePickerCache_.offer(scenePicker_, mesh->polyData);
        }
    }
    if (renderer)
        scenePicker_->Pick(x, y, 0.0, renderer);
    return scenePicker_;
}

PickedPoint MeshModule::getInteractionWithAnyMesh(double x, double y, vtkRenderer* renderer)
{
    if (!renderer)
        return std::nullopt;
    vtkCellPicker* picker = pickSceneAt(x, y, renderer);
    if (!meshHandler_)
        return std::nullopt;
    // One pick serves all meshes: the loop only finds out whether the picked actor belongs to one
    // of them.
    for (const auto& [name, mesh] : meshHandler_->meshes) {
        if (mesh && hits(picker, mesh->actor))
            return pickPosition(picker);
    }
    return std::nullopt;
}

// Compares one scene pick with the primary markers, then with the rings. A ring hit fills the same
// id field with the ring's id, so the result does not say which kind was hit.
MarkerHit MeshModule::getInteractionWithAnyMarker(double x, double y, vtkRenderer* renderer)
{
    if (!renderer)
        return {};
    vtkCellPicker* picker = pickSceneAt(x, y, renderer);
    if (markerHandler_) {
        const auto markers = markerHandler_->markers; // keeps each marker alive while examined
        for (const auto& [id, marker] : markers) {
            if (marker && marker->mesh && hits(picker, marker->mesh->actor))
                return {id, pickPosition(picker), true};
        }
    }
    if (ringHandler_) {
        const auto rings = ringHandler_->rings;
        for (const auto& [id, ring] : rings) {
            if (ring && ring->visual && hits(picker, ring->visual->actor))
                return {id, pickPosition(picker), true};
        }
    }
    return {};
}

AlignRingHit MeshModule::getInteractionWithAnyAlignRing(double x, double y, vtkRenderer* renderer)
{
    if (!renderer || !alignRingHandler_)
        return {};
    // Holds shared ownership of the three ring meshes across the pick, so the comparison
    // afterwards works on live objects. The index is the axis that is returned.
    std::array<std::shared_ptr<Mesh>, 3> ringMeshes;
    for (int axis = 0; axis < 3; ++axis) {
        const auto& ring = alignRingHandler_->rings[static_cast<std::size_t>(axis)];
        if (ring)
            ringMeshes[static_cast<std::size_t>(axis)] = ring->mesh;
    }
    vtkCellPicker* picker = pickSceneAt(x, y, renderer);
    for (int axis = 0; axis < 3; ++axis) {
        const auto& mesh = ringMeshes[static_cast<std::size_t>(axis)];
        if (mesh && hits(picker, mesh->actor))
            return {axis, pickPosition(picker), true};
    }
    return {};
}
