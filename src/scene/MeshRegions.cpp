/*
 * Finds which cells of a mesh hang together and which points share a position. FlatCells copies
 * the four VTK cell arrays into one list, labelCellRegions joins the points of each cell in a
 * union-find and then numbers the resulting groups cell by cell. Connection goes by point id
 * alone, so surfaces that touch only through duplicate points stay separate regions.
 * coincidentPointIds is independent of this and matches points by exact coordinates, using a
 * parallel sort.
 */
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "scene/MeshRegions.h"

#include <vtkPoints.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <numeric>

namespace mesh {

namespace {

/// Union-find over point ids with path halving and union by lower root.
class PointUnion {
public:
    explicit PointUnion(vtkIdType count) : m_parent(std::size_t(count))
    {
        std::iota(m_parent.begin(), m_parent.end(), vtkIdType(0));
    }
    // Each step points x at its grandparent, shortening the path for later calls. With the chain
    // 3, 2, 1, 0, find(3) links 3 to 1 and returns 0. Because it writes while searching, it must
    // not run concurrently.
    vtkIdType find(vtkIdType x)
    {
        while (m_parent[std::size_t(x)] != x) {
            m_parent[std::size_t(x)] = m_parent[std::size_t(m_parent[std::size_t(x)])];
            x = m_parent[std::size_t(x)];
        }
        return x;
    }
    void join(vtkIdType a, vtkIdType b)
    {
        a = find(a);
        b = find(b);
        // The higher root goes under the lower one, so no parent exceeds its child, no cycle can
        // form and each root is the lowest id of its set.
        if (a != b)
            m_parent[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<vtkIdType> m_parent;
};

/// A total order on doubles that keeps the numeric order of finite values
/// (-0 folded onto +0), so coordinates can be sorted and compared by key.
std::uint64_t orderKey(double v)
{
    // Both zeros compare equal, but their bits differ; without this, points at -0 and +0 would not
    // match.
    if (v == 0.0)
        v = 0.0;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    // Inverting negatives puts larger magnitudes lower, and setting the sign bit lifts positives
    // above them: -2, -1 and 1 give keys starting 3FFF, 400F and BFF0. NaNs get keys too, which
    // keeps the sort's order consistent.
    return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}

} // namespace

FlatCells::FlatCells(vtkPolyData* mesh)
{
    // This order is also VTK's cell id order, so an index in the flat list is the polydata's cell
    // id. The mesh must not be null.
    std::array<vtkCellArray*, 4> kinds {
        mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()};
    vtkIdType cells = 0, size = 0;
    for (vtkCellArray* k : kinds) {
        if (k) {
            cells += k->GetNumberOfCells();
            size += k->GetNumberOfConnectivityIds();
        }
    }
    offsets.resize(std::size_t(cells) + 1);
    ids.resize(std::size_t(size));
    vtkIdType cell = 0, at = 0;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (kinds[k] && kinds[k]->GetNumberOfCells() > 0) {
            withRawCells(kinds[k], [&](const auto* offs, const auto* conn, vtkIdType count) {
                // Starts at 1 because the kind's first offset repeats the end of the kind before.
                // After one single-point vertex cell, a first triangle ends at 1 + 3 = 4.
                for (vtkIdType c = 1; c <= count; ++c)
                    offsets[std::size_t(cell + c)] = at + vtkIdType(offs[c]);
                std::copy(conn, conn + offs[count], ids.begin() + at);
                cell += count;
                at += vtkIdType(offs[count]);
            });
        }
        // Running end per kind; an empty kind repeats the previous value, so 2 lines and 5
        // polygons give 0, 2, 7, 7.
        kindEnd[k] = cell;
    }
}

CellRegions labelCellRegions(vtkPolyData* mesh)
{
    if (!mesh)
        return {};
    return labelCellRegions(FlatCells(mesh), mesh->GetNumberOfPoints());
}

// Numbers regions in the order their first cell appears: triangles (0,1,2), (5,6,7) and (2,3,4)
// get regions 0, 1 and 0.
CellRegions labelCellRegions(const FlatCells& cells, vtkIdType pointCount)
{
    CellRegions regions;
    const vtkIdType cellCount = cells.cellCount();
    regions.regionOfCell.assign(std::size_t(cellCount), -1);
    const auto valid = [pointCount](vtkIdType id) { return id >= 0 && id < pointCount; };
    // Ids that name no point (damaged input) are ignored rather than followed.
    PointUnion points(pointCount);
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const vtkIdType* ids = cells.begin(c);
        const vtkIdType* end = ids + cells.size(c);
        const vtkIdType* first = std::find_if(ids, end, valid);
        for (const vtkIdType* id = first; id < end; ++id) {
            if (valid(*id))
                points.join(*first, *id);
        }
    }
    std::vector<int> regionOfRoot(std::size_t(pointCount), -1);
    // Numbering needs its own pass after all joins, because a late cell can still connect two
    // groups that looked separate.
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const vtkIdType* ids = cells.begin(c);
        const vtkIdType* end = ids + cells.size(c);
        const vtkIdType* first = std::find_if(ids, end, valid);
        // A cell without a usable point becomes a region of its own, so no cell keeps the label
        // -1.
        if (first == end) {
            regions.regionOfCell[std::size_t(c)] = regions.regionCount++;
            continue;
        }
        int& region = regionOfRoot[std::size_t(points.find(*first))];
        if (region < 0)
            region = regions.regionCount++;
        regions.regionOfCell[std::size_t(c)] = region;
    }
    return regions;
}

// Maps each point to the lowest id at exactly the same position, without tolerance: positions A,
// B, A give 0, 1, 0.
std::vector<vtkIdType> coincidentPointIds(vtkPoints* points)
{
    if (!points)
        return {};
    const vtkIdType count = points->GetNumberOfPoints();
    // The keys are sorted with their ids beside them rather than through an
    // index array: the sort then reads memory in order.
    struct Keyed {
        std::uint64_t x, y, z;
        vtkIdType id;
    };
    geom::LargeVector<Keyed> keyed(static_cast<std::size_t>(count));
    tbb::parallel_for(
        tbb::blocked_range<vtkIdType>(0, count, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
            double p[3];
            for (vtkIdType i = r.begin(); i < r.end(); ++i) {
                points->GetPoint(i, p);
                keyed[std::size_t(i)] = {orderKey(p[0]), orderKey(p[1]), orderKey(p[2]), i};
            }
        });
    tbb::parallel_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        if (a.z != b.z)
            return a.z < b.z;
        // The id breaks ties, so the result does not depend on thread timing and each run of equal
        // positions starts with its lowest id.
        return a.id < b.id;
    });
    std::vector<vtkIdType> representative(static_cast<std::size_t>(count));
    vtkIdType first = 0;
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        const Keyed& e = keyed[k];
        if (k == 0 || e.x != keyed[k - 1].x || e.y != keyed[k - 1].y || e.z != keyed[k - 1].z)
            first = e.id;
        representative[std::size_t(e.id)] = first;
    }
    return representative;
}

} // namespace mesh
