#pragma once

#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "tools/alignment/BodyPreviewSync.h"
#include "tools/alignment/HeadMarkerSnapshot.h"

class IMeshModule;
class Mesh;
struct BodyPreviewLayer;

/// The shared body of `RotateMeshCommand` and `TranslateMeshCommand`: a rigid
/// move of the scene mesh "default" together with its head markers and the
/// body preview layer, with the copies that undo and redo put back.
/// Main thread only; null pointers make each step do nothing.
namespace rigidmove {

/// What one executed move keeps.
struct Snapshots {
    vtkSmartPointer<vtkPolyData> meshBefore;
    vtkSmartPointer<vtkPolyData> meshAfter;
    std::vector<HeadMarkerSnapshot> markersBefore;
    std::vector<HeadMarkerSnapshot> markersAfter;
    BodyPreviewSync bodyPreview;
};

/// Copies the default mesh and the head markers into the before snapshots;
/// nothing without a default mesh.
void backup(IMeshModule* scene, Snapshots& snapshots);

/// Bakes the move: the default mesh actor's live `vtkTransform` (left by a
/// drag) when it has one, else `fallback`, goes into the mesh geometry; the
/// actor loses its user transform. The body preview layer follows; each head
/// marker bakes its own live transform or the same one and is reset to no
/// user transform at (0, 0, 0). Then the after snapshots are taken. Nothing
/// without a default mesh.
void bake(IMeshModule* scene, BodyPreviewLayer* layer, vtkTransform* fallback, Snapshots& snapshots);

/// Copies `polyData` into the default mesh; its actor loses its user
/// transform and goes to (0, 0, 0). Nothing for null arguments or no mesh.
void restoreMesh(IMeshModule* scene, vtkPolyData* polyData);

/// Undo (`after` false) or redo (`after` true) of an executed move.
void restore(IMeshModule* scene, BodyPreviewLayer* layer, const Snapshots& snapshots, bool after);

} // namespace rigidmove
