#include "tools/smoothing/MeasurementPreservingSmoother.h"

#include "tools/geom/SurfaceNormals.h"
#include "tools/smoothing/MeshNeighbourhood.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kMaxFilterIterations = 200;
constexpr int kSpikePasses = 5;

/// A NaN parameter falls back to its default; infinities are clamped by the caller.
template <typename T> T finiteOr(T value, T fallback)
{
    return std::isnan(value) ? fallback : value;
}

vtkSmartPointer<vtkFloatArray> unitNormals(vtkDataArray* normals, vtkIdType n);

/// Unit point normals of the surface as it is now; null when VTK gives none
/// or not one per point. A consistently oriented manifold surface is summed
/// directly; any other goes through vtkPolyDataNormals and its consistency
/// pass.
vtkSmartPointer<vtkFloatArray> initialNormals(vtkPolyData* polydata, vtkIdType n)
{
    if (geom::isOrientedManifold(polydata->GetPolys(), n))
        return unitNormals(geom::summedPolygonNormals(polydata), n);
    auto filter = vtkSmartPointer<vtkPolyDataNormals>::New();
    filter->SetInputData(polydata);
    filter->ComputePointNormalsOn();
    filter->ComputeCellNormalsOff();
    filter->SplittingOff();
    filter->ConsistencyOn();
    filter->AutoOrientNormalsOff();
    filter->Update();
    return unitNormals(filter->GetOutput()->GetPointData()->GetNormals(), n);
}

/// The normals renormalised in double precision (a zero normal stays zero).
vtkSmartPointer<vtkFloatArray> unitNormals(vtkDataArray* normals, vtkIdType n)
{
    if (!normals || normals->GetNumberOfTuples() != n)
        return nullptr;
    auto unit = vtkSmartPointer<vtkFloatArray>::New();
    unit->SetNumberOfComponents(3);
    unit->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i) {
        double v[3];
        normals->GetTuple(i, v);
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const double s = len > 1e-12 ? 1.0 / len : 0.0;
        unit->SetTuple3(i, v[0] * s, v[1] * s, v[2] * s);
    }
    return unit;
}

/// The polygons whose ids are valid, pairwise distinct and at least three,
/// over the polydata's own point set.
/// True when the polygon has at least three ids, all valid and distinct.
bool validPolygon(vtkIdType npts, const vtkIdType* ids, vtkIdType n, std::vector<vtkIdType>& sorted)
{
    if (npts < 3 || std::any_of(ids, ids + npts, [n](vtkIdType id) { return id < 0 || id >= n; }))
        return false;
    if (npts == 3)
        return ids[0] != ids[1] && ids[0] != ids[2] && ids[1] != ids[2];
    sorted.assign(ids, ids + npts);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

vtkSmartPointer<vtkPolyData> validPolygonSurface(vtkPolyData* polydata, vtkIdType n)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(polydata->GetPoints());
    vtkCellArray* source = polydata->GetPolys();
    if (!source) {
        surface->SetPolys(vtkSmartPointer<vtkCellArray>::New());
        return surface;
    }
    std::vector<vtkIdType> sorted;
    auto it = vtk::TakeSmartPointer(source->NewIterator());
    bool allValid = true;
    for (it->GoToFirstCell(); allValid && !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(npts, ids);
        allValid = validPolygon(npts, ids, n, sorted);
    }
    if (allValid) { // the common case: share the polygons, copy nothing
        surface->SetPolys(source);
        return surface;
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(npts, ids);
        if (validPolygon(npts, ids, n, sorted))
            polys->InsertNextCell(npts, ids);
    }
    surface->SetPolys(polys);
    return surface;
}

vtkSmartPointer<vtkPolyData> laplacianPass(
    vtkPolyData* surface, const SmoothingParameters& p, double featureAngle)
{
    auto filter = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
    filter->SetInputData(surface);
    filter->SetNumberOfIterations(std::min(p.laplacianIterations, kMaxFilterIterations));
    filter->SetRelaxationFactor(std::clamp(finiteOr(p.laplacianRelaxation, 0.1), 0.0, 1.0));
    filter->FeatureEdgeSmoothingOff();
    filter->BoundarySmoothingOff();
    filter->SetEdgeAngle(featureAngle);
    filter->SetFeatureAngle(featureAngle);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(filter->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> windowedSincPass(
    vtkPolyData* surface, const SmoothingParameters& p, double featureAngle)
{
    auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    filter->SetInputData(surface);
    filter->SetNumberOfIterations(std::clamp(p.iterations, 1, kMaxFilterIterations));
    filter->SetPassBand(std::clamp(static_cast<double>(finiteOr(p.passBand, 0.1f)), 0.001, 0.5));
    filter->BoundarySmoothingOff();
    filter->SetFeatureEdgeSmoothing(p.featureEdgeSmoothing);
    filter->SetFeatureAngle(featureAngle);
    filter->NonManifoldSmoothingOn();
    filter->NormalizeCoordinatesOn();
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(filter->GetOutput());
    return out;
}

/// Keeps the tangential part of every move and clamps its part along the
/// initial normal to [-limit, +limit].
void limitNormalMoves(
    vtkPoints* initial, vtkPoints* smoothed, vtkFloatArray* normals, double limit, vtkPoints* out)
{
    const vtkIdType n = initial->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double o[3], s[3];
        initial->GetPoint(i, o);
        smoothed->GetPoint(i, s);
        double d[3] = {s[0] - o[0], s[1] - o[1], s[2] - o[2]};
        if (normals) {
            double m[3];
            normals->GetTuple(i, m);
            if (m[0] * m[0] + m[1] * m[1] + m[2] * m[2] > 1e-9) {
                const double t = d[0] * m[0] + d[1] * m[1] + d[2] * m[2];
                const double k = std::clamp(t, -limit, limit) - t;
                d[0] += k * m[0];
                d[1] += k * m[1];
                d[2] += k * m[2];
            }
        }
        out->SetPoint(i, o[0] + d[0], o[1] + d[1], o[2] + d[2]);
    }
}

/// Rescales each axis of `points` to the initial bounds; an axis whose new or
/// initial extent is not above 1e-9 takes the initial coordinates.
void restoreBoundingBox(vtkPoints* points, vtkPoints* initial, const double initialBounds[6])
{
    double bounds[6];
    points->GetBounds(bounds);
    const vtkIdType n = points->GetNumberOfPoints();
    for (int axis = 0; axis < 3; ++axis) {
        const double oldExtent = initialBounds[2 * axis + 1] - initialBounds[2 * axis];
        const double newExtent = bounds[2 * axis + 1] - bounds[2 * axis];
        const bool scalable = newExtent > 1e-9 && oldExtent > 1e-9;
        const double scale = scalable ? oldExtent / newExtent : 1.0;
        const double newCentre = 0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]);
        const double oldCentre = 0.5 * (initialBounds[2 * axis] + initialBounds[2 * axis + 1]);
        for (vtkIdType i = 0; i < n; ++i) {
            double p[3];
            points->GetPoint(i, p);
            if (scalable) {
                p[axis] = (p[axis] - newCentre) * scale + oldCentre;
            } else {
                double o[3];
                initial->GetPoint(i, o);
                p[axis] = o[axis];
            }
            points->SetPoint(i, p);
        }
    }
}

} // namespace

void MeasurementPreservingSmoother::smooth(vtkPolyData* polydata)
{
    if (!polydata || !polydata->GetPoints() || polydata->GetNumberOfPoints() == 0)
        return;
    const SmoothingParameters& p = parameters_;
    const vtkIdType n = polydata->GetNumberOfPoints();
    if (p.removeSpikes)
        removeSpikes(polydata, kSpikePasses);

    auto initial = vtkSmartPointer<vtkPoints>::New();
    initial->DeepCopy(polydata->GetPoints());
    double initialBounds[6];
    polydata->GetBounds(initialBounds);
    auto surface = validPolygonSurface(polydata, n);
    if (surface->GetNumberOfPolys() == 0)
        return;
    // Normals come from the valid polygons only: VTK's normals filter reads
    // out of bounds on a polygon with an invalid point id.
    const auto normals = initialNormals(surface, n);
    const double featureAngle = finiteOr(p.featureAngle, 90.0);
    if (p.laplacianIterations > 0)
        surface = laplacianPass(surface, p, featureAngle);
    const auto smoothed = windowedSincPass(surface, p, featureAngle);
    if (!smoothed->GetPoints() || smoothed->GetNumberOfPoints() != n)
        return;

    const double limit = std::max(static_cast<double>(finiteOr(p.maxNormalDisplacement, 0.6f)), 0.0);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    points->SetNumberOfPoints(n);
    limitNormalMoves(initial, smoothed->GetPoints(), limit > 0.0 ? normals.Get() : nullptr, limit, points);
    if (p.restoreDimensions)
        restoreBoundingBox(points, initial, initialBounds);

    polydata->SetPoints(points);
    points->Modified();
    polydata->Modified();
}
