#include "tools/volume/VolumeBuilder.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/FilterCancel.h"
#include "tools/geom/PolygonOrientation.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <numeric>

namespace volume::pipeline {
namespace {

using namespace builder_detail;

/// Neighbour lists in compressed-row form: the successor of a point in every
/// polygon that holds it, in cell order.
struct Neighbours {
    std::vector<std::size_t> start; ///< n + 1 offsets
    std::vector<vtkIdType> ids;
    std::size_t count(std::size_t i) const { return start[i + 1] - start[i]; }
};

/// The working state of one build, one entry per point.
struct BuildState {
    std::vector<Vec> positions;
    Neighbours neighbours;
    std::vector<Vec> normalSum;
    std::vector<double> areaSum;
    std::vector<Vec> directions;
    std::vector<unsigned char> fallback;
    std::vector<double> thickness;
    Vec centre {};
};

vtkSmartPointer<vtkPolyData> orientedSurface(vtkPolyData* surface, const std::atomic<bool>* cancel)
{
    auto compact = VolumeBuilder::compactPoints(mergeCoincidentPoints(surface, cancel));
    if (compact->GetNumberOfPoints() == 0 || geom::cancelled(cancel))
        return nullptr;
    // vtkPolyDataNormals' own walk cannot be stopped; this one can.
    geom::OrientPolygonsResult oriented = geom::orientPolygons(compact,
        {.autoOrient = true,
            .nonManifoldTraversal = false,
            .pointNormals = false,
            .cellNormals = true,
            .cancel = cancel});
    vtkPolyData* out = oriented.mesh;
    if (out == nullptr || geom::cancelled(cancel) || out->GetCellData()->GetNormals() == nullptr
        || out->GetNumberOfPolys() == 0)
        return nullptr;
    return oriented.mesh;
}

/// Steps 4-5: neighbour lists and area-weighted normal sums.
void accumulate(vtkPolyData* mesh, BuildState& s)
{
    const std::size_t n = s.positions.size();
    vtkDataArray* cellNormals = mesh->GetCellData()->GetNormals();
    // Cell normals are indexed by cell id: verts and lines come before polys.
    const vtkIdType offset = cellNormals->GetNumberOfTuples() == mesh->GetNumberOfCells()
        ? mesh->GetNumberOfVerts() + mesh->GetNumberOfLines()
        : 0;
    struct Cell {
        vtkIdType count;
        const vtkIdType* ids;
        double area;
    };
    std::vector<double> areas;
    areas.reserve(static_cast<std::size_t>(mesh->GetNumberOfPolys()));
    double areaTotal = 0.0;
    std::size_t positiveAreas = 0;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType k = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(k, ids);
        double a = 0.0;
        if (k >= 3) {
            const Vec& p0 = s.positions[static_cast<std::size_t>(ids[0])];
            const Vec e1 = sub(s.positions[static_cast<std::size_t>(ids[1])], p0);
            const Vec e2 = sub(s.positions[static_cast<std::size_t>(ids[2])], p0);
            const Vec c {
                e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            a = 0.5 * length(c);
            if (a > 0.0) {
                areaTotal += a;
                ++positiveAreas;
            }
        }
        areas.push_back(a);
    }
    const double threshold = positiveAreas > 0 ? 1e-4 * areaTotal / static_cast<double>(positiveAreas) : 1e-4;

    s.neighbours.start.assign(n + 1, 0);
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType k = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(k, ids);
        if (k >= 3)
            for (vtkIdType m = 0; m < k; ++m)
                ++s.neighbours.start[static_cast<std::size_t>(ids[m]) + 1];
    }
    for (std::size_t i = 0; i < n; ++i)
        s.neighbours.start[i + 1] += s.neighbours.start[i];
    s.neighbours.ids.resize(s.neighbours.start[n]);
    std::vector<std::size_t> fill(s.neighbours.start.begin(), s.neighbours.start.end() - 1);
    s.normalSum.assign(n, Vec {0.0, 0.0, 0.0});
    s.areaSum.assign(n, 0.0);
    std::size_t polyIndex = 0;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++polyIndex) {
        vtkIdType k = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(k, ids);
        if (k < 3)
            continue;
        const double a = areas[polyIndex];
        Vec normal {};
        if (a >= threshold)
            cellNormals->GetTuple(offset + static_cast<vtkIdType>(polyIndex), normal.data());
        for (vtkIdType m = 0; m < k; ++m) {
            const auto p = static_cast<std::size_t>(ids[m]);
            s.neighbours.ids[fill[p]++] = ids[(m + 1) % k];
            if (a >= threshold) {
                s.normalSum[p] = add(s.normalSum[p], scale(normal, a));
                s.areaSum[p] += a;
            }
        }
    }
}

/// Steps 6-7: unit offset directions with neighbour and radial fallbacks.
void computeDirections(BuildState& s, bool orientOutward)
{
    const std::size_t n = s.positions.size();
    s.directions.assign(n, Vec {0.0, 0.0, 0.0});
    s.fallback.assign(n, 0);
    parallelFor(n, [&](std::size_t i) {
        const Vec& sum = s.normalSum[i];
        const double len = length(sum);
        const Vec radial = sub(s.positions[i], s.centre);
        Vec d;
        if (len > 1e-10 && len >= 0.3 * s.areaSum[i]) {
            d = scale(sum, 1.0 / len);
        } else {
            s.fallback[i] = 1;
            const double r = length(radial);
            d = r > 1e-10 ? scale(radial, 1.0 / r) : Vec {0.0, 0.0, 0.0};
        }
        if (orientOutward && dot(radial, d) < 0.0)
            d = scale(d, -1.0);
        s.directions[i] = d;
    });
    for (int sweep = 0; sweep < 4; ++sweep) {
        bool changed = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!s.fallback[i] || s.neighbours.count(i) == 0)
                continue;
            Vec mean {0.0, 0.0, 0.0};
            int used = 0;
            for (std::size_t e = s.neighbours.start[i]; e < s.neighbours.start[i + 1]; ++e) {
                const auto j = static_cast<std::size_t>(s.neighbours.ids[e]);
                if (s.fallback[j])
                    continue;
                mean = add(mean, s.directions[j]);
                ++used;
            }
            const double len = length(mean);
            if (used > 0 && len >= 1e-10) {
                s.directions[i] = scale(mean, 1.0 / len);
                s.fallback[i] = 0;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
}

/// normalise(own + neighbours) of point i, all read from `from`; from[i] at length <= 1e-10.
Vec smoothedDirection(const BuildState& s, const std::vector<Vec>& from, std::size_t i)
{
    Vec sum = from[i];
    for (std::size_t e = s.neighbours.start[i]; e < s.neighbours.start[i + 1]; ++e)
        sum = add(sum, from[static_cast<std::size_t>(s.neighbours.ids[e])]);
    const double len = length(sum);
    return len > 1e-10 ? scale(sum, 1.0 / len) : from[i];
}

/// direction = normalise(own + neighbours), all read from `copy`; unchanged at length <= 1e-10.
void smoothDirection(BuildState& s, const std::vector<Vec>& copy, std::size_t i)
{
    s.directions[i] = smoothedDirection(s, copy, i);
}

/// Step 8: the open edges follow their neighbours' directions.
void smoothBoundaryDirections(vtkPolyData* mesh, BuildState& s)
{
    std::vector<unsigned char> isBoundary(s.positions.size(), 0);
    for (const auto& [from, to] : VolumeBuilder::boundaryEdgePairs(mesh)) {
        isBoundary[static_cast<std::size_t>(from)] = 1;
        isBoundary[static_cast<std::size_t>(to)] = 1;
    }
    std::vector<std::size_t> boundary;
    for (std::size_t i = 0; i < isBoundary.size(); ++i)
        if (isBoundary[i])
            boundary.push_back(i);
    if (boundary.empty())
        return;
    for (int iteration = 0; iteration < 4; ++iteration) {
        const std::vector<Vec> copy = s.directions;
        parallelFor(boundary.size(), [&](std::size_t b) { smoothDirection(s, copy, boundary[b]); });
    }
}

VolumeBuildResult refused(std::string why)
{
    VolumeBuildResult result;
    result.failure = std::move(why);
    return result;
}

/// A wall that is not a number would put the outer face at NaN; one of more
/// than the largest extent any scan has is a unit or entry error.
VolumeBuildResult refusedWall()
{
    return refused(
        "Duvar kalınlığı geçersiz (sayı değil, sonsuz ya da 10 m'den büyük) — kabuk kalınlaştırılmadı");
}

/// Negative walls act as 0, so only their being finite matters.
bool usableWall(double t)
{
    return std::isfinite(t) && t <= geom::kMaxExtentMm;
}

VolumeBuildResult cancelledBuild()
{
    VolumeBuildResult result;
    result.cancelled = true;
    return result;
}

/// Step 9.
void computeThickness(const VolumeBuildInput& input, BuildState& s)
{
    const std::size_t n = s.positions.size();
    s.thickness.assign(n, std::max(input.thickness, 0.0));
    if (!input.thicknessField)
        return;
    const auto& field = input.thicknessField;
    if (input.parallelField)
        parallelFor(n, [&](std::size_t i) { s.thickness[i] = std::max(field(s.positions[i].data()), 0.0); });
    else
        for (std::size_t i = 0; i < n; ++i)
            s.thickness[i] = std::max(field(s.positions[i].data()), 0.0);
}

/// Step 10: where neighbouring offsets diverge by more than half an edge, the
/// outer face would fold; such directions are smoothed until none does.
/// Stops between iterations when cancelled.
///
/// A point is flagged when the offsets along one of its edges (to a
/// neighbour, or from a point whose neighbour it is) diverge; only flagged
/// points are smoothed. So a point whose own direction and whose neighbours'
/// directions did not move keeps its flag, and a point not flagged before
/// stays unflagged: after the first iteration only the flagged points and
/// those around them are looked at again, with the same flags as a look at
/// every point (on a noisy scan all 40 iterations run, most of them with a
/// few hundred of the points flagged).
void guardFolds(BuildState& s, const std::atomic<bool>* cancel)
{
    const std::size_t n = s.positions.size();
    std::vector<double> firstEdges;
    for (std::size_t i = 0; i < n; ++i)
        if (s.neighbours.count(i) > 0)
            firstEdges.push_back(length(sub(s.positions[i],
                s.positions[static_cast<std::size_t>(s.neighbours.ids[s.neighbours.start[i]])])));
    const double e0 = 0.5 * upperMedian(std::move(firstEdges));

    // The points whose neighbour each point is (the reverse of the lists).
    Neighbours incoming;
    incoming.start.assign(n + 1, 0);
    for (const vtkIdType j : s.neighbours.ids)
        ++incoming.start[static_cast<std::size_t>(j) + 1];
    for (std::size_t i = 0; i < n; ++i)
        incoming.start[i + 1] += incoming.start[i];
    incoming.ids.resize(s.neighbours.ids.size());
    {
        std::vector<std::size_t> fill(incoming.start.begin(), incoming.start.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t e = s.neighbours.start[i]; e < s.neighbours.start[i + 1]; ++e)
                incoming.ids[fill[static_cast<std::size_t>(s.neighbours.ids[e])]++]
                    = static_cast<vtkIdType>(i);
    }
    const auto folds = [&](std::size_t i, std::size_t j) {
        const double edge = std::max(length(sub(s.positions[i], s.positions[j])), e0);
        if (edge <= 0.0)
            return false;
        const double spread
            = length(sub(s.directions[i], s.directions[j])) * std::max(s.thickness[i], s.thickness[j]);
        return spread > 0.5 * edge;
    };
    const auto flagged = [&](std::size_t p) {
        for (std::size_t e = s.neighbours.start[p]; e < s.neighbours.start[p + 1]; ++e)
            if (folds(p, static_cast<std::size_t>(s.neighbours.ids[e])))
                return true;
        for (std::size_t e = incoming.start[p]; e < incoming.start[p + 1]; ++e)
            if (folds(static_cast<std::size_t>(incoming.ids[e]), p))
                return true;
        return false;
    };

    std::vector<std::size_t> looked(n);
    std::iota(looked.begin(), looked.end(), std::size_t {0});
    std::vector<unsigned char> flag, near(n, 0);
    std::vector<std::size_t> folding;
    std::vector<Vec> smoothed;
    for (int iteration = 0; iteration < 40 && !geom::cancelled(cancel); ++iteration) {
        flag.assign(looked.size(), 0);
        parallelFor(looked.size(), [&](std::size_t k) { flag[k] = flagged(looked[k]) ? 1 : 0; });
        folding.clear();
        for (std::size_t k = 0; k < looked.size(); ++k)
            if (flag[k])
                folding.push_back(looked[k]);
        if (folding.empty())
            break;
        // Every flagged point from the directions before any of them moved.
        smoothed.resize(folding.size());
        parallelFor(folding.size(),
            [&](std::size_t k) { smoothed[k] = smoothedDirection(s, s.directions, folding[k]); });
        for (std::size_t k = 0; k < folding.size(); ++k)
            s.directions[folding[k]] = smoothed[k];
        // Next, the moved points and every point sharing an edge with one.
        looked.clear();
        const auto look = [&](std::size_t p) {
            if (!near[p]) {
                near[p] = 1;
                looked.push_back(p);
            }
        };
        for (const std::size_t p : folding) {
            look(p);
            for (std::size_t e = s.neighbours.start[p]; e < s.neighbours.start[p + 1]; ++e)
                look(static_cast<std::size_t>(s.neighbours.ids[e]));
            for (std::size_t e = incoming.start[p]; e < incoming.start[p + 1]; ++e)
                look(static_cast<std::size_t>(incoming.ids[e]));
        }
        for (const std::size_t p : looked)
            near[p] = 0;
    }
}

/// Steps 11-12: outer positions with single outlying displacements repaired:
/// such a displacement takes its neighbours' mean direction, at its own
/// length clamped to the range of theirs. The mean vector alone is shorter
/// than the wall where their directions spread (the centre of a sole's fan
/// and its edge, where the side meets it at a right angle: 2.2 and 2.6 mm for
/// a 3 mm wall); their mean length is another wall where the wall grows
/// across an edge (3.5 mm for 4 mm beside a long edge of a helmet liner that
/// crosses the rim's taper). A lone spike of the field is still outside the
/// range and is pulled in.
std::vector<Vec> offsetPositions(const BuildState& s)
{
    const std::size_t n = s.positions.size();
    std::vector<Vec> displacement(n);
    parallelFor(n, [&](std::size_t i) { displacement[i] = scale(s.directions[i], s.thickness[i]); });
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Vec> copy = displacement;
        parallelFor(n, [&](std::size_t i) {
            const std::size_t count = s.neighbours.count(i);
            if (count == 0)
                return;
            Vec mean {0.0, 0.0, 0.0};
            double shortest = std::numeric_limits<double>::infinity();
            double longest = 0.0;
            for (std::size_t e = s.neighbours.start[i]; e < s.neighbours.start[i + 1]; ++e) {
                const Vec& d = copy[static_cast<std::size_t>(s.neighbours.ids[e])];
                mean = add(mean, d);
                shortest = std::min(shortest, length(d));
                longest = std::max(longest, length(d));
            }
            mean = scale(mean, 1.0 / static_cast<double>(count));
            if (length(sub(copy[i], mean)) <= std::max(0.12 * length(mean), 0.3))
                return;
            const double len = length(mean);
            const double wall = std::clamp(length(copy[i]), shortest, longest);
            displacement[i] = len > 1e-12 ? scale(mean, wall / len) : mean;
        });
    }
    std::vector<Vec> outer(n);
    parallelFor(n, [&](std::size_t i) { outer[i] = add(s.positions[i], displacement[i]); });
    return outer;
}

vtkSmartPointer<vtkPolyData> withPositions(vtkPolyData* mesh, const std::vector<Vec>& positions)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(positions.size()));
    for (std::size_t i = 0; i < positions.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), positions[i].data());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    out->SetPoints(points);
    return out;
}

/// The phases of `build` after its entry checks.
VolumeBuildResult buildChecked(const VolumeBuildInput& input)
{
    const std::atomic<bool>* cancel = input.cancel;
    auto mesh = orientedSurface(input.surface, cancel);
    if (geom::cancelled(cancel))
        return cancelledBuild();
    if (mesh == nullptr)
        return {};

    BuildState s;
    const std::size_t n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    s.positions.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        mesh->GetPoint(static_cast<vtkIdType>(i), s.positions[i].data());
    double bounds[6];
    mesh->GetBounds(bounds);
    s.centre = {0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]), 0.5 * (bounds[4] + bounds[5])};

    accumulate(mesh, s);
    computeDirections(s, input.orientOutward);
    if (geom::cancelled(cancel))
        return cancelledBuild();
    smoothBoundaryDirections(mesh, s);
    computeThickness(input, s);
    if (!std::all_of(s.thickness.begin(), s.thickness.end(), usableWall))
        return refusedWall();
    if (geom::cancelled(cancel))
        return cancelledBuild();
    guardFolds(s, cancel);
    if (geom::cancelled(cancel))
        return cancelledBuild();
    const auto outer = offsetPositions(s);
    // Only the positions are needed from here on.
    s.neighbours = {};
    s.normalSum = {};
    s.areaSum = {};
    s.directions = {};
    s.fallback = {};
    s.thickness = {};
    return {withPositions(mesh, s.positions), withPositions(mesh, outer)};
}

} // namespace

VolumeBuildResult VolumeBuilder::build(const VolumeBuildInput& input)
{
    if (input.surface == nullptr || input.surface->GetNumberOfPoints() == 0)
        return {};
    if (!usableWall(input.thickness))
        return refusedWall();
    if (!geom::pointsUsable(input.surface))
        return refused(geom::allPointsFinite(input.surface)
                ? "Yüzeyin koordinatları ölçek dışı (10 m'den büyük ya da çok uzakta) — kabuk "
                  "kalınlaştırılmadı"
                : "Yüzeyde geçersiz koordinat var (sayı değil ya da sonsuz) — kabuk kalınlaştırılmadı");
    if (geom::cancelled(input.cancel))
        return cancelledBuild();
    try {
        return buildChecked(input);
    } catch (const std::bad_alloc&) {
        return refused("Kabuk için bellek yetmedi — kabuk kalınlaştırılmadı");
    } catch (const std::exception& e) {
        return refused(std::string("Kabuk kalınlaştırılamadı: ") + e.what());
    }
}

std::vector<geom::DirectedEdge> VolumeBuilder::boundaryEdgePairs(vtkPolyData* mesh)
{
    return geom::extractBoundaryEdges(mesh, true);
}

vtkSmartPointer<vtkPolyData> VolumeBuilder::compactPoints(vtkPolyData* mesh)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr)
        return out;
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<vtkIdType> map(static_cast<std::size_t>(n), -1);
    vtkIdType next = 0;
    bool identity = true;
    forEachCell(mesh, [&](vtkIdType k, const vtkIdType* ids) {
        for (vtkIdType m = 0; m < k; ++m) {
            auto& slot = map[static_cast<std::size_t>(ids[m])];
            if (slot < 0) {
                slot = next++;
                identity = identity && slot == ids[m];
            }
        }
    });
    if (identity && next == n) {
        out->DeepCopy(mesh);
        return out;
    }
    // Each kept point from where it was, copied tuple for tuple.
    auto from = vtkSmartPointer<vtkIdList>::New();
    auto to = vtkSmartPointer<vtkIdList>::New();
    from->SetNumberOfIds(next);
    to->SetNumberOfIds(next);
    for (vtkIdType i = 0; i < n; ++i)
        if (const vtkIdType j = map[static_cast<std::size_t>(i)]; j >= 0)
            from->SetId(j, i);
    for (vtkIdType j = 0; j < next; ++j)
        to->SetId(j, j);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(mesh->GetPoints() ? mesh->GetPoints()->GetDataType() : VTK_FLOAT);
    points->SetNumberOfPoints(next);
    if (next > 0)
        points->GetData()->InsertTuples(to, from, mesh->GetPoints()->GetData());
    vtkPointData* inPd = mesh->GetPointData();
    vtkPointData* outPd = out->GetPointData();
    outPd->CopyAllocate(inPd, next);
    if (next > 0)
        outPd->CopyData(inPd, from, to);
    out->SetPoints(points);
    if (mesh->GetVerts())
        out->SetVerts(remappedCells(mesh->GetVerts(), map));
    if (mesh->GetLines())
        out->SetLines(remappedCells(mesh->GetLines(), map));
    if (mesh->GetPolys())
        out->SetPolys(remappedCells(mesh->GetPolys(), map));
    if (mesh->GetStrips())
        out->SetStrips(remappedCells(mesh->GetStrips(), map));
    out->GetCellData()->PassData(mesh->GetCellData());
    return out;
}

std::function<double(const double*)> VolumeBuilder::makeBoundaryGradientField(vtkPolyData* mesh,
    double boundaryValue, double interiorValue, double falloffDistance,
    const std::function<bool(const double*)>& exclude)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0)
        return {};
    const auto constant = [interiorValue](const double*) { return interiorValue; };

    auto source = vtkSmartPointer<vtkPolyData>::New();
    source->ShallowCopy(mesh);
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(source);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->Update();
    if (edges->GetOutput()->GetNumberOfPoints() == 0)
        return constant;

    const double minLoopSize = std::max(0.06 * mesh->GetLength(), 15.0);
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputConnection(edges->GetOutputPort());
    connectivity->SetExtractionModeToAllRegions();
    connectivity->Update();
    const int regions = connectivity->GetNumberOfExtractedRegions();
    auto rimPoints = vtkSmartPointer<vtkPoints>::New();
    rimPoints->SetDataTypeToDouble();
    connectivity->SetExtractionModeToSpecifiedRegions();
    for (int region = 0; region < regions; ++region) {
        connectivity->InitializeSpecifiedRegionList();
        connectivity->AddSpecifiedRegion(region);
        auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
        clean->SetInputConnection(connectivity->GetOutputPort());
        clean->Update();
        vtkPolyData* piece = clean->GetOutput();
        if (piece->GetNumberOfPoints() == 0 || piece->GetLength() < minLoopSize)
            continue;
        double p[3];
        for (vtkIdType i = 0; i < piece->GetNumberOfPoints(); ++i) {
            piece->GetPoint(i, p);
            if (!exclude || !exclude(p))
                rimPoints->InsertNextPoint(p);
        }
    }
    if (rimPoints->GetNumberOfPoints() == 0 || falloffDistance <= 1e-6)
        return constant;

    auto rim = vtkSmartPointer<vtkPolyData>::New();
    rim->SetPoints(rimPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(rim);
    locator->BuildLocator();
    // The locator is built here and only queried afterwards, which the static
    // locator allows from several threads at once.
    struct Rim {
        vtkSmartPointer<vtkPolyData> points;
        vtkSmartPointer<vtkStaticPointLocator> locator;
    };
    const auto shared = std::make_shared<const Rim>(Rim {rim, locator});
    return [shared, boundaryValue, interiorValue, falloffDistance](const double* x) {
        double distance2 = 0.0;
        const vtkIdType id = shared->locator->FindClosestPointWithinRadius(falloffDistance, x, distance2);
        if (id < 0)
            return interiorValue;
        const double u = std::clamp(std::sqrt(distance2) / falloffDistance, 0.0, 1.0);
        return boundaryValue + (interiorValue - boundaryValue) * u * u * (3.0 - 2.0 * u);
    };
}

} // namespace volume::pipeline
