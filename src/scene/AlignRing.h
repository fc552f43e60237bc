#pragma once

#include <memory>

#include <vtkParametricTorus.h>
#include <vtkSmartPointer.h>

class Mesh;

/// One rotation ring of the alignment gizmo: a torus around a world axis
/// through the origin, drawn by `mesh`. The alignment tools size it from the
/// bounds of the mesh it surrounds and move it in and out of the scene.
///
/// Lengths are millimetres. Threading: main thread only.
class AlignRing {
public:
    /// A torus of `ringRadius` with a tube of `crossSectionRadius` (mm), sampled
    /// 50 × 20, turned to lie around `axis` (0 = x, 1 = y, 2 = z) and coloured
    /// by axis: x (0.95, 0.28, 0.28), y (0.3, 0.85, 0.35), z (0.3, 0.5, 0.98).
    /// Any other axis value leaves the torus in the xy plane with the default colour.
    AlignRing(int axis, double ringRadius, double crossSectionRadius);

    vtkSmartPointer<vtkParametricTorus> torus;
    int axis = 2;                ///< 0 = x, 1 = y, 2 = z
    std::shared_ptr<Mesh> mesh;  ///< the drawn ring; its actor is what picking compares
};
