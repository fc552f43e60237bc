#include "tools/scoliosis/BraceEmboss.h"

#include <vtkCell.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellLocator.h>
#include <vtkCleanPolyData.h>
#include <vtkContourTriangulator.h>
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
#include <cmath>
#include <numbers>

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
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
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
        const auto first = points->GetNumberOfPoints();
        const auto n = static_cast<vtkIdType>(polygon.size());
        for (vtkIdType k = 0; k < n; ++k) {
            const Point2D& p = polygon[static_cast<std::size_t>(reverse ? n - 1 - k : k)];
            points->InsertNextPoint(p.x, p.y, 0.0);
        }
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

/// Steps 4-5: the letters triangulated and extruded to `depth`; null when nothing triangulates.
vtkSmartPointer<vtkPolyData> extrudedLetters(vtkPolyData* flat, double depth)
{
    auto letters = vtkSmartPointer<vtkPolyData>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    letters->SetPoints(flat->GetPoints());
    letters->SetPolys(polys);
    const double normal[3] = {0.0, 0.0, 1.0};
    // The triangulator reports 0 when some contour failed; what it did triangulate still counts.
    vtkContourTriangulator::TriangulateContours(flat, 0, flat->GetNumberOfLines(), polys, normal);
    if (polys->GetNumberOfCells() == 0)
        return nullptr;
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
