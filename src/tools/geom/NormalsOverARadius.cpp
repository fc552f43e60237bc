#include "tools/geom/NormalsOverARadius.h"

#include "tools/geom/FilterCancel.h"
#include "tools/geom/Vec3Math.h"

#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace geom {

std::vector<std::array<double, 3>> normalsOverARadius(const std::vector<std::array<double, 3>>& at,
    const std::vector<std::size_t>& points, double radius, double spacing,
    const std::vector<std::array<double, 3>>& normal, const std::atomic<bool>* cancel)
{
    using vec3::Vec3;
    std::vector<std::size_t> sample;
    if (spacing > 0.0) {
        // The first point of each cube in point order: the points sorted by
        // cube and then by index, the first of each cube kept, in index order.
        std::vector<std::pair<std::uint64_t, std::size_t>> cubes(at.size());
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, at.size(), 4096),
            [&](const tbb::blocked_range<std::size_t>& range) {
                for (std::size_t i = range.begin(); i != range.end(); ++i) {
                    std::uint64_t key = 0;
                    for (int axis = 0; axis < 3; ++axis)
                        key = (key << 21)
                            | (static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(at[i][axis] / spacing)))
                                & 0x1FFFFF);
                    cubes[i] = {key, i};
                }
            });
        tbb::parallel_sort(cubes.begin(), cubes.end());
        for (std::size_t k = 0; k < cubes.size(); ++k)
            if (k == 0 || cubes[k].first != cubes[k - 1].first)
                sample.push_back(cubes[k].second);
        tbb::parallel_sort(sample.begin(), sample.end());
    }
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    const std::size_t cloudSize = sample.empty() ? at.size() : sample.size();
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(cloudSize));
    double* xyz = coordinates->GetPointer(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cloudSize, 8192),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k)
                std::copy_n(at[sample.empty() ? k : sample[k]].data(), 3, xyz + 3 * k);
        });
    auto positions = vtkSmartPointer<vtkPoints>::New();
    positions->SetData(coordinates);
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(positions);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    std::vector<Vec3> averaged(points.size());
    const double r2 = radius * radius;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, points.size(), 256),
        [&](const tbb::blocked_range<std::size_t>& range) {
            if (cancelled(cancel))
                return;
            auto near = vtkSmartPointer<vtkIdList>::New();
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                const Vec3& p = at[points[k]];
                const Vec3& own = normal[points[k]];
                double centre[3] = {p[0], p[1], p[2]};
                locator->FindPointsWithinRadius(radius, centre, near);
                Vec3 sum {0.0, 0.0, 0.0};
                for (vtkIdType m = 0; m < near->GetNumberOfIds(); ++m) {
                    const auto id = static_cast<std::size_t>(near->GetId(m));
                    const std::size_t j = sample.empty() ? id : sample[id];
                    if (vec3::dot(normal[j], own) < 0.0)
                        continue;
                    const double u = std::max(0.0, 1.0 - vec3::distance2(at[j], p) / r2);
                    sum = vec3::madd(sum, u * u, normal[j]);
                }
                const double len = vec3::norm(sum);
                averaged[k] = len > 1e-300 ? vec3::scale(sum, 1.0 / len) : own;
            }
        });
    if (cancelled(cancel))
        return {};
    return averaged;
}

} // namespace geom
