/*
 * Lengthens a leg mesh by cutting it at a height, sliding the lower part down and bridging the
 * gap. buildLengthenedMesh checks the input, then lengthenedMesh runs the phases in order:
 * triangles and normals, clipping into two parts, cutting the contour with the same plane,
 * building the bridge from that contour, painting, and welding the pieces into one surface. The
 * contour has to carry normals interpolated from the mesh, because buildBridge bends the wall by
 * them. CancelWatch ties the filters to the caller's flag, and lengthenedMesh looks at that flag
 * after each filter run it starts itself, since an aborted filter leaves partial output.
 */
#include "tools/lowerextremity/geometry/LimbLengtheningGeometry.h"

#include "scene/GeometryInputChecks.h"

#include <vtkAlgorithm.h>
#include <vtkAppendPolyData.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkCommand.h>
#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPlane.h>
#include <vtkPlaneSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace limb {
namespace {

// Upper limit of lengtheningBandCount, so a tiny mean edge length or a huge gap cannot make the
// bridge grow without bound.
constexpr int kMaxBands = 600;

using Vec3 = std::array<double, 3>;

// The test is written as a negated comparison so that a NaN length also ends in the fallback.
Vec3 normalisedOr(const Vec3& v, const Vec3& fallback, double minLength)
{
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(len > minLength))
        return fallback;
    return {v[0] / len, v[1] / len, v[2] / len};
}

/// The upward direction within the surface's tangent plane at each ring point
/// (the z axis where the normal is missing or vertical), smoothed twice.
std::vector<Vec3> ringTangents(vtkPolyData* contour, vtkIdList* ids, vtkIdType count)
{
    vtkDataArray* normals = contour->GetPointData()->GetNormals();
    std::vector<Vec3> t(static_cast<std::size_t>(count), Vec3 {0, 0, 1});
    if (normals) {
        for (vtkIdType i = 0; i < count; ++i) {
            double n[3];
            normals->GetTuple(ids->GetId(i), n);
            // This is z minus its part along the normal, (0,0,1) - n.z * n, which lies in the
            // tangent plane. For n = (0.6, 0, 0.8) it gives (-0.48, 0, 0.36), normalised to (-0.8,
            // 0, 0.6). A vertical normal leaves almost nothing, hence the minimum length.
            const Vec3 up {-n[2] * n[0], -n[2] * n[1], 1.0 - n[2] * n[2]};
            t[i] = normalisedOr(up, Vec3 {0, 0, 1}, 1e-6);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reads from a copy; averaging in place would mix values already smoothed into
        // their neighbours and make the result depend on where the ring starts. Three directions
        // that cancel out keep the middle one.
        const std::vector<Vec3> previous = t;
        for (vtkIdType i = 0; i < count; ++i) {
            const Vec3& a = previous[(i + count - 1) % count];
            const Vec3& b = previous[i];
            const Vec3& c = previous[(i + 1) % count];
            t[i] = normalisedOr({a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]}, b, 1e-9);
        }
    }
    return t;
}

/// The bridge wall between the lower cut edge (cut - gap) and the upper one
/// (cut), one closed ring of Hermite curves per contour polyline.
vtkSmartPointer<vtkPolyData> buildBridge(vtkPolyData* contour, double cut, double gap, int bands)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    vtkDataArray* sourceScalars = contour->GetPointData()->GetScalars();
    vtkSmartPointer<vtkDataArray> scalars;
    // The bridge gets a scalar array of the same type, name and component count as the source,
    // because vtkAppendPolyData keeps only arrays that all its inputs share. Without it the limb
    // would lose its point scalars in the append.
    if (sourceScalars) {
        scalars.TakeReference(sourceScalars->NewInstance());
        scalars->SetName(sourceScalars->GetName());
        scalars->SetNumberOfComponents(sourceScalars->GetNumberOfComponents());
    }
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* lines = contour->GetLines();
    lines->InitTraversal();
    while (lines->GetNextCell(ids)) {
        vtkIdType count = ids->GetNumberOfIds();
        if (count < 2)
            continue;
        // A closed polyline repeats its first point at the end. The repeat is left out of the
        // count, as ringStripTriangles closes the ring by wrapping its index; keeping it would add
        // a column of zero-width quads.
        if (ids->GetId(count - 1) == ids->GetId(0))
            --count;
        if (count < 3)
            continue;
        const std::vector<Vec3> tangents = ringTangents(contour, ids, count);
        // Indices from ringStripTriangles start at 0 for each ring, so they are shifted by the
        // points that earlier contour polylines have already added.
        const vtkIdType offset = points->GetNumberOfPoints();
        for (int k = 0; k <= bands; ++k) {
            const double s = static_cast<double>(k) / bands;
            const double h00 = 2 * s * s * s - 3 * s * s + 1;
            const double h10 = s * s * s - 2 * s * s + s;
            const double h01 = 3 * s * s - 2 * s * s * s;
            const double h11 = s * s * s - s * s;
            for (vtkIdType i = 0; i < count; ++i) {
                double p[3];
                contour->GetPoint(ids->GetId(i), p);
                // The same tangent serves both ends. With z set to the full gap, the height is
                // exactly cut - gap + s * gap, so the bands are evenly spaced. Sideways the curve
                // departs by 0.5 * gap * t * s(1-s)(1-2s): for a gap of 40 and t.x = 0.6 that is
                // +1.125 mm at s = 0.25, 0 at the middle and -1.125 mm at 0.75. Both end rings
                // therefore lie exactly on the contour's x and y, which the later weld relies on.
                const Vec3 m {0.5 * gap * tangents[i][0], 0.5 * gap * tangents[i][1], gap};
                const Vec3 lower {p[0], p[1], cut - gap};
                const Vec3 upper {p[0], p[1], cut};
                double q[3];
                for (int c = 0; c < 3; ++c)
                    q[c] = h00 * lower[c] + h10 * m[c] + h01 * upper[c] + h11 * m[c];
                points->InsertNextPoint(q);
                if (scalars)
                    scalars->InsertNextTuple(sourceScalars->GetTuple(ids->GetId(i)));
            }
        }
        for (const auto& tri : ringStripTriangles(static_cast<int>(count), bands)) {
            const vtkIdType cell[3] = {tri[0] + offset, tri[1] + offset, tri[2] + offset};
            triangles->InsertNextCell(3, cell);
        }
    }
    auto bridge = vtkSmartPointer<vtkPolyData>::New();
    bridge->SetPoints(points);
    bridge->SetPolys(triangles);
    // Scalars are attached only when there is one tuple per point.
    if (scalars && scalars->GetNumberOfTuples() == points->GetNumberOfPoints())
        bridge->GetPointData()->SetScalars(scalars);
    return bridge;
}

// Walks the edges of evenly spaced cells instead of the whole mesh: 10000 cells give a step of 5
// and 2000 cells visited, while below 4000 cells the step is 1 and each cell is read. An edge
// shared by two visited cells counts twice. Returns 0 when no edge was found, which
// lengtheningBandCount turns into one band.
double sampledMeanEdgeLength(vtkPolyData* mesh)
{
    const vtkIdType cells = mesh->GetNumberOfCells();
    const vtkIdType step = std::max<vtkIdType>(1, cells / 2000);
    double total = 0.0;
    long long edges = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cells; c += step) {
        mesh->GetCellPoints(c, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        if (n < 2)
            continue;
        for (vtkIdType i = 0; i < n; ++i) {
            double a[3], b[3];
            mesh->GetPoint(ids->GetId(i), a);
            mesh->GetPoint(ids->GetId((i + 1) % n), b);
            total += std::sqrt(vtkMath::Distance2BetweenPoints(a, b));
            ++edges;
        }
    }
    return edges > 0 ? total / static_cast<double>(edges) : 0.0;
}

} // namespace

int lengtheningBandCount(vtkPolyData* mesh, double gapMm)
{
    const double mean = mesh ? sampledMeanEdgeLength(mesh) : 0.0;
    // The negated comparisons also catch a NaN mean or gap. A gap of 30 mm over a mean edge of 1.5
    // mm gives 20 bands, so the bridge triangles come out about as large as those of the limb.
    if (!(mean > 1e-6) || !std::isfinite(mean) || !(gapMm > 0.0))
        return 1;
    if (!(gapMm / mean < kMaxBands)) // also keeps an infinite gap away from llround
        return kMaxBands;
    const double bands = std::min<double>(std::llround(gapMm / mean), kMaxBands);
    return bands < 2 ? 1 : static_cast<int>(bands);
}

std::vector<std::array<vtkIdType, 3>> ringStripTriangles(int ringSize, int bands)
{
    std::vector<std::array<vtkIdType, 3>> out;
    if (bands <= 0 || ringSize <= 2)
        return out;
    // Widened to vtkIdType before the products below, so that ring size times bands is not
    // computed in int.
    const vtkIdType n = ringSize;
    out.reserve(static_cast<std::size_t>(2 * n * bands));
    for (vtkIdType r = 0; r < bands; ++r) {
        for (vtkIdType j = 0; j < n; ++j) {
            const vtkIdType jn = (j + 1) % n;
            const vtkIdType a = r * n + j, b = r * n + jn, c = (r + 1) * n + jn, d = (r + 1) * n + j;
            // Both splits wind the same way round. With 4 points and one band, quad j = 0 becomes
            // (0,1,5) and (0,5,4), and quad j = 1 becomes (1,2,5) and (2,6,5). The alternation
            // keeps the diagonals from all leaning one way and twisting the look of the wall.
            if ((r + j) % 2 == 0) {
                out.push_back({a, b, c});
                out.push_back({a, c, d});
            } else {
                out.push_back({a, b, d});
                out.push_back({b, c, d});
            }
        }
    }
    return out;
}

vtkSmartPointer<vtkPolyData> translateAlongZ(vtkPolyData* polyData, double dz)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Translate(0.0, 0.0, dz);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy gives the result its own arrays, so painting it later does not touch data held
    // by the filter or the input.
    out->DeepCopy(filter->GetOutput());
    return out;
}

void paintCellColor(vtkPolyData* polyData, unsigned char r, unsigned char g, unsigned char b)
{
    if (!polyData)
        return;
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("Colors");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(polyData->GetNumberOfCells());
    for (vtkIdType i = 0; i < polyData->GetNumberOfCells(); ++i) {
        const unsigned char rgb[3] = {r, g, b};
        colours->SetTypedTuple(i, rgb);
    }
    polyData->GetCellData()->RemoveArray("Colors");
    polyData->GetCellData()->SetScalars(colours);
}

vtkSmartPointer<vtkPolyData> makeCutPlane(vtkPolyData* mesh, double cutHeight)
{
    if (!mesh || !geom::pointsUsable(mesh)
        || !geom::finiteInRange(cutHeight, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm))
        return nullptr;
    double b[6];
    mesh->GetBounds(b);
    const double cx = (b[0] + b[1]) / 2, cy = (b[2] + b[3]) / 2;
    // Half extents: 0.625 on each side makes 1.25 times the full size, so a mesh 200 mm wide gets
    // a quad 250 mm wide. The lower limit of 1 mm keeps a flat or single-point mesh from giving a
    // quad without area.
    const double hx = 0.625 * std::max(b[1] - b[0], 1.0), hy = 0.625 * std::max(b[3] - b[2], 1.0);
    auto plane = vtkSmartPointer<vtkPlaneSource>::New();
    plane->SetResolution(1, 1);
    plane->SetOrigin(cx - hx, cy - hy, cutHeight);
    plane->SetPoint1(cx + hx, cy - hy, cutHeight);
    plane->SetPoint2(cx - hx, cy + hy, cutHeight);
    plane->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(plane->GetOutput());
    return out;
}

namespace {

/// Stops the filters it watches once the flag is set: VTK's filters report
/// progress from inside their loops and look at AbortExecute there.
class CancelWatch {
public:
    // Without a flag no callback is created, and watch and cancelled then do nothing. The callback
    // keeps the raw pointer, so the flag has to outlive the filter runs. The const_cast only
    // serves VTK's void pointer; the flag is read and not written. Relaxed loads are enough
    // because the flag carries no other data with it.
    explicit CancelWatch(const std::atomic<bool>* flag)
        : flag_(flag)
    {
        if (!flag_)
            return;
        callback_ = vtkSmartPointer<vtkCallbackCommand>::New();
        callback_->SetClientData(const_cast<std::atomic<bool>*>(flag_));
        callback_->SetCallback([](vtkObject* caller, unsigned long, void* clientData, void*) {
            if (static_cast<std::atomic<bool>*>(clientData)->load(std::memory_order_relaxed))
                static_cast<vtkAlgorithm*>(caller)->AbortExecuteOn();
        });
    }
    void watch(vtkAlgorithm* filter) const
    {
        if (callback_)
            filter->AddObserver(vtkCommand::ProgressEvent, callback_);
    }
    bool cancelled() const { return flag_ && flag_->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* flag_ = nullptr;
    vtkSmartPointer<vtkCallbackCommand> callback_;
};

/// buildLengthenedMesh on checked input with a positive gap; null once cancelled.
vtkSmartPointer<vtkPolyData> lengthenedMesh(
    vtkPolyData* mesh, double cutHeight, double gapMm, const CancelWatch& cancel)
{
    auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
    triangulate->SetInputData(mesh);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(triangulate->GetOutputPort());
    // Splitting would duplicate points along sharp edges and tear the surface open there, which
    // would break the contour into pieces. The point normals computed here are interpolated by the
    // cutter and end up in ringTangents.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    cancel.watch(triangulate);
    cancel.watch(normals);
    normals->Update();
    if (cancel.cancelled())
        return nullptr;
    vtkPolyData* t = normals->GetOutput();

    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, cutHeight);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(t);
    clip->SetClipFunction(plane);
    clip->GenerateClippedOutputOn();
    cancel.watch(clip);
    clip->Update();
    if (cancel.cancelled())
        return nullptr;
    auto upper = vtkSmartPointer<vtkPolyData>::New();
    // With the plane normal pointing up, the main output is the part above the cut and the clipped
    // output the part below. Only the lower part moves, so the upper one keeps its world position.
    upper->DeepCopy(clip->GetOutput());
    auto lower = translateAlongZ(clip->GetClippedOutput(), -gapMm);

    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(t);
    cutter->SetCutFunction(plane);
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputConnection(cutter->GetOutputPort());
    stripper->JoinContiguousSegmentsOn();
    // buildBridge closes each polyline into a ring of its own, so a contour split by the length
    // limit would produce several false walls.
    stripper->SetMaximumLength(std::numeric_limits<int>::max() / 4); // never split a dense ring
    cancel.watch(cutter);
    cancel.watch(stripper);
    stripper->Update();
    if (cancel.cancelled())
        return nullptr;

    auto bridge = buildBridge(stripper->GetOutput(), cutHeight, gapMm, lengtheningBandCount(t, gapMm));

    paintCellColor(lower, 235, 222, 199);
    paintCellColor(upper, 235, 222, 199);
    paintCellColor(bridge, 255, 140, 0);

    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(lower);
    append->AddInputData(upper);
    // A plane that misses the mesh gives no contour and no bridge cells; the append then gets the
    // two limb parts alone.
    if (bridge->GetNumberOfCells() > 0)
        append->AddInputData(bridge);
    // The bridge's end rings and the clipped edges are separate points at the same places. Merging
    // them makes one connected surface, and that has to come before the normals: consistent
    // orientation spreads over shared edges, and smooth shading across the seam needs shared
    // points.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(1e-4);
    auto finalNormals = vtkSmartPointer<vtkPolyDataNormals>::New();
    finalNormals->SetInputConnection(clean->GetOutputPort());
    finalNormals->SplittingOff();
    finalNormals->ConsistencyOn();
    finalNormals->AutoOrientNormalsOn();
    finalNormals->ComputePointNormalsOn();
    finalNormals->ComputeCellNormalsOff();
    cancel.watch(append);
    cancel.watch(clean);
    cancel.watch(finalNormals);
    finalNormals->Update();
    if (cancel.cancelled())
        return nullptr;

    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(finalNormals->GetOutput());
    if (out->GetCellData()->GetArray("Colors"))
        out->GetCellData()->SetActiveScalars("Colors");
    return out;
}

} // namespace

vtkSmartPointer<vtkPolyData> buildLengthenedMesh(
    vtkPolyData* mesh, double cutHeight, double gapMm, const std::atomic<bool>* cancel)
{
    // The range checks come before the test for a gap of zero or less, so a NaN or far too large
    // negative gap is refused and not answered with a copy.
    if (!mesh || mesh->GetNumberOfPoints() == 0 || !geom::pointsUsable(mesh)
        || !geom::finiteInRange(cutHeight, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm)
        || !geom::finiteInRange(gapMm, -geom::kMaxExtentMm, geom::kMaxExtentMm))
        return nullptr;
    try {
        if (gapMm <= 0.0) {
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(mesh);
            return copy;
        }
        // The temporary CancelWatch lives until the call returns, which covers all filter runs.
        return lengthenedMesh(mesh, cutHeight, gapMm, CancelWatch(cancel));
    } catch (const std::exception&) { // bad_alloc on a huge bridge: no result
        return nullptr;
    }
}

} // namespace limb
