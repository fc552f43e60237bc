#include "support/SurfaceFolds.h"

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

using P3 = std::array<double, 3>;

/// A turn past 120 degrees: the normals' dot product below this.
constexpr double kFoldCosine = -0.5;

struct Faces {
    std::vector<std::vector<vtkIdType>> ids;
    std::vector<P3> normal; ///< unit, zero when degenerate
    std::vector<P3> centroid;
};

Faces facesOf(vtkPolyData* surface)
{
    Faces faces;
    vtkCellArray* polys = surface ? surface->GetPolys() : nullptr;
    if (!polys)
        return faces;
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        faces.ids.emplace_back(ids, ids + count);
        P3 n {0, 0, 0}, c {0, 0, 0};
        if (count >= 3) {
            double a[3], b[3], d[3];
            surface->GetPoint(ids[0], a);
            surface->GetPoint(ids[1], b);
            surface->GetPoint(ids[2], d);
            const P3 u {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            n = len > 1e-300 ? P3 {n[0] / len, n[1] / len, n[2] / len} : P3 {0, 0, 0};
        }
        for (vtkIdType k = 0; k < count; ++k) {
            double q[3];
            surface->GetPoint(ids[k], q);
            for (int axis = 0; axis < 3; ++axis)
                c[static_cast<std::size_t>(axis)] += q[axis] / static_cast<double>(count);
        }
        faces.normal.push_back(n);
        faces.centroid.push_back(c);
    }
    return faces;
}

double dot(const P3& a, const P3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

long long foldedNeighbourPairs(vtkPolyData* surface)
{
    const Faces faces = facesOf(surface);
    std::map<std::pair<vtkIdType, vtkIdType>, std::vector<std::size_t>> sides;
    for (std::size_t f = 0; f < faces.ids.size(); ++f) {
        const auto& ids = faces.ids[f];
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const vtkIdType a = ids[k], b = ids[(k + 1) % ids.size()];
            sides[{std::min(a, b), std::max(a, b)}].push_back(f);
        }
    }
    long long folded = 0;
    for (const auto& [side, users] : sides)
        for (std::size_t i = 0; i < users.size(); ++i)
            for (std::size_t j = i + 1; j < users.size(); ++j)
                if (dot(faces.normal[users[i]], faces.normal[users[j]]) < kFoldCosine)
                    ++folded;
    return folded;
}

long long facesWithAnOppositeFaceWithin(vtkPolyData* surface, double gapMm)
{
    const Faces faces = facesOf(surface);
    if (faces.ids.empty())
        return 0;
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    auto near = vtkSmartPointer<vtkIdList>::New();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    long long count = 0;
    for (std::size_t f = 0; f < faces.ids.size(); ++f) {
        const P3& c = faces.centroid[f];
        double bounds[6] = {c[0] - gapMm, c[0] + gapMm, c[1] - gapMm, c[1] + gapMm, c[2] - gapMm, c[2] + gapMm};
        locator->FindCellsWithinBounds(bounds, near);
        for (vtkIdType m = 0; m < near->GetNumberOfIds(); ++m) {
            const auto g = static_cast<std::size_t>(near->GetId(m));
            if (g == f || g >= faces.ids.size() || dot(faces.normal[f], faces.normal[g]) >= kFoldCosine)
                continue;
            const auto& a = faces.ids[f];
            const auto& b = faces.ids[g];
            if (std::any_of(a.begin(), a.end(), [&](vtkIdType id) { return std::find(b.begin(), b.end(), id) != b.end(); }))
                continue;
            surface->GetCell(static_cast<vtkIdType>(g), cell);
            double closest[3], pcoords[3], dist2 = 0.0, weights[32];
            int sub = 0;
            P3 x = c;
            if (cell->GetNumberOfPoints() <= 32 && cell->EvaluatePosition(x.data(), closest, sub, pcoords, dist2, weights) >= 0
                && dist2 < gapMm * gapMm) {
                ++count;
                break;
            }
        }
    }
    return count;
}

} // namespace testsupport
