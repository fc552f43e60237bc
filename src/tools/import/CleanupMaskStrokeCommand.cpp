/*
 * Replays a recorded brush stroke on the cleanup mask. Execute and redo write one side of the
 * recorded pairs, undo the other, all through a single write routine that also tells listeners and
 * the view.
 */
#include "tools/import/CleanupMaskStrokeCommand.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "tools/import/CleanupMaskPaint.h"
#include "viewport/ISceneView.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <utility>

CleanupMaskStrokeCommand::CleanupMaskStrokeCommand(
    IMeshModule* meshModule, ortivex::ISceneView* view, std::vector<MaskChange> changes)
    : meshModule_(meshModule)
    , view_(view)
    , changes_(std::move(changes))
{
}

bool CleanupMaskStrokeCommand::execute()
{
    write(true);
    return true;
}

void CleanupMaskStrokeCommand::undo()
{
    write(false);
}

void CleanupMaskStrokeCommand::redo()
{
    write(true);
}

void CleanupMaskStrokeCommand::write(bool after)
{
    // The mesh is looked up again on every call, so the command still works after the default
    // entry has been replaced.
    Mesh* mesh = scene::defaultMesh(meshModule_);
    vtkPolyData* polyData = mesh ? mesh->polyData.Get() : nullptr;
    auto* mask = polyData
        ? vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray(kCleanupMaskArrayName))
        : nullptr;
    if (!mask)
        return;
    const vtkIdType size = mask->GetNumberOfValues();
    for (const MaskChange& change : changes_) {
        // The mask may have another length by now: with 100 entries, a change recorded for point
        // 120 is skipped.
        if (change.index >= 0 && change.index < size)
            mask->SetValue(change.index, after ? change.after : change.before);
    }
    mask->Modified();
    polyData->Modified();
    // Published after the values are written, so a listener that recolours reads the new mask.
    if (auto bus = EventBus::TryGetInstance())
        bus->publish(CleanupMaskChangedEvent {});
    if (view_)
        view_->requestRender();
}
