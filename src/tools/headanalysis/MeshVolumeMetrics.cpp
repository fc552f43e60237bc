/*
 * Computes the volume and surface area of a triangle mesh, whole and divided into front and back
 * at a y level. computeMeshVolumeMetrics brings the input to plain triangles, checks the ids while
 * finding the y extent, places the split and sums both halves in one parallel pass. That order
 * matters, because the later steps read points without bounds checks. Work is cut into fixed
 * blocks whose results are added in block order, so the sums do not depend on thread scheduling.
 * The other public functions work on their own with a plain loop or VTK filters.
 */
#include "tools/headanalysis/MeshVolumeMetrics.h"

#include "tools/geom/PolyDataCells.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkTriangleFilter.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace headanalysis {

namespace {

// Updating the triangle filter also runs the filter behind the port, which must still be alive in
// the caller. The deep copy stands apart from the filter's output once the filter is gone.
vtkSmartPointer<vtkPolyData> triangulatedCopy(vtkAlgorithmOutput* port)
{
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(port);
    triangles->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(triangles->GetOutput());
    return copy;
}

// Cell c spans offsets[c] to offsets[c + 1], so the array needs cells + 1 entries. Offsets 0, 3, 6
// pass, while 0, 3, 7 fail on a second cell of four points. No cells at all counts as true.
template <typename Id> bool allTriangles(const Id* offsets, vtkIdType cells)
{
    for (vtkIdType c = 0; c < cells; ++c) {
        if (offsets[c + 1] - offsets[c] != 3)
            return false;
    }
    return true;
}

/// Triangles as flat arrays: three ids per triangle, coordinates as stored.
template <typename T, typename Id> struct TriangleArrays {
    // Borrowed pointers into the mesh's own arrays: the mesh has to outlive this struct and stay
    // unchanged while it is in use.
    const T* xyz = nullptr;
    const Id* ids = nullptr; ///< 3 x count
    vtkIdType count = 0;
    vtkIdType pointCount = 0;

    // Does not check the id; usedYRange has to accept the mesh before this is called.
    std::array<double, 3> point(Id id) const
    {
        const T* p = xyz + 3 * static_cast<std::size_t>(id);
        return {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])};
    }
};

// Triangles per parallel block. The size is fixed rather than derived from the thread count, so
// the same mesh is always split at the same places and rounds the same way.
constexpr vtkIdType kMetricsBlock = 16384;

/// y extent of the points the cells use (what cleaning keeps); none when a
/// cell refers past the point array or no cell uses a point.
template <typename T, typename Id>
std::optional<std::pair<double, double>> usedYRange(vtkPolyData* mesh, const TriangleArrays<T, Id>& tris)
{
    // Rounds up: 40000 triangles make 3 blocks, the last one holding 7232.
    const vtkIdType blocks = (tris.count + kMetricsBlock - 1) / kMetricsBlock;
    struct Range {
        // The infinities are neutral for min and max, so a block without points would not disturb
        // the merged range.
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        bool ok = true;
    };
    std::vector<Range> partial(static_cast<std::size_t>(blocks));
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, blocks, 1), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType b = r.begin(); b < r.end(); ++b) {
                Range range;
                // The loop walks ids, not triangles, hence the factor 3: block 1 of a large mesh
                // covers ids 49152 to 98303.
                const vtkIdType end = std::min(tris.count, (b + 1) * kMetricsBlock) * 3;
                for (vtkIdType k = b * kMetricsBlock * 3; k < end; ++k) {
                    const Id id = tris.ids[k];
                    if (id < 0 || id >= tris.pointCount) {
                        // The check comes before the coordinate is read. Leaving the block early
                        // is enough, because one failed block discards the whole range.
                        range.ok = false;
                        break;
                    }
                    const double y = static_cast<double>(tris.xyz[3 * static_cast<std::size_t>(id) + 1]);
                    range.lo = std::min(range.lo, y);
                    range.hi = std::max(range.hi, y);
                }
                // Each block writes its own slot, so the workers share nothing that needs a lock.
                partial[static_cast<std::size_t>(b)] = range;
            }
        });
    Range all;
    for (const Range& r : partial) {
        all.ok = all.ok && r.ok;
        all.lo = std::min(all.lo, r.lo);
        all.hi = std::max(all.hi, r.hi);
    }
    bool used = tris.count > 0;
    bool inRange = all.ok;
    // Vertices and lines keep their points through cleaning too.
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines()}) {
        polydata_cells::forEachCellIn(cells, [&](vtkIdType n, const vtkIdType* ids) {
            for (vtkIdType i = 0; i < n; ++i) {
                if (ids[i] < 0 || ids[i] >= tris.pointCount) {
                    // An invalid id is only recorded here; the remaining ids are still visited and
                    // the result is refused after the loops.
                    inRange = false;
                    continue;
                }
                const double y = static_cast<double>(tris.xyz[3 * static_cast<std::size_t>(ids[i]) + 1]);
                all.lo = std::min(all.lo, y);
                all.hi = std::max(all.hi, y);
                used = true;
            }
        });
    }
    if (!used || !inRange)
        return std::nullopt;
    return std::pair {all.lo, all.hi};
}

/// True when the used points hold at least four distinct positions (cleaning
/// merges coincident ones). Stops at the fourth, which is almost at once.
template <typename T, typename Id>
bool fourDistinctPoints(vtkPolyData* mesh, const TriangleArrays<T, Id>& tris)
{
    // Only the first found entries hold values, which is why the search stops at begin() + found.
    std::array<std::array<double, 3>, 4> seen;
    int found = 0;
    // Compares coordinates exactly and returns true on the fourth position. It must not be called
    // again after that, since a new position would be written past the array; the early return and
    // the enough flag see to it.
    auto add = [&](vtkIdType id) {
        const auto p = tris.point(static_cast<Id>(id));
        if (std::find(seen.begin(), seen.begin() + found, p) == seen.begin() + found)
            seen[found++] = p;
        return found == 4;
    };
    for (vtkIdType k = 0; k < 3 * tris.count; ++k) {
        if (add(static_cast<vtkIdType>(tris.ids[k])))
            return true;
    }
    bool enough = false;
    for (vtkCellArray* cells : {mesh->GetVerts(), mesh->GetLines()}) {
        polydata_cells::forEachCellIn(cells, [&](vtkIdType n, const vtkIdType* ids) {
            for (vtkIdType i = 0; i < n && !enough; ++i)
                enough = add(ids[i]);
        });
    }
    return enough;
}

/// Prism volume sums (signed) and areas: [0] whole, [1] front, [2] back.
struct PrismSums {
    // Volumes stay signed while summing, so that downward faces can cancel upward ones; the
    // magnitude is taken only from the finished sums.
    std::array<double, 3> volume {0.0, 0.0, 0.0};
    std::array<double, 3> area {0.0, 0.0, 0.0};
};

using Corner = std::array<double, 3>;

/// Projected signed area x mean height, as signedPrismVolume sums it.
inline double prismTerm(const Corner& p0, const Corner& p1, const Corner& p2)
{
    // Positive for corners running counter-clockwise seen from above. The corners (0,0,3),
    // (1,0,3), (0,1,3) give area 0.5 and volume 1.5, the reverse order gives -1.5, and a vertical
    // triangle gives 0.
    const double area = 0.5 * ((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]));
    return area * (p0[2] + p1[2] + p2[2]) / 3.0;
}

// Half the length of the cross product of two edges, so it is never negative and ignores the
// winding: legs of 3 and 4 at a right angle give 6.
inline double triangleArea(const Corner& p0, const Corner& p1, const Corner& p2)
{
    const double ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
    const double vx = p2[0] - p0[0], vy = p2[1] - p0[1], vz = p2[2] - p0[2];
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

/// Adds a convex piece (3 or 4 corners, in the triangle's winding) as a fan.
inline void addPiece(const Corner* corners, int n, double& volume, double& area)
{
    // Four corners become the triangles 0-1-2 and 0-2-3, which cover the piece exactly because it
    // is convex.
    for (int i = 1; i + 1 < n; ++i) {
        volume += prismTerm(corners[0], corners[i], corners[i + 1]);
        area += triangleArea(corners[0], corners[i], corners[i + 1]);
    }
}

/// One pass over the triangles: whole sums and the two halves at y = splitY,
/// cut as vtkClipPolyData cuts them (the plane function stored as float, a
/// corner is in front when it is above 0, cut points interpolated from the
/// lower end and stored at the points' precision), so the halves equal the
/// measured clip outputs. Fixed blocks, added in block order.
template <typename T, typename Id> PrismSums splitPrismSums(const TriangleArrays<T, Id>& tris, double splitY)
{
    const vtkIdType blocks = (tris.count + kMetricsBlock - 1) / kMetricsBlock;
    std::vector<PrismSums> partial(static_cast<std::size_t>(blocks));
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, blocks, 1), [&](const tbb::blocked_range<vtkIdType>& r) {
            for (vtkIdType b = r.begin(); b < r.end(); ++b) {
                // Summed locally and stored once the block is done, so threads do not keep writing
                // to neighbouring slots.
                PrismSums acc;
                const vtkIdType end = std::min(tris.count, (b + 1) * kMetricsBlock);
                for (vtkIdType c = b * kMetricsBlock; c < end; ++c) {
                    const Id* ids = tris.ids + 3 * c;
                    const Corner p[3] = {tris.point(ids[0]), tris.point(ids[1]), tris.point(ids[2])};
                    const double volume = prismTerm(p[0], p[1], p[2]);
                    const double area = triangleArea(p[0], p[1], p[2]);
                    acc.volume[0] += volume;
                    acc.area[0] += area;
                    double s[3];
                    int front = 0;
                    for (int k = 0; k < 3; ++k) {
                        // The distance is narrowed to float before the sign test, so
                        // classification and interpolation use the same value. A corner exactly on
                        // the split gives 0 and counts as back.
                        s[k] = static_cast<double>(static_cast<float>(p[k][1] - splitY));
                        front += s[k] > 0.0 ? 1 : 0;
                    }
                    // An uncut triangle goes whole to one side, reusing the terms already
                    // computed.
                    if (front == 0 || front == 3) {
                        const int side = front == 3 ? 1 : 2;
                        acc.volume[side] += volume;
                        acc.area[side] += area;
                        continue;
                    }
                    // Four places suffice: the side with one corner gets it plus two cut points,
                    // the side with two corners gets four points in all.
                    Corner frontPiece[4], backPiece[4];
                    int nf = 0, nb = 0;
                    // Walking the edges in order and adding corners and cut points as they come
                    // keeps the triangle's winding in both pieces, which the sign of their volumes
                    // depends on.
                    for (int k = 0; k < 3; ++k) {
                        const int k1 = (k + 1) % 3;
                        const bool inFront = s[k] > 0.0;
                        (inFront ? frontPiece[nf++] : backPiece[nb++]) = p[k];
                        if (inFront == (s[k1] > 0.0))
                            continue;
                        // Always starting from the lower end gives two triangles that share an
                        // edge the same cut point, even though they walk it in opposite
                        // directions.
                        const int lo = s[k] < s[k1] ? k : k1;
                        const int hi = lo == k ? k1 : k;
                        // The ends lie on different sides, so the divisor is above 0. Distances of
                        // -2 and 6 give t = 0.25, a quarter of the way up from the lower end.
                        const double t = (0.0 - s[lo]) / (s[hi] - s[lo]);
                        Corner q;
                        for (int j = 0; j < 3; ++j)
                            q[j] = static_cast<double>(static_cast<T>(p[lo][j] + t * (p[hi][j] - p[lo][j])));
                        // The cut point belongs to both pieces, so they meet along the split
                        // without a gap.
                        frontPiece[nf++] = q;
                        backPiece[nb++] = q;
                    }
                    addPiece(frontPiece, nf, acc.volume[1], acc.area[1]);
                    addPiece(backPiece, nb, acc.volume[2], acc.area[2]);
                }
                partial[static_cast<std::size_t>(b)] = acc;
            }
        });
    PrismSums all;
    // Floating-point sums depend on the order of the additions, so the blocks are merged serially
    // by index.
    for (const PrismSums& p : partial) {
        for (int k = 0; k < 3; ++k) {
            all.volume[k] += p.volume[k];
            all.area[k] += p.area[k];
        }
    }
    return all;
}

// Returns 0 instead of dividing when the back is empty or nearly so; 60 in front and 40 behind
// give 1.5.
double ratio(double front, double back)
{
    return back > 1e-9 ? front / back : 0.0;
}

} // namespace

// Runs serially over the polygons and skips those that are not triangles. The absolute value is
// taken of the whole sum, so reversing the winding of every triangle does not change the result.
double signedPrismVolume(vtkPolyData* mesh)
{
    if (!mesh || !mesh->GetPoints() || !mesh->GetPolys() || mesh->GetPolys()->GetNumberOfCells() == 0)
        return 0.0;
    double sum = 0.0;
    double p0[3];
    double p1[3];
    double p2[3];
    // NewIterator returns a reference the caller owns, and TakeSmartPointer adopts it without
    // counting it twice. A separate iterator also leaves the cell array's built-in traversal
    // position alone.
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        if (n != 3)
            continue;
        mesh->GetPoint(ids[0], p0);
        mesh->GetPoint(ids[1], p1);
        mesh->GetPoint(ids[2], p2);
        const double area = 0.5 * ((p1[0] - p0[0]) * (p2[1] - p0[1]) - (p2[0] - p0[0]) * (p1[1] - p0[1]));
        sum += area * (p0[2] + p1[2] + p2[2]) / 3.0;
    }
    return std::abs(sum);
}

double surfaceArea(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return 0.0;
    vtkNew<vtkMassProperties> mass;
    mass->SetInputData(mesh);
    mass->Update();
    return mass->GetSurfaceArea();
}

vtkSmartPointer<vtkPolyData> clipHalfAtY(vtkPolyData* mesh, double splitY, bool keepFront)
{
    if (!mesh)
        return vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0.0, splitY, 0.0);
    plane->SetNormal(0.0, 1.0, 0.0);
    vtkNew<vtkClipPolyData> clip;
    clip->SetInputData(mesh);
    clip->SetClipFunction(plane);
    // The plane function is y - splitY, and the clipper keeps its positive side by default, which
    // is the front; turning it inside out keeps the back.
    clip->SetInsideOut(keepFront ? 0 : 1);
    clip->GenerateClipScalarsOff();
    return triangulatedCopy(clip->GetOutputPort());
}

MeshVolumeMetrics computeMeshVolumeMetrics(vtkPolyData* mesh, double splitFraction)
{
    MeshVolumeMetrics m;
    if (!mesh || !mesh->GetPoints())
        return m;
    // Refers to the caller's mesh or, further down, to the triangulated copy. The smart pointer
    // keeps either alive while raw array pointers into it are in use.
    vtkSmartPointer<vtkPolyData> source = mesh;
    // Triangles are measured in place: merging coincident points changes none
    // of their areas or volumes. Polygons and strips are cleaned and
    // triangulated first, since cleaning changes how they are cut.
    const bool trianglesOnly = mesh->GetNumberOfStrips() == 0
        && polydata_cells::withCellArrays(mesh->GetPolys(),
            [](const auto* offsets, const auto*, vtkIdType cells) { return allTriangles(offsets, cells); });
    if (!trianglesOnly) {
        vtkNew<vtkCleanPolyData> clean;
        clean->SetInputData(mesh);
        source = triangulatedCopy(clean->GetOutputPort());
    }
    const vtkIdType pointCount = source->GetNumberOfPoints();
    const std::optional<PrismSums> sums
        = polydata_cells::withPointCoordinates(source->GetPoints(), [&](const auto* xyz) {
              return polydata_cells::withCellArrays(source->GetPolys(),
                  [&](const auto* offsets, const auto* connectivity,
                      vtkIdType cells) -> std::optional<PrismSums> {
                      // The triangle filter leaves triangles only.
                      if (!allTriangles(offsets, cells))
                          return std::nullopt;
                      // Ids are checked against the point count of source, not of mesh, because
                      // cleaning can drop and renumber points.
                      const TriangleArrays triangles {xyz, connectivity, cells, pointCount};
                      const std::optional<std::pair<double, double>> yRange = usedYRange(source, triangles);
                      // The range check must stay on the left: it proves the ids valid before
                      // fourDistinctPoints reads coordinates through them.
                      if (!yRange || !fourDistinctPoints(source, triangles))
                          return std::nullopt;
                      // NaN is handled apart because clamp would pass it through. For y from -100
                      // to 100, a fraction of 0.4 puts the split at -20, and 0 puts it at the
                      // lowest used point.
                      const double t = std::isnan(splitFraction) ? 0.0 : std::clamp(splitFraction, 0.0, 1.0);
                      return splitPrismSums(triangles, yRange->first + t * (yRange->second - yRange->first));
                  });
          });
    if (!sums)
        return m;
    // Cubic millimetres are divided by 1000 and square millimetres by 100, so 3500000 mm³ becomes
    // 3500 cm³.
    m.totalVolumeCm3 = std::abs(sums->volume[0]) / 1000.0;
    m.frontVolumeCm3 = std::abs(sums->volume[1]) / 1000.0;
    m.backVolumeCm3 = std::abs(sums->volume[2]) / 1000.0;
    m.surfaceAreaCm2 = sums->area[0] / 100.0;
    m.frontAreaCm2 = sums->area[1] / 100.0;
    m.backAreaCm2 = sums->area[2] / 100.0;
    m.frontBackVolumeRatio = ratio(m.frontVolumeCm3, m.backVolumeCm3);
    m.frontBackAreaRatio = ratio(m.frontAreaCm2, m.backAreaCm2);
    // Area alone is enough: a flat sheet at z = 0 has no prism volume but still counts as
    // measured.
    m.valid = m.totalVolumeCm3 > 0.0 || m.surfaceAreaCm2 > 0.0;
    return m;
}

} // namespace headanalysis
