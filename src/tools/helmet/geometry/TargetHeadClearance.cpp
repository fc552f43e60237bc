#include "tools/helmet/geometry/TargetHeadClearance.h"

#include "tools/geom/SignedSurfaceDistance.h"
#include "tools/geom/Vec3Math.h"
#include "tools/helmet/geometry/CurvatureFields.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace helmet {

namespace {

using geom::vec3::Vec3;

/// Unit normal of every cell (its first three corners; zero for a
/// degenerate one), and the normal as long as twice the cell's area in `areaNormals`.
std::vector<Vec3> cellNormals(vtkPolyData* mesh, std::vector<Vec3>& areaNormals)
{
    std::vector<Vec3> normals(static_cast<std::size_t>(mesh->GetNumberOfPolys()), Vec3 {});
    areaNormals.assign(normals.size(), Vec3 {});
    vtkCellArray* polys = mesh->GetPolys();
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        polys->GetCellAtId(c, ids);
        if (ids->GetNumberOfIds() < 3)
            continue;
        Vec3 a {}, b {}, d {};
        mesh->GetPoint(ids->GetId(0), a.data());
        mesh->GetPoint(ids->GetId(1), b.data());
        mesh->GetPoint(ids->GetId(2), d.data());
        const Vec3 n = geom::vec3::triangleNormal(a, b, d);
        areaNormals[static_cast<std::size_t>(c)] = n;
        const double length = geom::vec3::norm(n);
        if (length > 0.0)
            normals[static_cast<std::size_t>(c)] = geom::vec3::scale(n, 1.0 / length);
    }
    return normals;
}

/// A vertex's normal serves as its push where it leans outwards from every
/// cell around it by at least this (the cosine of about 78 degrees).
constexpr double kUsableNormalCosine = 0.2;

/// A patch's push is the excess divided by how far its direction leans out
/// of the offender's cell (a pleat's wall meets it nearly edge-on), but goes
/// at most this many margins (with the slack) beyond the excess in one round:
/// the walls are cleared in steps of the margin's size, not at once by a push
/// that would bulge the target where a deep offender lies on a steep wall.
constexpr double kMostPatchStepMargins = 5.0;

/// Where the lift pushes: each vertex along its own normal, but the vertices
/// of a patch whose normals are not usable all along the patch's mean normal
/// and by the same amount.
struct PushPlan {
    std::vector<int> patch;    ///< per vertex, its patch, or -1
    std::vector<Vec3> patchDirection;
};

/// A vertex normal is the mean of the normals of the cells around it. On a
/// scan whose noise is larger than its point spacing (the pleats around a
/// closed pole of noisy rings, a crumpled patch) those cells face nearly
/// opposite ways: a push along the mean moves some of them inwards, over head
/// points that were inside, and the pleats' pushes then fight round after
/// round and grow. Such vertices, with two rings of neighbours, form patches;
/// a patch is moved whole along the mean normal of its cells, so its pleats
/// keep their shape and every head point under it comes out.
PushPlan pushPlan(vtkPolyData* mesh, vtkDataArray* normals, const std::vector<Vec3>& faceNormals,
    const std::vector<Vec3>& faceAreaNormals)
{
    const auto count = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    PushPlan plan;
    plan.patch.assign(count, -1);
    vtkCellArray* polys = mesh->GetPolys();
    vtkNew<vtkIdList> ids;
    std::vector<char> flagged(count, 0);
    {
        std::vector<double> leastLean(count, 2.0);
        Vec3 n {};
        for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
            polys->GetCellAtId(c, ids);
            for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j) {
                normals->GetTuple(ids->GetId(j), n.data());
                const auto v = static_cast<std::size_t>(ids->GetId(j));
                leastLean[v] = std::min(leastLean[v], geom::vec3::dot(faceNormals[static_cast<std::size_t>(c)], n));
            }
        }
        for (std::size_t v = 0; v < count; ++v)
            flagged[v] = leastLean[v] < kUsableNormalCosine ? 1 : 0;
    }
    if (std::find(flagged.begin(), flagged.end(), 1) == flagged.end())
        return plan;
    const auto forEachCell = [&](const auto& visit) {
        for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
            polys->GetCellAtId(c, ids);
            visit(static_cast<std::size_t>(c), ids->GetPointer(0), ids->GetNumberOfIds());
        }
    };
    for (int ring = 0; ring < 2; ++ring) {
        std::vector<char> grown = flagged;
        forEachCell([&](std::size_t, const vtkIdType* pts, vtkIdType n) {
            if (std::any_of(pts, pts + n, [&](vtkIdType v) { return flagged[static_cast<std::size_t>(v)] == 1; }))
                for (vtkIdType j = 0; j < n; ++j)
                    grown[static_cast<std::size_t>(pts[j])] = 1;
        });
        flagged = std::move(grown);
    }
    // Patches: the flagged vertices joined through the cells they share.
    std::vector<std::size_t> parent(count);
    for (std::size_t v = 0; v < count; ++v)
        parent[v] = v;
    const auto root = [&](std::size_t v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    forEachCell([&](std::size_t, const vtkIdType* pts, vtkIdType n) {
        for (vtkIdType j = 1; j < n; ++j) {
            const auto a = static_cast<std::size_t>(pts[0]), b = static_cast<std::size_t>(pts[j]);
            if (flagged[a] && flagged[b])
                parent[std::max(root(a), root(b))] = std::min(root(a), root(b));
        }
    });
    std::vector<int> patchOfRoot(count, -1);
    for (std::size_t v = 0; v < count; ++v) {
        if (!flagged[v])
            continue;
        int& patch = patchOfRoot[root(v)];
        if (patch < 0) {
            patch = static_cast<int>(plan.patchDirection.size());
            plan.patchDirection.push_back(Vec3 {});
        }
        plan.patch[v] = patch;
    }
    // Each patch's direction: the area-weighted mean normal of the cells it touches.
    forEachCell([&](std::size_t c, const vtkIdType* pts, vtkIdType n) {
        int patch = -1;
        for (vtkIdType j = 0; j < n && patch < 0; ++j)
            patch = plan.patch[static_cast<std::size_t>(pts[j])];
        if (patch < 0)
            return;
        Vec3& d = plan.patchDirection[static_cast<std::size_t>(patch)];
        d = geom::vec3::add(d, faceAreaNormals[c]);
    });
    std::vector<char> usable(plan.patchDirection.size(), 1);
    for (std::size_t p = 0; p < plan.patchDirection.size(); ++p) {
        Vec3& d = plan.patchDirection[p];
        const double length = geom::vec3::norm(d);
        if (length > 0.0)
            d = geom::vec3::scale(d, 1.0 / length);
        else
            usable[p] = 0;
    }
    for (int& patch : plan.patch)
        if (patch >= 0 && !usable[static_cast<std::size_t>(patch)])
            patch = -1;
    return plan;
}

} // namespace


TargetHeadClearanceResult liftTargetOffHead(
    vtkPolyData* target, vtkPolyData* head, const TargetHeadClearanceOptions& options)
{
    TargetHeadClearanceResult result;
    if (!target || !head || target->GetNumberOfPoints() == 0 || head->GetNumberOfPoints() == 0
        || target->GetNumberOfCells() == 0 || !std::isfinite(options.marginMm)
        || !std::isfinite(options.boxReachMm))
        return result;
    vtkSmartPointer<vtkPolyData> mesh;
    if (options.normalsOutward && target->GetPointData() && target->GetPointData()->GetNormals()) {
        mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->DeepCopy(target);
    } else {
        mesh = ensureOutwardNormals(target);
    }
    vtkDataArray* normals = mesh->GetPointData() ? mesh->GetPointData()->GetNormals() : nullptr;
    if (mesh->GetNumberOfPoints() != target->GetNumberOfPoints() || !normals)
        return result;
    const double margin = std::max(options.marginMm, 0.0);
    std::vector<Vec3> faceAreaNormals;
    const std::vector<Vec3> faceNormals = cellNormals(mesh, faceAreaNormals);
    const PushPlan plan = pushPlan(mesh, normals, faceNormals, faceAreaNormals);
    std::vector<double> patchPush(plan.patchDirection.size(), 0.0);
    const double patchStep = kMostPatchStepMargins * (margin + kLiftSlackMm);

    // Only the head the target was built on counts: points beyond the
    // target's box (a shell set aside beside the head) are not measured.
    double box[6];
    mesh->GetBounds(box);
    const double reach = std::max(options.boxReachMm, 0.0);
    std::vector<std::array<double, 3>> probes;
    probes.reserve(static_cast<std::size_t>(head->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        std::array<double, 3> p {};
        head->GetPoint(i, p.data());
        bool inside = true;
        for (int a = 0; a < 3; ++a)
            inside = inside && p[a] >= box[2 * a] - reach && p[a] <= box[2 * a + 1] + reach;
        if (inside)
            probes.push_back(p);
    }

    std::vector<double> push(static_cast<std::size_t>(mesh->GetNumberOfPoints()), 0.0);
    std::vector<char> moved(push.size(), 0);
    vtkPoints* points = mesh->GetPoints();
    vtkCellArray* polys = mesh->GetPolys();
    // The target's cells stay; only its points move from round to round, so
    // its triangles and their neighbours are gathered once and the distance
    // tree is refitted to the moved points each round.
    geom::SignedSurfaceDistance surface(mesh);
    // Each round measures the last round's offenders and the head points
    // whose nearest cell at the start has a moved corner (a push tilts the
    // faces around the vertex, on a noisy scan some of them inwards); when
    // none of those is left outside, the whole head is measured once more, so
    // that the lift ends only on a head measured whole. No point of the
    // target has moved farther than the largest sum of pushes of a vertex,
    // nor has any head point's distance to it changed by more: the points
    // that were deeper inside at the start than that and the margin cannot
    // have come out, and measuring the whole head leaves them out.
    std::vector<std::int64_t> firstCell(probes.size(), -1);
    std::vector<double> firstDistance(probes.size(), 0.0);
    std::vector<double> pushedBy(push.size(), 0.0);
    double farthestPush = 0.0;
    std::vector<std::size_t> measured(probes.size());
    for (std::size_t k = 0; k < measured.size(); ++k)
        measured[k] = k;
    bool whole = true;
    double carried = 0.0; // the deepest of the points the whole head's last measure takes as answered
    bool stale = false; // points moved since the distances were last refitted
    std::vector<geom::SignedSurfaceDistance::Answer> nearest;
    vtkNew<vtkIdList> ids;
    for (int round = 0; !probes.empty(); ++round) { // a round measures; result.rounds counts those that push
        if (stale)
            surface.refresh();
        stale = false;
        nearest.assign(measured.size(), {});
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, measured.size(), 1024),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t k = range.begin(); k != range.end(); ++k)
                    nearest[k] = surface.query(probes[measured[k]]);
            });
        if (round == 0)
            for (std::size_t k = 0; k < measured.size(); ++k) {
                firstCell[measured[k]] = nearest[k].cell;
                firstDistance[measured[k]] = nearest[k].distance;
            }
        // Distances are negative inside the target; a head point must sit at
        // least `margin` inside it.
        std::vector<std::size_t> offenders;
        std::vector<double> excess;
        std::vector<vtkIdType> offenderCells;
        double deepest = carried;
        for (std::size_t k = 0; k < measured.size(); ++k) {
            const double d = nearest[k].distance;
            deepest = std::max(deepest, d);
            if (std::isfinite(d) && d > -margin && nearest[k].cell >= 0) {
                offenders.push_back(measured[k]);
                excess.push_back(d + margin + kLiftSlackMm);
                offenderCells.push_back(static_cast<vtkIdType>(nearest[k].cell));
            }
        }
        if (round == 0)
            result.deepestBeforeMm = deepest;
        if (whole)
            result.deepestAfterMm = deepest;
        if (offenders.empty() || result.rounds >= std::max(options.maxRounds, 0)) {
            if (whole)
                break;
            // The whole head, once more. Nothing moved since this round: the
            // points it measured keep their answers, and only the others are
            // measured again.
            std::vector<char> answered(probes.size(), 0);
            for (const std::size_t k : measured)
                answered[k] = 1;
            carried = deepest;
            measured.clear();
            // With room for the float points' rounding of every move.
            const double reach = -margin - (farthestPush * (1.0 + 1e-6) + 1e-3);
            for (std::size_t k = 0; k < probes.size(); ++k)
                if (!answered[k] && !(firstDistance[k] < reach))
                    measured.push_back(k);
            whole = true;
            continue;
        }
        ++result.rounds;
        carried = 0.0;
        stale = true;

        // The vertices of the cell nearest each offender move out by its
        // excess. Many head points are equally near two target cells (an
        // edge, a corner): the tree's answer is the same on any number of
        // threads, and so is the push.
        // A patch moves whole by what its most needing offender asks of its
        // cell along the patch's direction.
        std::fill(push.begin(), push.end(), 0.0);
        std::fill(patchPush.begin(), patchPush.end(), 0.0);
        for (std::size_t k = 0; k < offenders.size(); ++k) {
            polys->GetCellAtId(offenderCells[k], ids);
            const Vec3& cellNormal = faceNormals[static_cast<std::size_t>(offenderCells[k])];
            for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j) {
                const auto v = static_cast<std::size_t>(ids->GetId(j));
                if (const int patch = plan.patch[v]; patch >= 0) {
                    const double lean = geom::vec3::dot(cellNormal, plan.patchDirection[static_cast<std::size_t>(patch)]);
                    double& by = patchPush[static_cast<std::size_t>(patch)];
                    const double beyond = excess[k] * (1.0 / std::max(lean, 1e-3) - 1.0);
                    by = std::max(by, excess[k] + std::clamp(beyond, 0.0, patchStep));
                } else {
                    push[v] = std::max(push[v], excess[k]);
                }
            }
        }
        for (std::size_t v = 0; v < push.size(); ++v)
            if (plan.patch[v] >= 0)
                push[v] = patchPush[static_cast<std::size_t>(plan.patch[v])];
        for (std::size_t v = 0; v < push.size(); ++v) {
            if (!(push[v] > 0.0))
                continue;
            double p[3];
            points->GetPoint(static_cast<vtkIdType>(v), p);
            Vec3 n {};
            if (plan.patch[v] >= 0)
                n = plan.patchDirection[static_cast<std::size_t>(plan.patch[v])];
            else
                normals->GetTuple(static_cast<vtkIdType>(v), n.data());
            points->SetPoint(static_cast<vtkIdType>(v), p[0] + push[v] * n[0], p[1] + push[v] * n[1],
                p[2] + push[v] * n[2]);
            moved[v] = 1;
            pushedBy[v] += push[v];
            farthestPush = std::max(farthestPush, pushedBy[v]);
        }
        points->Modified();
        mesh->Modified();

        std::vector<char> next(probes.size(), 0);
        for (const std::size_t k : offenders)
            next[k] = 1;
        for (std::size_t k = 0; k < probes.size(); ++k) {
            if (next[k] || firstCell[k] < 0)
                continue;
            polys->GetCellAtId(static_cast<vtkIdType>(firstCell[k]), ids);
            for (vtkIdType j = 0; j < ids->GetNumberOfIds() && !next[k]; ++j)
                next[k] = push[static_cast<std::size_t>(ids->GetId(j))] > 0.0 ? 1 : 0;
        }
        measured.clear();
        for (std::size_t k = 0; k < probes.size(); ++k)
            if (next[k])
                measured.push_back(k);
        whole = measured.size() == probes.size();
    }
    result.movedPoints = static_cast<vtkIdType>(std::count(moved.begin(), moved.end(), 1));
    result.mesh = mesh;
    result.ok = true;
    return result;
}

} // namespace helmet
