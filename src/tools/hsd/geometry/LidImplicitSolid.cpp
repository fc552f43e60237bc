#include "tools/hsd/geometry/LidImplicitSolid.h"

#include <vtkFloatArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

namespace lidmath {

namespace {

/// Samples closer to the zero level than this (field units, mm) are moved to
/// it, on their own side (an exact zero counts as outside). Flying edges puts
/// a contour point on every grid edge whose ends change sign, interpolated
/// linearly: a sample on or next to the level would pull the points of all
/// its edges onto one spot, giving flat triangles and points that a
/// single-precision STL welds together, and the exact union refuses such a
/// solid. Kept this far from the level, contour points stay about a micron
/// apart or more; the surface moves by at most as much.
constexpr float kClearOfLevel = 1e-3f;

float clearOfLevel(double v)
{
    const auto f = static_cast<float>(v);
    if (f >= kClearOfLevel || f <= -kClearOfLevel || f != f)
        return f;
    return f < 0.0f ? -kClearOfLevel : kClearOfLevel;
}

} // namespace

vtkSmartPointer<vtkPolyData> contourImplicitSolid(const FieldGrid& grid,
    const std::function<double(double x, double y, double z)>& value, const LocalFrame& frame,
    int minimumCells)
{
    const auto [nx, ny, nz] = grid.samples;
    if (nx < 2 || ny < 2 || nz < 2)
        return nullptr;
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(nx, ny, nz);
    image->SetSpacing(grid.spacing, grid.spacing, grid.spacing);
    image->SetOrigin(grid.origin.data());
    auto field = vtkSmartPointer<vtkFloatArray>::New();
    field->SetNumberOfTuples(static_cast<vtkIdType>(nx) * ny * nz);
    vtkIdType index = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                field->SetValue(index++,
                    clearOfLevel(value(grid.origin[0] + grid.spacing * i, grid.origin[1] + grid.spacing * j,
                        grid.origin[2] + grid.spacing * k)));
    image->GetPointData()->SetScalars(field);

    auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
    contour->SetInputData(image);
    contour->SetValue(0, 0.0);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();
    contour->Update();
    vtkPolyData* surface = contour->GetOutput();
    if (surface->GetNumberOfCells() < minimumCells)
        return nullptr;

    vtkPoints* local = surface->GetPoints();
    auto world = vtkSmartPointer<vtkPoints>::New();
    world->SetDataTypeToDouble();
    world->SetNumberOfPoints(local->GetNumberOfPoints());
    for (vtkIdType i = 0; i < local->GetNumberOfPoints(); ++i) {
        Vec3 p;
        local->GetPoint(i, p.data());
        const Vec3 w = madd(madd(madd(frame.origin, p[0], frame.ex), p[1], frame.ey), p[2], frame.ez);
        world->SetPoint(i, w.data());
    }
    auto placed = vtkSmartPointer<vtkPolyData>::New();
    placed->SetPoints(world);
    placed->SetPolys(surface->GetPolys());

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(placed);
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->ComputeCellNormalsOff();
    normals->Update();
    auto solid = vtkSmartPointer<vtkPolyData>::New();
    solid->DeepCopy(normals->GetOutput());
    solid->GetPointData()->SetNormals(nullptr);
    return solid;
}

} // namespace lidmath
