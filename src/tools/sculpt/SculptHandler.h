#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/sculpt/Brush.h"
#include "core/ITool.h"

class CommandManager;
class IMeshModule;
class Mesh;
class VtkWidget;

/// What the sculpt handler works with; non-owning, any member may be null.
struct SculptHandlerDependencies {
    IMeshModule* meshModule = nullptr;
    CommandManager* commandManager = nullptr;
    VtkWidget* viewport = nullptr;
};

/// The sculpt tool (tool 15): the brushes, the active brush, the mesh being
/// sculpted and the sculpting strategy of the workspace.
///
/// The brush list starts empty; brushes are added and removed through the
/// mesh editing controller. Painting strokes on the target (filling a brush's
/// regions) is done by the interactive sculpting code; applying them is the
/// mesh editing controller's apply pipeline.
///
/// Threading: main thread only.
class SculptHandler : public ITool {
public:
    explicit SculptHandler(const SculptHandlerDependencies& deps = {});
    ~SculptHandler() override;

    SculptHandler(const SculptHandler&) = delete;
    SculptHandler& operator=(const SculptHandler&) = delete;

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override { refreshTargetMesh(); }
    bool isActive() const override { return active_; }

    /// Subscribes SculptSetTargetMeshEvent (the target is re-read) on the
    /// process-wide bus, workspace lifetime; nothing without a bus.
    void subscribeToEvents();
    /// Chooses the strategy kind from the workspace name, compared in lower
    /// case: "splint" and "insoles" get theirs, any other name the standard one.
    void setWorkspaceKind(const std::string& workspaceName);

    /// The brush at `index`; throws std::out_of_range ("Brush index out of
    /// range") for an index outside the list.
    Brush& getBrush(int index);
    /// Appends a brush with the default settings whose id is its index; returns it.
    int addBrush();
    /// Deletes brush `index` when valid (later brushes move down) and fixes
    /// the active index: -1 for an empty list; kept when still inside the list
    /// unless it was the removed brush (then the one before, 0 for index 0);
    /// the last index when it fell outside.
    void removeBrush(int index);
    /// Whether `index` names a brush.
    bool isValidBrushIndex(int index) const { return index >= 0 && index < static_cast<int>(brushes.size()); }

    /// Re-reads the scene mesh "default" as the target and re-applies the
    /// active brush's display (a brush of type 2 counts as none). While
    /// suspended the refresh is deferred.
    void refreshTargetMesh();
    /// While suspended, target refreshes wait; lifting it runs a waiting
    /// refresh in a later turn of the event loop.
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended_; }

    std::vector<std::unique_ptr<Brush>> brushes; ///< owned brushes, in list order
    int activeBrushIndex = -1; ///< -1: none
    std::shared_ptr<Mesh> targetMesh; ///< the mesh being sculpted; may be null
    int strategyKind = 0; ///< SculptStrategyKind
    bool rebuildingIndex = false; ///< set while the mesh index is rebuilt
    int targetRefreshes = 0; ///< refreshes run so far
    const Brush* displayedBrush = nullptr; ///< brush whose painting is shown; null: none

private:
    SculptHandlerDependencies deps_;
    bool active_ = false;
    bool suspended_ = false;
    bool refreshPending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
