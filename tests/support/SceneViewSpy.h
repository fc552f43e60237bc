#pragma once

#include "viewport/ISceneView.h"

#include <array>
#include <optional>
#include <set>

namespace testsupport {

/// An ortivex::ISceneView for command tests: the set of props currently
/// shown, the number of render requests and the last bounds the camera was
/// asked to centre on. No rendering happens.
class SceneViewSpy : public ortivex::ISceneView {
public:
    void requestRender() override { ++renders; }
    void addActor(vtkProp* prop) override
    {
        if (prop)
            shown.insert(prop);
    }
    void removeActor(vtkProp* prop) override { shown.erase(prop); }
    bool hasProp(vtkProp* prop) override { return shown.count(prop) > 0; }
    void focusCameraOnBounds(const double bounds[6]) override
    {
        focused = std::array<double, 6>{bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]};
    }

    std::set<vtkProp*> shown;
    int renders = 0;
    std::optional<std::array<double, 6>> focused;
};

} // namespace testsupport
