#pragma once

#include "tools/density/MeshDensityService.h"
#include "core/ITool.h"

#include <cstdint>

struct MeshToolDependencies;

/// Densifies or resamples the scan on DensifyRequestedEvent as an undoable
/// background DensifyCommand.
///
/// Publishes DensifyBusyEvent {true, false} when a request is taken and,
/// when the job ends (also after a refused prepare or a failed run),
/// MeshDensityCheckedEvent for the scan (when there is one) followed by
/// DensifyBusyEvent {false, recorded, note}. Never active. Main thread only; the
/// dependency record is not owned and must outlive the tool.
class DensifyTool : public ITool {
public:
    explicit DensifyTool(const MeshToolDependencies* dependencies);

    void activate() override { }
    void deactivate() override { }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes DensifyRequestedEvent on the record's bus (workspace lifetime).
    void registerEvents();

    void onDensifyRequested(int level, double targetEdgeLength, std::int64_t targetVertexCount);
    /// Completion of a job: `settings` and `level` are what the job ran with.
    /// A job that left a scan finer than its target alone ends with the note
    /// "densify_already_fine".
    void onDensifyFinished(bool recorded, const MeshDensityService& settings, int level);

    /// The service settings of a request (5M-triangle cap, 16 passes,
    /// 1.5 / 1.2 mm density thresholds, at most 4 linear levels).
    static MeshDensityService settingsFor(double targetEdgeLength, std::int64_t targetVertexCount);

private:
    bool active_ = false;
    const MeshToolDependencies* deps_ = nullptr;
};
