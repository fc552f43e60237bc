#include "tools/smoothing/MeasurementPreservingSmoother.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/LargeVector.h"
#include "tools/geom/PointRings.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SurfaceNormals.h"
#include "tools/smoothing/LaplacianSmooth.h"
#include "tools/smoothing/MeshNeighbourhood.h"
#include "tools/smoothing/WindowedSinc.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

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
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

constexpr int kMaxFilterIterations = 200;
constexpr int kSpikePasses = 5;
/// The windowed-sinc filter's edge angle (left at VTK's default of 15 degrees).
constexpr double kVtkEdgeAngle = 15.0;

/// A NaN parameter falls back to its default; infinities are clamped by the caller.
template <typename T> T finiteOr(T value, T fallback)
{
    return std::isnan(value) ? fallback : value;
}

vtkSmartPointer<vtkFloatArray> unitNormals(vtkDataArray* normals, vtkIdType n);

/// Unit point normals of the surface as it is now; null when VTK gives none
/// or not one per point. A consistently oriented manifold surface is summed
/// directly (`summed`, from geom::orientedManifoldNormals); any other (null
/// `summed`) goes through vtkPolyDataNormals and its consistency pass.
vtkSmartPointer<vtkFloatArray> initialNormals(vtkPolyData* polydata, vtkIdType n, vtkFloatArray* summed)
{
    if (summed)
        return unitNormals(summed, n);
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
    float* out = unit->GetPointer(0);
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, n, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType i = r.begin(); i < r.end(); ++i) {
                double v[3];
                normals->GetTuple(i, v);
                const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                const double s = len > 1e-12 ? 1.0 / len : 0.0;
                for (int k = 0; k < 3; ++k)
                    out[3 * i + k] = static_cast<float>(v[k] * s);
            }
        });
    return unit;
}

/// The valid polygons over the polydata's own point set; `allValid` as
/// allPolygonsValid gives it for the polydata's polygons.
vtkSmartPointer<vtkPolyData> validPolygonSurface(vtkPolyData* polydata, vtkIdType n, bool allValid)
{
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(polydata->GetPoints());
    vtkCellArray* source = polydata->GetPolys();
    if (!source) {
        surface->SetPolys(vtkSmartPointer<vtkCellArray>::New());
        return surface;
    }
    if (allValid) { // the common case: share the polygons, copy nothing
        surface->SetPolys(source);
        return surface;
    }
    std::vector<vtkIdType> sorted;
    auto it = vtk::TakeSmartPointer(source->NewIterator());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(npts, ids);
        if (geom::validPolygon(npts, ids, n, sorted))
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

/// The surface after VTK's windowed-sinc filter with the clamped iterations
/// and pass band, boundary smoothing off, feature-edge smoothing as asked,
/// non-manifold smoothing and coordinate normalisation on; false when the
/// filter's output does not keep the point count.
///
/// VTK's feature-edge analysis (cell links, polygon normals, the two cells
/// of every edge looked up from both ends) doubles the filter's time. It is
/// done here in parallel instead: on a manifold triangle surface, closed or
/// with holes, the filter's own stencils are applied directly; elsewhere,
/// where feature edges only hold points in place, the plain pass runs with
/// those points given as vertex cells, which the filter never moves. `known` is the classification
/// of `surface` when the caller has it already.
bool windowedSincPass(vtkPolyData* surface, const SmoothingParameters& p, double featureAngle,
    const geom::FeatureEdgePoints* known, geom::LargeBuffer<double>& out)
{
    const int iterations = std::clamp(p.iterations, 1, kMaxFilterIterations);
    const double passBand = std::clamp(static_cast<double>(finiteOr(p.passBand, 0.1f)), 0.001, 0.5);
    vtkSmartPointer<vtkPolyData> input = surface;
    bool featureEdges = p.featureEdgeSmoothing;
    if (featureEdges) {
        geom::FeatureEdgePoints computed;
        if (!known)
            computed = geom::classifyFeatureEdgePoints(surface, featureAngle, kVtkEdgeAngle);
        const geom::FeatureEdgePoints& classes = known ? *known : computed;
        if (classes.decided && classes.manifold) {
            out = coordinatesOf(surface->GetPoints());
            double centre[3];
            surface->GetCenter(centre);
            windowedSincSmooth({out.data(), out.size()}, classes.stencilStart, classes.stencilSize,
                classes.stencil, iterations, passBand, centre, surface->GetLength());
            return true;
        }
        if (classes.decided
            && std::find(classes.kind.begin(), classes.kind.end(), geom::FeatureEdgePoints::Slides)
                == classes.kind.end()) {
            featureEdges = false;
            std::vector<vtkIdType> held;
            for (std::size_t i = 0; i < classes.kind.size(); ++i)
                if (classes.kind[i] == geom::FeatureEdgePoints::Held)
                    held.push_back(static_cast<vtkIdType>(i));
            if (!held.empty()) {
                input = vtkSmartPointer<vtkPolyData>::New();
                input->SetPoints(surface->GetPoints());
                input->SetPolys(surface->GetPolys());
                auto verts = vtkSmartPointer<vtkCellArray>::New();
                verts->InsertNextCell(static_cast<vtkIdType>(held.size()), held.data());
                input->SetVerts(verts);
            }
        }
    }
    auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    filter->SetInputData(input);
    filter->SetNumberOfIterations(iterations);
    filter->SetPassBand(passBand);
    filter->BoundarySmoothingOff();
    filter->SetFeatureEdgeSmoothing(featureEdges);
    filter->SetFeatureAngle(featureAngle);
    filter->SetEdgeAngle(kVtkEdgeAngle);
    filter->NonManifoldSmoothingOn();
    filter->NormalizeCoordinatesOn();
    filter->Update();
    vtkPoints* points = filter->GetOutput()->GetPoints();
    if (!points || points->GetNumberOfPoints() != surface->GetNumberOfPoints())
        return false;
    out = coordinatesOf(points);
    return true;
}

/// Keeps the tangential part of every move and clamps its part along the
/// initial normal to [-limit, +limit]; `out` gets initial + move, xyz interleaved.
void limitNormalMoves(const geom::LargeBuffer<double>& initial, const geom::LargeBuffer<double>& smoothed,
    vtkFloatArray* normals, double limit, geom::LargeBuffer<double>& out)
{
    const auto n = static_cast<vtkIdType>(initial.size() / 3);
    out = geom::LargeBuffer<double>(initial.size());
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, n, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
        for (vtkIdType i = r.begin(); i < r.end(); ++i) {
            const double* o = initial.data() + 3 * i;
            const double* s = smoothed.data() + 3 * i;
            double d[3] = {s[0] - o[0], s[1] - o[1], s[2] - o[2]};
            if (normals) {
                const float* f = normals->GetPointer(3 * i);
                const double m[3] = {f[0], f[1], f[2]};
                if (m[0] * m[0] + m[1] * m[1] + m[2] * m[2] > 1e-9) {
                    const double t = d[0] * m[0] + d[1] * m[1] + d[2] * m[2];
                    const double k = std::clamp(t, -limit, limit) - t;
                    d[0] += k * m[0];
                    d[1] += k * m[1];
                    d[2] += k * m[2];
                }
            }
            // Rounded to float here, as storing in the float point set does.
            for (int k = 0; k < 3; ++k)
                out[3 * i + k] = static_cast<float>(o[k] + d[k]);
        }
    });
}

/// Rescales each axis of `xyz` to the initial bounds; an axis whose new or
/// initial extent is not above 1e-9 takes the initial coordinates.
void restoreBoundingBox(
    geom::LargeBuffer<double>& xyz, const geom::LargeBuffer<double>& initial, const double initialBounds[6])
{
    const std::size_t n = xyz.size() / 3;
    using Bounds = std::array<double, 6>;
    const Bounds empty {
        VTK_DOUBLE_MAX, VTK_DOUBLE_MIN, VTK_DOUBLE_MAX, VTK_DOUBLE_MIN, VTK_DOUBLE_MAX, VTK_DOUBLE_MIN};
    const Bounds bounds = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 16384), empty,
        [&](const tbb::blocked_range<std::size_t>& r, Bounds b) {
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                for (int axis = 0; axis < 3; ++axis) {
                    b[2 * axis] = std::min(b[2 * axis], xyz[3 * i + axis]);
                    b[2 * axis + 1] = std::max(b[2 * axis + 1], xyz[3 * i + axis]);
                }
            return b;
        },
        [](Bounds a, const Bounds& b) {
            for (int axis = 0; axis < 3; ++axis) {
                a[2 * axis] = std::min(a[2 * axis], b[2 * axis]);
                a[2 * axis + 1] = std::max(a[2 * axis + 1], b[2 * axis + 1]);
            }
            return a;
        });
    bool scalable[3];
    double scale[3], newCentre[3], oldCentre[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double oldExtent = initialBounds[2 * axis + 1] - initialBounds[2 * axis];
        const double newExtent = bounds[2 * axis + 1] - bounds[2 * axis];
        scalable[axis] = newExtent > 1e-9 && oldExtent > 1e-9;
        scale[axis] = scalable[axis] ? oldExtent / newExtent : 1.0;
        newCentre[axis] = 0.5 * (bounds[2 * axis] + bounds[2 * axis + 1]);
        oldCentre[axis] = 0.5 * (initialBounds[2 * axis] + initialBounds[2 * axis + 1]);
    }
    // One pass for all three axes.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i)
            for (int axis = 0; axis < 3; ++axis) {
                double& c = xyz[3 * i + axis];
                // Each step rounded to float, as the point set stores it.
                c = scalable[axis] ? static_cast<float>((c - newCentre[axis]) * scale[axis] + oldCentre[axis])
                                   : initial[3 * i + axis];
            }
    });
}

} // namespace

namespace {

/// Whether a point of `wanted` lies within `reach` edges of a point on a rim
/// (an edge of `rings` used once).
bool wantedNearARim(const geom::PointRings& rings, std::span<const std::uint8_t> wanted, int reach)
{
    const std::size_t n = rings.pointCount();
    std::vector<char> seen(n, 0);
    std::vector<std::uint32_t> front;
    for (std::size_t i = 0; i < n; ++i) {
        const auto edges = rings.edgesOf(i);
        if (std::any_of(edges.begin(), edges.end(), [](const geom::PointRings::Edge& e) { return e.uses != 2; })) {
            if (wanted[i])
                return true;
            seen[i] = 1;
            front.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::vector<std::uint32_t> next;
    for (int d = 1; d <= reach && !front.empty(); ++d) {
        next.clear();
        for (const std::uint32_t a : front)
            for (const geom::PointRings::Edge& e : rings.edgesOf(a))
                if (!seen[e.neighbour]) {
                    if (wanted[e.neighbour])
                        return true;
                    seen[e.neighbour] = 1;
                    next.push_back(e.neighbour);
                }
        front.swap(next);
    }
    return false;
}


/// The points within `reach` edges of a point of `wanted` (one flag each).
std::vector<char> withinReachOf(const geom::PointRings& rings, std::span<const std::uint8_t> wanted, int reach)
{
    const std::size_t n = rings.pointCount();
    std::vector<char> seen(n, 0);
    std::vector<std::uint32_t> front, next;
    for (std::size_t i = 0; i < n; ++i)
        if (wanted[i]) {
            seen[i] = 1;
            front.push_back(static_cast<std::uint32_t>(i));
        }
    for (int d = 1; d <= reach && !front.empty(); ++d) {
        next.clear();
        for (const std::uint32_t a : front)
            for (const geom::PointRings::Edge& e : rings.edgesOf(a))
                if (!seen[e.neighbour]) {
                    seen[e.neighbour] = 1;
                    next.push_back(e.neighbour);
                }
        front.swap(next);
    }
    return seen;
}

/// The filter run as windowedSincPoints describes on the part of `surface`
/// within `iterations` + 2 edges of the wanted points only: the cells with
/// every corner in that part, in their order, over its points in theirs. A
/// point's value after k iterations reads the points up to k edges away, and
/// every point up to `iterations` + 1 edges from a wanted one keeps all its
/// cells, so the filter sees the same neighbours in the same order there. The
/// coordinates are normalised as the filter normalises them, by the whole
/// surface's centre and length, kept in the surface's own precision, and
/// mapped back as the filter maps them. Empty when that part is most of the
/// surface or the filter changes its point count.
geom::LargeBuffer<double> windowedSincOfThePartWithinReach(vtkPolyData* surface, const geom::PointRings& rings,
    int iterations, double passBand, std::span<const std::uint8_t> wanted)
{
    const vtkIdType n = surface->GetNumberOfPoints();
    const std::vector<char> part = withinReachOf(rings, wanted, iterations + 2);
    const auto kept = static_cast<vtkIdType>(std::count(part.begin(), part.end(), 1));
    if (kept == 0 || 10 * kept > 7 * n)
        return {};
    double centre[3];
    surface->GetCenter(centre);
    const double length = surface->GetLength();
    std::vector<vtkIdType> newId(static_cast<std::size_t>(n), -1);
    vtkPoints* points = surface->GetPoints();
    auto partPoints = vtkSmartPointer<vtkPoints>::New();
    partPoints->SetDataType(points->GetDataType()); // the precision the filter works in
    partPoints->SetNumberOfPoints(kept);
    std::vector<vtkIdType> oldId(static_cast<std::size_t>(kept));
    vtkIdType next = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        if (!part[static_cast<std::size_t>(i)])
            continue;
        double p[3];
        points->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            p[k] = (p[k] - centre[k]) / length;
        partPoints->SetPoint(next, p);
        oldId[static_cast<std::size_t>(next)] = i;
        newId[static_cast<std::size_t>(i)] = next++;
    }
    auto partPolys = vtkSmartPointer<vtkCellArray>::New();
    polydata_cells::forEachPolygon(surface, [&](vtkIdType npts, const vtkIdType* ids) {
        vtkIdType corners[3];
        for (vtkIdType j = 0; j < npts; ++j) {
            corners[j] = newId[static_cast<std::size_t>(ids[j])];
            if (corners[j] < 0)
                return;
        }
        partPolys->InsertNextCell(npts, corners);
    });
    auto partSurface = vtkSmartPointer<vtkPolyData>::New();
    partSurface->SetPoints(partPoints);
    partSurface->SetPolys(partPolys);
    auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    filter->SetInputData(partSurface);
    filter->SetNumberOfIterations(iterations);
    filter->SetPassBand(passBand);
    filter->BoundarySmoothingOff();
    filter->FeatureEdgeSmoothingOff();
    filter->NormalizeCoordinatesOff(); // normalised above, by the whole surface
    filter->Update();
    vtkPoints* smoothed = filter->GetOutput()->GetPoints();
    if (!smoothed || smoothed->GetNumberOfPoints() != kept)
        return {};
    geom::LargeBuffer<double> out = coordinatesOf(points);
    const bool inFloats = points->GetDataType() == VTK_FLOAT;
    for (vtkIdType j = 0; j < kept; ++j) {
        double q[3];
        smoothed->GetPoint(j, q);
        const auto i = static_cast<std::size_t>(oldId[static_cast<std::size_t>(j)]);
        for (int k = 0; k < 3; ++k) {
            const double back = q[k] * length + centre[k];
            out[3 * i + k] = inFloats ? static_cast<double>(static_cast<float>(back)) : back;
        }
    }
    return out;
}

} // namespace

geom::LargeBuffer<double> windowedSincPoints(vtkPolyData* surface, int iterations, double passBand,
    std::span<const std::uint8_t> wanted, const geom::PointRings* kept)
{
    const vtkIdType n = surface->GetNumberOfPoints();
    vtkCellArray* polys = surface->GetPolys();
    const bool trianglesOnly = n > 0 && polys && polys->GetNumberOfCells() > 0 && polys->IsHomogeneous() == 3
        && surface->GetNumberOfVerts() == 0 && surface->GetNumberOfLines() == 0
        && surface->GetNumberOfStrips() == 0 && geom::allPolygonsValid(polys, n)
        && (wanted.empty() || wanted.size() == static_cast<std::size_t>(n));
    geom::PointRings built;
    const bool ringsBuilt = trianglesOnly
        && ((kept && kept->pointCount() == static_cast<std::size_t>(n)) || geom::buildPointRings(polys, n, built));
    const geom::PointRings& rings = kept && kept->pointCount() == static_cast<std::size_t>(n) ? *kept : built;
    if (ringsBuilt && !wanted.empty() && wantedNearARim(rings, wanted, iterations)) {
        // A wanted point near a rim (an edge not in two triangles): the
        // surface is open or branched there, which rules out the stencils
        // below whatever the classification finds.
        if (geom::LargeBuffer<double> out
            = windowedSincOfThePartWithinReach(surface, rings, iterations, passBand, wanted);
            !out.empty())
            return out;
    } else if (ringsBuilt) {
        // Without feature-edge smoothing every point off the rims is
        // smoothed over its whole ring: the stencils of a classification in
        // which no edge is a feature edge (none is at 180 degrees; a fold to
        // within 1e-9 of it is left undecided and goes to the filter). The
        // filter treats some rim points otherwise than that, and a point's
        // value after k iterations reads the points up to k edges away: the
        // values are the filter's on a closed surface, and on an open one at
        // the wanted points farther than that from every rim.
        const geom::FeatureEdgePoints classes
            = geom::orientedNormalsAndFeatureEdgePoints(surface, rings, 180.0, kVtkEdgeAngle).features;
        if (classes.decided && classes.manifold && (classes.closedManifold || !wanted.empty())) {
            geom::LargeBuffer<double> out = coordinatesOf(surface->GetPoints());
            double centre[3];
            surface->GetCenter(centre);
            windowedSincSmooth({out.data(), out.size()}, classes.stencilStart, classes.stencilSize,
                classes.stencil, iterations, passBand, centre, surface->GetLength());
            return out;
        }
        if (!wanted.empty())
            if (geom::LargeBuffer<double> out
                = windowedSincOfThePartWithinReach(surface, rings, iterations, passBand, wanted);
                !out.empty())
                return out;
    }
    auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    filter->SetInputData(surface);
    filter->SetNumberOfIterations(iterations);
    filter->SetPassBand(passBand);
    filter->BoundarySmoothingOff();
    filter->FeatureEdgeSmoothingOff();
    filter->NormalizeCoordinatesOn();
    filter->Update();
    vtkPoints* points = filter->GetOutput()->GetPoints();
    if (!points || points->GetNumberOfPoints() != n)
        return {};
    return coordinatesOf(points);
}

bool MeasurementPreservingSmoother::trySmooth(vtkPolyData* polydata)
{
    if (!polydata || !polydata->GetPoints() || polydata->GetNumberOfPoints() == 0
        || !geom::pointsUsable(polydata))
        return false;
    const SmoothingParameters& p = parameters_;
    const vtkIdType n = polydata->GetNumberOfPoints();
    // A surface of valid polygons only (every scan) is walked once: its point
    // rings serve the spike removal, the normals, the feature edges and the
    // smoothing stencils, as the points move but the polygons stay.
    const bool allValid = geom::allPolygonsValid(polydata->GetPolys(), n);
    geom::PointRings rings;
    const bool ringsBuilt = allValid && polydata->GetPolys() && polydata_cells::noCells(polydata->GetVerts())
        && polydata_cells::noCells(polydata->GetLines()) && polydata_cells::noCells(polydata->GetStrips())
        && geom::buildPointRings(polydata->GetPolys(), n, rings);
    if (p.removeSpikes) {
        MeshNeighbourhood hood;
        if (!ringsBuilt)
            removeSpikes(polydata, kSpikePasses);
        else if (meshNeighbourhoodFromRings(polydata->GetPolys(), rings, polydata->GetPoints(), hood))
            removeSpikes(polydata, hood, kSpikePasses);
    }

    const geom::LargeBuffer<double> initial = coordinatesOf(polydata->GetPoints());
    double initialBounds[6];
    polydata->GetBounds(initialBounds);
    auto surface = validPolygonSurface(polydata, n, allValid);
    if (surface->GetNumberOfPolys() == 0)
        return true;
    // Normals come from the valid polygons only: VTK's normals filter reads
    // out of bounds on a polygon with an invalid point id. Without a
    // Laplacian pass the windowed-sinc pass sees the same points, so one
    // grouping of the polygons serves the normals and the feature edges.
    const double featureAngle = finiteOr(p.featureAngle, 90.0);
    const bool sharedAnalysis = p.laplacianIterations <= 0 && p.featureEdgeSmoothing;
    geom::NormalsAndFeatureEdgePoints analysis;
    if (sharedAnalysis && ringsBuilt)
        analysis = geom::orientedNormalsAndFeatureEdgePoints(surface, rings, featureAngle, kVtkEdgeAngle);
    else if (sharedAnalysis)
        analysis = geom::orientedNormalsAndFeatureEdgePoints(surface, featureAngle, kVtkEdgeAngle);
    else
        analysis.normals = geom::orientedManifoldNormals(surface);
    const auto normals = initialNormals(surface, n, analysis.normals);
    if (p.laplacianIterations > 0) {
        // The rings give the Laplacian pass's analysis without the filter's
        // cell links; the filter itself serves every other surface.
        vtkSmartPointer<vtkPolyData> relaxed;
        if (ringsBuilt)
            relaxed = laplacianSmooth(surface, rings, std::min(p.laplacianIterations, kMaxFilterIterations),
                finiteOr(p.laplacianRelaxation, 0.1), featureAngle);
        surface = relaxed ? relaxed : laplacianPass(surface, p, featureAngle);
    }
    geom::LargeBuffer<double> smoothed;
    if (!windowedSincPass(surface, p, featureAngle, sharedAnalysis ? &analysis.features : nullptr, smoothed))
        return true;

    const double limit = std::max(static_cast<double>(finiteOr(p.maxNormalDisplacement, 0.6f)), 0.0);
    geom::LargeBuffer<double> xyz;
    limitNormalMoves(initial, smoothed, limit > 0.0 ? normals.Get() : nullptr, limit, xyz);
    if (p.restoreDimensions)
        restoreBoundingBox(xyz, initial, initialBounds);
    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    geom::allocateLargeArray(coordinates.Get(), xyz.size());
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    float* out = coordinates->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, xyz.size(), 1 << 16),
        [&](const tbb::blocked_range<std::size_t>& r) {
            for (std::size_t i = r.begin(); i < r.end(); ++i)
                out[i] = static_cast<float>(xyz[i]);
        });

    polydata->SetPoints(points);
    points->Modified();
    polydata->Modified();
    return true;
}
