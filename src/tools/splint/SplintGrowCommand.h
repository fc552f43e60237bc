#pragma once

#include "core/ICommand.h"

#include <vtkSmartPointer.h>

class IMeshModule;
class vtkPolyData;
namespace ortivex {
class ISceneView;
}

/// Undoable uniform grow of the "default" mesh: holds the surface before and
/// after the grow (shared, not copied); execute and redo install `after`,
/// undo `before`, each as the mesh's polydata and mapper input, announced
/// and rendered. execute is false, and nothing changes, without a mesh
/// module, a "default" mesh or an after-state. Pointers not owned; main
/// thread only.
class SplintGrowCommand : public ICommand {
public:
    SplintGrowCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView,
        vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> after, double value, int unitMode,
        double unitFactor);

    bool execute() override;
    void undo() override;
    void redo() override;
    std::string typeId() const override { return "SplintGrowCommand"; }

    double value() const { return value_; }
    int unitMode() const { return unitMode_; }
    double unitFactor() const { return unitFactor_; }

private:
    bool applySurface(const vtkSmartPointer<vtkPolyData>& surface);

    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    vtkSmartPointer<vtkPolyData> before_;
    vtkSmartPointer<vtkPolyData> after_;
    double value_ = 0.0;
    int unitMode_ = 0;
    double unitFactor_ = 1.0;
};
