#pragma once

#include <vtkProp.h>
#include <vtkSmartPointer.h>

/// Published by scene handlers (markers, rings, ...) when they drop an object
/// whose actor may be shown; the viewport removes the prop from its renderer.
struct ActorRemoveRequestedEvent {
    vtkSmartPointer<vtkProp> actor; ///< the prop to remove; may be null (then nothing happens)
};
