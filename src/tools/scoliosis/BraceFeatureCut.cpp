/*
 * Cuts shaped holes (circles, hexagons, stadiums) through a surface mesh by clipping it against a
 * scalar field that is negative inside the features. FeatureFieldContext hashes the feature
 * centres into a grid, and featureFieldValue reads that grid to evaluate the field at a point. The
 * cut copies the surface as triangles, refines it near the features if it is too coarse, writes
 * the field to the vertices, clips, and keeps the largest body. The preview needs no surface: it
 * draws the same outlines as flat polygons, so shape changes must be made both there and in
 * inPlaneDistance.
 */
#include "tools/scoliosis/BraceFeatureCutter.h"

#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/TorsoBody.h"
#include "tools/geom/FieldRefinement.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace scoliosis {

namespace {

constexpr const char* kFieldArray = "scoliosisFeatureField";
constexpr vtkIdType kCancelPollVertices = 65536;
constexpr std::int64_t kRefinementBudget = 8000000;

double dot3(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross3(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Floors rather than truncates, so cells stay equally wide across zero: with size 10, -5 falls in
// cell -1 and 5 in cell 0.
std::int64_t cellIndex(double coordinate, double size)
{
    return static_cast<std::int64_t>(std::floor(coordinate / size));
}

// Different cells may hash to the same key. That only adds candidates to a bucket, since
// featureFieldValue measures the distance to each one and takes the minimum.
std::int64_t cellKey(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    return (ix * 73856093) ^ (iy * 19349663) ^ (iz * 83492791);
}

/// The feature's reach from its centre: its bounding radius plus its larger half extent.
double reach(const BraceFeature& f)
{
    return std::max(f.halfLength, f.radius) + std::hypot(f.halfLength, f.radius);
}

/// Signed distance from the outline in the feature's plane (negative inside).
double inPlaneDistance(const BraceFeature& f, double x, double y)
{
    switch (f.kind) {
    case FeatureShape::Circle:
        return std::hypot(x, y) - f.radius;
    // The radius reaches the corners, which lie at 0, 60, ... degrees; the side normals lie at 30,
    // 90, ... degrees. The largest projection onto a normal, less the centre-to-side distance, is
    // zero on the outline: for radius 10, the corner (10, 0) gives 8.66 - 8.66. Outside near a
    // corner the value is less than the true distance.
    case FeatureShape::Hexagon: {
        double support = std::numeric_limits<double>::lowest();
        for (double phi = 30.0; phi < 360.0; phi += 60.0) {
            const double a = phi * std::numbers::pi / 180.0;
            support = std::max(support, x * std::cos(a) + y * std::sin(a));
        }
        return support - f.radius * std::cos(std::numbers::pi / 6.0);
    }
    // Distance to the centre segment from -l to l, less the radius. With halfLength 15 and radius
    // 5, l is 10, and the tip (15, 0) gives 5 - 5 = 0. A halfLength not above the radius collapses
    // the segment, leaving a circle.
    case FeatureShape::Stadium: {
        const double l = std::max(f.halfLength - f.radius, 0.0);
        return std::hypot(x - std::clamp(x, -l, l), y) - f.radius;
    }
    }
    return 0.0;
}

/// The working mesh: the surface's points and its polygons and strips as triangles.
vtkSmartPointer<vtkPolyData> triangleMesh(vtkPolyData* surface)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(surface);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(triangles->GetOutput()->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->DeepCopy(triangles->GetOutput()->GetPolys());
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Estimates the edge as the leg of a right isosceles triangle of mean area: 0.5 mm² per triangle
// gives 1 mm. An empty mesh yields 1.0 instead of a division by zero.
double meanEdgeLength(vtkPolyData* mesh)
{
    const vtkIdType cells = mesh->GetNumberOfCells();
    return cells == 0 ? 1.0 : std::sqrt(2.0 * polygonSurfaceArea(mesh) / static_cast<double>(cells));
}

/// Step 6: the field at every vertex as the active scalars, each value kept
/// at least `gap` off the clip value `level` (keptOffTheClipLevel), so the
/// cut needs no merging of points: merging nearby points of a noisy scan
/// joins triangles that share no edge and leaves edges with three or four
/// triangles. False when cancelled.
bool writeField(vtkPolyData* mesh, const FeatureFieldContext& context, double level, double gap,
    const std::atomic<bool>* cancel)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    values->SetName(kFieldArray);
    values->SetNumberOfTuples(n);
    double p[3];
    for (vtkIdType i = 0; i < n; ++i) {
        if (i % kCancelPollVertices == 0 && cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        mesh->GetPoint(i, p);
        values->SetValue(i, keptOffTheClipLevel(featureFieldValue(context, p), level, gap));
    }
    mesh->GetPointData()->AddArray(values);
    mesh->GetPointData()->SetActiveScalars(kFieldArray);
    return true;
}

// Relaxed order is enough because the flag is only polled and no other data is read on the
// strength of it. A null flag means the work cannot be cancelled.
bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

} // namespace

FeatureFieldContext::FeatureFieldContext(const BraceFeatureLayout& layoutIn)
    : layout(layoutIn)
{
    double largest = 0.0;
    for (const BraceFeature& f : layout.features)
        largest = std::max(largest, reach(f));
    // Cells are twice the largest reach wide, so a point near a feature finds its centre in its
    // own or an adjacent cell. The lower bound keeps cellIndex from dividing by zero when there
    // are no features.
    cellSize = std::max(0.001, 2.0 * largest);
    for (std::size_t i = 0; i < layout.features.size(); ++i) {
        const Vec3& c = layout.features[i].center;
        buckets[cellKey(cellIndex(c[0], cellSize), cellIndex(c[1], cellSize), cellIndex(c[2], cellSize))]
            .push_back(static_cast<int>(i));
    }
}

double featureFieldValue(const FeatureFieldContext& context, const double* p)
{
    // The cell size doubles as the upper limit of the field, returned where no feature is near. It
    // is positive, so such points count as wall.
    double v = context.cellSize;
    if (context.buckets.empty())
        return v;
    const std::int64_t ix = cellIndex(p[0], context.cellSize), iy = cellIndex(p[1], context.cellSize),
                       iz = cellIndex(p[2], context.cellSize);
    for (std::int64_t a = -1; a <= 1; ++a)
        for (std::int64_t b = -1; b <= 1; ++b)
            for (std::int64_t c = -1; c <= 1; ++c) {
                const auto bucket = context.buckets.find(cellKey(ix + a, iy + b, iz + c));
                if (bucket == context.buckets.end())
                    continue;
                for (int index : bucket->second) {
                    const BraceFeature& f = context.layout.features[static_cast<std::size_t>(index)];
                    const Vec3 d {p[0] - f.center[0], p[1] - f.center[1], p[2] - f.center[2]};
                    const double x = dot3(d, f.up), y = dot3(d, cross3(f.normal, f.up));
                    const double half = std::max({4.0, f.radius, f.halfLength});
                    // The larger of slab and outline distance bounds each feature to a prism along
                    // its normal; the minimum joins the prisms. For a circle of radius 3, a point
                    // on the axis 2 from the centre gives max(2 - 4, 0 - 3) = -2, inside. The
                    // depth limit spares wall on the far side of the torso. Both axes must be unit
                    // length and perpendicular for these to be distances.
                    v = std::min(v, std::max(std::abs(dot3(d, f.normal)) - half, inPlaneDistance(f, x, y)));
                }
            }
    return v;
}

// Returns an empty mesh for a null surface, a plain copy when there are no features, and null only
// when cancelled.
vtkSmartPointer<vtkPolyData> BraceFeatureCutter::cut(
    vtkPolyData* surface, const BraceFeatureLayout& layout, const std::atomic<bool>* cancel)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    if (surface == nullptr)
        return result;
    if (layout.features.empty()) {
        result->DeepCopy(surface);
        return result;
    }
    vtkSmartPointer<vtkPolyData> mesh = triangleMesh(surface);
    double smallest = std::numeric_limits<double>::max();
    for (const BraceFeature& f : layout.features)
        smallest = std::min(smallest, std::min(f.halfLength, f.radius));
    const FeatureFieldContext context(layout);

    const double edge = meanEdgeLength(mesh);
    // Aims for about three edges across the smallest half extent, but never finer than 0.4, so
    // tiny features do not inflate the mesh.
    const double target = std::max(smallest / 3.0, 0.4);
    if (edge > 1.5 * target) {
        std::vector<FieldFeature> spheres;
        spheres.reserve(layout.features.size());
        for (const BraceFeature& f : layout.features)
            spheres.push_back(
                {f.center, std::hypot(f.halfLength, f.radius) + std::max(f.halfLength, f.radius)});
        // One pass per halving of the edge: smallest 3 gives target 1, and a mean edge of 5 gives
        // ceil(2.32) = 3 passes.
        const int passes = std::clamp(static_cast<int>(std::ceil(std::log2(edge / target))), 1, 6);
        auto refined = clipMeshByField(
            mesh, spheres, [&context](const double* x) { return featureFieldValue(context, x); }, passes,
            kRefinementBudget, 1.5 * target, cancel, 1);
        if (isCancelled(cancel))
            return nullptr;
        // A refinement that failed for another reason leaves the mesh as it was: the clip still cuts it.
        if (refined && refined->GetNumberOfCells() > 0)
            mesh = refined;
    }
    // Clipping slightly inside the outline makes holes marginally smaller. For a smallest extent
    // of 5 the level is -0.05 and the gap 0.025, so no vertex value lies on the level itself.
    const double level = -0.01 * smallest;
    if (!writeField(mesh, context, level, 0.005 * smallest, cancel))
        return nullptr;

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(mesh);
    clip->SetValue(level);
    // Keeps the side above the level, which is the wall, and discards the inside of the features.
    clip->InsideOutOff();
    clip->GenerateClipScalarsOff();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    // Zero tolerance merges only points with identical coordinates; a larger one would join
    // triangles that share no edge.
    clean->SetAbsoluteTolerance(0.0);
    clean->ConvertPolysToLinesOff();
    clean->ConvertLinesToPointsOff();
    clean->Update();
    if (isCancelled(cancel))
        return nullptr;
    // Holes beside a trim line that a scan's noise makes ragged cut off
    // slivers of the wall; they would be loose parts of the brace.
    const TorsoBodyResult body = largestBody(clean->GetOutput());
    result->DeepCopy(body.body ? body.body.GetPointer() : clean->GetOutput());
    result->GetPointData()->RemoveArray(kFieldArray);
    return result;
}

vtkSmartPointer<vtkPolyData> BraceFeatureCutter::previewPolyData(
    const BraceFeatureLayout& layout, double lift)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    std::vector<std::array<double, 2>> outline;
    for (const BraceFeature& f : layout.features) {
        const double r = f.radius;
        // The buffer is reused, so without clearing it a circle or stadium would append to the
        // previous feature's points.
        outline.clear();
        switch (f.kind) {
        case FeatureShape::Circle:
            for (int k = 0; k < 20; ++k)
                outline.push_back({r * std::cos(2.0 * std::numbers::pi * k / 20.0),
                    r * std::sin(2.0 * std::numbers::pi * k / 20.0)});
            break;
        case FeatureShape::Hexagon: {
            const double h = r * std::sqrt(3.0) / 2.0;
            outline = {{r, 0.0}, {r / 2.0, h}, {-r / 2.0, h}, {-r, 0.0}, {-r / 2.0, -h}, {r / 2.0, -h}};
            break;
        }
        case FeatureShape::Stadium: {
            const double l = std::max(f.halfLength - r, 0.0);
            // Nine points per end cap, from (l, r) over (l + r, 0) to (l, -r); the straight sides
            // arise from joining the two caps.
            for (int k = 0; k <= 8; ++k)
                outline.push_back(
                    {l + r * std::sin(k * std::numbers::pi / 8.0), r * std::cos(k * std::numbers::pi / 8.0)});
            for (int k = 0; k <= 8; ++k)
                outline.push_back({-l - r * std::sin(k * std::numbers::pi / 8.0),
                    -r * std::cos(k * std::numbers::pi / 8.0)});
            break;
        }
        }
        const Vec3 side = cross3(f.normal, f.up);
        polys->InsertNextCell(static_cast<vtkIdType>(outline.size()));
        for (const auto& [x, y] : outline) {
            double p[3];
            // Maps the outline back to space on the axes featureFieldValue projects onto, raised
            // by lift along the normal.
            for (int k = 0; k < 3; ++k)
                p[k] = f.center[k] + lift * f.normal[k] + x * f.up[k] + y * side[k];
            polys->InsertCellPoint(points->InsertNextPoint(p));
        }
    }
    auto preview = vtkSmartPointer<vtkPolyData>::New();
    preview->SetPoints(points);
    preview->SetPolys(polys);
    return preview;
}

} // namespace scoliosis
