/*
 * Turns a mesh and a user's curve into a CutBand. buildBand drapes the curve on the surface, sets
 * the band's lengths, optionally thins an open curve and pushes its ends past the border, raises a
 * ribbon along the smoothed surface normals and measures every mesh point against it. Curve points
 * and their cell ids always change together, since later steps read them by the same index. The
 * curve has to be final before its normals are taken, and the ribbon final before distances are
 * measured. An early return leaves `valid` false even though some fields are filled.
 */
#include "tools/cut/CutBandService.h"

#include "scene/GeometryInputChecks.h"
#include "tools/cut/CutDebugDump.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SerialVtkSmp.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>

namespace {

using Vec3 = CutBandService::Vec3;

// Atomic, so bands built at the same time on several threads get different dump numbers.
std::atomic<int> gOpenRibbonDumpCounter {0};

/// Below this many mesh points the distances are evaluated on one thread.
constexpr vtkIdType kParallelDistanceThreshold = 20000;

void report(const CutBandService::Progress& progress, int percent)
{
    if (progress)
        progress(percent);
}

Vec3 pointOf(vtkPoints* points, vtkIdType i)
{
    Vec3 p;
    points->GetPoint(i, p.data());
    return p;
}

double boundsDiagonal(vtkDataSet* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    const double dx = b[1] - b[0], dy = b[3] - b[2], dz = b[5] - b[4];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

vtkSmartPointer<vtkImplicitPolyDataDistance> distanceTo(vtkPolyData* ribbon)
{
    auto function = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    function->SetInput(ribbon);
    double origin[3] = {0.0, 0.0, 0.0};
    function->EvaluateFunction(origin); // settles the locator before any query
    return function;
}

/// Signed ribbon distance of every mesh point. vtkImplicitPolyDataDistance is
/// not safe to query from several threads, so each share of the points gets
/// its own instance on its own copy of the ribbon (set up serially under the
/// SMP scope; the ribbon has only two points per curve point) and the values
/// are exactly those of `band.distanceFunction`.
void evaluateDistances(CutBand& band)
{
    vtkPolyData* mesh = band.mesh;
    const vtkIdType n = mesh->GetNumberOfPoints();
    band.pointDistance.assign(static_cast<std::size_t>(n), 0.0);
    // Never below 1. The thread count also fixes how many ribbon copies are made, so small meshes
    // avoid that setup altogether.
    const int threads = n >= kParallelDistanceThreshold ? std::max(1, tbb::this_task_arena::max_concurrency()) : 1;

    std::vector<vtkSmartPointer<vtkImplicitPolyDataDistance>> functions;
    geom::runWithSerialVtkSmp([&]() {
        // The band keeps the first function for later queries and it also serves share 0; the
        // extra ones are released when this call returns.
        band.distanceFunction = distanceTo(band.ribbon);
        functions.push_back(band.distanceFunction);
        // Each extra function gets its own copy of the (small) ribbon: a distance
        // query reads cells through the polydata's shared cell object, so two
        // functions on one ribbon would race.
        for (int t = 1; t < threads; ++t) {
            auto ribbon = vtkSmartPointer<vtkPolyData>::New();
            ribbon->DeepCopy(band.ribbon);
            functions.push_back(distanceTo(ribbon));
        }
    });

    // The coordinates go into a local buffer and each index is written by one share only, so the
    // shares need no lock.
    auto evaluate = [&](vtkImplicitPolyDataDistance* function, vtkIdType first, vtkIdType last) {
        for (vtkIdType i = first; i < last; ++i) {
            double x[3];
            mesh->GetPoint(i, x);
            band.pointDistance[static_cast<std::size_t>(i)] = function->EvaluateFunction(x);
        }
    };
    if (threads == 1) {
        evaluate(band.distanceFunction, 0, n);
        return;
    }
    // One contiguous share of the points per distance function, so no function
    // is ever queried by two threads at once. (Indexing by the arena's thread
    // slot is not enough: bands built at the same time on other threads share
    // the arena, and their slots can exceed this call's count.)
    tbb::parallel_for(0, threads, [&](int t) {
        // Multiplying before dividing makes neighbouring shares meet without gap or overlap. With
        // n = 20002 and 4 threads the bounds are 0, 5000, 10001, 15001 and 20002.
        const vtkIdType first = n * t / threads;
        const vtkIdType last = n * (t + 1) / threads;
        evaluate(functions[static_cast<std::size_t>(t)], first, last);
    });
}

/// Unsigned distances that grow beyond each end of an open line at least as
/// fast as the distance to that end point.
void applyEndCaps(CutBand& band)
{
    // Needs at least two curve points and distances already evaluated. It replaces the signed
    // values with unsigned ones, so the two sides can no longer be told apart from them
    // afterwards.
    vtkPoints* curve = band.curvePoints;
    const vtkIdType count = curve->GetNumberOfPoints();
    const Vec3 p0 = pointOf(curve, 0), p1 = pointOf(curve, 1);
    const Vec3 q0 = pointOf(curve, count - 1), q1 = pointOf(curve, count - 2);
    // Unit vector from a to b. `ok` is false when the two coincide, and that end then gets no cap.
    auto unitFrom = [](const Vec3& a, const Vec3& b, bool& ok) {
        Vec3 d {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double len = vtkMath::Norm(d.data());
        ok = len > 0.0;
        if (ok)
            for (double& c : d)
                c /= len;
        return d;
    };
    bool startOk = false, endOk = false;
    const Vec3 startDir = unitFrom(p0, p1, startOk);
    const Vec3 endDir = unitFrom(q0, q1, endOk);
    vtkPolyData* mesh = band.mesh;
    // Both directions point into the curve, so a negative dot product means x lies beyond the end.
    // With the end at (0,0,0) and direction (1,0,0), the point (-3,4,0) gives 5 and (3,4,0) gives
    // 0.
    auto capped = [](const double x[3], const Vec3& a, const Vec3& dir, bool ok) {
        if (!ok)
            return 0.0;
        const double w[3] = {x[0] - a[0], x[1] - a[1], x[2] - a[2]};
        return vtkMath::Dot(dir.data(), w) < 0.0 ? vtkMath::Norm(w) : 0.0;
    };
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, mesh->GetNumberOfPoints(), 8192), [&](const auto& range) {
        for (vtkIdType i = range.begin(); i < range.end(); ++i) {
            double x[3];
            mesh->GetPoint(i, x);
            double& d = band.pointDistance[static_cast<std::size_t>(i)];
            // Taking the largest value means a cap can raise a distance but never lower it; before
            // the ends it is 0 and the plain ribbon distance remains.
            d = std::max({capped(x, p0, startDir, startOk), capped(x, q0, endDir, endOk), std::abs(d)});
        }
    });
}

// Does nothing unless a dump directory is set.
void dumpOpenRibbon(const CutBand& band)
{
    const std::string dir = cutdump::directory("CRACK_DUMP_OPEN");
    if (dir.empty())
        return;
    const int k = gOpenRibbonDumpCounter.fetch_add(1);
    cutdump::write(band.ribbon, dir + "/" + std::to_string(k) + "_open_ribbon.vtp");
    auto meshCopy = vtkSmartPointer<vtkPolyData>::New();
    // The debug array is added to a shallow copy, so the band's own mesh does not gain it.
    meshCopy->ShallowCopy(band.mesh);
    meshCopy->GetPointData()->AddArray(CutBandService::distanceArray("fdist_dbg", band.pointDistance));
    cutdump::write(meshCopy, dir + "/" + std::to_string(k) + "_open_mesh_f.vtp");
}

} // namespace

// Copies the values, so the array does not depend on the vector's lifetime. Tuple i is the
// distance of point i.
vtkSmartPointer<vtkDoubleArray> CutBandService::distanceArray(const char* name, const std::vector<double>& distances)
{
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName(name);
    array->SetNumberOfComponents(1);
    array->SetNumberOfTuples(static_cast<vtkIdType>(distances.size()));
    for (std::size_t i = 0; i < distances.size(); ++i)
        array->SetValue(static_cast<vtkIdType>(i), distances[i]);
    return array;
}

// Keeps the gap in proportion to the mesh. For a diagonal of 100, a request of 0.0001 becomes
// 0.001, 1.5 stays 1.5 and 50 becomes 20.
double CutBandService::kerfHalfWidth(double diagonal, double requestedHalfWidth)
{
    return std::min(0.2 * diagonal, std::max(1e-5 * diagonal, requestedHalfWidth));
}

CutBand CutBandService::buildBand(
    vtkDataSet* input, vtkPolyData* curveInput, int extendOpenEnds, const Progress& progress, double requestedHalfWidth)
{
    CutBand band;
    report(progress, 2);
    // Other threads may build bands on the same mesh and curve at once: every
    // filter below reads them through views of its own.
    const vtkSmartPointer<vtkPolyData> meshView = polydata_cells::ownReadingView(vtkPolyData::SafeDownCast(input));
    const vtkSmartPointer<vtkPolyData> curveView = polydata_cells::ownReadingView(curveInput);
    vtkPolyData* inputMesh = meshView;
    vtkPolyData* curve = curveView;
    // A non-finite point or a box out of scale would break the locators and the ribbon.
    if (!inputMesh || !curve || !geom::pointsUsable(inputMesh) || !geom::pointsUsable(curve)
        || std::isnan(requestedHalfWidth))
        return band;
    // The cell ids found on `inputMesh` below are later looked up in this mesh, so both must
    // number their cells alike.
    vtkSmartPointer<vtkPolyData> normalsMesh = meshWithPointNormals(inputMesh);
    report(progress, 8);

    geom::SurfaceCurve projected = geom::projectCurveToSurface(inputMesh, curve);
    band.curvePoints = projected.points;
    band.curveCellIds = std::move(projected.cellIds);
    band.closed = projected.closed;
    // Even a curve of two projected points is refused, and the band comes back not valid.
    if (!projected.polyline || !band.curvePoints || band.curvePoints->GetNumberOfPoints() < 3)
        return band;
    report(progress, 18);

    const double d = boundsDiagonal(inputMesh);
    const double e = geom::typicalEdgeLength(inputMesh);
    band.diagonal = d;
    // Two typical edges, held between 2e-4 and 0.05 of the diagonal. For a diagonal of 100, an
    // edge of 0.5 gives 1, an edge of 0.001 is raised to 0.02 and an edge of 10 is cut to 5.
    band.halfWidth = std::max(1e-6 * d, std::max(2e-4 * d, std::min(0.05 * d, 2.0 * e)));
    band.mergeTolerance = std::max(1e-6 * d, 1e-9 * d);
    // A request of zero or less means no particular width and takes the default, 0.1 for a
    // diagonal of 100.
    band.kerfHalfWidth
        = requestedHalfWidth > 0.0 ? kerfHalfWidth(d, requestedHalfWidth) : std::max(2e-4 * d, 1e-3 * d);

    const bool openTreatment = extendOpenEnds != 0 && !band.closed;
    bool startExtended = false, endExtended = false;
    if (openTreatment) {
        // Thinning comes first because the extension direction is taken from the points next to
        // the end, and two that nearly coincide would give an erratic one.
        thinCurvePoints(band);
        // With a half-width of 1 and a kerf half-width of 0.1, ends within 2 of the border are
        // pushed 1 past it; a kerf half-width of 1.5 raises that to 6, so the end of a wide gap
        // still falls outside the mesh.
        std::tie(startExtended, endExtended) = extendOpenEndsToBorder(
            band, inputMesh, 2.0 * band.halfWidth, std::max(4.0 * band.kerfHalfWidth, band.halfWidth));
        band.endsExtended = startExtended || endExtended;
    }

    band.mesh = vtkSmartPointer<vtkPolyData>::New();
    band.mesh->ShallowCopy(inputMesh);

    // Counted only now, because thinning and extending change the number of points.
    const vtkIdType count = band.curvePoints->GetNumberOfPoints();
    std::vector<Vec3> normals(static_cast<std::size_t>(count));
    for (vtkIdType i = 0; i < count; ++i) {
        const Vec3 p = pointOf(band.curvePoints, i);
        normals[static_cast<std::size_t>(i)]
            = curvePointNormal(normalsMesh, band.curveCellIds[static_cast<std::size_t>(i)], p.data());
    }
    if (count >= 2) {
        // An extended end lies off the mesh and merely borrows its neighbour's cell id.
        // Interpolating there would extrapolate outside the triangle, so it takes the normal of
        // the original end beside it.
        if (startExtended)
            normals[0] = normals[1];
        if (endExtended)
            normals[static_cast<std::size_t>(count - 1)] = normals[static_cast<std::size_t>(count - 2)];
    }
    // Runs after the copies above so that the extended ends are smoothed along with the rest.
    smoothCurveNormals(normals, band.closed);
    report(progress, 25);

    band.ribbon = triangulateRibbon(buildRibbon(band.curvePoints, normals, band.closed, band.halfWidth));
    if (!band.ribbon)
        return band;

    // The jitter and the unsigned end caps apply only to an open curve with end treatment and an
    // explicit width; other bands keep their signed distances.
    const bool kerfCaps = requestedHalfWidth > 0.0 && openTreatment;
    if (kerfCaps) {
        // A tiny alternating offset keeps the ribbon from lying exactly on
        // mesh points or edges of a regular scan, where the clip would be
        // undecided.
        const double jitter = 1e-7 * d;
        vtkPoints* points = band.ribbon->GetPoints();
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
            double p[3];
            points->GetPoint(i, p);
            // Even and odd points move in opposite directions, by 1e-5 per axis for a diagonal of
            // 100.
            const double s = (i % 2 == 0) ? 1.0 : -1.0;
            points->SetPoint(i, p[0] - s * jitter, p[1] + s * jitter, p[2] - s * jitter);
        }
        // The coordinates were edited in place, so VTK has to be told; otherwise cached bounds
        // could still describe the old positions. The distance functions are built from this
        // ribbon only afterwards.
        points->Modified();
    }

    report(progress, 32);
    evaluateDistances(band);
    if (kerfCaps && count >= 2)
        applyEndCaps(band);

    if (openTreatment)
        dumpOpenRibbon(band);
    // Set last, so that each early return above hands back a band consumers will reject.
    band.valid = true;
    return band;
}

vtkSmartPointer<vtkPolyData> CutBandService::meshWithPointNormals(vtkDataSet* mesh)
{
    return geom::consistentPointNormals(vtkPolyData::SafeDownCast(mesh), true);
}

// Interpolates the point normals of the cell at `point` with barycentric weights over its first
// three vertices. A missing normal array, an unknown or deleted cell, or normals that cancel out
// all give +Z, so the caller always receives a unit vector.
Vec3 CutBandService::curvePointNormal(vtkPolyData* normalsMesh, vtkIdType cellId, const double point[3])
{
    Vec3 result {0.0, 0.0, 1.0};
    vtkDataArray* pointNormals = normalsMesh ? normalsMesh->GetPointData()->GetNormals() : nullptr;
    if (!pointNormals || cellId < 0 || cellId >= normalsMesh->GetNumberOfCells()
        || normalsMesh->GetCellType(cellId) == VTK_EMPTY_CELL)
        return result;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    normalsMesh->GetCellPoints(cellId, ids);
    const vtkIdType n = ids->GetNumberOfIds();
    if (n == 0)
        return result;
    auto normalOf = [&](vtkIdType k) {
        Vec3 v;
        pointNormals->GetTuple(ids->GetId(k), v.data());
        return v;
    };
    Vec3 sum {0.0, 0.0, 0.0};
    // A vertex or line cell has no triangle to interpolate in, so its point normals are summed
    // instead.
    if (n < 3) {
        for (vtkIdType k = 0; k < n; ++k) {
            const Vec3 v = normalOf(k);
            for (int c = 0; c < 3; ++c)
                sum[c] += v[c];
        }
    } else {
        double a[3], b[3], c[3];
        normalsMesh->GetPoint(ids->GetId(0), a);
        normalsMesh->GetPoint(ids->GetId(1), b);
        normalsMesh->GetPoint(ids->GetId(2), c);
        double u[3], v[3], w[3];
        vtkMath::Subtract(b, a, u);
        vtkMath::Subtract(c, a, v);
        vtkMath::Subtract(point, a, w);
        const double d00 = vtkMath::Dot(u, u), d01 = vtkMath::Dot(u, v), d11 = vtkMath::Dot(v, v);
        const double d20 = vtkMath::Dot(w, u), d21 = vtkMath::Dot(w, v);
        const double den = d00 * d11 - d01 * d01;
        // These weights stand when the triangle has almost no area and the division below would
        // blow up: the first vertex's normal is used alone.
        double alpha = 1.0, beta = 0.0, gamma = 0.0;
        if (std::abs(den) >= 1e-20) {
            // For a = (0,0,0), b = (2,0,0), c = (0,2,0) and the point (1,0.5,0), den is 16, beta
            // 0.5, gamma 0.25 and alpha 0.25. Any offset of the point from the triangle's plane
            // drops out of the dot products.
            beta = (d11 * d20 - d01 * d21) / den;
            gamma = (d00 * d21 - d01 * d20) / den;
            alpha = 1.0 - beta - gamma;
        }
        const Vec3 na = normalOf(0), nb = normalOf(1), nc = normalOf(2);
        for (int k = 0; k < 3; ++k)
            sum[k] = alpha * na[k] + beta * nb[k] + gamma * nc[k];
    }
    const double len = vtkMath::Norm(sum.data());
    if (len > 1e-20)
        result = {sum[0] / len, sum[1] / len, sum[2] / len};
    return result;
}

// Aligns each normal with the one before it and then averages it with its two neighbours, so the
// ribbon neither twists nor jumps between curve points.
void CutBandService::smoothCurveNormals(std::vector<Vec3>& normals, bool closed)
{
    const std::size_t n = normals.size();
    if (n < 2)
        return;
    // Works in place from front to back, so each normal is compared with a predecessor already
    // turned. In the run n, -n, n the second is flipped and the third stays as it is.
    for (std::size_t i = 1; i < n; ++i)
        if (vtkMath::Dot(normals[i].data(), normals[i - 1].data()) < 0.0)
            for (double& c : normals[i])
                c = -c;
    // Results go to a second list so that each average uses unsmoothed neighbours.
    std::vector<Vec3> smoothed(n);
    for (std::size_t i = 0; i < n; ++i) {
        // A closed curve wraps around. At the end of an open curve the missing neighbour is the
        // point itself, so the first sum is twice normal 0 plus normal 1.
        const std::size_t prev = i > 0 ? i - 1 : (closed ? n - 1 : 0);
        const std::size_t next = i + 1 < n ? i + 1 : (closed ? 0 : i);
        Vec3 sum;
        for (int c = 0; c < 3; ++c)
            sum[static_cast<std::size_t>(c)] = normals[prev][c] + normals[i][c] + normals[next][c];
        const double len = vtkMath::Norm(sum.data());
        // Normals that cancel out leave no direction to scale, so the point keeps its own.
        smoothed[i] = len > 1e-20 ? Vec3 {sum[0] / len, sum[1] / len, sum[2] / len} : normals[i];
    }
    normals = std::move(smoothed);
}

// Drops points closer than a quarter of the mean spacing to the last kept one, keeping points and
// cell ids in step. The first and last positions survive, because the ends decide where an open
// cut stops.
void CutBandService::thinCurvePoints(CutBand& band)
{
    vtkPoints* points = band.curvePoints;
    if (!points || points->GetNumberOfPoints() <= 2)
        return;
    const vtkIdType n = points->GetNumberOfPoints();
    double total = 0.0;
    for (vtkIdType i = 1; i < n; ++i) {
        const Vec3 a = pointOf(points, i - 1), b = pointOf(points, i);
        total += std::sqrt(vtkMath::Distance2BetweenPoints(a.data(), b.data()));
    }
    const double mean = total / static_cast<double>(n - 1);
    // All points coincide, so there is no spacing to compare with.
    if (mean <= 0.0)
        return;
    std::vector<Vec3> kept {pointOf(points, 0)};
    std::vector<vtkIdType> keptIds {band.curveCellIds[0]};
    for (vtkIdType j = 1; j < n; ++j) {
        const Vec3 p = pointOf(points, j);
        const vtkIdType cellId = band.curveCellIds[static_cast<std::size_t>(j)];
        // Measured from the last kept point, so a run of tiny steps still yields a point once it
        // has gone far enough. Along a line at 0, 1, 1.1, 2, 3 the mean is 0.75 and the threshold
        // 0.1875, so only 1.1 goes.
        if (std::sqrt(vtkMath::Distance2BetweenPoints(p.data(), kept.back().data())) < 0.25 * mean) {
            // The final point replaces the last kept one instead of being dropped; otherwise the
            // curve would end short.
            if (j == n - 1) {
                kept.back() = p;
                keptIds.back() = cellId;
            }
            continue;
        }
        kept.push_back(p);
        keptIds.push_back(cellId);
    }
    if (kept.size() <= 1)
        return;
    auto thinned = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats by default, which would round the projected positions.
    thinned->SetDataTypeToDouble();
    for (const Vec3& p : kept)
        thinned->InsertNextPoint(p.data());
    band.curvePoints = thinned;
    band.curveCellIds = std::move(keptIds);
}

// Adds a point beyond each end that lies within `snapDistance` of the border, so the blade runs
// clear of the mesh there. Returns which ends were extended, start first; buildBand needs this to
// choose their normals.
std::pair<bool, bool> CutBandService::extendOpenEndsToBorder(
    CutBand& band, vtkDataSet* mesh, double snapDistance, double overshoot)
{
    vtkPoints* points = band.curvePoints;
    auto* poly = vtkPolyData::SafeDownCast(mesh);
    if (!points || !poly || points->GetNumberOfPoints() < 2)
        return {false, false};
    // Only edges used by a single polygon are collected. A watertight mesh has none, and its curve
    // ends stay where they are.
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(poly);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->ColoringOff();
    edges->Update();
    vtkPoints* border = edges->GetOutput()->GetPoints();
    if (!border || border->GetNumberOfPoints() == 0)
        return {false, false};

    // Searches all border vertices, not the edges between them, and compares squared distances so
    // that a single root is taken at the end.
    auto distanceToBorder = [&](const Vec3& p) {
        double best = std::numeric_limits<double>::infinity();
        for (vtkIdType i = 0; i < border->GetNumberOfPoints(); ++i) {
            double b[3];
            border->GetPoint(i, b);
            best = std::min(best, vtkMath::Distance2BetweenPoints(p.data(), b));
        }
        return std::sqrt(best);
    };
    const vtkIdType n = points->GetNumberOfPoints();
    // New end point pushed away from the curve's interior, or nothing when the
    // end is not near the border.
    auto extend = [&](vtkIdType end, vtkIdType step, Vec3& moved) {
        const Vec3 p = pointOf(points, end);
        const double d = distanceToBorder(p);
        if (d > snapDistance)
            return false;
        Vec3 direction {0.0, 0.0, 0.0};
        // Skips points that coincide with the end until one gives a direction.
        for (vtkIdType k = end + step; k >= 0 && k < n; k += step) {
            const Vec3 q = pointOf(points, k);
            const double len = std::sqrt(vtkMath::Distance2BetweenPoints(p.data(), q.data()));
            if (len > 0.0) {
                direction = {(p[0] - q[0]) / len, (p[1] - q[1]) / len, (p[2] - q[2]) / len};
                break;
            }
        }
        // The gap to the border is added to the overshoot. An end at (9.5,0,0) heading along +x,
        // 0.5 from the border and with an overshoot of 1, gets the new point (11,0,0).
        for (int c = 0; c < 3; ++c)
            moved[static_cast<std::size_t>(c)] = p[c] + (d + overshoot) * direction[c];
        return true;
    };
    Vec3 newStart {}, newEnd {};
    const bool startExtended = extend(0, 1, newStart);
    const bool endExtended = extend(n - 1, -1, newEnd);
    if (!startExtended && !endExtended)
        return {false, false};

    // New end points are added outside the old ones, which stay in the curve as their neighbours.
    // Each new point repeats the cell id of the old end, so both lists keep the same length.
    auto rebuilt = vtkSmartPointer<vtkPoints>::New();
    rebuilt->SetDataTypeToDouble();
    std::vector<vtkIdType> ids;
    if (startExtended) {
        rebuilt->InsertNextPoint(newStart.data());
        ids.push_back(band.curveCellIds.front());
    }
    for (vtkIdType i = 0; i < n; ++i) {
        rebuilt->InsertNextPoint(points->GetPoint(i));
        ids.push_back(band.curveCellIds[static_cast<std::size_t>(i)]);
    }
    if (endExtended) {
        rebuilt->InsertNextPoint(newEnd.data());
        ids.push_back(band.curveCellIds.back());
    }
    band.curvePoints = rebuilt;
    band.curveCellIds = std::move(ids);
    return {startExtended, endExtended};
}

// Point i of the curve becomes ribbon point 2i, h along its normal, and 2i + 1, h against it.
// Unusable input gives an empty polydata, which triangulateRibbon turns into null.
vtkSmartPointer<vtkPolyData> CutBandService::buildRibbon(
    vtkPoints* points, const std::vector<Vec3>& normals, bool closed, double h)
{
    auto ribbon = vtkSmartPointer<vtkPolyData>::New();
    if (!points || points->GetNumberOfPoints() < 2
        || static_cast<std::size_t>(points->GetNumberOfPoints()) != normals.size())
        return ribbon;
    const vtkIdType n = points->GetNumberOfPoints();
    auto out = vtkSmartPointer<vtkPoints>::New();
    out->SetDataTypeToDouble();
    out->SetNumberOfPoints(2 * n);
    for (vtkIdType i = 0; i < n; ++i) {
        const Vec3 p = pointOf(points, i);
        const Vec3& nrm = normals[static_cast<std::size_t>(i)];
        out->SetPoint(2 * i, p[0] + h * nrm[0], p[1] + h * nrm[1], p[2] + h * nrm[2]);
        out->SetPoint(2 * i + 1, p[0] - h * nrm[0], p[1] - h * nrm[1], p[2] - h * nrm[2]);
    }
    auto quads = vtkSmartPointer<vtkCellArray>::New();
    // A closed curve has one more quad, joining the last point to the first: with n = 4 and i = 3,
    // j is 0 and the quad is 6, 7, 1, 0. All quads wind the same way, so the ribbon's two faces do
    // not swap along the curve.
    const vtkIdType m = closed ? n : n - 1;
    for (vtkIdType i = 0; i < m; ++i) {
        const vtkIdType j = (i + 1) % n;
        const vtkIdType quad[4] = {2 * i, 2 * i + 1, 2 * j + 1, 2 * j};
        quads->InsertNextCell(4, quad);
    }
    ribbon->SetPoints(out);
    ribbon->SetPolys(quads);
    return ribbon;
}

vtkSmartPointer<vtkPolyData> CutBandService::triangulateRibbon(vtkPolyData* ribbon)
{
    if (!ribbon)
        return nullptr;
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(ribbon);
    triangles->Update();
    // Null tells buildBand that there is no blade to measure against.
    if (triangles->GetOutput()->GetNumberOfCells() == 0)
        return nullptr;
    return geom::consistentPointNormals(triangles->GetOutput(), false);
}
