#pragma once

#include "core/ICommand.h"
#include "core/ITool.h"
#include "scene/FlangeProfileConfig.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/flange/FlangeRuns.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cstdint>
#include <map>
#include <vector>

class CommandManager;
class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// The flange tool (tool 11): grows a flange along the top-most open edge of
/// the "default" mesh. Select Edges detects the boundary loop nearest the top
/// and maps its points by polar angle (0 degrees along +Y, 90 along +X); every
/// region change rebuilds the preview (rim tubes and flange surfaces); Apply
/// merges the solid flange pieces into the model through FlangeCommand.
///
/// Talks to its panel only through events. Main thread only; services are not
/// owned and must outlive the tool. Millimetres in the scan frame, open end up.
class FlangeHandler : public ITool {
public:
    FlangeHandler(IMeshModule* meshModule, ortivex::ISceneView* view, CommandManager* commandManager);
    ~FlangeHandler() override;

    FlangeHandler(const FlangeHandler&) = delete;
    FlangeHandler& operator=(const FlangeHandler&) = delete;

    void activate() override { active = true; }
    void deactivate() override { active = false; }
    void refresh() override { }
    bool isActive() const override { return active; }

    /// Subscribes Select Edges, region changes, Apply and the default mesh's
    /// load and replacement, once, on the process-wide bus.
    void subscribeToEvents();

    void selectEdges();
    void onRegionsChanged(const std::vector<EdgeRegion>& newRegions, const FlangeProfileConfig& newConfig);
    /// Runs FlangeCommand through the command manager.
    void requestApply();
    /// Applies and publishes FlangeApplyFinishedEvent (with the hint when
    /// nothing was applied).
    void applyAndReport();
    /// Merges the flange into the mesh; false when nothing was applied.
    bool applyFlange();
    void reloadDefaultMesh();

    bool active = false;
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkPolyData> workingCopy;
    vtkSmartPointer<vtkPolyData> detectionMesh;
    std::vector<EdgeRegion> regions;
    std::vector<EdgeRegion> regionsAtDetection;
    FlangeProfileConfig config;
    std::vector<std::int64_t> loop;
    std::vector<std::map<double, std::int64_t>> angleMaps;
    std::vector<vtkSmartPointer<vtkActor>> previewActors;

private:
    void adoptMesh(vtkPolyData* polyData);
    void redetectOpenEdge();
    void detectOpenEdgeLoop();
    std::array<double, 3> computeLoopSeed() const;
    void buildAngleMap();
    void clearPreviewActors();
    void rebuildPreview();
    void render();
    void hint(const char* key, bool withSelectEdges);

    IMeshModule* meshModule_;
    ortivex::ISceneView* view_;
    CommandManager* commandManager_;
    std::vector<std::uint64_t> subscriptions_;
};

/// The flange apply as one undoable step: execute snapshots the default mesh
/// and applies; undo and redo put the whole meshes back (redo never rebuilds
/// the flange). Recorded even when nothing was applied.
class FlangeCommand : public ICommand {
public:
    FlangeCommand(FlangeHandler* handler, IMeshModule* meshModule, ortivex::ISceneView* view);
    bool execute() override;
    void undo() override;
    void redo() override;

private:
    FlangeHandler* handler_;
    IMeshModule* meshModule_;
    ortivex::ISceneView* view_;
    DefaultMeshSurfaceHistory history_;
};

namespace flange {

/// A strip of triangles joining the last column of `previous` to the first
/// column of `next`; null unless both grids have the same number of rows (> 1).
vtkSmartPointer<vtkPolyData> joinStrip(const std::vector<std::array<double, 3>>& previousPoints,
    int previousRows, int previousColumns, const std::vector<std::array<double, 3>>& nextPoints, int nextRows,
    int nextColumns);

/// `base` with the pieces appended (polygons only), coincident points merged,
/// triangulated and with point normals; the scan's colours are kept and the
/// pieces get the scan's mean colour.
vtkSmartPointer<vtkPolyData> mergeFlangePieces(
    vtkPolyData* base, const std::vector<vtkSmartPointer<vtkPolyData>>& pieces);

} // namespace flange
