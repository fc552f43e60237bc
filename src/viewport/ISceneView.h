#pragma once

class vtkProp;

namespace ortivex {

/// The narrow view that commands and handlers render through.
///
/// Commands add and remove props, ask whether a prop is shown, frame the
/// camera and request a redraw without knowing the viewport widget. The one
/// implementation is `VtkSceneViewAdapter`, owned by its `VtkWidget` and handed
/// out as a non-owning pointer by `VtkWidget::sceneView`; holders must not keep
/// it beyond the viewport's life.
///
/// Every operation is a no-op (and `hasProp` answers false) when the view has
/// no widget, no scene layer or no scene renderer, or when the prop is null.
/// Main thread only.
class ISceneView {
public:
    virtual ~ISceneView() = default;

    /// Redraws the viewport: throttled while an interactive fast phase runs
    /// (see `InteractionPresent`), at once otherwise.
    virtual void requestRender() = 0;
    /// Adds the prop to the scene layer. Does not render.
    virtual void addActor(vtkProp* prop) = 0;
    /// Removes the prop from the scene layer. Does not render.
    virtual void removeActor(vtkProp* prop) = 0;
    /// Whether the scene layer holds the prop.
    virtual bool hasProp(vtkProp* prop) = 0;
    /// Moves the camera (keeping direction, distance and view-up) so that its
    /// focal point is the centre of `bounds` (xmin, xmax, ymin, ymax, zmin,
    /// zmax in world millimetres) and resets the clipping range. Does not render.
    virtual void focusCameraOnBounds(const double bounds[6]) = 0;
};

} // namespace ortivex
