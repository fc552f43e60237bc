/*
 * Closes the gap between a model's cut end and a rectangular block with a lofted wall of
 * triangles. Data passes through three stateless stages: contour points found near the cut height,
 * two rings sampled from them at equal angles about the block centre, and the wall blended between
 * the rings sample by sample. The public methods check their input and return empty or null on
 * refusal, which lets the helpers index and divide without checks of their own.
 */
#include "tools/lowerextremity/geometry/AnchorExtensionGeometry.h"

#include "scene/GeometryInputChecks.h"

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkFeatureEdges.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace {

constexpr double kAnchorTwoPi = 2.0 * 3.14159265358979323846;

// Angle of p about the centre, shifted from atan2's -pi..pi to 0..2 pi so that it compares
// directly with the sample angles of buildLoftRings. A point straight below the centre in XY gives
// -pi/2, returned as 3 pi/2.
double anchorAngle(const AnchorPoint& p, double cx, double cy)
{
    double a = std::fmod(std::atan2(p[1] - cy, p[0] - cx), kAnchorTwoPi);
    if (a < 0.0)
        a += kAnchorTwoPi;
    return a;
}

// Squared and without z: compare it with a squared tolerance, as 1e-6 for 1e-3 mm.
double xyDistance2(const AnchorPoint& a, const AnchorPoint& b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
}

/// True when every value is finite and within the shared coordinate bound.
bool finiteCoordinates(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(),
        [](double v) { return geom::finiteInRange(v, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm); });
}

// An empty ring passes, so callers must test the size themselves.
bool usableRing(const std::vector<AnchorPoint>& ring)
{
    return std::all_of(ring.begin(), ring.end(), [](const AnchorPoint& p) {
        return finiteCoordinates({p[0], p[1], p[2]});
    });
}

/// The quintic smooth step 6u^5 - 15u^4 + 10u^3.
double anchorSmoothstep(double u)
{
    return u * u * u * (u * (6.0 * u - 15.0) + 10.0);
}

std::vector<AnchorPoint> cutContourPoints(vtkPolyData* model, double cutHeight, double blockTop)
{
    std::vector<AnchorPoint> out;
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(model);
    // Only edges with a single face form the open rim. The other kinds are switched off
    // explicitly, since sharp creases would otherwise be taken for rim points.
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    // With the block top 20 mm from the cut the band is 12 mm either side; at 10 mm the product is
    // 6, so the floor of 8 applies.
    const double tolerance = std::max(std::abs(blockTop - cutHeight) * 0.6, 8.0);
    vtkPolyData* rim = edges->GetOutput();
    for (vtkIdType i = 0; i < rim->GetNumberOfPoints(); ++i) {
        const double* p = rim->GetPoint(i);
        if (std::abs(p[2] - cutHeight) <= tolerance)
            out.push_back({p[0], p[1], p[2]});
    }
    if (out.size() >= 3)
        return out;
    // One or two rim points are discarded here so that they do not mix with the plane section.
    out.clear();
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, cutHeight);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(model);
    cutter->SetCutFunction(plane);
    cutter->Update();
    vtkPolyData* section = cutter->GetOutput();
    if (section->GetNumberOfPoints() > 2) {
        for (vtkIdType i = 0; i < section->GetNumberOfPoints(); ++i) {
            const double* p = section->GetPoint(i);
            out.push_back({p[0], p[1], p[2]});
        }
    }
    return out;
}

} // namespace

std::vector<AnchorPoint> AnchorContourFinder::findCutContour(
    vtkPolyData* model, double cutHeight, double blockTop) const
{
    if (!model || !geom::pointsUsable(model) || !finiteCoordinates({cutHeight, blockTop}))
        return {};
    try {
        return cutContourPoints(model, cutHeight, blockTop);
    } catch (const std::exception&) { // bad_alloc on a huge rim: no contour
        return {};
    }
}

AnchorLoftRings AnchorRingBuilder::buildLoftRings(std::vector<AnchorPoint> points, double centreX,
    double centreY, double halfX, double halfY, double blockTop) const
{
    AnchorLoftRings rings;
    if (points.size() < 3 || !usableRing(points) || !finiteCoordinates({centreX, centreY, blockTop})
        || !geom::finiteInRange(halfX, 0.0, geom::kMaxExtentMm)
        || !geom::finiteInRange(halfY, 0.0, geom::kMaxExtentMm))
        return rings;
    std::vector<std::pair<double, AnchorPoint>> sorted;
    sorted.reserve(points.size());
    for (const AnchorPoint& p : points)
        sorted.emplace_back(anchorAngle(p, centreX, centreY), p);
    // Compares angles alone; points at the same angle end up in no particular order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AnchorPoint> kept;
    for (const auto& entry : sorted) {
        // Measured against the last kept point, not the last one seen, so a run of tiny steps
        // still yields a point once it has moved 1e-3 mm.
        if (kept.empty() || xyDistance2(entry.second, kept.back()) > 1e-6)
            kept.push_back(entry.second);
    }
    // The ends of the sorted list are neighbours across angle 0, a pair the loop above never
    // compares.
    if (kept.size() >= 2 && xyDistance2(kept.back(), kept.front()) <= 1e-6)
        kept.pop_back();
    if (kept.size() < 3)
        return rings;

    double perimeter = 0.0;
    for (std::size_t i = 0; i < kept.size(); ++i)
        perimeter += std::sqrt(xyDistance2(kept[i], kept[(i + 1) % kept.size()]));
    const long count = static_cast<long>(kept.size());
    // A 300 mm perimeter with 40 points asks for max(120, 200) = 200 samples; with 1000 points the
    // 3000 asked for is cut to 512.
    const int n
        = static_cast<int>(std::max(96L, std::min(512L, std::max(3 * count, std::lround(perimeter / 1.5)))));

    std::vector<double> angle;
    for (const AnchorPoint& p : kept)
        angle.push_back(anchorAngle(p, centreX, centreY));
    // The first point is repeated one full turn later, so the segment from the last point back to
    // the first interpolates like the others.
    angle.push_back(angle.front() + kAnchorTwoPi);
    kept.push_back(kept.front());
    const std::size_t last = kept.size() - 2; // the last real point

    std::size_t j = 0;
    for (int k = 0; k < n; ++k) {
        const double phi = k * kAnchorTwoPi / n;
        rings.angles.push_back(phi);
        // Both phi and the contour angles ascend, so j never moves back and one pass serves the
        // samples. The bound keeps j + 1 on the repeated point at most.
        while (j < last && angle[j + 1] < phi)
            ++j;
        const double a = angle[j], b = angle[j + 1];
        // Two points at one angle would divide by zero; t = 0 then takes the first of them.
        const double t = a < b ? (phi - a) / (b - a) : 0.0;
        const AnchorPoint& p = kept[j];
        const AnchorPoint& q = kept[j + 1];
        rings.limbRing.push_back(
            {p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1]), p[2] + t * (q[2] - p[2])});
        const double s = std::sin(phi), c = std::cos(phi);
        const double inf = std::numeric_limits<double>::infinity();
        // The ray leaves the rectangle at the nearer of its two side lines. For half sizes 30 and
        // 20 at 45 degrees these lie at 42.4 and 28.3, so r = 28.3 and the offset is (20, 20).
        // Infinity drops the side a ray runs parallel to; sine and cosine are never both near
        // zero, so r stays finite.
        const double r = std::min(
            std::abs(s) <= 1e-9 ? inf : halfY / std::abs(s), std::abs(c) <= 1e-9 ? inf : halfX / std::abs(c));
        rings.blockRing.push_back({centreX + r * c, centreY + r * s, blockTop});
    }
    return rings;
}

namespace {

/// The loft of buildConnectionShell on checked input.
vtkSmartPointer<vtkPolyData> connectionShell(vtkPolyData* model, const AnchorLoftRings& rings, double centreX,
    double centreY, double halfX, double halfY)
{
    const std::size_t n = rings.limbRing.size();
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    distance->SetInput(model);
    distance->EvaluateFunction(0.0, 0.0, 0.0); // builds the search structure once, before the loop

    // About one layer per 2 mm of height, measured at the first sample only: 30 mm gives 15
    // layers, 10 mm gives 5, raised to 8.
    const int layers = std::clamp(
        static_cast<int>(std::lround(std::abs(rings.blockRing[0][2] - rings.limbRing[0][2]) * 0.5)), 8, 20);
    const double clearance = std::max(0.0018 * model->GetLength(), 0.2);
    const double bulge = std::max(0.12 * std::min(halfX, halfY), 0.8);
    const double smallPush = 0.1 * clearance;
    const double finalPush = 0.2 * clearance;

    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::vector<std::vector<vtkIdType>> ids(static_cast<std::size_t>(layers + 1), std::vector<vtkIdType>(n));
    for (int i = 0; i <= layers; ++i) {
        const double t = static_cast<double>(i) / layers;
        // The larger exponent makes the sideways blend h trail the height blend v: half-way, h is
        // about 0.26 and v about 0.41. The ends are set exactly, so both rings are met without
        // rounding.
        const double h = t <= 0.0 ? 0.0 : t >= 1.0 ? 1.0 : anchorSmoothstep(std::pow(t, 1.45));
        const double v = t <= 0.0 ? 0.0 : t >= 1.0 ? 1.0 : anchorSmoothstep(std::pow(t, 1.15));
        const double w = 2.0 * std::abs(t - 0.5);
        // Bulge envelope: 1 at the middle layer and 0 at the first and last, which leaves both
        // rings unbulged.
        const double e = w <= 0.0 ? 1.0 : w >= 1.0 ? 0.0 : 1.0 - anchorSmoothstep(std::pow(w, 0.9));
        const double amount = (1.0 - 0.25 * h) * e * bulge;
        for (std::size_t j = 0; j < n; ++j) {
            const AnchorPoint& A = rings.limbRing[j];
            const AnchorPoint& B = rings.blockRing[j];
            double p[3] = {A[0] + (B[0] - A[0]) * h, A[1] + (B[1] - A[1]) * h, A[2] + (B[2] - A[2]) * v};
            double dx = p[0] - centreX, dy = p[1] - centreY;
            const double len = std::hypot(dx, dy);
            // A point on the block's axis has no outward direction of its own, so the sample's
            // angle supplies one.
            if (len < 1e-9) {
                dx = std::cos(rings.angles[j]);
                dy = std::sin(rings.angles[j]);
            } else {
                dx /= len;
                dy /= len;
            }
            p[0] += amount * dx;
            p[1] += amount * dy;
            if (i > 0) { // layer 0 stays exactly on the model's contour
                double D = distance->EvaluateFunction(p);
                // The distance is negative inside the model. Each step moves the point outward in
                // XY only, by 45 percent of the shortfall: clearance 0.72 and D 0.12 give 0.27.
                // The minimum push keeps it moving when the shortfall is tiny. The block ring
                // layer goes through this too, so its points can leave the outline.
                for (int step = 0; step < 8 && D < clearance; ++step) {
                    const double push = std::max(smallPush, (clearance - D) * 0.45);
                    p[0] += dx * push;
                    p[1] += dy * push;
                    D = distance->EvaluateFunction(p);
                }
                if (D < clearance) {
                    // Last resort after eight steps: overshoots the remaining shortfall by 15
                    // percent, and the distance is not measured again.
                    const double push = std::max(finalPush, (clearance - D) * 1.15);
                    p[0] += dx * push;
                    p[1] += dy * push;
                }
            }
            ids[i][j] = points->InsertNextPoint(p);
        }
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < layers; ++i) {
        for (std::size_t j = 1; j <= n; ++j) {
            // The last column joins back to column 0, closing the wall around without duplicate
            // points. Both triangles share the diagonal from ids[i][j - 1] to ids[i + 1][jn] and
            // wind the same way.
            const std::size_t jn = j == n ? 0 : j;
            const vtkIdType t1[3] = {ids[i][j - 1], ids[i][jn], ids[i + 1][jn]};
            const vtkIdType t2[3] = {ids[i][j - 1], ids[i + 1][jn], ids[i + 1][j - 1]};
            triangles->InsertNextCell(3, t1);
            triangles->InsertNextCell(3, t2);
        }
    }
    auto shell = vtkSmartPointer<vtkPolyData>::New();
    shell->SetPoints(points);
    shell->SetPolys(triangles);
    return shell;
}

} // namespace

vtkSmartPointer<vtkPolyData> AnchorShellBuilder::buildConnectionShell(vtkPolyData* model,
    const AnchorLoftRings& rings, double centreX, double centreY, double halfX, double halfY) const
{
    const std::size_t n = rings.limbRing.size();
    // The loft reads sample 0 and indexes the three vectors together, hence the tests for a
    // non-zero, equal length.
    if (!model || model->GetNumberOfCells() == 0 || !geom::pointsUsable(model) || n == 0
        || rings.blockRing.size() != n || rings.angles.size() != n || !usableRing(rings.limbRing)
        || !usableRing(rings.blockRing) || !finiteCoordinates({centreX, centreY})
        || !geom::finiteInRange(halfX, 0.0, geom::kMaxExtentMm)
        || !geom::finiteInRange(halfY, 0.0, geom::kMaxExtentMm))
        return nullptr;
    if (model->NeedToBuildCells())
        model->BuildCells();
    try {
        return connectionShell(model, rings, centreX, centreY, halfX, halfY);
    } catch (const std::exception&) { // bad_alloc: no shell
        return nullptr;
    }
}
