// Taper mode of VolumeBuilder::closeRim: the two faces approach each other
// near the rims, so the wall thins smoothly toward its edge.
#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <atomic>
#include <numbers>
#include <numeric>
#include <queue>

namespace volume::pipeline::builder_detail {
namespace {

constexpr double kNeckFactor = 0.175;


double perimeterOf(const std::vector<vtkIdType>& loop, const std::vector<Vec>& p)
{
    double sum = 0.0;
    for (std::size_t j = 0; j < loop.size(); ++j)
        sum += length(sub(
            p[static_cast<std::size_t>(loop[(j + 1) % loop.size()])], p[static_cast<std::size_t>(loop[j])]));
    return sum;
}

/// A loop with a jump across the surface (one edge much longer than the rest).
bool hasJump(const std::vector<vtkIdType>& loop, const std::vector<Vec>& p)
{
    std::vector<double> lengths;
    lengths.reserve(loop.size());
    for (std::size_t j = 0; j < loop.size(); ++j)
        lengths.push_back(length(sub(
            p[static_cast<std::size_t>(loop[(j + 1) % loop.size()])], p[static_cast<std::size_t>(loop[j])])));
    const double longest = *std::max_element(lengths.begin(), lengths.end());
    const double perimeter = std::accumulate(lengths.begin(), lengths.end(), 0.0);
    return longest > 5.0 * std::max(upperMedian(lengths), 1e-9) && longest > 0.15 * perimeter;
}

/// Per loop vertex: the distance to where the loop passes close to itself
/// across its own interior (a neck), or a negative value where there is none.
std::vector<double> neckDistances(const std::vector<Vec>& p, double radius)
{
    const std::size_t n = p.size();
    std::vector<double> neck(n, -1.0);
    if (n < 8 || radius <= 0.0)
        return neck;
    std::vector<double> arc(n, 0.0);
    for (std::size_t j = 1; j < n; ++j)
        arc[j] = arc[j - 1] + length(sub(p[j], p[j - 1]));
    const double total = arc[n - 1] + length(sub(p[0], p[n - 1]));
    std::vector<Vec> tangent(n);
    for (std::size_t j = 0; j < n; ++j) {
        const Vec t = sub(p[(j + 1) % n], p[(j + n - 1) % n]);
        const double len = length(t);
        tangent[j] = len < 1e-12 ? Vec {0.0, 0.0, 0.0} : scale(t, 1.0 / len);
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const auto& q : p)
        points->InsertNextPoint(q.data());
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    auto found = vtkSmartPointer<vtkIdList>::New();
    for (std::size_t j = 0; j < n; ++j) {
        locator->FindPointsWithinRadius(radius, p[j].data(), found);
        for (vtkIdType f = 0; f < found->GetNumberOfIds(); ++f) {
            const auto k = static_cast<std::size_t>(found->GetId(f));
            if (k == j)
                continue;
            const Vec diff = sub(p[k], p[j]);
            const double distance = length(diff);
            if (distance < 1e-9)
                continue;
            const double along = std::fabs(arc[j] - arc[k]);
            if (distance >= 0.75 * std::min(along, total - along))
                continue;
            const Vec u = scale(diff, 1.0 / distance);
            if (std::fabs(dot(tangent[j], u)) > 0.6 || std::fabs(dot(tangent[k], u)) > 0.6)
                continue;
            if (neck[j] < 0.0 || distance < neck[j])
                neck[j] = distance;
        }
    }
    return neck;
}

/// Seeds the rim width of one loop (spread factor f) into `width`.
void seedLoopWidths(const std::vector<vtkIdType>& loop, double f, double cap, const std::vector<Vec>& inner,
    const std::vector<Vec>& outer, std::vector<double>& width, std::vector<unsigned char>& seeded)
{
    std::vector<Vec> p;
    std::vector<double> walls;
    for (const vtkIdType id : loop) {
        const auto i = static_cast<std::size_t>(id);
        p.push_back(inner[i]);
        walls.push_back(length(sub(outer[i], inner[i])));
    }
    const double perimeter = perimeterOf(loop, inner);
    const double b = std::min({0.35 * perimeter / (2.0 * std::numbers::pi), 0.4 * upperMedian(walls), cap});
    if (b <= 1e-9)
        return;
    const auto neck = neckDistances(p, b * f / kNeckFactor);
    for (std::size_t j = 0; j < loop.size(); ++j) {
        const double wj = neck[j] >= 0.0 ? std::min(b, neck[j] * kNeckFactor / f) : b;
        if (wj <= 1e-9)
            continue;
        const auto i = static_cast<std::size_t>(loop[j]);
        seeded[i] = 1;
        width[i] = std::max(width[i], wj);
    }
}

/// Spreads widths over the surface, losing `slope` per mm, never into blocked points.
void spread(const PointCells& links, const std::vector<Vec>& p, const std::vector<unsigned char>& blocked,
    double slope, std::vector<double>& value)
{
    using Entry = std::pair<double, std::size_t>;
    std::priority_queue<Entry> queue;
    for (std::size_t i = 0; i < value.size(); ++i)
        if (value[i] > 0.0)
            queue.push({value[i], i});
    while (!queue.empty()) {
        const auto [v, i] = queue.top();
        queue.pop();
        if (v < value[i] - 1e-12)
            continue;
        for (std::size_t c = links.start[i]; c < links.start[i + 1]; ++c) {
            const std::size_t cell = links.cells[c];
            for (std::size_t k = links.cellStart[cell]; k < links.cellStart[cell + 1]; ++k) {
                const auto j = static_cast<std::size_t>(links.cellIds[k]);
                if (j == i || blocked[j])
                    continue;
                const double candidate = v - slope * length(sub(p[j], p[i]));
                if (candidate > value[j] + 1e-12) {
                    value[j] = candidate;
                    queue.push({candidate, j});
                }
            }
        }
    }
}

} // namespace

void taperTowardRims(const PointCells& links, const std::vector<geom::DirectedEdge>& edges,
    const std::vector<std::vector<vtkIdType>>& loops, double w0, double bulge, double minWallMm,
    std::vector<Vec>& inner, std::vector<Vec>& outer)
{
    const std::size_t n = inner.size();
    if (n == 0 || loops.empty())
        return;
    const auto label = componentLabels(links, n);
    std::vector<std::size_t> accepted;
    for (std::size_t l = 0; l < loops.size(); ++l)
        if (!hasJump(loops[l], inner))
            accepted.push_back(l);

    // The longest accepted loop of each piece is its main rim.
    std::vector<long> mainOfComponent(
        static_cast<std::size_t>(*std::max_element(label.begin(), label.end()) + 1), -1);
    std::vector<double> mainPerimeter(mainOfComponent.size(), -1.0);
    for (const std::size_t l : accepted) {
        const auto c = static_cast<std::size_t>(label[static_cast<std::size_t>(loops[l].front())]);
        const double perimeter = perimeterOf(loops[l], inner);
        if (mainOfComponent[c] < 0 || perimeter > mainPerimeter[c]) {
            mainOfComponent[c] = static_cast<long>(l);
            mainPerimeter[c] = perimeter;
        }
    }
    const double cap = w0 * bulge;
    if (accepted.empty() || !(cap > 0.0) || n == 0 || outer.size() != n)
        return;

    std::vector<double> mainWidth(n, 0.0), otherWidth(n, 0.0);
    std::vector<unsigned char> seeded(n, 0);
    for (const std::size_t l : accepted) {
        const auto c = static_cast<std::size_t>(label[static_cast<std::size_t>(loops[l].front())]);
        const bool isMain = mainOfComponent[c] == static_cast<long>(l);
        seedLoopWidths(
            loops[l], isMain ? 2.0 : 1.0, cap, inner, outer, isMain ? mainWidth : otherWidth, seeded);
    }
    std::vector<unsigned char> blocked(n, 0);
    for (const auto& [from, to] : edges)
        for (const vtkIdType id : {from, to})
            if (!seeded[static_cast<std::size_t>(id)])
                blocked[static_cast<std::size_t>(id)] = 1;
    spread(links, inner, blocked, 0.5, mainWidth);
    spread(links, inner, blocked, 1.0, otherWidth);

    for (std::size_t i = 0; i < n; ++i) {
        const double s = std::max(mainWidth[i], otherWidth[i]);
        if (s <= 0.0)
            continue;
        const Vec wall = sub(outer[i], inner[i]);
        const double d = length(wall);
        if (d < 1e-9)
            continue;
        // Each face moves by at most 45 % of the wall, and never so far that
        // the wall left between them is thinner than the floor.
        const double room = std::max(0.0, 0.5 * (d - minWallMm));
        const double move = std::min({0.45 * d, s, room});
        if (move <= 0.0)
            continue;
        const Vec pull = scale(wall, move / d);
        inner[i] = add(inner[i], pull);
        outer[i] = sub(outer[i], pull);
    }
}

namespace {

/// The root of `x`'s set in a forest of `parent` links that several threads
/// join at once (joinSets), halving the path on the way.
std::size_t rootOf(std::vector<std::size_t>& parent, std::size_t x)
{
    for (;;) {
        std::size_t up = std::atomic_ref<std::size_t>(parent[x]).load(std::memory_order_relaxed);
        if (up == x)
            return x;
        const std::size_t upper = std::atomic_ref<std::size_t>(parent[up]).load(std::memory_order_relaxed);
        if (upper != up)
            std::atomic_ref<std::size_t>(parent[x]).compare_exchange_weak(up, upper, std::memory_order_relaxed);
        x = upper;
    }
}

/// Joins the sets of `a` and `b`, the higher root under the lower: every
/// set's root stays its lowest point, however the threads' joins interleave.
void joinSets(std::vector<std::size_t>& parent, std::size_t a, std::size_t b)
{
    for (;;) {
        a = rootOf(parent, a);
        b = rootOf(parent, b);
        if (a == b)
            return;
        if (a < b)
            std::swap(a, b);
        std::size_t expected = a;
        if (std::atomic_ref<std::size_t>(parent[a]).compare_exchange_strong(
                expected, b, std::memory_order_relaxed))
            return;
    }
}

} // namespace

std::vector<int> componentLabels(const PointCells& links, std::size_t n, const std::vector<unsigned char>& kept)
{
    const auto keep = [&kept](std::size_t i) { return kept.empty() || kept[i] != 0; };
    std::vector<std::size_t> parent(n);
    parallelFor(n, [&](std::size_t i) { parent[i] = i; });
    // The polygons are joined in parallel, each its kept corners to its
    // first kept one. A piece's root is its lowest point, so numbering the
    // roots in point order numbers the pieces by their lowest points.
    parallelFor(links.cellStart.empty() ? 0 : links.cellStart.size() - 1, [&](std::size_t c) {
        std::size_t first = n;
        for (std::size_t k = links.cellStart[c]; k < links.cellStart[c + 1]; ++k) {
            const auto q = static_cast<std::size_t>(links.cellIds[k]);
            if (!keep(q))
                continue;
            if (first == n)
                first = q;
            else
                joinSets(parent, first, q);
        }
    });
    std::vector<int> label(n, -1);
    int next = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (keep(i) && parent[i] == i)
            label[i] = next++;
    parallelFor(n, [&](std::size_t i) {
        if (keep(i) && label[i] < 0)
            label[i] = label[rootOf(parent, i)];
    });
    return label;
}

} // namespace volume::pipeline::builder_detail
