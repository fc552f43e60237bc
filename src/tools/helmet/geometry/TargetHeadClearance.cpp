#include "tools/helmet/geometry/TargetHeadClearance.h"

#include "tools/geom/SerialVtkSmp.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/SurfaceDistances.h"

#include <vtkCell.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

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
    for (int round = 0;; ++round) {
        // Distances are negative inside the target; a head point must sit at
        // least `margin` inside it.
        if (probes.empty())
            break;
        const std::vector<double> d = validation::signedSurfaceDistances(probes, mesh);
        std::vector<std::array<double, 3>> offenders;
        std::vector<double> excess;
        double deepest = 0.0;
        for (std::size_t k = 0; k < probes.size(); ++k) {
            deepest = std::max(deepest, d[k]);
            if (std::isfinite(d[k]) && d[k] > -margin) {
                offenders.push_back(probes[k]);
                excess.push_back(d[k] + margin);
            }
        }
        if (round == 0)
            result.deepestBeforeMm = deepest;
        result.deepestAfterMm = deepest;
        if (offenders.empty() || round >= std::max(options.maxRounds, 0))
            break;
        result.rounds = round + 1;

        // Many head points are equally near two target cells (an edge, a
        // corner); the nearest cell the locator answers is the first of them
        // in its bin, and a threaded build orders a bin by scheduling. Built
        // on one thread, the push, and so the target, is the same every run.
        vtkNew<vtkStaticCellLocator> locator;
        locator->SetDataSet(mesh);
        geom::buildLocatorSerially(locator);
        vtkNew<vtkGenericCell> cell;
        std::fill(push.begin(), push.end(), 0.0);
        for (std::size_t k = 0; k < offenders.size(); ++k) {
            double nearest[3];
            vtkIdType cellId = -1;
            int sub = 0;
            double d2 = 0.0;
            locator->FindClosestPoint(offenders[k].data(), nearest, cell, cellId, sub, d2);
            if (cellId < 0)
                continue;
            vtkIdList* ids = cell->GetPointIds();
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
        }
        points->Modified();
        mesh->Modified();
        probes = std::move(offenders);
    }
    result.movedPoints = static_cast<vtkIdType>(std::count(moved.begin(), moved.end(), 1));
    result.mesh = mesh;
    result.ok = true;
    return result;
}

} // namespace helmet
