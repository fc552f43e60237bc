#include "tools/volume/VolumeShell.h"

#include "tools/density/MeshDensityService.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/remesh/IsotropicRemesh.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/volume/VolumeBuilder.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace {

bool shellCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

/// Remesh, cranial smoothing and point normals; each step only when its
/// result has cells. Stops between steps when cancelled.
vtkSmartPointer<vtkPolyData> finishShell(vtkSmartPointer<vtkPolyData> shell, const std::atomic<bool>* cancel)
{
    IsotropicRemeshParams remesh;
    remesh.iterations = 2;
    remesh.targetEdgeLength = 0.0;
    vtkSmartPointer<vtkPolyData> remeshed = isotropicRemesh(remesh, shell, nullptr);
    if (remeshed && remeshed->GetNumberOfCells() > 0)
        shell = remeshed;
    if (shellCancelled(cancel))
        return shell;

    MeasurementPreservingSmoother smoother;
    smoother.setParameters(createSmoothingStrategy(1)->defaultParameters());
    smoother.smooth(shell);

    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(shell);
    normals->ComputePointNormalsOn();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->Update();
    if (normals->GetOutput()->GetNumberOfCells() > 0) {
        auto oriented = vtkSmartPointer<vtkPolyData>::New();
        oriented->DeepCopy(normals->GetOutput());
        shell = oriented;
    }
    return shell;
}

} // namespace

vtkSmartPointer<vtkPolyData> buildVolumeShell(vtkSmartPointer<vtkPolyData> surface,
    const VolumeShellSettings& settings, const std::function<bool(const double*)>& exclude,
    const std::atomic<bool>* cancel)
{
    using volume::pipeline::VolumeBuilder;
    if (!surface || surface->GetNumberOfPoints() == 0)
        return nullptr;
    volume::pipeline::VolumeBuildInput input;
    input.surface = surface;
    input.thickness = settings.wallThickness;
    if (settings.gradientEnabled) {
        input.thicknessField = VolumeBuilder::makeBoundaryGradientField(
            surface, settings.gradientMin, settings.gradientMax, settings.gradientTransition, exclude);
        input.parallelField = true;
        input.orientOutward = true;
    }
    const volume::pipeline::VolumeBuildResult wall = VolumeBuilder::build(input);
    if (!wall.inner || !wall.outer || wall.inner->GetNumberOfPoints() < 1
        || wall.outer->GetNumberOfPoints() < 1)
        return nullptr;
    vtkSmartPointer<vtkPolyData> shell = VolumeBuilder::closeRim(
        wall.inner, wall.outer, settings.rimResolution, settings.taperEdges, settings.rimBulge);
    if (shell && settings.finishChain && !shellCancelled(cancel))
        shell = finishShell(shell, cancel);
    return shell;
}

long long countOpenShellEdges(vtkPolyData* shell)
{
    if (shell == nullptr)
        return 0;
    return static_cast<long long>(geom::extractBoundaryEdges(shell, false).size());
}

VolumeJobOutcome runVolumeJob(vtkSmartPointer<vtkPolyData> base, vtkSmartPointer<vtkPolyData> extra,
    const VolumeShellSettings& settings, double maxEdgeLengthMm,
    const std::function<bool(const double*)>& exclude,
    const std::function<vtkSmartPointer<vtkPolyData>(
        vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>)>& composer,
    const std::atomic<bool>* cancel)
{
    VolumeJobOutcome outcome;
    vtkSmartPointer<vtkPolyData> surface = base;
    if (base && base->GetNumberOfCells() > 0) {
        MeshDensityService density;
        density.maxTriangleCount = 5000000;
        density.maxPasses = 16;
        vtkSmartPointer<vtkPolyData> dense = density.subdivideToEdgeLength(base, maxEdgeLengthMm);
        if (dense && dense->GetNumberOfCells() > 0)
            surface = dense;
    }
    outcome.shell = buildVolumeShell(surface, settings, exclude, cancel);
    if (outcome.shell && !shellCancelled(cancel)) {
        outcome.openEdges = countOpenShellEdges(outcome.shell);
        if (outcome.openEdges > 0)
            outcome.shell = nullptr;
    }
    if (composer && outcome.shell && !shellCancelled(cancel)) {
        outcome.shell = composer(outcome.shell, extra);
        outcome.composed = true;
    }
    return outcome;
}
