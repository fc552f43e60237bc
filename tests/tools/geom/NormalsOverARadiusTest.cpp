#include "tools/geom/NormalsOverARadius.h"

#include "tools/geom/Vec3Math.h"

#include <gtest/gtest.h>

#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;
namespace vec3 = geom::vec3;

/// The means as the header describes them, summed in the order a
/// vtkStaticPointLocator over the averaged points lists the points within
/// the radius: the order the rounding of the sums follows.
std::vector<Vec3> locatorOrderMeans(
    const std::vector<Vec3>& at, double radius, double spacing, const std::vector<Vec3>& normal)
{
    std::vector<std::size_t> sample;
    if (spacing > 0.0) {
        std::map<std::tuple<long long, long long, long long>, std::size_t> firstOfCube;
        for (std::size_t i = 0; i < at.size(); ++i)
            firstOfCube.try_emplace({static_cast<long long>(std::floor(at[i][0] / spacing)),
                                        static_cast<long long>(std::floor(at[i][1] / spacing)),
                                        static_cast<long long>(std::floor(at[i][2] / spacing))},
                i);
        for (const auto& [cube, first] : firstOfCube)
            sample.push_back(first);
        std::sort(sample.begin(), sample.end());
    } else {
        for (std::size_t i = 0; i < at.size(); ++i)
            sample.push_back(i);
    }
    auto coordinates = vtkSmartPointer<vtkDoubleArray>::New();
    coordinates->SetNumberOfComponents(3);
    for (const std::size_t i : sample)
        coordinates->InsertNextTuple(at[i].data());
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetData(coordinates);
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(cloud);
    locator->BuildLocator();
    std::vector<Vec3> means;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    const double r2 = radius * radius;
    for (std::size_t i = 0; i < at.size(); ++i) {
        locator->FindPointsWithinRadius(radius, at[i].data(), ids);
        Vec3 sum {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const std::size_t j = sample[static_cast<std::size_t>(ids->GetId(k))];
            if (vec3::dot(normal[j], normal[i]) < 0.0)
                continue;
            const double dx = at[i][0] - at[j][0];
            const double dy = at[i][1] - at[j][1];
            const double dz = at[i][2] - at[j][2];
            const double u = std::max(0.0, 1.0 - (dx * dx + dy * dy + dz * dz) / r2);
            sum = vec3::madd(sum, u * u, normal[j]);
        }
        const double len = vec3::norm(sum);
        means.push_back(len > 1e-300 ? vec3::scale(sum, 1.0 / len) : normal[i]);
    }
    return means;
}

// The means are those of the points the locator would list, summed in its
// order, bit for bit: over every point and over one point of each cube, on
// a curved sheet (normals turned against each other in places), a flat one,
// a line, a lattice of coincident points and a single spot, whose bounds
// have no depth, no width or nothing at all, a fan crowding its centre, and
// a lattice as wide as some radii (points exactly a radius apart, on the
// edge of the ball), and a sheet numbered row by row as a mesh numbers its
// points (consecutive points near one another, averaged side by side, and
// jumps at the rows' ends). Radii whose square is a power of two (weights by
// a multiplication) and others (by a division) give the locator's sums
// alike, and so does a filing whose normals are filed after its points,
// with the queries side by side and one at a time.
TEST(NormalsOverARadiusTest, MeansFollowTheLocatorsOrderBitForBit)
{
    struct Cloud {
        std::string name;
        std::vector<Vec3> at;
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<Cloud> clouds(8);
    clouds[0].name = "curved sheet";
    clouds[1].name = "flat sheet";
    clouds[2].name = "line";
    clouds[3].name = "lattice of coincident points";
    clouds[4].name = "single spot";
    clouds[5].name = "fan";
    clouds[6].name = "lattice a radius wide";
    clouds[7].name = "sheet numbered row by row";
    for (int i = 0; i < 1500; ++i) {
        const double u = 20.0 * unit(random);
        const double v = 20.0 * unit(random);
        clouds[0].at.push_back({u, v, 0.02 * (u * u - v * v) + 0.1 * unit(random)});
        clouds[1].at.push_back({u, v, 4.0});
        clouds[2].at.push_back({u, 1.0, -2.0});
        clouds[3].at.push_back({std::round(u / 3.0), std::round(v / 3.0), 0.0});
        clouds[4].at.push_back({7.0, 7.0, 7.0});
        const double turn = 0.0419 * i;
        const double out = 0.5 * (i % 40);
        clouds[5].at.push_back({out * std::cos(turn), out * std::sin(turn), 0.05 * out});
        clouds[6].at.push_back({2.0 * (i % 12), 2.0 * ((i / 12) % 12), 2.0 * (i / 144)});
        const double along = 0.4 * (i % 50) + 0.1 * unit(random);
        const double across = 0.4 * (i / 50) + 0.1 * unit(random);
        clouds[7].at.push_back({along, across, 0.05 * along * across + 0.05 * unit(random)});
    }
    for (const Cloud& cloud : clouds) {
        std::vector<Vec3> normal;
        for (std::size_t i = 0; i < cloud.at.size(); ++i) {
            const Vec3 n {0.3 * unit(random), 0.3 * unit(random), i % 17 == 0 ? -1.0 : 1.0};
            normal.push_back(vec3::scale(n, 1.0 / vec3::norm(n)));
        }
        std::vector<std::size_t> all(cloud.at.size());
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        for (const double spacing : {0.0, 0.7, 2.5}) {
            geom::NormalsNearby filedLater(cloud.at, spacing);
            filedLater.fileNormals(normal);
            for (const double radius : {1.5, 6.0, 2.0, 0.5}) {
                const std::vector<Vec3> got = geom::normalsOverARadius(cloud.at, all, radius, spacing, normal);
                const std::vector<Vec3> later = filedLater.average(cloud.at, all, radius, normal);
                const std::vector<Vec3> oneByOne
                    = filedLater.average(cloud.at, all, radius, normal, nullptr, geom::NormalsNearby::Lanes::One);
                const std::vector<Vec3> want = locatorOrderMeans(cloud.at, radius, spacing, normal);
                ASSERT_EQ(got.size(), want.size());
                ASSERT_EQ(later.size(), want.size());
                ASSERT_EQ(oneByOne.size(), want.size());
                std::size_t differing = 0;
                std::size_t differingLater = 0;
                std::size_t differingOneByOne = 0;
                for (std::size_t i = 0; i < got.size(); ++i) {
                    differing += got[i] != want[i] ? 1 : 0;
                    differingLater += later[i] != want[i] ? 1 : 0;
                    differingOneByOne += oneByOne[i] != want[i] ? 1 : 0;
                }
                EXPECT_EQ(differing, 0u) << cloud.name << ", spacing " << spacing << ", radius " << radius;
                EXPECT_EQ(differingLater, 0u)
                    << cloud.name << ", spacing " << spacing << ", radius " << radius << ", normals filed later";
                EXPECT_EQ(differingOneByOne, 0u)
                    << cloud.name << ", spacing " << spacing << ", radius " << radius << ", one at a time";
            }
        }
    }
}

} // namespace
