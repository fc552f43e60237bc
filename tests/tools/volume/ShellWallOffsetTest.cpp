// The outer face of a rim-mode wall: the set wall's distance from the
// designed surface along low-pass normals, without folding over itself.
#include "scene/MeshLoadService.h"
#include "support/MeshFactory.h"
#include "tools/geom/TriangleDistanceTree.h"
#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// A 0.65 mm grid 52 mm square bent along x = 26: z = slope *
/// |x - 26|, with `noiseMm` of uniform noise on every coordinate (fixed seed).
vtkSmartPointer<vtkPolyData> crease(double slope, double noiseMm)
{
    auto surface = MeshFactory::flatGrid(80, 80, 0.65);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-noiseMm, noiseMm);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double q[3];
        surface->GetPoint(i, q);
        q[2] = slope * std::abs(q[0] - 26.0);
        if (noiseMm > 0.0)
            for (double& v : q)
                v += noise(rng);
        surface->GetPoints()->SetPoint(i, q);
    }
    return surface;
}

/// `surface` with round holes of 4 mm, 12 mm apart, cut through it (the
/// AFO's hole step).
vtkSmartPointer<vtkPolyData> cutAfoHoles(vtkPolyData* surface)
{
    HoleParams holes;
    holes.minRadiusMm = holes.maxRadiusMm = 4.0;
    holes.bridgeGapMm = 12.0;
    const HoleCutJobResult holed = runHoleCut(surface, holes, {}, {}, nullptr);
    EXPECT_NE(holed.mesh, nullptr) << holed.failure;
    return holed.mesh;
}

} // namespace

// The outer face is offset along normals averaged over about 2 mm; beside
// holes, where a cut leaves a dense band of short edges, they were averaged
// over 1 mm in space instead and turned about twice as fast. Inside a
// right-angled or steeper bend of a noisy scan with holes cut beside it the
// 3 mm wall's offset directions crossed before the wall's distance and the
// outer face folded (60 and 92 crossing triangle pairs). On either side of
// every bend the outer face now stays free of crossings, keeps the set wall
// (within 0.05 mm, the shell's tolerance) 8 mm from the bend, and no outer
// point comes nearer the surface than the wall.
TEST(ShellWallOffsetTest, TheOuterFaceDoesNotFoldInsideABendBesideHoles)
{
    namespace detail = volume::pipeline::builder_detail;
    struct Case {
        const char* name;
        double slope;
        double noiseMm;
        bool holes;
    };
    for (const Case c :
        {Case {"right-angled bend", 1.0, 0.0, false}, Case {"right-angled, noisy scan", 1.0, 0.15, false},
            Case {"right-angled, noisy scan with holes", 1.0, 0.15, true},
            Case {"steep, noisy scan with holes", 2.0, 0.15, true},
            Case {"flat, noisy scan with holes", 0.0, 0.15, true}}) {
        SCOPED_TRACE(c.name);
        for (const double side : {1.0, -1.0}) { // -1: the wall on the bend's inside
            const auto bent = crease(side * c.slope, c.noiseMm);
            const auto surface = c.holes ? cutAfoHoles(bent) : bent;
            ASSERT_NE(surface, nullptr);
            const auto faces = volume::pipeline::VolumeBuilder::build({.surface = surface, .thickness = 3.0});
            ASSERT_NE(faces.inner, nullptr);
            const detail::PointCells links = detail::buildPointCells(faces.inner);
            const std::vector<detail::Vec> inner = detail::readPoints(faces.inner);
            std::vector<detail::Vec> outer = detail::readPoints(faces.outer);
            ASSERT_TRUE(detail::offsetAlongLowPassNormals(links, faces.inner, inner, outer, nullptr));

            auto outerFace = vtkSmartPointer<vtkPolyData>::New();
            detail::writePoints(outerFace, outer);
            outerFace->SetPolys(faces.inner->GetPolys());
            const auto pairs
                = mesh::MeshLoadService {}.detectSelfIntersections(outerFace, {}).intersectingPairs;
            const geom::TriangleDistanceTree tree(faces.inner);
            std::int64_t hint = -1;
            double thinnest = 1e300, worstAway = 0.0;
            for (std::size_t i = 0; i < outer.size(); ++i) {
                const double d = std::sqrt(tree.closestDistance2(outer[i], hint));
                thinnest = std::min(thinnest, d);
                const double x = inner[i][0], y = inner[i][1];
                if (std::abs(x - 26.0) > 8.0 && x > 8.0 && x < 44.0 && y > 8.0 && y < 44.0)
                    worstAway = std::max(worstAway, std::abs(d - 3.0));
            }
            EXPECT_EQ(pairs, 0) << (side > 0.0 ? "wall outside the bend" : "wall inside the bend");
            EXPECT_LT(worstAway, 0.05);
            EXPECT_GT(thinnest, 3.0 - 0.05);
        }
    }
}
