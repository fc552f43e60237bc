#include "tools/scoliosis/BraceEmboss.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/geom/PolygonTriangulation.h"

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellLocator.h>
#include <vtkCleanPolyData.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace scoliosis {

namespace {

constexpr double kWallInsetMm = 0.6; ///< depth of the letters' base inside the shell wall

double signedArea(const Polygon2D& polygon)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point2D& a = polygon[i];
        const Point2D& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * twice;
}

/// Even-odd test of `p` against `polygon` (a ray towards +x).
bool contains(const Polygon2D& polygon, const Point2D& p)
{
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Point2D& a = polygon[i];
        const Point2D& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y + 1e-300) + a.x)
            inside = !inside;
    }
    return inside;
}

/// The polygon without points within 1e-4 mm of their predecessor (nor a last one on the first).
Polygon2D withoutNearDuplicates(const QPolygonF& source, double cx, double cap, double scale)
{
    Polygon2D kept;
    for (const QPointF& q : source) {
        const Point2D p {(q.x() - cx) * scale, -(q.y() + cap / 2.0) * scale};
        if (!kept.empty() && std::hypot(p.x - kept.back().x, p.y - kept.back().y) < 1e-4)
            continue;
        kept.push_back(p);
    }
    if (kept.size() > 1 && std::hypot(kept.back().x - kept.front().x, kept.back().y - kept.front().y) < 1e-4)
        kept.pop_back();
    return kept;
}

/// Steps 2-3: outer contours counter-clockwise, holes clockwise, as closed polylines at z = 0.
vtkSmartPointer<vtkPolyData> orientedOutlines(const std::vector<Polygon2D>& outlines)
{
    std::vector<Polygon2D> oriented;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const Polygon2D& polygon = outlines[i];
        if (polygon.empty())
            continue;
        int depth = 0;
        for (std::size_t j = 0; j < outlines.size(); ++j)
            if (j != i && outlines[j].size() >= 3 && contains(outlines[j], polygon.front()))
                ++depth;
        const bool hole = depth % 2 == 1;
        const double area = signedArea(polygon);
        const bool reverse = hole ? area > 0.0 : !(area > 0.0);
        oriented.push_back(reverse ? Polygon2D(polygon.rbegin(), polygon.rend()) : polygon);
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const Polygon2D& polygon : oriented) {
        const auto first = points->GetNumberOfPoints();
        const auto n = static_cast<vtkIdType>(polygon.size());
        for (const Point2D& p : polygon)
            points->InsertNextPoint(p.x, p.y, 0.0);
        lines->InsertNextCell(n + 1);
        for (vtkIdType k = 0; k < n; ++k)
            lines->InsertCellPoint(first + k);
        lines->InsertCellPoint(first);
    }
    auto flat = vtkSmartPointer<vtkPolyData>::New();
    flat->SetPoints(points);
    flat->SetLines(lines);
    return flat;
}

/// A cap point where the letter's area meets itself only at that point (a
/// glyph's merged pieces touch or cross there): each fan of triangles about
/// it but the first gets a copy of the point `kPinchSeparationMm` towards the
/// fan. Extruded, a point where two fans meet would give the letter an edge
/// shared by four walls.
constexpr double kPinchSeparationMm = 5e-3;

void separatePinchedFans(geom::PolygonRegionTriangulation& caps)
{
    const std::size_t pointCount = caps.points.size();
    std::vector<std::vector<std::size_t>> around(pointCount);
    for (std::size_t t = 0; t < caps.triangles.size(); ++t)
        for (int v : caps.triangles[t])
            around[static_cast<std::size_t>(v)].push_back(t);
    for (std::size_t v = 0; v < pointCount; ++v) {
        const std::vector<std::size_t>& fan = around[v];
        if (fan.size() < 2)
            continue;
        // Fans: triangles about v joined through an edge from v.
        std::vector<int> group(fan.size(), -1);
        int groups = 0;
        for (std::size_t seed = 0; seed < fan.size(); ++seed) {
            if (group[seed] >= 0)
                continue;
            group[seed] = groups;
            std::vector<std::size_t> stack {seed};
            while (!stack.empty()) {
                const std::size_t a = stack.back();
                stack.pop_back();
                for (std::size_t b = 0; b < fan.size(); ++b) {
                    if (group[b] >= 0)
                        continue;
                    int shared = 0;
                    for (int x : caps.triangles[fan[a]])
                        for (int y : caps.triangles[fan[b]])
                            shared += x == y ? 1 : 0;
                    if (shared >= 2) {
                        group[b] = groups;
                        stack.push_back(b);
                    }
                }
            }
            ++groups;
        }
        const std::array<double, 2> p = caps.points[v];
        for (int g = 1; g < groups; ++g) {
            double dx = 0.0, dy = 0.0;
            for (std::size_t k = 0; k < fan.size(); ++k) {
                if (group[k] != g)
                    continue;
                for (int w : caps.triangles[fan[k]]) {
                    dx += caps.points[static_cast<std::size_t>(w)][0] - p[0];
                    dy += caps.points[static_cast<std::size_t>(w)][1] - p[1];
                }
            }
            const double length = std::hypot(dx, dy);
            if (!(length > 0.0))
                continue;
            const int copy = static_cast<int>(caps.points.size());
            caps.points.push_back(
                {p[0] + kPinchSeparationMm * dx / length, p[1] + kPinchSeparationMm * dy / length});
            for (std::size_t k = 0; k < fan.size(); ++k)
                if (group[k] == g)
                    for (int& w : caps.triangles[fan[k]])
                        if (w == static_cast<int>(v))
                            w = copy;
        }
    }
}

/// Steps 4-5: the letters triangulated and extruded to `depth`; null when nothing triangulates.
vtkSmartPointer<vtkPolyData> extrudedLetters(vtkPolyData* flat, double depth)
{
    // The caps: a constrained triangulation of the contours, facing +z. A
    // glyph's corners often line up (the inner corners of an "E"), where an
    // ear-clipping triangulator may lay a diagonal through a third corner and
    // leave a non-manifold cap.
    std::vector<std::vector<std::array<double, 2>>> contours;
    std::vector<vtkIdType> pointIds;
    vtkPoints* flatPoints = flat->GetPoints();
    polydata_cells::forEachCellIn(flat->GetLines(), [&](vtkIdType count, const vtkIdType* ids) {
        if (count > 1 && ids[count - 1] == ids[0])
            --count; // the closing point
        std::vector<std::array<double, 2>> contour;
        for (vtkIdType k = 0; k < count; ++k) {
            double p[3];
            flatPoints->GetPoint(ids[k], p);
            contour.push_back({p[0], p[1]});
            pointIds.push_back(ids[k]);
        }
        contours.push_back(std::move(contour));
    });
    geom::PolygonRegionTriangulation caps = geom::triangulatePolygonRegion(contours);
    if (caps.triangles.empty())
        return nullptr;
    separatePinchedFans(caps);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(flatPoints);
    for (std::size_t i = pointIds.size(); i < caps.points.size(); ++i)
        pointIds.push_back(points->InsertNextPoint(caps.points[i][0], caps.points[i][1], 0.0));
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& t : caps.triangles) {
        const vtkIdType ids[3] = {pointIds[static_cast<std::size_t>(t[0])], pointIds[static_cast<std::size_t>(t[1])],
            pointIds[static_cast<std::size_t>(t[2])]};
        polys->InsertNextCell(3, ids);
    }
    auto letters = vtkSmartPointer<vtkPolyData>::New();
    letters->SetPoints(points);
    letters->SetPolys(polys);
    auto extrude = vtkSmartPointer<vtkLinearExtrusionFilter>::New();
    extrude->SetInputData(letters);
    extrude->SetExtrusionTypeToVectorExtrusion();
    extrude->SetVector(0.0, 0.0, 1.0);
    extrude->SetScaleFactor(depth);
    extrude->CappingOn();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(extrude->GetOutputPort());
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->PointMergingOn();
    // The extrusion keeps the input polygons as its bottom cap facing the same
    // way as the top one, so the body is not consistently oriented; turned
    // outward here, while it is a flat closed slab, it stays so when wrapped.
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(clean->GetOutputPort());
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->ComputePointNormalsOff();
    normals->ComputeCellNormalsOn(); // with neither kind asked for, the filter passes its input through
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(normals->GetOutput());
    out->GetCellData()->Initialize(); // the normals would be stale once the points are wrapped
    return out;
}

bool fail(std::string* error, const char* stage)
{
    if (error != nullptr)
        *error = stage;
    return false;
}

/// Step 6 for one point: false with the stage word when it cannot be placed.
bool wrapPoint(vtkCellLocator* locator, vtkPolyData* shell, const TorsoProfile& profile, double angleDeg,
    double zMm, double* p, std::string* error)
{
    const double h = p[1] + zMm;
    const double r = std::max(profileRadiusAt(profile, h), 20.0);
    double cx = 0.0, cy = 0.0;
    profileCenterAt(profile, cx, cy, h);
    const double theta = p[0] / r + angleDeg * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    double outer[3] = {cx + 3.0 * r * c, cy + 3.0 * r * s, h};
    double axis[3] = {cx, cy, h};
    double t = 0.0, hit[3], pcoords[3];
    int subId = 0;
    vtkIdType cellId = -1;
    if (locator->IntersectWithLine(outer, axis, 1e-4, t, hit, pcoords, subId, cellId) == 0 || cellId < 0)
        return fail(error, "miss");
    if ((hit[0] - cx) * c + (hit[1] - cy) * s <= 0.0)
        return fail(error, "far-side");
    vtkCell* cell = shell->GetCell(cellId);
    if (cell == nullptr || cell->GetNumberOfPoints() < 3)
        return fail(error, "normal");
    double p0[3], p1[3], p2[3];
    shell->GetPoint(cell->GetPointId(0), p0);
    shell->GetPoint(cell->GetPointId(1), p1);
    shell->GetPoint(cell->GetPointId(2), p2);
    const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double v[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (len < 1e-12)
        return fail(error, "normal");
    const double sign = (n[0] * c + n[1] * s < 0.0) ? -1.0 : 1.0;
    const double lift = p[2] - kWallInsetMm;
    for (int k = 0; k < 3; ++k)
        p[k] = hit[k] + lift * sign * n[k] / len;
    return true;
}

} // namespace

std::vector<Polygon2D> embossTextOutlines(const std::string& text, double letterHeightMm)
{
    const QString simplified = QString::fromStdString(text).simplified();
    if (!(letterHeightMm > 0.0) || simplified.isEmpty())
        return {};
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(100);
    font.setWeight(QFont::Bold);
    QPainterPath path;
    path.addText(QPointF(0.0, 0.0), font, simplified);
    // A glyph is filled by winding, and some are drawn from overlapping
    // pieces (the cedilla of "Ç" and "Ş" crosses its letter). Merged into
    // outlines that never cross, they nest by parity as the caps are made.
    path = path.simplified();
    const double capHeight = QFontMetricsF(font).capHeight();
    const double cap = capHeight > 1.0 ? capHeight : 70.0;
    const QRectF box = path.boundingRect();
    const double cx = box.left() + box.width() / 2.0;
    const double scale = letterHeightMm / cap;
    std::vector<Polygon2D> outlines;
    for (const QPolygonF& sub : path.toSubpathPolygons(QTransform())) {
        Polygon2D polygon = withoutNearDuplicates(sub, cx, cap, scale);
        if (polygon.size() >= 3 && std::abs(signedArea(polygon)) > 1e-4)
            outlines.push_back(std::move(polygon));
    }
    return outlines;
}

double outlineMaxAbsX(const std::vector<Polygon2D>& outlines)
{
    double widest = 0.0;
    for (const Polygon2D& polygon : outlines)
        for (const Point2D& p : polygon)
            widest = std::max(widest, std::abs(p.x));
    return widest;
}

vtkSmartPointer<vtkPolyData> buildEmbossMesh(const std::vector<Polygon2D>& outlines, vtkPolyData* shell,
    const TorsoProfile& profile, std::string* error, double angleDeg, double zMm, double reliefMm)
{
    if (shell == nullptr || shell->GetNumberOfCells() == 0 || outlines.empty() || profile.empty()) {
        fail(error, "input");
        return nullptr;
    }
    auto flat = orientedOutlines(outlines);
    auto letters = extrudedLetters(flat, std::max(reliefMm, 0.2) + kWallInsetMm);
    if (!letters) {
        fail(error, "triangulate");
        return nullptr;
    }
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(shell);
    locator->BuildLocator();
    vtkPoints* points = letters->GetPoints();
    double p[3];
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, p);
        if (!wrapPoint(locator, shell, profile, angleDeg, zMm, p, error))
            return nullptr;
        points->SetPoint(i, p);
    }
    points->Modified();
    letters->Modified();
    return letters;
}

} // namespace scoliosis
