// The smoothing kernels (the measurement-preserving smoother, the spike
// removal and the noise estimate) on scans and settings no clinic should hand
// them: hostile meshes, a stray vertex a metre up, parameters that are not
// numbers. Each gives finite points or refuses and leaves the scan exactly as
// it was; none crashes, hangs or throws.

#include "scene/GeometryInputChecks.h"
#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "tools/smoothing/MeshNeighbourhood.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace smoothingbadinput {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

TEST(SmoothingBadInputTest, KernelsRefuseOrStayFiniteOnHostileMeshes)
{
    const auto head = smallHead(3000);
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool unusable = !geom::pointsUsable(c.mesh);

        MeshNoiseReport report;
        ASSERT_NO_THROW(report = estimateSurfaceNoise(c.mesh));
        EXPECT_TRUE(std::isfinite(report.roughness));
        if (unusable)
            EXPECT_FALSE(report.recommendSmoothing || report.pointCount > 0);

        // The smoother and the spike removal work in place: on a copy, which
        // stays byte for byte when they refuse.
        auto smoothed = copyOf(c.mesh);
        MeasurementPreservingSmoother smoother;
        bool taken = false;
        ASSERT_NO_THROW(taken = smoother.trySmooth(smoothed));
        if (unusable) {
            EXPECT_FALSE(taken);
            EXPECT_TRUE(MeshSnapshot::of(smoothed) == before);
        } else {
            EXPECT_EQ(taken, c.mesh->GetNumberOfPoints() > 0);
            EXPECT_TRUE(geom::allPointsFinite(smoothed));
        }

        auto despiked = copyOf(c.mesh);
        std::uint32_t moves = 0;
        ASSERT_NO_THROW(moves = removeSpikes(despiked, 5));
        if (unusable) {
            EXPECT_EQ(moves, 0u);
            EXPECT_TRUE(MeshSnapshot::of(despiked) == before);
        }
        EXPECT_TRUE(geom::allPointsFinite(despiked) || unusable);

        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(SmoothingBadInputTest, SettingsThatAreNotNumbersGiveFinitePoints)
{
    const auto head = smallHead(3000);
    struct Case {
        const char* name;
        void (*set)(SmoothingParameters&);
    };
    const Case cases[] = {
        {"NaN pass band", [](SmoothingParameters& p) { p.passBand = static_cast<float>(kNaN); }},
        {"infinite pass band", [](SmoothingParameters& p) { p.passBand = static_cast<float>(kInf); }},
        {"NaN feature angle", [](SmoothingParameters& p) { p.featureAngle = kNaN; }},
        {"infinite feature angle", [](SmoothingParameters& p) { p.featureAngle = kInf; }},
        {"-infinite feature angle", [](SmoothingParameters& p) { p.featureAngle = -kInf; }},
        {"NaN normal limit",
            [](SmoothingParameters& p) { p.maxNormalDisplacement = static_cast<float>(kNaN); }},
        {"infinite normal limit",
            [](SmoothingParameters& p) { p.maxNormalDisplacement = static_cast<float>(kInf); }},
        {"NaN relaxation",
            [](SmoothingParameters& p) {
                p.laplacianIterations = 5;
                p.laplacianRelaxation = kNaN;
            }},
        {"infinite relaxation, huge iteration counts",
            [](SmoothingParameters& p) {
                p.laplacianIterations = std::numeric_limits<std::int32_t>::max();
                p.iterations = std::numeric_limits<std::int32_t>::max();
                p.laplacianRelaxation = kInf;
            }},
        {"negative iteration count", [](SmoothingParameters& p) { p.iterations = -7; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmoothingParameters parameters;
        c.set(parameters);
        MeasurementPreservingSmoother smoother;
        smoother.setParameters(parameters);
        auto mesh = copyOf(head);
        ASSERT_NO_THROW(EXPECT_TRUE(smoother.trySmooth(mesh)));
        EXPECT_EQ(mesh->GetNumberOfPoints(), head->GetNumberOfPoints());
        EXPECT_TRUE(geom::allPointsFinite(mesh));
    }
}

} // namespace smoothingbadinput
