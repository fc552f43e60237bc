#pragma once

#include <array>

#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkSmartPointer.h>

class vtkRenderer;

/// The three rings of the segment rotation gizmo, one around each local axis
/// of a joint. The finger rotation tool owns one instance and shows it; the
/// interactor style asks it which ring lies under the pointer.
///
/// Threading: main thread only.
class RotationAxisRings {
public:
    RotationAxisRings();

    /// Builds one ring per row of `axes` (unit axis vectors) around `centre`
    /// with `radius` (mm) and adds them to `renderer`, replacing rings shown
    /// before. Nothing for a null renderer.
    void addToRenderer(vtkRenderer* renderer, const double centre[3], const double axes[3][3], double radius);
    /// Removes and releases the rings; null means the renderer they were
    /// added to (which is then forgotten). Nothing when both are null.
    void removeFromRenderer(vtkRenderer* renderer);
    /// Emphasises ring `axis` (opaque and shiny) and dims the others; -1
    /// shows all three in their base look.
    void highlightAxis(int axis);

    /// The axis (0, 1, 2) of the ring at display point (x, y) of `renderer`,
    /// or -1 (also for a null renderer and while the rings are not attached).
    int pickAxis(int x, int y, vtkRenderer* renderer);

    std::array<vtkSmartPointer<vtkActor>, 3> ring; ///< axes 0, 1, 2; null while removed
    vtkSmartPointer<vtkCellPicker> picker;         ///< tolerance 0.005
    bool attached = false;                         ///< the rings are in a renderer
    vtkRenderer* renderer = nullptr;               ///< where they were added; not owned
};

/// One gizmo ring: a tube (radius 0.028 x `radius`, 10 sides) around a
/// 72-segment circle of `radius` about `normal` through `centre`, coloured
/// (r, g, b) at opacity 0.9. A zero normal gives a degenerate ring.
vtkSmartPointer<vtkActor> makeAxisRing(const double centre[3], const double normal[3], double radius, double r,
                                       double g, double b);
