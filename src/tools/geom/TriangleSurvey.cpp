#include "tools/geom/TriangleSurvey.h"

#include "tools/geom/CornerFiling.h"
#include "tools/geom/PolyDataCells.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangle.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace geom {

namespace {

/// A corner as the survey files it: its point (less its range's first
/// point), the corners before and after it, its triangle's unit normal.
struct SurveyCorner {
    std::uint32_t point;
    std::uint32_t next;
    std::uint32_t previous;
    double normal[3];
};

/// True when the surface holds triangles only over float or double points,
/// fewer than 2^31 points and 2^32 triangles.
bool surveyable(vtkPolyData* surface)
{
    vtkCellArray* polys = surface ? surface->GetPolys() : nullptr;
    vtkDataArray* coordinates = surface && surface->GetPoints() ? surface->GetPoints()->GetData() : nullptr;
    return polys && coordinates && polydata_cells::noCells(surface->GetVerts())
        && polydata_cells::noCells(surface->GetLines()) && polydata_cells::noCells(surface->GetStrips())
        && surface->GetNumberOfPoints() < (vtkIdType(1) << 31) && polys->GetNumberOfCells() > 0
        && polys->GetNumberOfCells() < (vtkIdType(1) << 32) && polys->IsHomogeneous() == 3
        && (vtkFloatArray::FastDownCast(coordinates) || vtkDoubleArray::FastDownCast(coordinates));
}

/// The survey's pass over the filed corners of one range of points: the
/// normal sums (into `sums` at the range), whether a side leaves a point
/// twice, and the range's boundary sides. A side a -> b lies in the
/// triangle of a corner at a (as its next) and of one at b (as its
/// previous): the uses of the edge {a, b} are counted at its smaller end,
/// among that point's next and previous corners, as the boundary buckets
/// count them; an edge of one use is a boundary side.
template <typename Filed>
bool surveyRange(const Filed& filed, std::size_t r, std::size_t n, double* sums, std::vector<DirectedEdge>& boundary)
{
    const SurveyCorner* first = filed.begin(r);
    const SurveyCorner* last = filed.end(r);
    const std::size_t base = r * Filed::kSpan;
    const std::size_t count = filed.pointsOf(r, n);
    const std::vector<std::size_t> start = filed.sumNormals(r, count, sums + 3 * base);
    const auto corners = static_cast<std::size_t>(last - first);
    std::vector<std::uint32_t> next(corners), previous(corners);
    std::vector<std::size_t> cursor(start.begin(), start.end() - 1);
    for (const SurveyCorner* e = first; e != last; ++e) {
        const std::size_t at = cursor[e->point]++;
        next[at] = e->next;
        previous[at] = e->previous;
    }
    bool oriented = true;
    std::vector<std::uint64_t> sides; // (other end << 1) | (runs from this end), other end above this one
    for (std::size_t i = 0; i < count; ++i) {
        const auto a = static_cast<std::uint32_t>(base + i);
        sides.clear();
        for (std::size_t j = start[i]; j < start[i + 1]; ++j) {
            if (next[j] > a)
                sides.push_back((std::uint64_t(next[j]) << 1) | 1u);
            if (previous[j] > a)
                sides.push_back(std::uint64_t(previous[j]) << 1);
        }
        sortFew(sides.data(), sides.data() + sides.size());
        for (std::size_t j = 0; j < sides.size();) {
            std::size_t k = j + 1;
            while (k < sides.size() && sides[k] >> 1 == sides[j] >> 1)
                ++k;
            if (k - j == 1) {
                const auto b = static_cast<vtkIdType>(sides[j] >> 1);
                boundary.push_back(sides[j] & 1 ? DirectedEdge {a, b} : DirectedEdge {b, a});
            }
            j = k;
        }
        oriented = !repeatsAValue(next.data() + start[i], next.data() + start[i + 1]) && oriented;
    }
    return oriented;
}

template <typename Coord, typename Offset, typename Id>
TriangleSurvey survey(const Coord* xyz, const Offset* offsets, const Id* conn, std::size_t cells, std::size_t n)
{
    TriangleSurvey result;
    result.sideLengths = LargeBuffer<double>(3 * cells);
    double* lengths = result.sideLengths.data();
    using Filed = CornersByPoint<SurveyCorner>;
    const Filed filed = fileCornersByPoint<SurveyCorner>(
        xyz, offsets, conn, cells, n, [lengths](std::size_t c, const Id* ids, double (&v)[3][3], auto&& file) {
            SurveyCorner corner {};
            vtkTriangle::ComputeNormal(v[0], v[1], v[2], corner.normal);
            for (int k = 0; k < 3; ++k) {
                const auto id = static_cast<std::size_t>(ids[k]);
                corner.point = static_cast<std::uint32_t>(id % Filed::kSpan);
                corner.next = static_cast<std::uint32_t>(ids[(k + 1) % 3]);
                corner.previous = static_cast<std::uint32_t>(ids[(k + 2) % 3]);
                file(id, corner);
                const double* p = v[k];
                const double* q = v[(k + 1) % 3];
                double d[3];
                for (int j = 0; j < 3; ++j)
                    d[j] = p[j] - q[j];
                lengths[3 * c + static_cast<std::size_t>(k)] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            }
        });
    TriangleNormalSums sums {LargeBuffer<double>(3 * n), cells};
    std::vector<std::vector<DirectedEdge>> boundary(filed.ranges);
    std::atomic<bool> oriented {true};
    tbb::parallel_for(std::size_t(0), filed.ranges, [&](std::size_t r) {
        if (!surveyRange(filed, r, n, sums.xyz.data(), boundary[r]))
            oriented.store(false, std::memory_order_relaxed);
    });
    for (const auto& part : boundary)
        result.boundaryEdges.insert(result.boundaryEdges.end(), part.begin(), part.end());
    result.orientedManifold = oriented.load();
    if (result.orientedManifold)
        result.normalSums = std::move(sums);
    return result;
}

} // namespace

std::optional<TriangleSurvey> surveyTriangles(vtkPolyData* surface)
{
    if (!surveyable(surface))
        return std::nullopt;
    const auto n = static_cast<std::size_t>(surface->GetNumberOfPoints());
    return polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
        return polydata_cells::withCellArrays(
            surface->GetPolys(), [&](const auto* offsets, const auto* conn, vtkIdType cells) {
                return std::optional<TriangleSurvey>(survey(xyz, offsets, conn, static_cast<std::size_t>(cells), n));
            });
    });
}

vtkSmartPointer<vtkFloatArray> normalsWithAddedTriangles(vtkPolyData* surface, const TriangleNormalSums& base)
{
    const std::size_t basePoints = base.xyz.size() / 3;
    if (!surveyable(surface) || static_cast<std::size_t>(surface->GetNumberOfPoints()) < basePoints
        || static_cast<std::size_t>(surface->GetNumberOfPolys()) < base.triangles)
        return nullptr;
    const auto n = static_cast<std::size_t>(surface->GetNumberOfPoints());
    // The sums of the points the added triangles touch, each from its base
    // sum on, the triangles in order: as the sum over all its triangles in
    // ascending order would continue past the base ones.
    std::unordered_map<std::size_t, std::array<double, 3>> touched;
    polydata_cells::withPointCoordinates(surface->GetPoints(), [&](const auto* xyz) {
        polydata_cells::withCellArrays(surface->GetPolys(), [&](const auto*, const auto* conn, vtkIdType cells) {
            for (auto c = base.triangles; c < static_cast<std::size_t>(cells); ++c) {
                double v[3][3], normal[3];
                for (int j = 0; j < 3; ++j)
                    for (int k = 0; k < 3; ++k)
                        v[j][k] = static_cast<double>(xyz[3 * static_cast<std::size_t>(conn[3 * c + j]) + k]);
                vtkTriangle::ComputeNormal(v[0], v[1], v[2], normal);
                for (int j = 0; j < 3; ++j) {
                    const auto id = static_cast<std::size_t>(conn[3 * c + j]);
                    auto [at, fresh] = touched.try_emplace(id);
                    if (fresh)
                        for (int k = 0; k < 3; ++k)
                            at->second[k] = id < basePoints ? base.xyz[3 * id + k] : 0.0;
                    for (int k = 0; k < 3; ++k)
                        at->second[k] += normal[k];
                }
            }
        });
    });
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    normals->SetNumberOfTuples(static_cast<vtkIdType>(n));
    float* out = normals->GetPointer(0);
    const auto write = [out](std::size_t i, double s[3]) {
        vtkMath::Normalize(s);
        for (int k = 0; k < 3; ++k)
            out[3 * i + static_cast<std::size_t>(k)] = static_cast<float>(s[k]);
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 14), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            double s[3] = {0.0, 0.0, 0.0};
            if (i < basePoints)
                std::copy_n(base.xyz.data() + 3 * i, 3, s);
            write(i, s);
        }
    });
    for (auto& [id, sum] : touched)
        write(id, sum.data());
    return normals;
}

} // namespace geom
