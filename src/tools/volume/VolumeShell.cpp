#include "tools/volume/VolumeShell.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeetingTriangles.h"
#include "tools/density/MeshDensityService.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/HoleFilling.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/PolygonOrientation.h"
#include "tools/remesh/IsotropicRemesh.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "tools/smoothing/SmoothingStrategies.h"
#include "tools/volume/RimRounding.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using volume::pipeline::builder_detail::Vec;

/// Triangles of (near) zero area in either face of the wall would be dropped
/// when the faces are joined and leave the shell open where they were (the
/// cuts of earlier steps leave a few on a scan, and densification splits each
/// into more). They are removed here, in both faces alike, by splitting the
/// triangle across their longest edge. Faces of other polygons than
/// triangles are left alone. Both faces then hold one new cell array.
void splitFaceSlivers(volume::pipeline::VolumeBuildResult& wall, const std::atomic<bool>* cancel)
{
    using namespace volume::pipeline::builder_detail;
    // Most walls have none: they are looked for in the faces as they are.
    if (!wallSliversToSplit(wall.inner, wall.outer))
        return;
    std::vector<WallTriangle> tris;
    if (!readWallTriangles(wall.inner, tris))
        return;
    const std::vector<Vec> inner = readPoints(wall.inner), outer = readPoints(wall.outer);
    if (!splitWallSlivers(tris, inner, outer, true, cancel) || geom::cancelled(cancel))
        return;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(static_cast<vtkIdType>(tris.size()), static_cast<vtkIdType>(3 * tris.size()));
    for (const WallTriangle& t : tris)
        polys->InsertNextCell(3, t.data());
    for (vtkPolyData* face : {wall.inner.Get(), wall.outer.Get()}) {
        face->SetPolys(polys);
        face->GetCellData()->Initialize(); // per-polygon data no longer matches
    }
    wall.innerLinks = nullptr; // the links were the polygons' before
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
    if (geom::cancelled(cancel))
        return shell;

    MeasurementPreservingSmoother smoother;
    smoother.setParameters(createSmoothingStrategy(1)->defaultParameters());
    smoother.smooth(shell);

    geom::OrientPolygonsResult oriented = geom::orientPolygons(shell, {.autoOrient = true, .cancel = cancel});
    if (oriented.mesh && oriented.mesh->GetNumberOfCells() > 0) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(oriented.mesh);
        shell = copy;
    }
    return shell;
}

/// A setting that is not a number, infinite or beyond the largest extent a
/// scan has; empty when every one is usable.
UserReason unusableSetting(const VolumeShellSettings& settings, double maxEdgeLengthMm)
{
    const std::pair<const char*, double> values[] = {{"volume_failure_setting_wall", settings.wallThickness},
        {"volume_failure_setting_gradient_min", settings.gradientMin},
        {"volume_failure_setting_gradient_max", settings.gradientMax},
        {"volume_failure_setting_gradient_transition", settings.gradientTransition},
        {"volume_failure_setting_rim_bulge", settings.rimBulge},
        {"volume_failure_setting_edge_length", maxEdgeLengthMm}};
    for (const auto& [key, value] : values)
        if (!geom::finiteInRange(value, -geom::kMaxExtentMm, geom::kMaxExtentMm))
            return {key, {}, std::string(key) + ": " + std::to_string(value)};
    return {};
}

/// The longest side of the box around the points `surface`'s cells use
/// (0 without cells). The points used are marked and their box found in
/// parallel passes: a minimum and a maximum are the same in any order.
double usedExtent(vtkPolyData* surface)
{
    using volume::pipeline::builder_detail::parallelFor;
    const auto n = static_cast<std::size_t>(surface->GetNumberOfPoints());
    if (n == 0 || surface->GetPoints() == nullptr)
        return 0.0;
    std::vector<char> used(n, 0);
    for (vtkCellArray* cells : {surface->GetVerts(), surface->GetLines(), surface->GetPolys(), surface->GetStrips()}) {
        if (!cells || cells->GetNumberOfConnectivityIds() == 0)
            continue;
        polydata_cells::withCellArrays(cells, [&](const auto* offsets, const auto* conn, vtkIdType count) {
            parallelFor(static_cast<std::size_t>(offsets[count]), [&](std::size_t k) {
                std::atomic_ref<char>(used[static_cast<std::size_t>(conn[k])]).store(1, std::memory_order_relaxed);
            });
        });
    }
    struct Box {
        Vec lo {0.0, 0.0, 0.0}, hi {0.0, 0.0, 0.0};
        bool any = false;
    };
    const auto merged = [](const Box& a, const Box& b) {
        if (!a.any || !b.any)
            return a.any ? a : b;
        Box m {a.lo, a.hi, true};
        for (std::size_t k = 0; k < 3; ++k) {
            m.lo[k] = std::min(a.lo[k], b.lo[k]);
            m.hi[k] = std::max(a.hi[k], b.hi[k]);
        }
        return m;
    };
    const Box box = polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
        return tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, n, 1 << 14), Box {},
            [&](const tbb::blocked_range<std::size_t>& r, Box b) {
                for (std::size_t i = r.begin(); i != r.end(); ++i) {
                    if (!used[i])
                        continue;
                    const Vec p {static_cast<double>(xyz[3 * i]), static_cast<double>(xyz[3 * i + 1]),
                        static_cast<double>(xyz[3 * i + 2])};
                    b = merged(b, {p, p, true});
                }
                return b;
            },
            merged);
    });
    return std::max({box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]});
}

/// Why a wall cannot be built on `surface` at `settings` because the
/// surface is shorter than twice the wall is thick; empty otherwise. A
/// surface that small beside its wall is a scan whose units were misread (a
/// limb in metres or centimetres taken as millimetres): no device comes of
/// it, and every search for the wall's distance there spans the whole scan
/// (a 245k-triangle limb scaled to 1 mm took half a minute to end open, and
/// one of 4 mm fifteen seconds to a lump).
UserReason wallThickerThanSurface(vtkPolyData* surface, const VolumeShellSettings& settings)
{
    const double wall = settings.gradientEnabled ? std::max(settings.gradientMin, settings.gradientMax)
                                                 : settings.wallThickness;
    const double extent = usedExtent(surface);
    if (!(2.0 * wall > extent))
        return {};
    char figures[2][32];
    std::snprintf(figures[0], sizeof figures[0], "%.3g", extent);
    std::snprintf(figures[1], sizeof figures[1], "%.2f", wall);
    return {"volume_failure_too_thick_fmt", {figures[0], figures[1]},
        std::string("surface ") + figures[0] + " mm at its longest, wall " + figures[1] + " mm"};
}

/// The wall asked at the rims: the gradient's rim end with it on.
double rimWallMm(const VolumeShellSettings& settings)
{
    return settings.gradientEnabled ? settings.gradientMin : settings.wallThickness;
}

/// buildVolumeShell's work, with the reason when there is no shell.
VolumeJobOutcome shellOf(vtkSmartPointer<vtkPolyData> surface, const VolumeShellSettings& settings,
    const std::function<bool(const double*)>& exclude, const std::atomic<bool>* cancel)
{
    using volume::pipeline::VolumeBuilder;
    VolumeJobOutcome out;
    // A notch of a rim narrower than the wall (a strip's side edge leaving
    // the rim beside it at a narrow angle) would leave a slit the wall cannot
    // print and a thin wedge of wall beside it: it is closed first. A rim's
    // strip turns through the surface's triangles inside a sharp turn of the
    // rim (a window's square corner, the teeth and notches a cut leaves
    // across the scan's rows): those turns are rounded before the wall. A
    // tapered rim is a designed trim line whose seats are laid out on its
    // points.
    if (settings.taperEdges == 0)
        surface = volume::pipeline::rimsReadiedForWall(std::move(surface), rimWallMm(settings));
    volume::pipeline::VolumeBuildInput input;
    input.surface = surface;
    input.thickness = settings.wallThickness;
    input.keepInnerLinks = true; // closeRim takes them
    input.cancel = cancel;
    if (settings.gradientEnabled) {
        input.thicknessField = VolumeBuilder::makeBoundaryGradientField(
            surface, settings.gradientMin, settings.gradientMax, settings.gradientTransition, exclude);
        input.parallelField = true;
        input.orientOutward = true;
    }
    volume::pipeline::VolumeBuildResult wall = VolumeBuilder::build(input);
    // The faces share nothing with the surface: it goes now, unless the caller holds it.
    input.surface = nullptr;
    surface = nullptr;
    out.cancelled = wall.cancelled || geom::cancelled(cancel);
    if (out.cancelled)
        return out;
    if (!wall.inner || !wall.outer || wall.inner->GetNumberOfPoints() < 1
        || wall.outer->GetNumberOfPoints() < 1) {
        // The builder's own line goes to the log; the job has checked what it refuses for the user.
        out.failure = {"volume_failure_wall_not_built", {}, wall.failure.empty() ? "no wall" : wall.failure.detail};
        return out;
    }
    splitFaceSlivers(wall, cancel);
    volume::pipeline::ShellFaultsLeft left;
    vtkSmartPointer<vtkPolyData> shell = VolumeBuilder::closeRim(wall.inner, wall.outer,
        settings.rimResolution, settings.taperEdges, settings.rimBulge, cancel, settings.taperMinWallMm, &left,
        std::move(wall.innerLinks));
    out.faultsLeft = left;
    wall = {}; // the shell holds its own copy of both faces
    if (shell && settings.finishChain && !geom::cancelled(cancel))
        shell = finishShell(shell, cancel);
    if (geom::cancelled(cancel)) {
        out.cancelled = true;
        return out;
    }
    out.shell = shell;
    return out;
}

/// `mesh` without its repeated triangles (on the same three corners as an
/// earlier one, in any order), their cell data with them; `mesh` itself when
/// it repeats none or holds other cells than polygons. A repeated face is
/// never a design (the loader and the product check refuse them), and each
/// would double the rims: every edge of a face and its copy is open twice
/// over, so the wall grew strips along all of them (a limb of 245k faces
/// listed twice ran out of memory). `dropped` counts them.
vtkSmartPointer<vtkPolyData> withoutRepeatedTriangles(vtkPolyData* mesh, long long& dropped)
{
    dropped = 0;
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys || polys->GetNumberOfCells() < 2 || mesh->GetNumberOfVerts() > 0 || mesh->GetNumberOfLines() > 0
        || mesh->GetNumberOfStrips() > 0)
        return mesh;
    const vtkIdType cells = polys->GetNumberOfCells();
    // Each triangle by its sorted corners, then its place: the first of a repeated set stays.
    struct Key {
        std::array<vtkIdType, 3> corners;
        vtkIdType cell;
        bool operator<(const Key& o) const { return corners != o.corners ? corners < o.corners : cell < o.cell; }
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<std::size_t>(cells));
    {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        auto it = vtk::TakeSmartPointer(polys->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            it->GetCurrentCell(n, ids);
            if (n == 3) {
                std::array<vtkIdType, 3> c {ids[0], ids[1], ids[2]};
                std::sort(c.begin(), c.end());
                keys.push_back({c, it->GetCurrentCellId()});
            }
        }
    }
    tbb::parallel_sort(keys.begin(), keys.end());
    std::vector<char> repeated(static_cast<std::size_t>(cells), 0);
    for (std::size_t k = 1; k < keys.size(); ++k)
        if (keys[k].corners == keys[k - 1].corners) {
            repeated[static_cast<std::size_t>(keys[k].cell)] = 1;
            ++dropped;
        }
    if (dropped == 0)
        return mesh;
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    kept->AllocateEstimate(cells - dropped, 3);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(mesh->GetPoints());
    out->GetPointData()->PassData(mesh->GetPointData());
    vtkCellData* from = mesh->GetCellData();
    vtkCellData* to = out->GetCellData();
    to->CopyAllocate(from, cells - dropped);
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        if (repeated[static_cast<std::size_t>(it->GetCurrentCellId())])
            continue;
        it->GetCurrentCell(n, ids);
        to->CopyData(from, it->GetCurrentCellId(), kept->InsertNextCell(n, ids));
    }
    out->SetPolys(kept);
    return out;
}

/// The base the job thickens: refused (null, with `outcome.failure`) when a
/// point is not finite or the scan is out of scale; without its far points
/// (noted in `outcome`) otherwise.
vtkSmartPointer<vtkPolyData> nearBase(vtkPolyData* base, VolumeJobOutcome& outcome)
{
    if (!geom::allPointsFinite(base)) {
        outcome.failure = {"volume_failure_not_finite", {}, "a point is not finite"};
        return nullptr;
    }
    geom::NearMesh near = geom::withoutFarPoints(base);
    if (!near.mesh || near.mesh->GetNumberOfCells() == 0) {
        outcome.failure = {"volume_failure_out_of_scale", {}, "out of scale"};
        return nullptr;
    }
    outcome.droppedFarPoints = static_cast<long long>(near.farPointCount);
    return withoutRepeatedTriangles(near.mesh, outcome.droppedRepeatedFaces);
}

/// Whether two faces of `shell` (polygons as fans) meet beyond the corners
/// they share, by the exact test of the product check. Its points are told
/// apart by their ids here, where the check tells them apart by place: a
/// pair meeting there meets here too (two ids at one place are two corners
/// here, one there), so a shell found clean here has no crossing faces for
/// the check. The search costs less than half of the whole check.
bool facesMeet(vtkPolyData* shell)
{
    vtkPoints* points = shell->GetPoints();
    vtkCellArray* polys = shell->GetPolys();
    if (!points || !polys)
        return false;
    std::vector<std::array<double, 3>> at(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        points->GetPoint(i, at[static_cast<std::size_t>(i)].data());
    std::vector<mesh::CornerIds> triangles;
    triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(n, ids);
        for (vtkIdType k = 1; k + 1 < n; ++k)
            triangles.push_back({ids[0], ids[k], ids[k + 1]});
    }
    return !mesh::meetingTrianglePairs(at, triangles).empty();
}

/// The kept shell as the product check judges a device's file
/// (volumeShellCheckParams), where the rim closing left faults and its faces
/// do cross; unset otherwise. The closing's count is of the points as it
/// moved them, with the outer face's triangles turned over from the designed
/// surface among its faults: a turned triangle that crosses nothing is no
/// fault of the solid (on a limb's rounded end, where the scan closes in a
/// fan of needles, the closing counted 13 faults on a shell without a
/// crossing face). On a clean wall nothing is searched.
std::optional<mesh::ProductMeshCheckResult> keptShellCheck(
    vtkPolyData* shell, const volume::pipeline::ShellFaultsLeft& left)
{
    if (!shell || left.pairs <= 0 || !facesMeet(shell))
        return std::nullopt;
    return mesh::checkProductMesh(shell, volumeShellCheckParams());
}

/// runVolumeJob's arguments, for its checked body.
struct VolumeJobInputs {
    vtkSmartPointer<vtkPolyData> base, extra;
    const VolumeShellSettings& settings;
    double maxEdgeLengthMm;
    const std::function<bool(const double*)>& exclude;
    const std::function<vtkSmartPointer<vtkPolyData>(
        vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>, const std::atomic<bool>*)>& composer;
    const std::atomic<bool>* cancel;
};

VolumeJobOutcome runVolumeJobChecked(const VolumeJobInputs& in)
{
    const auto& [base, extra, settings, maxEdgeLengthMm, exclude, composer, cancel] = in;
    VolumeJobOutcome outcome;
    if (!base || base->GetNumberOfCells() == 0 || base->GetNumberOfPoints() == 0) {
        outcome.failure = {"volume_failure_empty", {}, "empty surface"};
        return outcome;
    }
    outcome.failure = unusableSetting(settings, maxEdgeLengthMm);
    if (!outcome.failure.empty())
        return outcome;
    vtkSmartPointer<vtkPolyData> surface = nearBase(base, outcome);
    if (!surface)
        return outcome;
    outcome.failure = wallThickerThanSurface(surface, settings);
    if (!outcome.failure.empty())
        return outcome;
    if (geom::cancelled(cancel)) {
        outcome.cancelled = true;
        return outcome;
    }
    MeshDensityService density;
    density.maxTriangleCount = 5000000;
    density.maxPasses = 16;
    density.cancel = cancel;
    vtkSmartPointer<vtkPolyData> dense = density.subdivideToEdgeLength(surface, maxEdgeLengthMm);
    if (geom::cancelled(cancel)) {
        outcome.cancelled = true;
        return outcome;
    }
    if (dense && dense->GetNumberOfCells() > 0)
        surface = std::move(dense);
    dense = nullptr;

    // Handed over: the densified surface is released as soon as the wall is built.
    VolumeJobOutcome built = shellOf(std::move(surface), settings, exclude, cancel);
    outcome.shell = built.shell;
    outcome.faultsLeft = built.faultsLeft;
    outcome.cancelled = built.cancelled;
    outcome.failure = std::move(built.failure);
    if (outcome.cancelled || !outcome.shell)
        return outcome;
    outcome.openEdges = countOpenShellEdges(outcome.shell);
    if (outcome.openEdges > 0) {
        outcome.shell = nullptr;
        return outcome;
    }
    if (composer && !geom::cancelled(cancel)) {
        outcome.shell = composer(outcome.shell, extra, cancel);
        outcome.composed = true;
    }
    if (geom::cancelled(cancel)) {
        outcome.shell = nullptr;
        outcome.composed = false;
        outcome.cancelled = true;
        return outcome;
    }
    outcome.shellCheck = keptShellCheck(outcome.shell, outcome.faultsLeft);
    return outcome;
}

} // namespace

vtkSmartPointer<vtkPolyData> buildVolumeShell(vtkSmartPointer<vtkPolyData> surface,
    const VolumeShellSettings& settings, const std::function<bool(const double*)>& exclude,
    const std::atomic<bool>* cancel)
{
    if (!surface || surface->GetNumberOfPoints() == 0 || !unusableSetting(settings, 0.0).empty()
        || geom::cancelled(cancel))
        return nullptr;
    try {
        if (!wallThickerThanSurface(surface, settings).empty())
            return nullptr;
        return shellOf(surface, settings, exclude, cancel).shell;
    } catch (const std::exception&) { // std::bad_alloc among others: no shell
        return nullptr;
    }
}

double wallDetailEdgeLengthMm(vtkPolyData* base, double finestMm)
{
    if (!base || base->GetNumberOfCells() == 0 || !base->GetPoints() || !base->GetPolys())
        return finestMm;
    // Per triangle its mean side and its area; the length is the one below
    // which half of the surface's area lies.
    std::vector<std::pair<double, double>> sides; // mean side, area
    sides.reserve(static_cast<std::size_t>(base->GetNumberOfPolys()));
    vtkPoints* points = base->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    double total = 0.0;
    auto it = vtk::TakeSmartPointer(base->GetPolys()->NewIterator());
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(count, ids);
        if (count != 3 || std::any_of(ids, ids + 3, [n](vtkIdType id) { return id < 0 || id >= n; }))
            continue;
        Vec p[3];
        for (int c = 0; c < 3; ++c)
            points->GetPoint(ids[c], p[c].data());
        const Vec ab {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const Vec ac {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const Vec bc {p[2][0] - p[1][0], p[2][1] - p[1][1], p[2][2] - p[1][2]};
        const Vec cross {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
        const auto length = [](const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
        const double area = 0.5 * length(cross);
        const double side = (length(ab) + length(ac) + length(bc)) / 3.0;
        if (!std::isfinite(area) || !std::isfinite(side) || !(area > 0.0))
            continue;
        sides.emplace_back(side, area);
        total += area;
    }
    if (sides.empty() || !(total > 0.0))
        return std::max(finestMm, geom::referenceEdgeLength(base));
    tbb::parallel_sort(sides.begin(), sides.end());
    double below = 0.0;
    for (const auto& [side, area] : sides) {
        below += area;
        if (below >= 0.5 * total)
            return std::max(finestMm, side);
    }
    return std::max(finestMm, sides.back().first);
}

double volumeJobEdgeLengthMm(vtkPolyData* base, const VolumeShellSettings& settings, double finestMm)
{
    return settings.taperEdges ? finestMm : wallDetailEdgeLengthMm(base, finestMm);
}

mesh::ProductMeshCheckParams volumeShellCheckParams()
{
    return {.expectedParts = 0, .refuseCrossingFaces = true};
}

double statedMinimumWallMm(const VolumeShellSettings& settings)
{
    if (settings.taperEdges != 0)
        return 0.0;
    const double asked = settings.gradientEnabled ? std::min(settings.gradientMin, settings.gradientMax)
                                                  : settings.wallThickness;
    const double minimum = asked - kStatedWallAllowanceMm;
    return std::isfinite(minimum) && minimum > 0.0 ? minimum : 0.0;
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
        vtkSmartPointer<vtkPolyData>, vtkSmartPointer<vtkPolyData>, const std::atomic<bool>*)>& composer,
    const std::atomic<bool>* cancel)
{
    VolumeJobOutcome outcome;
    if (geom::cancelled(cancel)) {
        outcome.cancelled = true;
        return outcome;
    }
    try {
        return runVolumeJobChecked({base, extra, settings, maxEdgeLengthMm, exclude, composer, cancel});
    } catch (const std::bad_alloc&) {
        outcome.failure = {"volume_failure_memory", {}, "out of memory"};
    } catch (const std::exception& e) {
        outcome.failure = {"volume_failure_error_fmt", {e.what()}, e.what()};
    }
    return outcome;
}
