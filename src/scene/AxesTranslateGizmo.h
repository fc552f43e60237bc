#pragma once

#include <array>

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

/// The six translate arrows drawn around the main mesh.
///
/// Arrow index i points along axis i / 2 (0 = x, 1 = y, 2 = z), towards +
/// for even i and - for odd i. The viewport's interactor style picks the
/// arrows and drags along their axis; the axes handler moves the mesh.
/// A gizmo is complete when renderer, arrows[0] and meshActor are set.
///
/// Lengths are world millimetres. Threading: main thread only.
struct AxesTranslateGizmo {
    AxesTranslateGizmo() = default;
    /// Takes the arrows out of the renderer (`clear`).
    ~AxesTranslateGizmo();
    AxesTranslateGizmo(const AxesTranslateGizmo&) = delete;
    AxesTranslateGizmo& operator=(const AxesTranslateGizmo&) = delete;

    /// Whether renderer, arrows[0] and meshActor are all set.
    bool isComplete() const { return renderer && arrows[0] && meshActor; }

    /// Builds the six arrows anew around the current bounds of meshActor
    /// (user transform included) and adds them to renderer: length
    /// max(15, 0.35 x extent), starting 0.06 x extent outside the bounds, where
    /// extent is the largest side of the bounds. Arrows of an earlier build are
    /// removed first; activeArrow becomes -1. Nothing without renderer or meshActor.
    void rebuild();
    /// Removes the arrows from renderer and drops them and meshActor (the
    /// gizmo is then incomplete until shown again).
    void clear();

    vtkSmartPointer<vtkRenderer> renderer;             ///< where the arrows are shown
    vtkSmartPointer<vtkActor> meshActor;               ///< the actor the arrows surround
    std::array<vtkSmartPointer<vtkActor>, 6> arrows;   ///< +x, -x, +y, -y, +z, -z
    std::array<double, 3> centre{0.0, 0.0, 0.0};       ///< centre of meshActor's bounds at the last rebuild
    double arrowLength = 15.0;                         ///< mm
    int activeArrow = -1;                              ///< arrow being dragged or hovered, -1 none
};
