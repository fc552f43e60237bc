#pragma once

#include <map>
#include <memory>

#include "core/ISupportTool.h"
#include "core/ITool.h"
#include "core/IToolLookup.h"
#include "core/ToolId.h"

class CranialSymmetryHandler;
class CurvatureHeatmapHandler;
class HelmetShellPipelineHandler;
class HelmetTargetHandler;
class EventBus;
class HeadSlicerService;
struct HeadAnalysisBackendTools;
class CranialCaptureHandler;
struct CranialCaptureContext;
class MeshOperationGate;
struct GlobalContext;
class HsdLayerManager;
struct WorkspaceKind;
namespace insoles {
class FootLandmarkStore;
}

/// Owner of every tool logic object of one open workspace, filed by tool id
/// (ToolId), and of its support tools (support id 0: the crop loop's
/// CropSpline) and member services (the head slicer service so far).
///
/// The workspace bootstrap constructs one per opened workspace with the bus,
/// the workspace's GlobalContext and the workspace kind, and calls
/// registerAllEvents right after. The constructor creates a fixed core of
/// tools for every workspace and further groups for the kinds that use them
/// (an unrecognised name, `otherWorkspace`, gets every group); see the
/// creation table in ToolContainer.cpp. The set of tools never changes after
/// construction.
///
/// Each tool receives a record of non-owning service pointers copied from the
/// context; the records live inside the container, so the context only has to
/// outlive construction's reads of it, and the records outlive the tools.
///
/// Lookups hand out non-owning pointers valid for the container's life; an id
/// without a tool, or a tool of another type, gives null and callers skip
/// their work. A default-constructed container is empty (hosts and tests fill
/// the maps themselves).
///
/// Destruction: the support tools, then the tools, then the member services,
/// then the foot landmark store, last the mesh operation gate (its queued
/// starts are dropped). The bus and the scene services must outlive it.
/// A tool constructor that throws destroys what was built in the same order
/// and the exception leaves the constructor.
///
/// Threading: main thread only.
class ToolContainer : public IToolLookup {
public:
    ToolContainer();
    ToolContainer(EventBus* bus, GlobalContext* context, const WorkspaceKind& kind);
    ~ToolContainer();
    ToolContainer(const ToolContainer&) = delete;
    ToolContainer& operator=(const ToolContainer&) = delete;

    /// Subscribes every created tool to its events in a fixed order and
    /// installs the WorkspaceSelectedEvent hooks of the workspace-dependent
    /// tools (workspace lifetime). Nothing at all unless id 16 holds a
    /// SmoothingTool. Call once.
    void registerAllEvents();

    /// The tool filed under `id` as T, or null when the id is absent, its
    /// entry is null or the tool is of another type.
    template <typename T>
    T* getTool(int id) const
    {
        auto it = tools.find(id);
        return it == tools.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }

    /// The support tool filed under `id` as T, or null (same rules as getTool).
    template <typename T>
    T* getSupportTool(int id) const
    {
        auto it = supportTools.find(id);
        return it == supportTools.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    }

    /// getTool<ITool>(id): the tool manager's lookup.
    ITool* toolFor(int id) const override { return getTool<ITool>(id); }

    EventBus* eventBus() const { return bus_; }
    GlobalContext* context() const { return context_; }
    /// Serialises the long mesh operations of the crop and helmet-opening tools.
    MeshOperationGate* meshOperationGate() const { return gate_.get(); }
    insoles::FootLandmarkStore* footLandmarkStore() const { return footLandmarks_.get(); }

    std::map<int, std::unique_ptr<ITool>> tools;               ///< tool id -> tool, ascending id
    std::map<int, std::unique_ptr<ISupportTool>> supportTools; ///< support id -> support tool
    /// The cranial workspaces' head slicer service, null elsewhere. Points at
    /// the container's own service when it created one; hosts without a
    /// workspace may point it at a service of theirs (not owned then).
    HeadSlicerService* headSlicerService = nullptr;
    /// The head analysis backends of the head analysis workspace, null elsewhere.
    HeadAnalysisBackendTools* headAnalysisBackends() const { return headAnalysisBackends_.get(); }
    /// The cranial photo capture of the head analysis workspace, null elsewhere.
    CranialCaptureHandler* cranialCapture() const { return cranialCapture_.get(); }
    /// The head workspaces' cranial symmetry mode, null elsewhere.
    CranialSymmetryHandler* cranialSymmetry() const { return cranialSymmetry_.get(); }
    /// The helmet design workspace's curvature map switch, null elsewhere.
    CurvatureHeatmapHandler* curvatureHeatmap() const { return curvatureHeatmap_.get(); }
    /// The helmet shell pipeline of the head design workspace, null elsewhere.
    HelmetShellPipelineHandler* helmetShellPipeline() const { return helmetShellPipeline_.get(); }
    /// The helmet target step of the head design workspace, null elsewhere.
    HelmetTargetHandler* helmetTarget() const { return helmetTarget_.get(); }
    /// The helmet layers of the head design workspace, null elsewhere.
    HsdLayerManager* hsdLayers() const { return hsdLayers_.get(); }

private:
    void fillRecords();
    void createTools(const WorkspaceKind& kind);
    void createCoreTools();
    void createHeadTools();
    void createLimbTools();
    void file(int id, std::unique_ptr<ITool> tool);
    void destroyAll();

    EventBus* bus_ = nullptr;
    GlobalContext* context_ = nullptr;
    std::unique_ptr<MeshOperationGate> gate_;
    std::unique_ptr<insoles::FootLandmarkStore> footLandmarks_;

    /// The dependency records, one per tool that takes one (ToolContainer.cpp).
    struct Records;
    std::unique_ptr<Records> records_;

    std::unique_ptr<HeadSlicerService> ownHeadSlicerService_;
    std::unique_ptr<HeadAnalysisBackendTools> headAnalysisBackends_;
    std::unique_ptr<CranialCaptureContext> cranialContext_; ///< outlives the handler
    std::unique_ptr<CranialCaptureHandler> cranialCapture_;
    std::unique_ptr<CranialSymmetryHandler> cranialSymmetry_;
    std::unique_ptr<CurvatureHeatmapHandler> curvatureHeatmap_;
    std::unique_ptr<HelmetShellPipelineHandler> helmetShellPipeline_;
    std::unique_ptr<HelmetTargetHandler> helmetTarget_;
    std::unique_ptr<HsdLayerManager> hsdLayers_;
};
