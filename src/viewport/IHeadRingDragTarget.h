#pragma once

class IMeshModule;
class vtkActor;

/// What the interactor style's ring drag drives in the head alignment tool.
/// The head alignment handler implements it; the style holds it as its
/// `headAlignmentTarget` (not owned). Angles and positions as the handler
/// states them (display pixels in, degrees applied).
///
/// Threading: main thread only.
class IHeadRingDragTarget {
public:
    virtual ~IHeadRingDragTarget() = default;

    /// The rotation rings are shown around the head.
    virtual bool ringsVisible() const = 0;
    /// A ring drag of the target runs.
    virtual bool ringRotationRunning() const = 0;
    /// Starts dragging ring 0..2 at display (x, y). `headActor` (when not
    /// null) becomes the turned actor; `headScene` (when not null) the scene
    /// whose head markers follow and where the turn is recorded.
    virtual void beginRingRotationOn(int ring, int x, int y, vtkActor* headActor, IMeshModule* headScene) = 0;
    /// Applies the drag for the pointer at display (x, y).
    virtual void updateRingRotation(int x, int y) = 0;
    /// Ends a running drag (records the turn); harmless when none runs.
    virtual void endRingRotation() = 0;
};
