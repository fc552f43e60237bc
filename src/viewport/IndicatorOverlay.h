#pragma once

#include <vtkSmartPointer.h>

class vtkRenderer;
class vtkTextProperty;

// Shared plumbing of the drag indicators (RotationAngleIndicator,
// TranslationDistanceIndicator). Main thread only.
namespace ortivex::indicator {

/// A new renderer on layer 1 of `base`'s render window (raised to two layers
/// when it has fewer), not interactive, not preserving depth, sharing `base`'s
/// active camera; already added to the window. Null when `base` or its window
/// is null.
vtkSmartPointer<vtkRenderer> addOverlayRenderer(vtkRenderer* base);

/// Takes `overlay` out of the window it was added to and releases it; null is fine.
void removeOverlayRenderer(vtkSmartPointer<vtkRenderer>& overlay);

/// The indicators' label style: Arial 16 bold, white, centred both ways, with shadow.
void styleLabel(vtkTextProperty* property);

/// Screen basis of `renderer`'s active camera: `up` (screen up), `right`
/// (screen right) and the unit viewing direction `forward`. False when there
/// is no renderer or camera or a vector degenerates (length below 1e-9).
bool screenBasis(vtkRenderer* renderer, double forward[3], double up[3], double right[3]);

/// Renders the window `renderer` draws into, when there is one.
void renderWindowOf(vtkRenderer* renderer);

} // namespace ortivex::indicator
