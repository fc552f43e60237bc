/*
 * Restores one stored state in two stages: the mesh geometry first, then the handler's segments,
 * preview and gizmo. The second stage runs only while the handler's token can still be locked.
 * Each command keeps its own before and after copies, so undo and redo share one path and differ
 * only in the pair they pass in.
 */
#include "tools/splint/FingerRotationDragCommand.h"

#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "viewport/ISceneView.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

FingerRotationDragCommand::FingerRotationDragCommand(FingerRotationHandler* handler, IMeshModule* meshModule,
    ortivex::ISceneView* sceneView, vtkSmartPointer<vtkPolyData> before,
    FingerRotationSegmentMap beforeSegments, vtkSmartPointer<vtkPolyData> after,
    FingerRotationSegmentMap afterSegments)
    : handler_(handler)
    , handlerAlive_(handler ? handler->livenessToken() : std::weak_ptr<void>())
    , meshModule_(meshModule)
    , sceneView_(sceneView)
    , before_(std::move(before))
    , after_(std::move(after))
    , beforeSegments_(std::move(beforeSegments))
    , afterSegments_(std::move(afterSegments))
{
}

void FingerRotationDragCommand::restore(vtkPolyData* source, const FingerRotationSegmentMap& segments)
{
    restoreMeshFrom(source);
    const std::shared_ptr<void> alive = handlerAlive_.lock();
    if (!alive || !handler_)
        return;
    if (&handler_->segments() != &segments)
        handler_->setSegments(segments);
    // Must follow setSegments: the preview is written from the rest points in the handler's
    // current map, and the gizmo takes its pivot and axes from the same map.
    handler_->restorePreviewFromRest();
    handler_->updateGizmo();
}

void FingerRotationDragCommand::restoreMeshFrom(vtkPolyData* source)
{
    if (!source || !meshModule_ || !sceneView_)
        return;
    Mesh* mesh = scene::defaultMesh(meshModule_);
    if (!mesh || !mesh->polyData)
        return;
    vtkPolyData* target = mesh->polyData;
    // With equal, non-zero counts only coordinates and normals are overwritten, so the target
    // keeps its cells and its points object; otherwise the cells are replaced as well.
    if (target->GetPoints() && source->GetPoints() && target->GetNumberOfPoints() > 0
        && target->GetNumberOfPoints() == source->GetNumberOfPoints()) {
        target->GetPoints()->DeepCopy(source->GetPoints());
        target->GetPoints()->Modified();
        auto* normals = vtkFloatArray::SafeDownCast(target->GetPointData()->GetNormals());
        auto* sourceNormals = vtkFloatArray::SafeDownCast(source->GetPointData()->GetNormals());
        // Normals stay as they are unless both sides hold float arrays of the same length.
        if (normals && sourceNormals && normals->GetNumberOfTuples() == sourceNormals->GetNumberOfTuples()) {
            normals->DeepCopy(sourceNormals);
            normals->Modified();
        }
    } else {
        target->DeepCopy(source);
    }
    target->Modified();
    if (mesh->mapper)
        mesh->mapper->Modified();
    sceneView_->requestRender();
}
