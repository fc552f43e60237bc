/*
 * Cuts a mesh with a plane and returns one ordered loop of points from the section. The section
 * lines are joined, cleaned and resampled, and the closed line with the largest area wins. When no
 * line is closed, the open pieces are arranged around a circle fitted to their points and the gaps
 * between them are filled; if that fails too, the first line is returned as it is. An empty result
 * means that no usable section was found.
 */
#include "tools/cut/SectionLoop.h"

#include "scene/GeometryInputChecks.h"
#include "scene/SegmentChains.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCutter.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSplineFilter.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace geom {

namespace {

// Two in-plane axes at right angles; both have unit length only when the normal passed to
// planeBasis does.
struct PlaneBasis {
    Point3 e1, e2;
};

double norm(const Point3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Point3 cross(const Point3& a, const Point3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Point3 minus(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

/// e1 = normalise(h x n) with h = y when |n.x| > 0.9, else x; e2 = n x e1.
std::optional<PlaneBasis> planeBasis(const Point3& n)
{
    // The helper axis changes when n is close to x, because the cross product would shrink towards
    // zero there. For n = (0, 0, 1) this gives e1 = (0, -1, 0) and e2 = (1, 0, 0).
    const Point3 h = std::abs(n[0]) > 0.9 ? Point3 {0, 1, 0} : Point3 {1, 0, 0};
    Point3 e1 = cross(h, n);
    const double len = norm(e1);
    if (len < 1e-12)
        return std::nullopt;
    for (double& c : e1)
        c /= len;
    return PlaneBasis {e1, cross(n, e1)};
}

double polylineLength(const std::vector<Point3>& line)
{
    double total = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i)
        total += norm(minus(line[i], line[i - 1]));
    return total;
}

/// Shoelace area of the closed polygon in the plane's coordinates.
double planarArea(const std::vector<Point3>& line, const Point3& origin, const PlaneBasis& basis)
{
    // Sums twice the signed area. The modulo index adds the edge from the last point back to the
    // first, so a line with a small gap is measured as if closed, and the final abs makes the
    // direction of travel irrelevant.
    double twice = 0.0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Point3 a = minus(line[i], origin), b = minus(line[(i + 1) % line.size()], origin);
        twice += dot(a, basis.e1) * dot(b, basis.e2) - dot(b, basis.e1) * dot(a, basis.e2);
    }
    return 0.5 * std::abs(twice);
}

/// Solves the 3x3 system by Gaussian elimination with partial pivoting;
/// nothing when a pivot is below 1e-12 in magnitude.
std::optional<std::array<double, 3>> solve3(std::array<std::array<double, 4>, 3> m)
{
    for (int col = 0; col < 3; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        if (std::abs(m[pivot][col]) < 1e-12)
            return std::nullopt;
        // Bringing up the largest remaining entry of the column keeps the factors below at 1 or
        // less in magnitude; the check above has already ruled out a division by nearly zero.
        std::swap(m[col], m[pivot]);
        for (int r = col + 1; r < 3; ++r) {
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 4; ++k)
                m[r][k] -= f * m[col][k];
        }
    }
    std::array<double, 3> x {};
    // Back substitution from the last row up, since each row needs the unknowns to its right.
    for (int r = 2; r >= 0; --r) {
        double s = m[r][3];
        for (int k = r + 1; k < 3; ++k)
            s -= m[r][k] * x[k];
        x[r] = s / m[r][r];
    }
    return x;
}

// One open piece, stored so that it turns counter-clockwise in the (e1, e2) plane; angles and
// radii are measured from the fitted centre.
struct Arc {
    double startAngle = 0.0, endAngle = 0.0, startRadius = 0.0, endRadius = 0.0;
    std::vector<Point3> points;
};

} // namespace

std::vector<Point3> joinArcsOnFittedCircle(
    const std::vector<std::vector<Point3>>& polylines, const Point3& o, const Point3& n)
{
    const auto basis = planeBasis(n);
    if (!basis)
        return {};
    auto uv = [&](const Point3& p) {
        const Point3 d = minus(p, o);
        return std::array<double, 2> {dot(d, basis->e1), dot(d, basis->e2)};
    };

    double suu = 0, suv = 0, svv = 0, su = 0, sv = 0, count = 0, ru = 0, rv = 0, r1 = 0;
    for (const auto& line : polylines)
        for (const Point3& p : line) {
            const auto [u, v] = uv(p);
            const double q = u * u + v * v;
            suu += u * u;
            suv += u * v;
            svv += v * v;
            su += u;
            sv += v;
            count += 1;
            ru -= q * u;
            rv -= q * v;
            r1 -= q;
        }
    if (count < 6)
        return {};
    // Least-squares fit of u² + v² + a·u + b·v + c = 0, which is linear in a, b and c. The centre
    // is (-a/2, -b/2) and the squared radius cu² + cv² - c: a = -2, b = 0, c = -3 gives centre (1,
    // 0) and radius 2.
    const auto abc = solve3({{{suu, suv, su, ru}, {suv, svv, sv, rv}, {su, sv, count, r1}}});
    if (!abc)
        return {};
    const double cu = -(*abc)[0] / 2.0, cv = -(*abc)[1] / 2.0;
    const double r2 = cu * cu + cv * cv - (*abc)[2];
    if (r2 <= 1e-6)
        return {};
    const double radius = std::sqrt(r2);

    std::vector<Arc> arcs;
    for (const auto& line : polylines) {
        if (line.size() <= 2)
            continue;
        std::vector<double> radii, angles;
        double deviation = 0.0, turned = 0.0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto [u, v] = uv(line[i]);
            radii.push_back(std::hypot(u - cu, v - cv));
            angles.push_back(std::atan2(v - cv, u - cu));
            deviation += std::abs(radii.back() - radius);
            if (i > 0) {
                // Brings each step into -π to π, so that crossing the atan2 seam does not count as
                // almost a full turn: from 3.0 to -3.0 the raw step is -6, corrected to about
                // +0.28.
                double step = angles[i] - angles[i - 1];
                while (step > M_PI)
                    step -= 2.0 * M_PI;
                while (step < -M_PI)
                    step += 2.0 * M_PI;
                turned += step;
            }
        }
        // Drops a piece whose mean distance from the circle exceeds 35% of the radius, for example
        // 7 at radius 20. It has still contributed to the fit.
        if (deviation / static_cast<double>(line.size()) > 0.35 * radius)
            continue;
        Arc arc;
        arc.points = line;
        // Points, radii and angles must be reversed together, as the start and end values below
        // are read from their first and last entries.
        if (turned < 0.0) {
            std::reverse(arc.points.begin(), arc.points.end());
            std::reverse(radii.begin(), radii.end());
            std::reverse(angles.begin(), angles.end());
        }
        arc.startAngle = angles.front();
        arc.endAngle = angles.back();
        arc.startRadius = radii.front();
        arc.endRadius = radii.back();
        arcs.push_back(std::move(arc));
    }
    if (arcs.empty())
        return {};
    std::sort(arcs.begin(), arcs.end(), [](const Arc& a, const Arc& b) { return a.startAngle < b.startAngle; });

    std::vector<Point3> loop;
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const Arc& arc = arcs[i];
        // The last arc is followed by the first, so a single arc is closed onto itself.
        const Arc& next = arcs[(i + 1) % arcs.size()];
        loop.insert(loop.end(), arc.points.begin(), arc.points.end());
        // The counter-clockwise gap to the next arc, wrapped into the range above 0 up to 2π: an
        // end at 2.5 and a start at -2.5 give -5, then about 1.28.
        double d = next.startAngle - arc.endAngle;
        while (d <= 0.0)
            d += 2.0 * M_PI;
        while (d > 2.0 * M_PI)
            d -= 2.0 * M_PI;
        if (d < 0.02)
            continue;
        // About one step per 2 units of arc length: radius 20 and a gap of 1.5 give 15 steps and
        // so 14 new points. Short gaps get a single middle point. The loop leaves out both ends
        // because the arcs already supply them.
        int m = static_cast<int>(radius * d * 0.5);
        if (m < 3)
            m = 2;
        for (int j = 1; j < m; ++j) {
            const double t = static_cast<double>(j) / m;
            const double phi = arc.endAngle + d * t;
            // Blending the radius linearly lets the filler meet both arcs without a jump, even
            // where they lie off the fitted circle.
            const double r = arc.endRadius + (next.startRadius - arc.endRadius) * t;
            const double u = cu + r * std::cos(phi), v = cv + r * std::sin(phi);
            loop.push_back({o[0] + u * basis->e1[0] + v * basis->e2[0], o[1] + u * basis->e1[1] + v * basis->e2[1],
                o[2] + u * basis->e1[2] + v * basis->e2[2]});
        }
    }
    return loop;
}

std::vector<Point3> sectionLoopAtPlane(vtkPolyData* mesh, const Point3& origin, const Point3& normalIn)
{
    if (!mesh || mesh->GetNumberOfPoints() <= 2 || !geom::pointsUsable(mesh))
        return {};
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(origin[k]) || !std::isfinite(normalIn[k]))
            return {};
    }
    Point3 normal = normalIn;
    const double len = norm(normal);
    // A normal of almost no length cannot be normalised, so the cut falls back to a plane facing
    // z.
    if (len < 1e-9)
        normal = {0.0, 0.0, 1.0};
    else
        for (double& c : normal)
            c /= len;

    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin.data());
    plane->SetNormal(normal.data());
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    if (cutter->GetOutput()->GetNumberOfPoints() <= 2)
        return {};
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    // Joining comes first because the spline filter resamples each polyline separately, and loose
    // cutter segments would stay separate pieces. Points within 0.5 are then merged, and the
    // result is resampled at a spacing of about 1.
    clean->SetInputData(mesh::joinLineSegments(cutter->GetOutput()));
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(0.5);
    auto spline = vtkSmartPointer<vtkSplineFilter>::New();
    spline->SetInputConnection(clean->GetOutputPort());
    spline->SetSubdivideToLength();
    spline->SetLength(1.0);
    spline->Update();

    vtkPolyData* resampled = spline->GetOutput();
    if (resampled->GetNumberOfPoints() <= 2 || !resampled->GetLines())
        return {};
    std::vector<std::vector<Point3>> polylines;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* lines = resampled->GetLines();
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c) {
        lines->GetCellAtId(c, ids);
        if (ids->GetNumberOfIds() < 3)
            continue;
        std::vector<Point3> line;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            Point3 p;
            resampled->GetPoint(ids->GetId(k), p.data());
            line.push_back(p);
        }
        polylines.push_back(std::move(line));
    }
    if (polylines.empty())
        return {};

    const auto basis = planeBasis(normal);
    // Points into polylines, which must therefore stay unchanged until the loop is copied out.
    const std::vector<Point3>* chosen = nullptr;
    // Starting below zero lets a closed line of zero area still be chosen; on equal areas the
    // earlier line stays.
    double bestArea = -1.0;
    std::vector<std::vector<Point3>> open;
    for (const auto& line : polylines) {
        const double gap = norm(minus(line.front(), line.back()));
        // A line counts as closed when its ends are nearer than 2% of its length, or than 2 if
        // that is more: 6 for a length of 300, 2 for a length of 50.
        if (gap < std::max(0.02 * polylineLength(line), 2.0)) {
            const double a = basis ? planarArea(line, origin, *basis) : 0.0;
            if (a > bestArea) {
                bestArea = a;
                chosen = &line;
            }
        } else {
            open.push_back(line);
        }
    }
    if (!chosen) {
        std::vector<Point3> joined = joinArcsOnFittedCircle(open, origin, normal);
        if (joined.size() > 2)
            return joined;
        chosen = &polylines.front();
    }
    std::vector<Point3> loop = *chosen;
    // A closed line may repeat its first point at the end; dropping it avoids a zero-length
    // closing edge.
    if (loop.size() > 1 && norm(minus(loop.back(), loop.front())) <= 1e-6)
        loop.pop_back();
    return loop;
}

} // namespace geom
