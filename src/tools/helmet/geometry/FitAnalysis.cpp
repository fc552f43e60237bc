/*
 * Measures how a contact surface fits over a head and how abruptly the clearance changes across
 * it. The fit analysis turns signed distances into a clearance and a pressure value per head
 * vertex, stores both as point arrays on the head, and derives the summary figures and findings
 * from them. The gradient analysis reads the stored clearance array back, so the fit analysis has
 * to run on the same head first. Vertices left out by the mask carry NaN, which the gradient
 * analysis skips. Both weight vertices by the same per-vertex areas.
 */
#include "tools/helmet/geometry/FitAnalysis.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTriangle.h>

#include <cmath>
#include <limits>

namespace helmet::validation {

namespace {

std::array<double, 3> pointOf(vtkPolyData* mesh, vtkIdType id)
{
    std::array<double, 3> p {};
    mesh->GetPoint(id, p.data());
    return p;
}

vtkSmartPointer<vtkDoubleArray> namedDoubles(const char* name, vtkIdType n, double fill)
{
    auto array = vtkSmartPointer<vtkDoubleArray>::New();
    array->SetName(name);
    array->SetNumberOfTuples(n);
    array->FillValue(fill);
    return array;
}

/// Running minimum with the point where it occurs.
struct Lowest {
    // The start value is a placeholder larger than any real clearance, so check `seen` before
    // using `value`. Ties keep the first point offered.
    double value = 1e30;
    std::array<double, 3> at {0.0, 0.0, 0.0};
    bool seen = false;
    void offer(double v, const std::array<double, 3>& p)
    {
        seen = true;
        if (v < value) {
            value = v;
            at = p;
        }
    }
};

void raiseFitFindings(FitReport& report, const Lowest& lowest, const Lowest& lowestHolding,
    std::vector<double>& holding, std::vector<double>& growth, bool haveFlags, const FitOptions& options)
{
    // The value reported here is a depth, so it is positive, while the other fit findings carry a
    // clearance.
    if (report.collisionCount > 0)
        report.findings.push_back({2, "COLLISION", "Köpük kafanın içine giriyor (baskı) — basılamaz.", report.deepestMm,
            lowest.at});
    // A negative clearance is also below the limit, so a holding vertex that collides raises this
    // finding as well as COLLISION.
    if (lowestHolding.seen && lowestHolding.value < options.holdMinClearanceMm)
        report.findings.push_back({1, "OVER_COMPRESSION",
            "Tutma bölgesinde köpük kafaya fazla yakın (aşırı baskı riski).", lowestHolding.value, lowestHolding.at});
    // Judged by the median, so a few loose vertices do not block the export. A median belongs to
    // no single vertex, hence the origin as location.
    if (!holding.empty()) {
        const double median = helmet::selectMedian(holding);
        if (median > options.holdMaxClearanceMm)
            report.findings.push_back({2, "LOOSE_HOLD",
                "Tutma bölgesinde kask gevşek — kafayı tutmuyor (kayma/dönme, düzeltme etkisi yok).", median,
                {0.0, 0.0, 0.0}});
    }
    // Without holding flags the growth list contains holding areas too, so its median says nothing
    // about growth and the check is left out. With the defaults the limit is 4 - 1 = 3: a median
    // of 2.8 warns, 3.0 does not.
    if (haveFlags && !growth.empty()) {
        const double median = helmet::selectMedian(growth);
        if (median < options.growthTauMm - options.growthToleranceMm)
            report.findings.push_back(
                {1, "INSUFFICIENT_CLEARANCE", "Büyüme bölgesinde boşluk yetersiz.", median, {0.0, 0.0, 0.0}});
    }
}

} // namespace

std::vector<double> vertexAreas(vtkPolyData* mesh)
{
    if (!mesh)
        return {};
    // Sized by the point count even when there are no polygons, so callers can index it with any
    // point id of the mesh.
    std::vector<double> areas(static_cast<std::size_t>(mesh->GetNumberOfPoints()), 0.0);
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys || polys->GetNumberOfCells() == 0)
        return areas;
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        if (npts < 3)
            continue;
        const auto p0 = pointOf(mesh, pts[0]);
        // Splits the polygon into a fan around its first point. A unit square gives two triangles
        // of 0.5: the two corners on the shared diagonal receive 1/3 each, the other two 1/6 each,
        // and the sum remains 1.
        for (vtkIdType j = 2; j < npts; ++j) {
            const auto p1 = pointOf(mesh, pts[j - 1]);
            const auto p2 = pointOf(mesh, pts[j]);
            const double third = vtkTriangle::TriangleArea(p0.data(), p1.data(), p2.data()) / 3.0;
            areas[static_cast<std::size_t>(pts[0])] += third;
            areas[static_cast<std::size_t>(pts[j - 1])] += third;
            areas[static_cast<std::size_t>(pts[j])] += third;
        }
    }
    return areas;
}

FitReport analyzeFit(vtkPolyData* head, vtkPolyData* contactSurface, vtkDoubleArray* tau,
    const std::vector<unsigned char>* holdingFlags, const FitOptions& options,
    const std::vector<unsigned char>* insideMask)
{
    FitReport report;
    if (!head || head->GetNumberOfPoints() == 0 || !contactSurface || contactSurface->GetNumberOfPoints() == 0)
        return report;
    // The sign of the distances depends on the direction of the normals, so the surface is
    // oriented before measuring; inward normals would swap collision and clearance.
    vtkSmartPointer<vtkPolyData> oriented = ensureOutwardNormals(contactSurface);
    const vtkIdType n = head->GetNumberOfPoints();
    // NaN marks a vertex as not evaluated, which 0 could not do because 0 is a valid clearance
    // meaning contact. The pressure array uses 0 for such vertices instead.
    auto clearance = namedDoubles("fitClearanceMm", n, std::numeric_limits<double>::quiet_NaN());
    auto pressure = namedDoubles("fitPressureProxy", n, 0.0);
    const std::vector<double> d = signedPointSurfaceDistances(head, oriented);

    std::vector<double> all, holding, growth;
    Lowest lowest, lowestHolding;
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // A null mask evaluates every vertex, but an empty or short one excludes each vertex it
        // does not cover. The empty list that vertexZoneTypes leaves when it has no input
        // therefore evaluates nothing.
        if (insideMask && (k >= insideMask->size() || !(*insideMask)[k]))
            continue;
        // Distance and clearance have opposite signs: d = 0.5 means the vertex is 0.5 mm beyond
        // the contact surface and has a clearance of -0.5.
        const double c = -d[k];
        const auto p = pointOf(head, i);
        clearance->SetValue(i, c);
        all.push_back(c);
        const bool isHolding = holdingFlags && k < holdingFlags->size() && (*holdingFlags)[k];
        if (isHolding) {
            holding.push_back(c);
            lowestHolding.offer(c, p);
        } else if (std::isfinite(c)) {
            growth.push_back(c);
        }
        // A tau array that is too short falls back to the default for the remaining vertices. With
        // tau 4, a holding vertex at d = 0.5 gets (4 + 0.5) × 2 = 9, another vertex at d = -3 gets
        // 1, and beyond a clearance of 4 the result is 0.
        const double t = tau && tau->GetNumberOfTuples() > i ? tau->GetValue(i) : options.growthTauMm;
        pressure->SetValue(i,
            std::max(t + d[k], 0.0) * (isHolding ? options.holdPressureWeight : options.otherPressureWeight));
        lowest.offer(c, p);
        if (d[k] > 0.0) {
            report.deepestMm = std::max(report.deepestMm, d[k]);
            ++report.collisionCount;
        }
    }
    helmet::replacePointArray(head, clearance);
    helmet::replacePointArray(head, pressure);
    // The mask excluded every vertex. The arrays are already on the head by now, but the report
    // stays invalid.
    if (all.empty()) {
        report.deepestMm = 0.0;
        return report;
    }
    report.minClearanceMm = lowest.value;
    // Areas are computed only when something collides. The stored clearance selects the same
    // vertices as the count above, since c < 0 exactly when d > 0, and the finite test drops the
    // masked ones.
    if (report.collisionCount > 0) {
        const std::vector<double> areas = vertexAreas(head);
        for (vtkIdType i = 0; i < n; ++i) {
            const double c = clearance->GetValue(i);
            if (std::isfinite(c) && c < 0.0)
                report.collisionAreaMm2 += areas[static_cast<std::size_t>(i)];
        }
    }
    report.medianClearanceMm = helmet::selectMedian(all);
    raiseFitFindings(report, lowest, lowestHolding, holding, growth, holdingFlags != nullptr, options);
    report.valid = true;
    return report;
}

ClearanceGradientReport analyzeClearanceGradient(
    vtkPolyData* head, double contactBandMm, double steepThreshold, double minContactFraction)
{
    ClearanceGradientReport report;
    if (!head || head->GetNumberOfPoints() == 0)
        return report;
    const vtkIdType n = head->GetNumberOfPoints();
    // The cast yields null when the array is absent or not of doubles, which ends the analysis
    // with an invalid report.
    auto* clearance = vtkDoubleArray::SafeDownCast(head->GetPointData()->GetArray("fitClearanceMm"));
    if (!clearance || clearance->GetNumberOfTuples() != n || clearance->GetNumberOfComponents() != 1)
        return report;

    // Neighbours through the cells: every pair of points sharing a cell.
    std::vector<double> gradient(static_cast<std::size_t>(n), 0.0);
    // Each ordered pair is visited, so both points of a pair receive the slope. A pair shared by
    // two cells is handled twice, which does no harm because only the maximum is kept.
    polydata_cells::forEachCell(head, [&](vtkIdType npts, const vtkIdType* pts) {
        for (vtkIdType a = 0; a < npts; ++a) {
            const double ca = clearance->GetValue(pts[a]);
            if (!std::isfinite(ca))
                continue;
            const auto pa = pointOf(head, pts[a]);
            for (vtkIdType b = 0; b < npts; ++b) {
                if (b == a || pts[b] == pts[a])
                    continue;
                const double cb = clearance->GetValue(pts[b]);
                if (!std::isfinite(cb))
                    continue;
                const auto pb = pointOf(head, pts[b]);
                const double dist = std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])
                    + (pa[2] - pb[2]) * (pa[2] - pb[2]));
                // Points at practically the same place would divide by almost zero and produce a
                // huge false gradient.
                if (dist < 1e-9)
                    continue;
                double& g = gradient[static_cast<std::size_t>(pts[a])];
                // Keeps the steepest slope towards any neighbour. Clearances of 2 and 5 mm at
                // points 4 mm apart give 3 / 4 = 0.75 for both.
                g = std::max(g, std::abs(cb - ca) / dist);
            }
        }
    });
    auto gradientArray = namedDoubles("fitClearanceGradient", n, 0.0);
    const std::vector<double> areas = vertexAreas(head);
    std::vector<double> collected;
    // Starting below 0 lets the first measured vertex set the location even when all gradients are
    // 0.
    double best = -1.0;
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double c = clearance->GetValue(i);
        if (!std::isfinite(c))
            continue;
        gradientArray->SetValue(i, gradient[k]);
        collected.push_back(gradient[k]);
        if (gradient[k] > best) {
            best = gradient[k];
            report.maxGradient = gradient[k];
            report.maxGradientLocation = pointOf(head, i);
        }
        report.measuredAreaMm2 += areas[k];
        // Contact counts on both sides of the surface: with a band of 1 mm a clearance of -0.8 is
        // contact, while -1.5 is not.
        if (std::abs(c) <= contactBandMm)
            report.contactAreaMm2 += areas[k];
    }
    helmet::replacePointArray(head, gradientArray);
    report.p95Gradient = helmet::selectQuantile(collected, 0.95, 0.0);
    // The guard avoids dividing by zero when the measured vertices have no area; the fraction is
    // then 0.
    report.contactFraction = report.measuredAreaMm2 > 1e-9 ? report.contactAreaMm2 / report.measuredAreaMm2 : 0.0;
    // The 95th percentile triggers the finding, so a few isolated steep vertices are not enough.
    // The location is that of the steepest vertex, whose gradient can be higher than the value
    // reported.
    if (report.p95Gradient > steepThreshold)
        report.findings.push_back({1, "STEEP_CLEARANCE_GRADIENT",
            "Ani boşluk geçişi — bası yarası riski; bölge geçişini yumuşatın.", report.p95Gradient,
            report.maxGradientLocation});
    if (report.contactFraction < minContactFraction)
        report.findings.push_back({1, "POINT_CONTACT",
            "Temas alanı çok küçük — yük noktasal; tutma bölgesi boşluğunu azaltın ya da hedefi gözden geçirin.",
            report.contactFraction, {0.0, 0.0, 0.0}});
    report.valid = true;
    return report;
}

} // namespace helmet::validation
