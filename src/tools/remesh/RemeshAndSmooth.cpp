/*
 * Runs a surface through a fixed chain of stages, triangulate, remesh, smooth, normals and a final
 * detach, with each stage reading what the one before it produced. The entry function screens the
 * input before the chain starts and turns a standard exception from within it into null, so
 * callers test one failure value.
 */
#include "tools/remesh/RemeshAndSmooth.h"

#include "scene/GeometryInputChecks.h"
#include "tools/remesh/IsotropicRemesh.h"

#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <exception>

namespace {

bool hasCells(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfCells() > 0;
}

vtkSmartPointer<vtkPolyData> runPipeline(vtkPolyData* input)
{
    // Triangulate a shallow copy so the filter never touches the caller's object.
    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(input);
    auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
    triangulate->SetInputData(source);
    triangulate->Update();
    if (!hasCells(triangulate->GetOutput()))
        return nullptr;

    IsotropicRemeshStats stats {};
    const auto remeshed
        = isotropicRemesh({.iterations = 3, .targetEdgeLength = 2.0}, triangulate->GetOutput(), &stats);
    if (!hasCells(remeshed))
        return nullptr;

    auto smoother = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    smoother->SetInputData(remeshed);
    smoother->SetNumberOfIterations(60);
    smoother->SetPassBand(0.01);
    // Scales the points into a small fixed range while filtering and back afterwards, which
    // improves numerical stability.
    smoother->NormalizeCoordinatesOn();
    smoother->NonManifoldSmoothingOn();
    smoother->FeatureEdgeSmoothingOff();
    smoother->BoundarySmoothingOff();
    smoother->Update();
    if (!hasCells(smoother->GetOutput()))
        return nullptr;

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(smoother->GetOutputPort());
    normals->ComputePointNormalsOn();
    normals->ConsistencyOn();
    // Splitting would duplicate points along sharp edges and open the shared connectivity there.
    normals->SplittingOff();
    normals->Update();
    if (!hasCells(normals->GetOutput()))
        return nullptr;

    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The copy owns its arrays, independent of the filters destroyed on return.
    result->DeepCopy(normals->GetOutput());
    return result;
}

} // namespace

vtkSmartPointer<vtkPolyData> remeshAndSmoothSurface(vtkPolyData* input)
{
    // The null test must come first, since the others dereference the input. 99 points are
    // refused, 100 pass.
    if (!input || input->GetNumberOfPoints() < 100 || !geom::pointsUsable(input))
        return nullptr;
    try {
        return runPipeline(input);
    } catch (const std::exception&) {
        return nullptr;
    }
}
