#pragma once

#include <chrono>

#include <vtkActor2D.h>
#include <vtkRegularPolygonSource.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>

/// A screen-space circle that follows the pointer and shows a brush's world
/// radius at the depth of the camera's focal point.
///
/// The interactor style owns one per brush mode and builds its overlay in
/// `CustomInteractorStyle::setSceneRenderer`; a cursor without actor, source
/// or renderer is simply not drawn. Main thread only.
struct BrushCursor {
    vtkSmartPointer<vtkActor2D> actor;                ///< the drawn circle, hidden at start
    vtkSmartPointer<vtkRegularPolygonSource> source;  ///< its radius is in display pixels
    vtkSmartPointer<vtkRenderer> renderer;            ///< where the actor lives
    double worldRadius = 10.0;                        ///< brush radius, mm
    bool visible = false;
    bool painting = false;                            ///< a stroke with the left button runs
    std::chrono::steady_clock::time_point lastIdleFrame{};
    bool hasLastIdleFrame = false;

    /// Sets the source's radius to the on-screen size of worldRadius:
    /// worldRadius * H / (2 * d * tan(A / 2)) with H the renderer height in
    /// pixels, d the camera's distance to its focal point and A its view angle;
    /// the world radius unchanged without a camera (or with a degenerate one).
    /// Nothing happens without source or renderer.
    void updateScreenRadius();
};

/// Sculpt brush (mode 15).
struct SculptBrushCursor : BrushCursor {
    SculptBrushCursor() { worldRadius = 5.0; }
};

/// Local smooth side tool (mode 24).
struct LocalSmoothBrushCursor : BrushCursor {};

/// Local remesh side tool (mode 25).
struct LocalRemeshBrushCursor : BrushCursor {};

/// Local inflate side tool (mode 26).
struct LocalInflateBrushCursor : BrushCursor {};

/// Cranial sanding brush (mode 50); its stroke events are paced separately.
struct CranialSymmetryBrushCursor : BrushCursor {
    CranialSymmetryBrushCursor() { worldRadius = 12.0; }
    std::chrono::steady_clock::time_point lastStrokeEvent{};
    bool hasLastStrokeEvent = false;
};

/// Import cleanup brush (mode 2): the left button removes, the right restores.
struct CleanupBrushCursor : BrushCursor {
    CleanupBrushCursor() { worldRadius = 8.0; }
    bool paintingRight = false; ///< a restore stroke with the right button runs
};
