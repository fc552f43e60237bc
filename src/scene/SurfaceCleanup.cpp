/*
 * Chains VTK filters for cleaning, triangulating and, when asked, region selection and normals,
 * then runs the chain with a single update. `last` points at the final connected stage, so each
 * optional stage attaches to whatever precedes it and a skipped one never executes.
 */
#include "scene/SurfaceCleanup.h"

#include <vtkAlgorithm.h>
#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

namespace mesh {

vtkSmartPointer<vtkPolyData> cleanTriangulate(vtkPolyData* input, const SurfaceCleanupOptions& options)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (!input)
        return result;

    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(input);
    if (options.mergeTolerance > 0.0) {
        clean->PointMergingOn();
        clean->ToleranceIsAbsoluteOff();
        clean->SetTolerance(options.mergeTolerance);
    }
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clean->GetOutputPort());
    vtkAlgorithm* last = triangles;

    auto largest = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    if (options.largestRegionOnly) {
        largest->SetInputConnection(last->GetOutputPort());
        largest->SetExtractionModeToLargestRegion();
        last = largest;
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    if (options.normals) {
        normals->SetInputConnection(last->GetOutputPort());
        // Splitting would duplicate points along sharp edges; with it off, neighbouring triangles
        // keep sharing their points.
        normals->SplittingOff();
        normals->ConsistencyOn();
        normals->SetAutoOrientNormals(options.autoOrientNormals);
        last = normals;
    }
    last->Update();
    // The deep copy gives the caller data that shares nothing with the filters, which are released
    // on return.
    result->DeepCopy(last->GetOutputDataObject(0));
    return result;
}

} // namespace mesh
