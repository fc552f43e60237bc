/*
 * Collapses short mesh edges near an outline and rebuilds the triangle list from what is left.
 * outlineMergeTargets gives the points near the outline dense indices, then checks the hits of a
 * radius search against the mesh edges gathered by outlineEdgesBetween, so closeness alone does
 * not merge two points. Its table maps each input point to its survivor.
 * mergeShortEdgesAlongOutline sends the triangles through that table and numbers the survivors as
 * the triangles reach them.
 */
#include "tools/geom/OutlineEdgeMerge.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unordered_set>
#include <vector>

namespace {

// Larger index in the upper 32 bits, smaller in the lower, so an edge has one key whichever way a
// polygon runs along it: (2, 5) and (5, 2) both give 5 * 2^32 + 2. Both must be non-negative and
// below 2^32, or the halves would overlap.
std::uint64_t outlineEdgeKey(vtkIdType a, vtkIdType b)
{
    return (static_cast<std::uint64_t>(std::max(a, b)) << 32) | static_cast<std::uint64_t>(std::min(a, b));
}

/// The edges of `mesh`'s polygons whose both ends have an index in `nearIndex`
/// (-1: not near), keyed by those indices.
std::unordered_set<std::uint64_t> outlineEdgesBetween(vtkPolyData* mesh, const std::vector<vtkIdType>& nearIndex)
{
    std::unordered_set<std::uint64_t> edges;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    vtkIdType size = 0;
    const vtkIdType* corners = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(size, corners);
        for (vtkIdType c = 0; c < size; ++c) {
            const vtkIdType a = nearIndex[static_cast<std::size_t>(corners[c])];
            // The modulo closes the loop: in a triangle, the corner after c = 2 is (2 + 1) % 3 =
            // 0.
            const vtkIdType b = nearIndex[static_cast<std::size_t>(corners[(c + 1) % size])];
            if (a >= 0 && b >= 0)
                edges.insert(outlineEdgeKey(a, b));
        }
    }
    return edges;
}

/// Per point of `mesh`, the point it is merged into (itself when kept).
std::vector<vtkIdType> outlineMergeTargets(vtkPolyData* mesh, std::span<const double> field, double tolerance)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<vtkIdType> into(static_cast<std::size_t>(n));
    std::iota(into.begin(), into.end(), vtkIdType {0});
    if (tolerance <= 0.0 || field.size() != static_cast<std::size_t>(n))
        return into;
    auto nearPoints = vtkSmartPointer<vtkPoints>::New();
    nearPoints->SetDataTypeToDouble();
    std::vector<vtkIdType> nearIds;
    std::vector<vtkIdType> nearIndex(static_cast<std::size_t>(n), -1);
    for (vtkIdType i = 0; i < n; ++i)
        if (field[static_cast<std::size_t>(i)] <= 4.0 * tolerance) {
            nearIndex[static_cast<std::size_t>(i)] = static_cast<vtkIdType>(nearIds.size());
            nearIds.push_back(i);
            nearPoints->InsertNextPoint(mesh->GetPoint(i));
        }
    if (nearIds.empty())
        return into;
    // Read from the unmerged mesh, so points that become neighbours only through a collapse are
    // not joined.
    const std::unordered_set<std::uint64_t> edges = outlineEdgesBetween(mesh, nearIndex);
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(nearPoints);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    auto found = vtkSmartPointer<vtkIdList>::New();
    std::vector<char> taken(nearIds.size(), 0);
    // An absorbed point is skipped as a centre, so every target maps to itself and one lookup in
    // the table is enough. With tolerance 1 and linked points at 0, 0.8 and 1.6 in id order, the
    // first takes the second; the third is out of its reach and becomes a centre itself.
    for (std::size_t k = 0; k < nearIds.size(); ++k) {
        if (taken[k])
            continue;
        // The radius search also finds the centre, so it is marked before its hits are examined.
        taken[k] = 1;
        locator->FindPointsWithinRadius(tolerance, nearPoints->GetPoint(static_cast<vtkIdType>(k)), found);
        for (vtkIdType f = 0; f < found->GetNumberOfIds(); ++f) {
            const auto other = static_cast<std::size_t>(found->GetId(f));
            if (!taken[other] && edges.count(outlineEdgeKey(static_cast<vtkIdType>(k), found->GetId(f))) != 0) {
                taken[other] = 1;
                into[static_cast<std::size_t>(nearIds[other])] = nearIds[k];
            }
        }
    }
    return into;
}

} // namespace

namespace geom {

vtkSmartPointer<vtkPolyData> mergeShortEdgesAlongOutline(
    vtkPolyData* clipped, std::span<const double> field, double tolerance)
{
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->SetPoints(vtkSmartPointer<vtkPoints>::New());
    result->SetPolys(vtkSmartPointer<vtkCellArray>::New());
    vtkPoints* points = clipped ? clipped->GetPoints() : nullptr;
    if (points == nullptr || clipped->GetPolys() == nullptr)
        return result;
    const std::vector<vtkIdType> into = outlineMergeTargets(clipped, field, tolerance);
    std::vector<vtkIdType> newId(into.size(), -1);
    auto kept = vtkSmartPointer<vtkPoints>::New();
    kept->SetDataType(points->GetDataType());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateEstimate(clipped->GetPolys()->GetNumberOfCells(), 3);
    auto it = vtk::TakeSmartPointer(clipped->GetPolys()->NewIterator());
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(count, ids);
        if (count != 3)
            continue;
        vtkIdType t[3];
        for (int c = 0; c < 3; ++c)
            t[c] = into[static_cast<std::size_t>(ids[c])];
        // A collapsed edge gives two corners the same target, which leaves no triangle.
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
            continue;
        for (vtkIdType& id : t) {
            vtkIdType& mapped = newId[static_cast<std::size_t>(id)];
            // First use of this survivor: -1 means it has no output id yet, so points that no
            // remaining triangle uses are not copied.
            if (mapped < 0)
                mapped = kept->InsertNextPoint(points->GetPoint(id));
            id = mapped;
        }
        polys->InsertNextCell(3, t);
    }
    result->SetPoints(kept);
    result->SetPolys(polys);
    return result;
}

} // namespace geom
