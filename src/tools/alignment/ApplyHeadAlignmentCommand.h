#pragma once

#include <map>

#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "core/ICommand.h"
#include "scene/HeadMarker.h"
#include "tools/alignment/BodyPreviewSync.h"

class HeadAlignmentHandler;
class HeadMarkerHandler;
class IMeshModule;
struct BodyPreviewLayer;

namespace ortivex {
class ISceneView;
}

/// Aligns the head scan (the scene mesh "default") and its head markers to the
/// landmarks through the head alignment tool, undoably.
///
/// Execute snapshots the mesh, the marker geometry by type, the mesh actor's
/// user matrix and (through the alignment matrix) the body preview layer
/// before and after the alignment; undo and redo copy the snapshots back. Its
/// history record carries the final alignment matrix.
///
/// The head alignment tool's aligned state follows: set by execute and redo,
/// put back to what it was before by undo.
///
/// Failure: when the alignment steps throw a standard exception, execute puts
/// every before-snapshot back (mesh, markers, actor transform, body preview),
/// renders, and the command answers false to recordsInHistory, so no empty
/// entry is left on the undo stack.
///
/// Pointers are not owned; the layer and the view may be null. Main thread only.
class ApplyHeadAlignmentCommand : public ICommand {
public:
    ApplyHeadAlignmentCommand(HeadAlignmentHandler* alignmentHandler, IMeshModule* meshModule,
                              HeadMarkerHandler* headMarkerHandler, ortivex::ISceneView* view,
                              BodyPreviewLayer* bodyPreviewLayer);

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return !failed_; }
    std::string typeId() const override { return "APPLY_HEAD_ALIGNMENT"; }
    /// {"type": "APPLY_HEAD_ALIGNMENT", "finalTransformMatrix": [16 numbers, row by row]};
    /// the matrix only when the alignment left one.
    QJsonObject parameters() const override;

    void backupMesh();
    void backupMarkers();
    void backupActorTransform();
    void restoreMesh(vtkSmartPointer<vtkPolyData> snapshot);
    void restoreMarkers(const std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>>& snapshots);
    /// Non-null: the actor's user transform becomes identity x matrix; null clears it.
    void restoreActorTransform(vtkSmartPointer<vtkMatrix4x4> matrix);

private:
    /// The alignment steps after the snapshots; may throw.
    void alignAndSnapshot();
    /// Puts the before state back after the alignment steps threw.
    void rollBack(const vtkSmartPointer<vtkPolyData>& layerBeforeAtStart);

    HeadAlignmentHandler* alignmentHandler = nullptr;
    IMeshModule* meshModule = nullptr;
    HeadMarkerHandler* headMarkerHandler = nullptr;
    ortivex::ISceneView* view = nullptr;
    BodyPreviewLayer* bodyPreviewLayer = nullptr;
    vtkSmartPointer<vtkPolyData> meshBefore;
    vtkSmartPointer<vtkPolyData> meshAfter;
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersBefore;
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> markersAfter;
    vtkSmartPointer<vtkMatrix4x4> actorMatrixBefore;
    vtkSmartPointer<vtkMatrix4x4> alignmentMatrix;
    bool executed = false;
    BodyPreviewSync layerSync;
    bool failed_ = false; ///< the alignment steps threw; the scene was rolled back
    bool alignedBefore_ = false; ///< the tool's aligned state before execute
};
