#pragma once

#include <algorithm>
#include <vector>

#include "viewport/ISceneView.h"

namespace testsupport {

/// A scene view without a viewport: remembers the props it shows (as a list,
/// so a prop added twice is visible in the test), counts render requests and
/// keeps the props the last request would have drawn.
class RecordingSceneView : public ortivex::ISceneView {
public:
    void requestRender() override
    {
        ++renders;
        propsAtLastRender = props;
    }
    void addActor(vtkProp* prop) override
    {
        if (prop)
            props.push_back(prop);
    }
    void removeActor(vtkProp* prop) override
    {
        props.erase(std::remove(props.begin(), props.end(), prop), props.end());
    }
    bool hasProp(vtkProp* prop) override { return std::find(props.begin(), props.end(), prop) != props.end(); }
    void focusCameraOnBounds(const double*) override {}

    /// How often `prop` is in the view.
    long shown(vtkProp* prop) const { return std::count(props.begin(), props.end(), prop); }

    std::vector<vtkProp*> props;
    std::vector<vtkProp*> propsAtLastRender;
    int renders = 0;
};

} // namespace testsupport
