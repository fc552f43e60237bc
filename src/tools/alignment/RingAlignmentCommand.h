#pragma once

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "core/ICommand.h"

struct BodyPreviewLayer;

namespace ortivex {
class ISceneView;
}

/// One drag of the alignment gizmo's rotation rings, undoably.
///
/// Order of use: construct while the rotation still lives only in the actor's
/// user transform (the constructor copies the mapper input and that
/// transform), let the alignment handler bake the rotation into the geometry,
/// then execute (which copies the baked geometry and turns the body preview
/// layer by the same rotation). Undo and redo copy the geometry snapshots
/// into the mapper's input polydata (the same object stays in place) and
/// always leave the actor without a user transform.
///
/// An actor whose mapper is not a polydata mapper with an input makes every
/// operation do nothing. Not part of the alignment history (type "UNKNOWN",
/// no parameters). Pointers are not owned; the view and the layer may be
/// null. Main thread only.
class RingAlignmentCommand : public ICommand {
public:
    RingAlignmentCommand(vtkSmartPointer<vtkActor> actor, ortivex::ISceneView* view,
                         BodyPreviewLayer* bodyPreviewLayer);

    bool execute() override;
    void undo() override;
    void redo() override;

    // ---- read access (tests) ----
    vtkPolyData* beforeSnapshot() const { return before; }
    vtkPolyData* afterSnapshot() const { return after; }
    vtkTransform* rotationSnapshot() const { return rotation; }
    vtkPolyData* layerBeforeSnapshot() const { return layerBefore; }
    vtkPolyData* layerAfterSnapshot() const { return layerAfter; }

private:
    /// The actor's polydata mapper input, or null.
    vtkPolyData* mapperInput() const;
    void restore(vtkPolyData* geometry, vtkPolyData* layerGeometry);

    vtkSmartPointer<vtkActor> actor;
    ortivex::ISceneView* view = nullptr;
    BodyPreviewLayer* bodyPreviewLayer = nullptr;
    vtkSmartPointer<vtkPolyData> before;
    vtkSmartPointer<vtkPolyData> after;
    vtkSmartPointer<vtkTransform> rotation;
    vtkSmartPointer<vtkPolyData> layerBefore;
    vtkSmartPointer<vtkPolyData> layerAfter;
};
