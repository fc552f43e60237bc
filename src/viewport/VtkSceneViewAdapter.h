#pragma once

#include "viewport/ISceneView.h"

class VtkWidget;

namespace ortivex {

/// The scene view of one `VtkWidget`: a thin forwarder onto its render window
/// and its scene layer's renderer (never the overlay layer).
///
/// Owned by the widget (created in its constructor, destroyed with it). The
/// widget pointer is not owned. Every operation is a no-op when the widget,
/// its scene layer or that layer's renderer is missing. Main thread only.
class VtkSceneViewAdapter : public ISceneView {
public:
    explicit VtkSceneViewAdapter(VtkWidget* widget);
    ~VtkSceneViewAdapter() override;

    void requestRender() override;
    void addActor(vtkProp* prop) override;
    void removeActor(vtkProp* prop) override;
    bool hasProp(vtkProp* prop) override;
    void focusCameraOnBounds(const double bounds[6]) override;

private:
    VtkWidget* widget_ = nullptr;
};

} // namespace ortivex
