#include "tools/helmet/geometry/TargetHeadClearance.h"

#include "tools/geom/SignedSurfaceDistance.h"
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


TargetHeadClearanceResult liftTargetOffHead(
    vtkPolyData* target, vtkPolyData* head, const TargetHeadClearanceOptions& options)
{
    TargetHeadClearanceResult result;
    if (!target || !head || target->GetNumberOfPoints() == 0 || head->GetNumberOfPoints() == 0
        || target->GetNumberOfCells() == 0 || !std::isfinite(options.marginMm)
        || !std::isfinite(options.boxReachMm))
        return result;
    vtkSmartPointer<vtkPolyData> mesh = ensureOutwardNormals(target);
    vtkDataArray* normals = mesh->GetPointData() ? mesh->GetPointData()->GetNormals() : nullptr;
    if (mesh->GetNumberOfPoints() != target->GetNumberOfPoints() || !normals)
        return result;
    const double margin = std::max(options.marginMm, 0.0);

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
    std::vector<geom::SignedSurfaceDistance::Answer> nearest;
    vtkNew<vtkIdList> ids;
    for (int round = 0; !probes.empty(); ++round) { // a round measures; result.rounds counts those that push
        if (round > 0)
            surface.refresh();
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
        double deepest = 0.0;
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
            measured.clear(); // the whole head, once more
            // With room for the float points' rounding of every move.
            const double reach = -margin - (farthestPush * (1.0 + 1e-6) + 1e-3);
            for (std::size_t k = 0; k < probes.size(); ++k)
                if (!(firstDistance[k] < reach))
                    measured.push_back(k);
            whole = true;
            continue;
        }
        ++result.rounds;

        // The vertices of the cell nearest each offender move out by its
        // excess. Many head points are equally near two target cells (an
        // edge, a corner): the tree's answer is the same on any number of
        // threads, and so is the push.
        std::fill(push.begin(), push.end(), 0.0);
        for (std::size_t k = 0; k < offenders.size(); ++k) {
            polys->GetCellAtId(offenderCells[k], ids);
            for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j) {
                const auto v = static_cast<std::size_t>(ids->GetId(j));
                push[v] = std::max(push[v], excess[k]);
            }
        }
        for (std::size_t v = 0; v < push.size(); ++v) {
            if (!(push[v] > 0.0))
                continue;
            double p[3], n[3];
            points->GetPoint(static_cast<vtkIdType>(v), p);
            normals->GetTuple(static_cast<vtkIdType>(v), n);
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
