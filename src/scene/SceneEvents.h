#pragma once

#include <vtkProp.h>
#include <vtkSmartPointer.h>

/// Published by scene handlers (markers, rings, ...) when they drop an object
/// whose actor may be shown; the viewport removes the prop from its renderer.
struct ActorRemoveRequestedEvent {
    vtkSmartPointer<vtkProp> actor; ///< the prop to remove; may be null (then nothing happens)
};

/// Asks for a prop to be shown in the viewport's main (scene) renderer; the
/// tool system adds it. Published by commands and tools that create visuals.
struct ActorAddRequestedEvent {
    vtkSmartPointer<vtkProp> actor; ///< may be null (then nothing happens)
};

/// Published after the surface (polydata) of the scene mesh "default" was
/// replaced, by the commands and tools that replace it; views and analyses
/// that depend on the scan's shape refresh on it.
struct DefaultMeshSurfaceReplacedEvent {};

/// Asks the viewport to show a prop on its overlay layer (drawn over the scene).
struct PropAddRequestedEvent {
    vtkSmartPointer<vtkProp> prop;
};

/// Asks the viewport to remove a prop from its overlay layer.
struct PropRemoveRequestedEvent {
    vtkSmartPointer<vtkProp> prop;
};
