// The cut kernels (band, loop cut, plane section, curve projection) on
// meshes and curves no crop should meet: hostile meshes, curves with a
// point that is not a number, loops that miss the mesh or cross themselves,
// widths and planes that are not numbers. Each refuses in its own terms
// (null, an invalid band, an empty loop), none crashes, hangs or throws, and
// neither mesh nor curve changes.

#include "tools/cut/CutBandService.h"
#include "tools/cut/SectionLoop.h"
#include "tools/cut/SplineLoopCutService.h"
#include "tools/cut/SurfaceCurve.h"

#include "CutTestShapes.h"
#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// A closed loop round the head at z = 10 mm.
vtkSmartPointer<vtkPolyData> loopRoundTheHead()
{
    return cuttest::circleCurve(0.0, 0.0, 10.0, 85.0, 120, true);
}

TEST(CutBadInputTest, HostileMeshesGiveNoCutAndNoCrash)
{
    const auto head = smallHead(1500);
    const auto loop = loopRoundTheHead();
    for (const NamedMesh& c : hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool refused = c.name.ends_with("point") || c.name.starts_with("stray")
            || c.name.starts_with("huge") || c.name.starts_with("far");

        vtkSmartPointer<vtkPolyData> cut;
        ASSERT_NO_THROW(cut = SplineLoopCutService::cut(c.mesh, loop, {}, 0.0));
        CutBand band;
        ASSERT_NO_THROW(band = CutBandService::buildBand(c.mesh, loop, 1, {}, 1.0));
        std::vector<geom::Point3> section;
        ASSERT_NO_THROW(section = geom::sectionLoopAtPlane(c.mesh, {0.0, 0.0, 10.0}, {0.0, 0.0, 1.0}));
        if (refused) {
            EXPECT_FALSE(cut);
            EXPECT_FALSE(band.valid);
            EXPECT_TRUE(section.empty());
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(CutBadInputTest, CurvesPlanesAndWidthsThatCannotCut)
{
    const auto head = smallHead(1500);
    const MeshSnapshot before = MeshSnapshot::of(head);
    auto nanLoop = loopRoundTheHead();
    nanLoop->GetPoints()->SetPoint(5, kNaN, 0.0, 10.0);
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> curve;
        double width;
        bool cuts; ///< the cut may succeed; otherwise it must refuse
    };
    const Case cases[] = {
        {"loop with a NaN point", nanLoop, 0.0, false},
        {"width NaN", loopRoundTheHead(), kNaN, false},
        {"width infinite", loopRoundTheHead(), std::numeric_limits<double>::infinity(), false},
        {"loop that misses (1 m away)", cuttest::circleCurve(1000.0, 0.0, 10.0, 20.0, 60, true), 0.0, true},
        {"self-crossing loop",
            cuttest::curveThrough(
                {{-90, -90, 10}, {90, 90, 10}, {90, -90, 10}, {-90, 90, 10}, {-90, -90, 10}}),
            0.0, true},
        {"loop closed from two points (A, B, A)",
            cuttest::curveThrough({{-90, 0, 10}, {90, 0, 10}, {-90, 0, 10}}), 0.0, false},
        {"two points", cuttest::straightCurve({0, 0, 80}, {10, 0, 80}, 2), 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot curveBefore = MeshSnapshot::of(c.curve);
        vtkSmartPointer<vtkPolyData> cut;
        ASSERT_NO_THROW(cut = SplineLoopCutService::cut(head, c.curve, {}, c.width));
        if (!c.cuts)
            EXPECT_FALSE(cut);
        EXPECT_TRUE(MeshSnapshot::of(c.curve) == curveBefore);
    }
    EXPECT_FALSE(geom::projectCurveToSurface(head, nanLoop).points);
    EXPECT_TRUE(geom::sectionLoopAtPlane(head, {0.0, 0.0, kNaN}, {0.0, 0.0, 1.0}).empty());
    EXPECT_TRUE(geom::sectionLoopAtPlane(head, {0.0, 0.0, 10.0}, {kNaN, 0.0, 1.0}).empty());
    EXPECT_TRUE(geom::sectionLoopAtPlane(head, {0.0, 0.0, 500.0}, {0.0, 0.0, 1.0}).empty())
        << "a plane that misses";
    EXPECT_TRUE(MeshSnapshot::of(head) == before);
}

} // namespace
