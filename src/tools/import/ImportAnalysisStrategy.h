#pragma once

#include "scene/MeshLoadService.h"
#include "tools/import/ImportMeshService.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class vtkPolyData;

namespace import_analysis {

/// What the background check of a new scan found.
struct AnalysisResult {
    bool needsRepair = false;
    bool enclosedFound = false; ///< the shell check found shells inside the largest one
    int componentCount = 0;     ///< connected components (1 for the self-intersection check)
    /// -2 self-intersections found, -1 nothing to do, 0 keep the largest shell
    /// (strategy A), 1 delete the enclosed shells (strategy B).
    int recommendedAction = -1;
    std::optional<mesh::ShellAnalysis> shellReport;                    ///< set by the shell check
    std::optional<mesh::SelfIntersectionReport> selfIntersectionReport; ///< set by the self-intersection check
};

/// The workspace-dependent check of a new scan and its repair. Strategies do
/// no geometry themselves; they call the mesh load service through
/// ImportMeshService and keep no state between calls.
///
/// Threading: analyze runs on a pool thread with a private copy of the mesh
/// and may call `progress` (percent) from any thread; repair runs on the main
/// thread. A strategy may be replaced while an analysis still holds it.
class IMeshAnalysisStrategy {
public:
    virtual ~IMeshAnalysisStrategy() = default;
    /// Never fails: a null or empty mesh gives a result that needs no repair.
    virtual AnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress) = 0;
    /// A repaired copy, or empty with `error` set to the translated reason
    /// (left as it was on success).
    virtual vtkSmartPointer<vtkPolyData> repair(vtkPolyData* mesh, int action, std::string& error) = 0;
    /// Whether a failed check of a file just opened opens the repair dialog by itself.
    virtual bool opensRepairDialogAutomatically() = 0;
    virtual std::string name() = 0;
};

/// Duplicate and nested shells (every workspace but the splint one). A scan
/// whose extra pieces are all small (< 1 % of the cells) and outside counts as
/// clean; an enclosed piece of any size needs repair, and deleting the enclosed
/// shells is then recommended.
class ShellAnalysisStrategy : public IMeshAnalysisStrategy {
public:
    AnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress) override;
    /// action 1 deletes the enclosed shells; any other action keeps the largest shell.
    vtkSmartPointer<vtkPolyData> repair(vtkPolyData* mesh, int action, std::string& error) override;
    bool opensRepairDialogAutomatically() override { return true; }
    std::string name() override { return "Shell"; }

private:
    ImportMeshService service_;
};

/// Self-intersecting surface (splint scans); repaired by a voxel remesh.
class SelfIntersectionAnalysisStrategy : public IMeshAnalysisStrategy {
public:
    AnalysisResult analyze(vtkPolyData* mesh, std::function<void(int)> progress) override;
    /// The voxel remesh, whatever the action.
    vtkSmartPointer<vtkPolyData> repair(vtkPolyData* mesh, int action, std::string& error) override;
    bool opensRepairDialogAutomatically() override { return false; }
    std::string name() override { return "SelfIntersection"; }

private:
    ImportMeshService service_;
};

/// The self-intersection strategy for the workspace name "splint" in any
/// letter case (ASCII), the shell strategy for every other name.
std::unique_ptr<IMeshAnalysisStrategy> createAnalysisStrategy(const std::string& workspaceName);

} // namespace import_analysis
