#pragma once

#include "core/ITool.h"

#include <memory>

struct MeshToolDependencies;
struct UniformRemeshLineage;

/// Remeshes the scan to evenly sized triangles on UniformRemeshRequestedEvent
/// as an undoable background UniformRemeshCommand (2 iterations, automatic
/// target), all of them in that one job; a press on the tool's own last
/// result, unchanged since, keeps projecting onto the scan the first press
/// started from (UniformRemeshLineage). Publishes UniformRemeshBusyEvent {true, false} when a request is
/// taken and {false, recorded} when the job ends (false also after a refused
/// prepare, a failed run or an unchanged result). Never active. Main thread
/// only; the dependency record is not owned and must outlive the tool.
class UniformRemeshTool : public ITool {
public:
    explicit UniformRemeshTool(const MeshToolDependencies* dependencies);
    ~UniformRemeshTool() override;

    void activate() override { }
    void deactivate() override { }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes UniformRemeshRequestedEvent on the record's bus (workspace lifetime).
    void registerEvents();
    void onUniformRemeshRequested();

private:
    bool active_ = false;
    const MeshToolDependencies* deps_ = nullptr;
    std::shared_ptr<UniformRemeshLineage> lineage_;
};
