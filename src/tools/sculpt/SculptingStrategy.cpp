/*
 * Maps a workspace name or number to a strategy object, which hands mesh and brush on to a sculpt
 * kernel. A name is first turned into a kind, so both ways of creation meet in one switch.
 */
#include "tools/sculpt/SculptingStrategy.h"

#include "tools/sculpt/SculptKernels.h"

#include <algorithm>
#include <utility>

vtkSmartPointer<vtkPolyData> StandardSculptingStrategy::apply(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush)
{
    return standardSculptKernel(std::move(mesh), brush);
}

// Same kernel as the standard strategy; only name() tells the two apart.
vtkSmartPointer<vtkPolyData> SplintSculptingStrategy::apply(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush)
{
    return standardSculptKernel(std::move(mesh), brush);
}

vtkSmartPointer<vtkPolyData> InsolesSculptingStrategy::apply(vtkSmartPointer<vtkPolyData> mesh, const Brush& brush)
{
    return insoleSculptKernel(std::move(mesh), brush);
}

std::unique_ptr<ISculptingStrategy> createSculptingStrategy(std::int32_t kind)
{
    // Switches on the plain integer, so a value outside the enum, such as 7, still yields a usable
    // strategy.
    switch (kind) {
    case static_cast<std::int32_t>(SculptWorkspaceKind::Insoles):
        return std::make_unique<InsolesSculptingStrategy>();
    case static_cast<std::int32_t>(SculptWorkspaceKind::Splint):
        return std::make_unique<SplintSculptingStrategy>();
    default:
        return std::make_unique<StandardSculptingStrategy>();
    }
}

SculptWorkspaceKind sculptWorkspaceKindForName(const std::string& workspaceName)
{
    std::string lower = workspaceName;
    // Folds A to Z by hand, so the result does not depend on the C locale as std::tolower does.
    // "INSOLES" matches, while "insoles " with a trailing space ends up as Standard.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    if (lower == "insoles")
        return SculptWorkspaceKind::Insoles;
    if (lower == "splint")
        return SculptWorkspaceKind::Splint;
    return SculptWorkspaceKind::Standard;
}

std::unique_ptr<ISculptingStrategy> createSculptingStrategyByName(const std::string& workspaceName)
{
    return createSculptingStrategy(sculptWorkspaceKindForName(workspaceName));
}
