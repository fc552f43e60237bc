/*
 * Turns the loose segments of a plane cut into long polylines. A mesh is cut at a height, the
 * resulting line cells are broken into point id pairs, the pairs are chained, and the chains
 * become the line cells of a new polydata over the same points. Chaining works on ids alone and
 * never compares coordinates, so two segments join only where they share a point id. An index from
 * point to segments, built once per call, spares each step of the walk a search through all
 * segments.
 */
#include "scene/SegmentChains.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace mesh {

namespace {

/// The segments meeting each point, in input order (compressed rows).
struct Incidence {
    std::vector<std::size_t> offsets; ///< point p's segments are items[offsets[p] .. offsets[p + 1])
    std::vector<std::size_t> items;
    std::vector<char> doubled; ///< another segment joins the same two points

    // Counts first, then fills. For segments {0,1} and {1,2} over 3 points the counts give offsets
    // 0,1,2,1, the running sum turns them into 0,1,3,4, and items becomes 0,0,1,1: point 1 owns
    // items[1] and items[2], segments 0 and 1.
    Incidence(const std::vector<IdSegment>& segments, const std::vector<char>& usable, vtkIdType pointCount)
        : offsets(static_cast<std::size_t>(pointCount) + 1, 0)
    {
        for (std::size_t s = 0; s < segments.size(); ++s) {
            if (!usable[s])
                continue;
            // Counting one slot further on makes the running sum yield the start of each point's
            // row rather than its end.
            ++offsets[static_cast<std::size_t>(segments[s][0]) + 1];
            ++offsets[static_cast<std::size_t>(segments[s][1]) + 1];
        }
        for (std::size_t p = 1; p < offsets.size(); ++p)
            offsets[p] += offsets[p - 1];
        items.resize(offsets.back());
        // Next free slot of each point's row; a copy, because offsets must keep the row starts for
        // the walk.
        std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
        for (std::size_t s = 0; s < segments.size(); ++s) {
            if (!usable[s])
                continue;
            items[fill[static_cast<std::size_t>(segments[s][0])]++] = s;
            items[fill[static_cast<std::size_t>(segments[s][1])]++] = s;
        }
        markDoubled(segments, usable);
    }

    // Sorts the usable segments by their unordered point pair, so that {3,7} and {7,3} become
    // neighbours and one pass over adjacent entries finds every double. Three or more equal
    // segments are all flagged, since each is compared with the one before it.
    void markDoubled(const std::vector<IdSegment>& segments, const std::vector<char>& usable)
    {
        doubled.assign(segments.size(), 0);
        auto key = [&](std::size_t s) {
            return std::pair(
                std::min(segments[s][0], segments[s][1]), std::max(segments[s][0], segments[s][1]));
        };
        std::vector<std::size_t> order;
        for (std::size_t s = 0; s < segments.size(); ++s) {
            if (usable[s])
                order.push_back(s);
        }
        std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
        for (std::size_t k = 1; k < order.size(); ++k) {
            if (key(order[k]) == key(order[k - 1]))
                doubled[order[k]] = doubled[order[k - 1]] = 1;
        }
    }
};

vtkIdType farEnd(const IdSegment& s, vtkIdType from)
{
    return s[0] == from ? s[1] : s[0];
}

/// Walks on from point `at` (reached from `cameFrom`) over unused segments,
/// appending every point it reaches. Returns true when it stopped on `closeAt`.
bool walk(const std::vector<IdSegment>& segments, const Incidence& incidence, std::vector<char>& used,
    vtkIdType at, vtkIdType cameFrom, vtkIdType closeAt, IdChain& out)
{
    for (;;) {
        // Tested before a step is taken, so a closed chain ends with its first id repeated.
        // Passing -1 switches the test off, as usable ids are never negative.
        if (at == closeAt)
            return true;
        const auto p = static_cast<std::size_t>(at);
        // One past the last segment index stands for "no segment found".
        const std::size_t none = segments.size();
        std::size_t next = none;
        std::size_t onDoubled = none;
        std::size_t turnBack = none;
        for (std::size_t k = incidence.offsets[p]; k < incidence.offsets[p + 1]; ++k) {
            const std::size_t s = incidence.items[k];
            if (used[s])
                continue;
            // Checked before the doubled flag: the twin of the segment just taken is doubled too,
            // but it leads straight back and must rank last.
            if (farEnd(segments[s], at) == cameFrom) {
                turnBack = turnBack == none ? s : turnBack;
            } else if (incidence.doubled[s]) {
                onDoubled = onDoubled == none ? s : onDoubled;
            } else {
                next = s;
                // Rows are in input order, so the first plain segment wins and the rest need no
                // look.
                break;
            }
        }
        next = next != none ? next : (onDoubled != none ? onDoubled : turnBack);
        if (next == segments.size())
            return false;
        // Marking the segment before moving on makes the walk finite: each step uses up one
        // segment, even where the path crosses itself.
        used[next] = 1;
        cameFrom = at;
        at = farEnd(segments[next], at);
        out.push_back(at);
    }
}

} // namespace

std::vector<IdChain> chainSegments(const std::vector<IdSegment>& segments, vtkIdType pointCount)
{
    std::vector<IdChain> chains;
    if (pointCount <= 0)
        return chains;
    std::vector<char> usable(segments.size(), 0);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const IdSegment& seg = segments[s];
        // Both ids index the offsets table later, so the range check has to come before Incidence
        // is built.
        usable[s]
            = seg[0] != seg[1] && seg[0] >= 0 && seg[1] >= 0 && seg[0] < pointCount && seg[1] < pointCount;
    }
    const Incidence incidence(segments, usable, pointCount);
    std::vector<char> used(segments.size(), 0);
    IdChain forward;
    IdChain backward;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        if (!usable[s] || used[s])
            continue;
        used[s] = 1;
        const vtkIdType a = segments[s][0];
        const vtkIdType b = segments[s][1];
        forward.assign(1, b);
        backward.clear();
        // The seed may lie in the middle of an open chain. For {1,2} then {0,1}, the forward walk
        // from 2 finds nothing, the backward walk from 1 collects 0, and the chain becomes 0,1,2.
        // A closed loop such as {0,1},{1,2},{2,0} comes back whole from the forward walk as 1,2,0
        // and gives 0,1,2,0.
        if (!walk(segments, incidence, used, b, a, a, forward))
            walk(segments, incidence, used, a, b, -1, backward);
        IdChain chain;
        chain.reserve(backward.size() + 1 + forward.size());
        // Backward ids were collected moving away from a, so they go in reversed.
        chain.insert(chain.end(), backward.rbegin(), backward.rend());
        chain.push_back(a);
        chain.insert(chain.end(), forward.begin(), forward.end());
        chains.push_back(std::move(chain));
    }
    return chains;
}

vtkSmartPointer<vtkPolyData> joinLineSegments(vtkPolyData* lines)
{
    auto output = vtkSmartPointer<vtkPolyData>::New();
    if (!lines || !lines->GetPoints() || lines->GetNumberOfPoints() == 0)
        return output;
    std::vector<IdSegment> segments;
    if (vtkCellArray* cells = lines->GetLines()) {
        segments.reserve(static_cast<std::size_t>(cells->GetNumberOfConnectivityIds()));
        auto it = vtk::TakeSmartPointer(cells->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            // The ids may point into storage the iterator reuses for the next cell, so they are
            // copied out before it advances.
            it->GetCurrentCell(n, ids);
            // A cell of n ids gives n - 1 segments; one with fewer than two ids gives none.
            for (vtkIdType i = 0; i + 1 < n; ++i)
                segments.push_back({ids[i], ids[i + 1]});
        }
    }
    auto joined = vtkSmartPointer<vtkCellArray>::New();
    for (const IdChain& chain : chainSegments(segments, lines->GetNumberOfPoints())) {
        joined->InsertNextCell(static_cast<vtkIdType>(chain.size()));
        for (vtkIdType id : chain)
            joined->InsertCellPoint(id);
    }
    // The output shares the points object and the point data arrays with the input instead of
    // copying them, so changing their values through one shows in the other. Ids in the chains
    // stay valid because no point is renumbered.
    output->SetPoints(lines->GetPoints());
    output->GetPointData()->PassData(lines->GetPointData());
    output->SetLines(joined);
    return output;
}

vtkSmartPointer<vtkPolyData> horizontalSectionLines(vtkPolyData* mesh, double z)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return vtkSmartPointer<vtkPolyData>::New();
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, z);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    return joinLineSegments(cutter->GetOutput());
}

} // namespace mesh
