/*
 * Rebuilds the polygons and strips of a mesh as triangles and keeps the cell data matched to them.
 * A parallel check returns early when nothing needs changing. Otherwise polygons, then strips, are
 * split into one flat corner list, beside a second list naming the old cell of each triangle, and
 * the cell data is copied through that second list. Old cell ids run through vertices, lines,
 * polygons and strips in that order, and both splitting passes number their cells by it.
 */
#include "scene/LoadedFaces.h"

#include "scene/MeshRegions.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <array>
#include <atomic>
#include <vector>

namespace meshio {

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b)
{
    // The result's length is twice the area of the triangle spanned by the two edges, and its
    // direction tells which way that triangle faces: (4,0,0) and (0,3,0) give (0,0,12) for an area
    // of 6.
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Compares exactly, with no tolerance, so a very thin triangle still counts as having area.
bool isZero(const Vec& v) { return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0; }

/// Splits faces into triangles; keeps its scratch objects between faces.
class FaceSplitter {
public:
    explicit FaceSplitter(vtkPoints* points) : m_points(points) {}

    /// Appends the triangles of face `ids` to `out` (point ids, three per
    /// triangle). False, appending nothing, when the face is unusable.
    bool split(const vtkIdType* ids, vtkIdType n, std::vector<vtkIdType>& out)
    {
        // Ids 5,5,7,9,5 become the ring 5,7,9: the loop drops the second 5, and the pass after it
        // drops the last one, which repeats the first across the closing edge.
        m_ring.clear();
        for (vtkIdType k = 0; k < n; ++k) {
            if (m_ring.empty() || m_ring.back() != ids[k])
                m_ring.push_back(ids[k]);
        }
        while (m_ring.size() > 1 && m_ring.back() == m_ring.front())
            m_ring.pop_back();
        // The size test comes first because the collinearity test reads corner 0. Nothing has been
        // appended yet, so returning false leaves `out` as it was.
        if (m_ring.size() < 3 || (m_ring.size() > 3 && allCollinear()))
            return false; // a collinear triangle stays: repairLoadedSurface folds it away
        if (m_ring.size() == 3)
            out.insert(out.end(), m_ring.begin(), m_ring.end());
        else if (m_ring.size() == 4)
            splitQuad(out);
        else
            splitPolygon(out);
        return true;
    }

    /// True when the last face had more than three corners (after removing repeats).
    bool lastWasPolygon() const { return m_ring.size() > 3; }

private:
    Vec point(vtkIdType id) const
    {
        Vec p;
        m_points->GetPoint(id, p.data());
        return p;
    }

    Vec corner(std::size_t k) const { return point(m_ring[k]); }

    /// Zero area: every fan triangle from the first corner is flat, so all
    /// corners of the polygon lie on one line.
    bool allCollinear() const
    {
        const Vec p0 = corner(0);
        for (std::size_t k = 1; k + 1 < m_ring.size(); ++k) {
            if (!isZero(cross(sub(corner(k), p0), sub(corner(k + 1), p0))))
                return false;
        }
        return true;
    }

    // Takes positions in the ring and writes mesh point ids. The ids are compared, not the
    // positions: in the ring 1,2,3,1,4 positions 0 and 3 differ but name the same point. A face
    // can therefore yield fewer triangles than its corner count minus two.
    void emit(std::vector<vtkIdType>& out, std::size_t a, std::size_t b, std::size_t c) const
    {
        if (m_ring[a] == m_ring[b] || m_ring[b] == m_ring[c] || m_ring[a] == m_ring[c])
            return; // a corner repeated further apart: its sliver is no face
        out.insert(out.end(), {m_ring[a], m_ring[b], m_ring[c]});
    }

    void splitQuad(std::vector<vtkIdType>& out) const
    {
        const Vec p[4] = {corner(0), corner(1), corner(2), corner(3)};
        // Each value is the dot product of the normals of the two triangles a diagonal would make,
        // positive when both face the same way. For the corners (0,0), (4,0), (1,1), (0,4),
        // diagonal 0-2 gives 4 * 4 = 16 and diagonal 1-3 gives -8 * 16 = -128, so 0-2 is used.
        const double agree02 = dot(cross(sub(p[1], p[0]), sub(p[2], p[0])), cross(sub(p[2], p[0]), sub(p[3], p[0])));
        const double agree13 = dot(cross(sub(p[2], p[1]), sub(p[3], p[1])), cross(sub(p[3], p[1]), sub(p[0], p[1])));
        bool use02 = false;
        if ((agree02 > 0.0) != (agree13 > 0.0)) {
            use02 = agree02 > 0.0; // the other diagonal lies outside a concave quad
        } else {
            const Vec d02 = sub(p[2], p[0]), d13 = sub(p[3], p[1]);
            // Squared lengths are enough for the comparison; a tie, as in a square, goes to
            // diagonal 0-2.
            use02 = dot(d02, d02) <= dot(d13, d13);
        }
        if (use02) {
            emit(out, 0, 1, 2);
            emit(out, 0, 2, 3);
        } else {
            emit(out, 1, 2, 3);
            emit(out, 1, 3, 0);
        }
    }

    void splitPolygon(std::vector<vtkIdType>& out)
    {
        const auto n = vtkIdType(m_ring.size());
        m_polygon->GetPointIds()->SetNumberOfIds(n);
        m_polygon->GetPoints()->SetNumberOfPoints(n);
        for (vtkIdType k = 0; k < n; ++k) {
            // Ring positions serve as the polygon's point ids, so the ids Triangulate returns
            // index m_ring and can go straight to emit.
            m_polygon->GetPointIds()->SetId(k, k);
            m_polygon->GetPoints()->SetPoint(k, corner(std::size_t(k)).data());
        }
        m_triangles->Reset();
        // A full cut of n corners has n - 2 triangles, so a pentagon must return 9 ids. A shorter
        // list would leave a hole in the face and is discarded for the fan below.
        if (m_polygon->Triangulate(m_triangles) && m_triangles->GetNumberOfIds() == 3 * (n - 2)) {
            for (vtkIdType t = 0; t + 2 < m_triangles->GetNumberOfIds(); t += 3)
                emit(out, std::size_t(m_triangles->GetId(t)), std::size_t(m_triangles->GetId(t + 1)),
                     std::size_t(m_triangles->GetId(t + 2)));
            return;
        }
        // The ear cut gave up (non-planar or self-touching outline): a fan keeps the face.
        for (std::size_t k = 1; k + 1 < m_ring.size(); ++k)
            emit(out, 0, k, k + 1);
    }

    // Not owned: the points must outlive the splitter.
    vtkPoints* m_points;
    // Holds the cleaned corners of the latest face until the next split(), which is what
    // lastWasPolygon() reads.
    std::vector<vtkIdType> m_ring;
    vtkNew<vtkPolygon> m_polygon;
    vtkNew<vtkIdList> m_triangles;
};

/// True when every polygon is a triangle of non-zero area and there are no
/// strips: what a scanner's file almost always holds, checked in parallel.
/// Float and double points are read straight from their array.
bool alreadyClean(vtkPolyData* mesh)
{
    if (mesh->GetNumberOfStrips() > 0)
        return false;
    vtkPoints* points = mesh->GetPoints();
    vtkDataArray* data = points->GetData();
    const float* floats = vtkFloatArray::FastDownCast(data) ? vtkFloatArray::FastDownCast(data)->GetPointer(0) : nullptr;
    const double* doubles
        = vtkDoubleArray::FastDownCast(data) ? vtkDoubleArray::FastDownCast(data)->GetPointer(0) : nullptr;
    const auto point = [&](vtkIdType id, Vec& p) {
        if (floats)
            p = {double(floats[3 * id]), double(floats[3 * id + 1]), double(floats[3 * id + 2])};
        else if (doubles)
            p = {doubles[3 * id], doubles[3 * id + 1], doubles[3 * id + 2]};
        else
            points->GetPoint(id, p.data());
    };
    // Tasks only ever change this from true to false. The relaxed load merely lets the others stop
    // early; the result is read after parallel_for has finished.
    std::atomic<bool> clean {true};
    mesh::withRawCells(mesh->GetPolys(), [&](const auto* offsets, const auto* connectivity, vtkIdType count) {
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, count, 1 << 14), [&](const tbb::blocked_range<vtkIdType>& r) {
                Vec a, b, c;
                for (vtkIdType cell = r.begin(); cell != r.end() && clean.load(std::memory_order_relaxed);
                     ++cell) {
                    const auto first = offsets[cell];
                    if (offsets[cell + 1] - first != 3) {
                        clean = false;
                        return;
                    }
                    point(vtkIdType(connectivity[first]), a);
                    point(vtkIdType(connectivity[first + 1]), b);
                    point(vtkIdType(connectivity[first + 2]), c);
                    // Also catches a triangle with a repeated corner, since two equal corners make
                    // the cross product zero.
                    if (isZero(cross(sub(b, a), sub(c, a)))) {
                        clean = false;
                        return;
                    }
                }
            });
    });
    return clean;
}

/// The new triangles and, for each, the cell id of the face it came from.
struct SplitFaces {
    // Three entries per triangle, so triangle t starts at 3 * t and `origin` is a third as long.
    // Both lists must grow together.
    std::vector<vtkIdType> corners;
    std::vector<vtkIdType> origin;
};

void splitPolys(vtkPolyData* mesh, vtkIdType firstCellId, FaceSplitter& splitter, SplitFaces& faces,
                MeshLoadAdjustments& adjustments)
{
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType cellId = firstCellId;
    // cellId advances in the loop header, so a skipped face still uses up its id. A quad, an
    // unusable face and a triangle starting at cell 0 give the origins 0, 0, 2.
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++cellId) {
        it->GetCurrentCell(n, ids);
        const std::size_t before = faces.corners.size();
        if (!splitter.split(ids, n, faces.corners)) {
            ++adjustments.skippedFaces;
            continue;
        }
        if (splitter.lastWasPolygon())
            ++adjustments.triangulatedFaces;
        faces.origin.insert(faces.origin.end(), (faces.corners.size() - before) / 3, cellId);
    }
}

void splitStrips(vtkPolyData* mesh, vtkIdType firstCellId, SplitFaces& faces, MeshLoadAdjustments& adjustments)
{
    auto it = vtk::TakeSmartPointer(mesh->GetStrips()->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType cellId = firstCellId;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell(), ++cellId) {
        it->GetCurrentCell(n, ids);
        ++adjustments.triangulatedFaces;
        for (vtkIdType k = 0; k + 2 < n; ++k) {
            vtkIdType a = ids[k], b = ids[k + 1];
            const vtkIdType c = ids[k + 2];
            // Each second triangle of a strip runs the other way round. The strip 0,1,2,3 gives
            // 0,1,2 and then 2,1,3; as the parity follows k, a dropped joint does not flip the
            // triangles after it.
            if (k % 2 == 1)
                std::swap(a, b);
            if (a == b || b == c || a == c)
                continue;
            faces.corners.insert(faces.corners.end(), {a, b, c});
            faces.origin.push_back(cellId);
        }
    }
}

} // namespace

void remapLoadedCellData(vtkPolyData* mesh, vtkIdType keptCells, std::span<const vtkIdType> origin)
{
    vtkCellData* input = mesh->GetCellData();
    if (input->GetNumberOfArrays() == 0)
        return;
    // Built apart from the input because several new tuples may read the same old one. With
    // keptCells 5 and origin {5,5,7}, tuples 5 and 6 copy old cell 5 and tuple 7 copies old cell
    // 7.
    vtkNew<vtkCellData> output;
    output->CopyAllocate(input, keptCells + vtkIdType(origin.size()));
    for (vtkIdType c = 0; c < keptCells; ++c)
        output->CopyData(input, c, c);
    for (std::size_t t = 0; t < origin.size(); ++t)
        output->CopyData(input, origin[t], keptCells + vtkIdType(t));
    input->ShallowCopy(output);
}

vtkIdType triangulateLoadedFaces(vtkPolyData* mesh, MeshLoadAdjustments& adjustments)
{
    if (!mesh || !mesh->GetPoints())
        return 0;
    if (alreadyClean(mesh))
        return mesh->GetNumberOfPolys();

    // Also the cell id of the first polygon: with 2 vertices, 3 lines and 10 polygons, polygons
    // start at 5 and strips at 15.
    const vtkIdType keptCells = mesh->GetNumberOfVerts() + mesh->GetNumberOfLines();
    FaceSplitter splitter(mesh->GetPoints());
    SplitFaces faces;
    // Only a starting size: a triangle needs 3 entries for its 3 ids, but a quad needs 6 for its
    // 4, so the list may still grow.
    faces.corners.reserve(std::size_t(mesh->GetPolys()->GetNumberOfConnectivityIds()) + 64);
    splitPolys(mesh, keptCells, splitter, faces, adjustments);
    splitStrips(mesh, keptCells + mesh->GetNumberOfPolys(), faces, adjustments);

    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    triangles->AllocateExact(vtkIdType(faces.origin.size()), vtkIdType(faces.corners.size()));
    for (std::size_t t = 0; t < faces.origin.size(); ++t)
        triangles->InsertNextCell(3, &faces.corners[3 * t]);
    remapLoadedCellData(mesh, keptCells, faces.origin);
    mesh->SetPolys(triangles);
    // Strip triangles now follow the polygon triangles in one array. Emptying the strips keeps
    // them from being counted twice and makes triangle t cell keptCells + t, as the remapped cell
    // data expects.
    mesh->SetStrips(vtkSmartPointer<vtkCellArray>::New());
    // Drops the random-access cell table, which would still describe the old faces if it had been
    // built earlier.
    mesh->DeleteCells();
    return vtkIdType(faces.origin.size());
}

} // namespace meshio
