/*
 * Walks the shell report, cuts each listed shell out of the mesh and wraps it in an actor whose
 * look follows from its place in the report and its enclosed flag. makeActor holds the settings
 * the looks share.
 */
#include "ui/components/ShellHighlightActors.h"

#include "scene/MeshLoadService.h"

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <array>
#include <cstddef>

namespace {

struct ShellLook {
    std::array<double, 3> colour;
    double opacity;
};

constexpr ShellLook kLargest{{0.45, 0.70, 0.95}, 0.25};
constexpr ShellLook kEnclosed{{0.90, 0.15, 0.15}, 0.85};
constexpr ShellLook kLoose{{0.98, 0.65, 0.10}, 0.85};

vtkSmartPointer<vtkActor> makeActor(vtkPolyData* shell, const ShellLook& look)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(shell);
    // With scalar colouring on, scalars carried by the mesh would override the property colour set
    // below.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // Keeps the highlights out of picks, which go to the props around them.
    actor->PickableOff();
    vtkProperty* property = actor->GetProperty();
    property->SetColor(look.colour[0], look.colour[1], look.colour[2]);
    property->SetOpacity(look.opacity);
    property->SetAmbient(0.35);
    property->SetDiffuse(0.65);
    property->SetSpecular(0.0);
    property->BackfaceCullingOff();
    return actor;
}

} // namespace

std::vector<vtkSmartPointer<vtkActor>> buildShellHighlightActors(vtkPolyData* mesh, const mesh::ShellAnalysis& report)
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    if (mesh == nullptr)
        return actors;
    for (std::size_t i = 0; i < report.shells.size(); ++i) {
        const mesh::ShellInfo& info = report.shells[i];
        vtkSmartPointer<vtkPolyData> shell = mesh::MeshLoadService::extractShellRegion(mesh, info.regionId);
        if (shell == nullptr || shell->GetNumberOfCells() == 0)
            continue;
        // Position 0 is tested first, so the flag is read just for later shells. A skipped shell 0
        // does not pass its look on to shell 1.
        const ShellLook& look = i == 0 ? kLargest : (info.insideLargest ? kEnclosed : kLoose);
        actors.push_back(makeActor(shell, look));
    }
    return actors;
}
