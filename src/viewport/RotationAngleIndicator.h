#pragma once

#include <array>
#include <memory>
#include <string>

#include <vtkActor.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkWeakPointer.h>

/// What the rotation dial shows.
struct RotationAngleDisplayState {
    bool visible = false;                    ///< something is to be shown
    int axis = -1;                           ///< axis 0..2
    double value = 0.0;                      ///< accumulated angle, degrees
    std::string label;                       ///< the text to draw, UTF-8 (for example "12.5°")
    std::array<double, 3> color{1.0, 1.0, 1.0};
};

/// Turns rotation drag events into a display state.
class IRotationAngleDisplayStrategy {
public:
    virtual ~IRotationAngleDisplayStrategy() = default;
    virtual void onRotationStarted(int axis) = 0;
    virtual void onRotationDelta(int axis, double deltaDegrees) = 0;
    virtual void onRotationStopped() = 0;
    virtual void onReset() = 0;
    virtual RotationAngleDisplayState state() const = 0;
};

/// Shows the angle only while a drag lasts. The value wraps with fmod into
/// (-360, 360) keeping its sign; a delta for another axis restarts the value
/// on that axis; deltas for an axis outside 0..2 are ignored. The label is
/// the value with one decimal and a degree sign ("40.0°", "-10.0°").
class TransientRotationAngleStrategy : public IRotationAngleDisplayStrategy {
public:
    void onRotationStarted(int axis) override;
    void onRotationDelta(int axis, double deltaDegrees) override;
    void onRotationStopped() override;
    void onReset() override;
    RotationAngleDisplayState state() const override;

    int axis = -1;
    double value = 0.0;
    bool active = false;
};

/// The dial shown while a rotation gizmo is dragged: a translucent pie sector
/// from 0 to the current angle (one segment per degree), its outline with
/// tick marks every 5° and the angle as text, facing the screen around the
/// rotation centre.
///
/// The owner creates it with a strategy and a radius (world millimetres),
/// attaches it to a renderer (`attach`) or to a private overlay renderer on
/// layer 1 of that renderer's window (`attachOverlay`), sets the world frame
/// when a drag begins and feeds started / delta / stopped calls. Callers
/// render after started and delta; `rotationStopped` renders the window once
/// itself when the picture changed.
///
/// Missing renderer, camera or frame, degenerate camera vectors and angles
/// below 0.05° hide the sector instead of failing. Main thread only.
class RotationAngleIndicator {
public:
    RotationAngleIndicator(std::unique_ptr<IRotationAngleDisplayStrategy> strategy, double radius);
    /// Detaches, then releases the props and the strategy.
    ~RotationAngleIndicator();

    RotationAngleIndicator(const RotationAngleIndicator&) = delete;
    RotationAngleIndicator& operator=(const RotationAngleIndicator&) = delete;

    /// Puts the props into `renderer` (fill, outline, text). Nothing happens
    /// when it already is the renderer and no overlay is in use; null detaches.
    void attach(vtkRenderer* renderer);
    /// Puts the props into a private layer-1 renderer of `renderer`'s window
    /// that shares its camera. With an overlay already made, only the camera
    /// is taken over. Null, or a renderer without window, detaches.
    void attachOverlay(vtkRenderer* renderer);
    /// Takes the props out and drops the overlay renderer.
    void detach();

    /// Centre `point`, rotation `axis` (normalised here) and dial radius
    /// `size` (mm). Ignored for null pointers, size <= 0 or a zero axis. Moves
    /// the text to the centre in world coordinates. Draws nothing by itself.
    void setWorldFrame(const double* point, const double* axis, double size);

    void rotationStarted(int axis);
    void rotationDelta(int axis, double deltaDegrees);
    void rotationStopped();

    /// Redraws when the strategy's state changed; true when it did.
    bool refresh();
    /// Builds the sector and outline for `state` (or hides them).
    void rebuildGauge(const RotationAngleDisplayState& state);

    // ---- read access ----
    vtkTextActor* textActor() const { return textActor_; }
    vtkActor* fillActor() const { return fillActor_; }
    vtkActor* outlineActor() const { return outlineActor_; }
    vtkRenderer* renderer() const { return renderer_; }
    vtkRenderer* overlayRenderer() const { return overlay_; }
    const RotationAngleDisplayState& lastState() const { return last_; }
    double radius() const { return radius_; }
    bool frameValid() const { return frameValid_; }
    IRotationAngleDisplayStrategy* strategy() const { return strategy_.get(); }

private:
    void addProps(vtkRenderer* renderer);
    void hideGauge();

    std::unique_ptr<IRotationAngleDisplayStrategy> strategy_;
    double radius_ = 0.0;
    bool frameValid_ = false;
    std::array<double, 3> centre_{0.0, 0.0, 0.0};
    std::array<double, 3> normal_{0.0, 0.0, 1.0};
    vtkSmartPointer<vtkTextActor> textActor_;
    vtkSmartPointer<vtkActor> fillActor_;
    vtkSmartPointer<vtkActor> outlineActor_;
    vtkWeakPointer<vtkRenderer> renderer_;
    vtkSmartPointer<vtkRenderer> overlay_;
    RotationAngleDisplayState last_;
};
