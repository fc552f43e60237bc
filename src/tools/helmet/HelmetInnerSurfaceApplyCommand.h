#pragma once

#include "core/ICommand.h"
#include "tools/helmet/HelmetPipelineMeshes.h"
#include "tools/helmet/HelmetSession.h"

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <cstdint>
#include <memory>
#include <string>

class EventBus;
class IMeshModule;
class Mesh;
class MeshHandler;
class vtkPointData;
class vtkPolyData;

namespace ortivex {
class ISceneView;
}

/// Puts the liner ("helmetLiner") and shell inner surface ("helmetShellInner")
/// into the scene, replacing earlier ones, and, when the job computed the
/// zones itself, the zone arrays onto the live target; records the step in
/// the helmet session. Undo brings back the surfaces that existed before (or
/// removes them), the target's point data and display and the pipeline state;
/// redo puts this command's surfaces back. Undo and redo publish
/// HelmetDesignStatusChangedEvent and InnerSurfaceFinishedEvent. Main thread only.
class HelmetInnerSurfaceApplyCommand : public ICommand {
public:
    HelmetInnerSurfaceApplyCommand(IMeshModule* meshModule, ortivex::ISceneView* sceneView, EventBus* bus,
        vtkSmartPointer<vtkPolyData> liner, vtkSmartPointer<vtkPolyData> shellInner,
        vtkSmartPointer<vtkPolyData> resultTarget, const HelmetPipelineState& beforeState, int concaveClampedCount,
        double linerMm);

    /// True when both surfaces were put into the scene.
    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return applied_; }
    std::string typeId() const override { return "HelmetInnerSurfaceApplyCommand"; }

    /// Takes the change back without any publication or log line (a history
    /// that refused the command).
    void revertSilently();

private:
    Mesh* meshNamed(const std::string& name) const;
    Mesh* unchangedTarget() const;
    MeshHandler* meshHandler() const;
    void apply();
    void revert(bool publish);

    IMeshModule* meshModule_ = nullptr;
    ortivex::ISceneView* sceneView_ = nullptr;
    EventBus* bus_ = nullptr;
    vtkSmartPointer<vtkPolyData> liner_;
    vtkSmartPointer<vtkPolyData> shellInner_;
    vtkSmartPointer<vtkPolyData> resultTarget_;
    bool hadLiner_ = false;
    bool hadShellInner_ = false;
    std::shared_ptr<Mesh> previousLiner_;
    std::shared_ptr<Mesh> previousShellInner_;
    bool zonesIncluded_ = false;
    vtkSmartPointer<vtkPointData> savedPointData_;
    vtkWeakPointer<vtkPolyData> targetMesh_;
    std::int64_t targetPointCount_ = -1;
    MapperState savedMapperState_;
    HelmetPipelineState beforeState_;
    HelmetPipelineState afterState_;
    bool hasAfterState_ = false;
    int concaveClampedCount_ = 0;
    double linerMm_ = 10.0;
    bool applied_ = false;
};
