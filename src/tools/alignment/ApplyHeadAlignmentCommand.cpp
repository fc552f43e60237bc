/*
 * Runs the landmark alignment of the head scan as one undoable step. Backups of the mesh, the
 * markers and the actor's user matrix are taken first, then the alignment steps run inside a try
 * block, and a thrown standard exception copies the backups back. The preview layer is transformed
 * by the same matrix, with its own snapshots kept in layerSync. Undo and redo never run the
 * alignment again; they only copy stored geometry, so the before and after snapshots have to stay
 * unchanged between calls.
 */
#include "tools/alignment/ApplyHeadAlignmentCommand.h"

#include <exception>
#include <stdexcept>
#include <memory>

#include <QJsonArray>
#include <QtGlobal>

#include <vtkActor.h>
#include <vtkTransform.h>

#include "scene/HeadMarkerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/alignment/HeadAlignmentSnapshots.h"
#include "viewport/BodyPreviewLayer.h"
#include "viewport/ISceneView.h"

ApplyHeadAlignmentCommand::ApplyHeadAlignmentCommand(HeadAlignmentHandler* alignmentHandlerIn,
                                                     IMeshModule* meshModuleIn,
                                                     HeadMarkerHandler* headMarkerHandlerIn,
                                                     ortivex::ISceneView* viewIn,
                                                     BodyPreviewLayer* bodyPreviewLayerIn)
    : alignmentHandler(alignmentHandlerIn),
      meshModule(meshModuleIn),
      headMarkerHandler(headMarkerHandlerIn),
      view(viewIn),
      bodyPreviewLayer(bodyPreviewLayerIn)
{
}

// The backups come before any change because rollBack and undo have no other source for the old
// state. A missing default mesh ends the call before the try block, so nothing is aligned and no
// rollback is run.
bool ApplyHeadAlignmentCommand::execute()
{
    if (!alignmentHandler || !meshModule || !headMarkerHandler)
        return false;
    backupMesh();
    backupMarkers();
    backupActorTransform();
    if (!scene::defaultMesh(meshModule))
        return false;
    // Remembers which before-snapshot the layer had on entry. rollBack compares pointers with it,
    // since a leftover snapshot from an earlier execute must not be copied into the layer.
    const vtkSmartPointer<vtkPolyData> layerBeforeAtStart = layerSync.before;
    try {
        alignAndSnapshot();
    } catch (const std::exception& error) {
        qWarning("Head alignment failed, the scan is put back as it was: %s", error.what());
        rollBack(layerBeforeAtStart);
        return false;
    }
    if (view)
        view->requestRender();
    return true;
}

// Each step relies on the one before: the matrix exists only after the alignment succeeded, the
// preview layer needs that matrix, and the after-snapshots must be taken last so that they hold
// the finished state.
void ApplyHeadAlignmentCommand::alignAndSnapshot()
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    // The handler does not own the markers: hand them over without a deleter.
    std::shared_ptr<HeadMarkerHandler> markers(headMarkerHandler, [](HeadMarkerHandler*) {});
    // A refused alignment (swapped ears, landmarks on one line) must not
    // become an undo step, nor an alignment in the saved history.
    if (!alignmentHandler->alignToHeadMarkers(mesh->polyData, markers))
        throw std::runtime_error("the landmarks give no head frame");
    alignmentMatrix = alignmentHandler->alignmentMatrix();
    transformPolyDataByMatrix(layerSync, bodyPreviewLayer, alignmentMatrix);
    // From here the actor has no user transform, so the scan is drawn where its points are. redo
    // relies on this and passes null for the actor.
    if (mesh->actor)
        mesh->actor->SetUserTransform(nullptr);
    alignmentHandler->endRingRotation();
    executed = true;
    // Read before the flag is set. If the scan was already aligned, this keeps true, and undoing
    // the second alignment leaves the tool in the aligned state.
    alignedBefore_ = alignmentHandler->headAligned();
    alignmentHandler->setHeadAligned(true);
    // The snapshot object is created once and refilled, so a repeated execute overwrites the
    // earlier after state.
    if (!meshAfter)
        meshAfter = vtkSmartPointer<vtkPolyData>::New();
    meshAfter->DeepCopy(mesh->polyData);
    markersAfter = headalign::snapshotMarkers(headMarkerHandler);
}

// Clearing executed turns a later undo into a no-op, and failed_ keeps the command out of the
// history.
void ApplyHeadAlignmentCommand::rollBack(const vtkSmartPointer<vtkPolyData>& layerBeforeAtStart)
{
    executed = false;
    failed_ = true;
    restoreMesh(meshBefore);
    restoreMarkers(markersBefore);
    restoreActorTransform(actorMatrixBefore);
    // The layer was changed only when this execute took its before-snapshot.
    if (layerSync.before && layerSync.before != layerBeforeAtStart)
        restoreBodyPreview(bodyPreviewLayer, layerSync.before);
    if (view)
        view->requestRender();
}

// Does nothing until an execute has completed. The flag stays set afterwards, so undo and redo can
// alternate any number of times.
void ApplyHeadAlignmentCommand::undo()
{
    if (!alignmentHandler || !meshModule || !headMarkerHandler || !executed)
        return;
    restoreMesh(meshBefore);
    restoreMarkers(markersBefore);
    restoreActorTransform(actorMatrixBefore);
    restoreBodyPreview(bodyPreviewLayer, layerSync.before);
    alignmentHandler->setHeadAligned(alignedBefore_);
    if (view)
        view->requestRender();
}

void ApplyHeadAlignmentCommand::redo()
{
    if (!alignmentHandler || !meshModule || !headMarkerHandler)
        return;
    restoreMesh(meshAfter);
    restoreMarkers(markersAfter);
    // Null matches the state execute left behind: the user transform was cleared there, and
    // restoring the old matrix would move the aligned points a second time.
    restoreActorTransform(nullptr);
    restoreBodyPreview(bodyPreviewLayer, layerSync.after);
    alignmentHandler->setHeadAligned(true);
    if (view)
        view->requestRender();
}

QJsonObject ApplyHeadAlignmentCommand::parameters() const
{
    QJsonObject record{{"type", "APPLY_HEAD_ALIGNMENT"}};
    if (alignmentMatrix) {
        QJsonArray elements;
        // The element at row r and column c lands at index 4r + c. Row 1, column 3, the y
        // translation, is therefore entry 7 of the 16.
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                elements.append(alignmentMatrix->GetElement(row, column));
        }
        record.insert("finalTransformMatrix", elements);
    }
    return record;
}

void ApplyHeadAlignmentCommand::backupMesh()
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    // Without geometry meshBefore is left as it was, so it stays null on a first run.
    if (!mesh || !mesh->polyData)
        return;
    if (!meshBefore)
        meshBefore = vtkSmartPointer<vtkPolyData>::New();
    meshBefore->DeepCopy(mesh->polyData);
}

void ApplyHeadAlignmentCommand::backupMarkers()
{
    markersBefore = headalign::snapshotMarkers(headMarkerHandler);
}

void ApplyHeadAlignmentCommand::backupActorTransform()
{
    // Reset first, so that null reliably means the actor had no user transform and restoring it
    // clears the transform.
    actorMatrixBefore = nullptr;
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh || !mesh->actor || !mesh->actor->GetUserTransform())
        return;
    actorMatrixBefore = vtkSmartPointer<vtkMatrix4x4>::New();
    // A deep copy is needed because the actor's own matrix belongs to a transform that the
    // alignment removes.
    actorMatrixBefore->DeepCopy(mesh->actor->GetUserMatrix());
    actorMatrixBefore->Modified();
}

void ApplyHeadAlignmentCommand::restoreMesh(vtkSmartPointer<vtkPolyData> snapshot)
{
    if (!meshModule)
        return;
    headalign::restoreDefaultMesh(meshModule, snapshot);
}

void ApplyHeadAlignmentCommand::restoreMarkers(
    const std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>>& snapshots)
{
    headalign::restoreMarkerGeometry(headMarkerHandler, snapshots);
}

void ApplyHeadAlignmentCommand::restoreActorTransform(vtkSmartPointer<vtkMatrix4x4> matrix)
{
    Mesh* mesh = scene::defaultMesh(meshModule);
    if (!mesh || !mesh->actor)
        return;
    if (!matrix) {
        mesh->actor->SetUserTransform(nullptr);
        return;
    }
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->Concatenate(matrix);
    mesh->actor->SetUserTransform(transform);
}
