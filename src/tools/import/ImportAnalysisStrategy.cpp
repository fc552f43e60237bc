/*
 * Turns the reports of the mesh service into one common result and maps the chosen action back to
 * a repair call. The factory picks the strategy from the workspace name; analyze then yields a
 * recommended action that repair accepts as its argument.
 */
#include "tools/import/ImportAnalysisStrategy.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace import_analysis {

AnalysisResult ShellAnalysisStrategy::analyze(vtkPolyData* mesh, std::function<void(int)>)
{
    const mesh::ShellAnalysis shells = service_.analyzeShells(mesh);
    AnalysisResult result;
    // A large extra piece outside the main shell gives action 0; as soon as an enclosed shell
    // exists, action 1 is recommended instead.
    if (shells.hasSignificantSecondaryShells) {
        result.needsRepair = true;
        result.enclosedFound = shells.hasEnclosedShells;
        result.recommendedAction = shells.hasEnclosedShells ? 1 : 0;
    } else {
        // No large extra piece here, yet a tiny enclosed one still asks for repair with action 1,
        // while small outside specks give -1.
        result.needsRepair = shells.hasEnclosedShells;
        result.enclosedFound = shells.hasEnclosedShells;
        result.recommendedAction = shells.hasEnclosedShells ? 1 : -1;
    }
    result.componentCount = shells.shellCount;
    result.shellReport = shells;
    return result;
}

vtkSmartPointer<vtkPolyData> ShellAnalysisStrategy::repair(vtkPolyData* mesh, int action, std::string& error)
{
    // Any value other than 1, even -1, ends up keeping the largest shell.
    const auto strategy = action == 1 ? mesh::ShellFixStrategy::RemoveEnclosed : mesh::ShellFixStrategy::KeepLargest;
    return service_.fixDuplicateShells(mesh, strategy, error);
}

AnalysisResult SelfIntersectionAnalysisStrategy::analyze(vtkPolyData* mesh, std::function<void(int)> progress)
{
    const mesh::SelfIntersectionReport report = service_.detectSelfIntersections(mesh, std::move(progress));
    AnalysisResult result;
    result.needsRepair = report.hasIntersections;
    result.enclosedFound = false;
    result.componentCount = 1;
    // The value -2 tells the caller which kind of defect was found; repair ignores the action.
    result.recommendedAction = report.hasIntersections ? -2 : -1;
    result.selfIntersectionReport = report;
    return result;
}

vtkSmartPointer<vtkPolyData> SelfIntersectionAnalysisStrategy::repair(vtkPolyData* mesh, int, std::string& error)
{
    return service_.repairSelfIntersections(mesh, error);
}

std::unique_ptr<IMeshAnalysisStrategy> createAnalysisStrategy(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    // Plain ASCII arithmetic instead of the locale's rules, so "SPLINT" becomes "splint" under any
    // language setting.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    if (lower == "splint")
        return std::make_unique<SelfIntersectionAnalysisStrategy>();
    return std::make_unique<ShellAnalysisStrategy>();
}

} // namespace import_analysis
