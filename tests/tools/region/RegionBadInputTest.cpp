// The region kernels (selection inside a marker loop, the push along the
// normals, the loop curve drawn on the scan) on scans, markers and values no
// clinic should hand them: hostile meshes, a stray vertex a metre up, markers
// and depths that are not numbers. Each gives a sound result (finite
// everywhere) or refuses in its own terms; none crashes, hangs or throws, and
// no input changes.

#include "scene/GeometryInputChecks.h"
#include "tools/region/RegionLoopSpline.h"
#include "tools/region/RegionPush.h"
#include "tools/region/SelectRegionInsideLoop.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace regionbadinput {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// The small head's surface 45 degrees up its +x side, and its outward
/// normal there: a region on the shoulder of the skull, where a box centre
/// pulled up by a stray vertex lies on the wrong side of the tangent plane.
const RegionPushPoint kCentre {53.0, 0.0, 49.5};
const RegionPushPoint kOutward {0.68, 0.0, 0.73};

/// A ring of eight markers 20 mm around kCentre in its tangent plane.
std::vector<RegionPushPoint> sideLoop()
{
    std::vector<RegionPushPoint> loop;
    for (int k = 0; k < 8; ++k) {
        const double a = 2.0 * M_PI * k / 8.0;
        const double u = 20.0 * std::cos(a), v = 20.0 * std::sin(a);
        loop.push_back({kCentre[0] - 0.73 * v, kCentre[1] + u, kCentre[2] + 0.68 * v});
    }
    return loop;
}

vtkSmartPointer<vtkPoints> asPoints(const std::vector<RegionPushPoint>& loop)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const RegionPushPoint& p : loop)
        points->InsertNextPoint(p.data());
    return points;
}

const std::vector<RegionPushPoint> kLine {{53.0, -5.0, 49.5}, {53.0, 5.0, 49.5}};

/// Mean move of the moved points along kOutward: negative for a push inward.
double meanOutwardMove(vtkPolyData* before, vtkPolyData* after)
{
    double sum = 0.0;
    int moved = 0;
    for (vtkIdType i = 0; i < before->GetNumberOfPoints(); ++i) {
        const double* a = after->GetPoint(i);
        const double* b = before->GetPoint(i);
        const double d
            = (a[0] - b[0]) * kOutward[0] + (a[1] - b[1]) * kOutward[1] + (a[2] - b[2]) * kOutward[2];
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) {
            sum += d;
            ++moved;
        }
    }
    return moved > 0 ? sum / moved : 0.0;
}

TEST(RegionBadInputTest, KernelsRefuseOrStayFiniteOnHostileMeshes)
{
    const auto head = smallHead(3000);
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    const auto loop = sideLoop();
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool unusable = !geom::pointsUsable(c.mesh);

        std::vector<vtkIdType> cells;
        ASSERT_NO_THROW(cells = selectRegionInsideLoop(c.mesh, asPoints(loop)));
        if (unusable)
            EXPECT_TRUE(cells.empty());

        vtkSmartPointer<vtkPolyData> pushed;
        ASSERT_NO_THROW(pushed = pushRegionAlongNormals(c.mesh,
                            cells.empty() ? std::vector<vtkIdType> {0} : cells, loop, kLine, 3.0, 1.0));
        if (unusable)
            EXPECT_FALSE(pushed);
        else
            ASSERT_TRUE(pushed && geom::allPointsFinite(pushed));

        RegionLoopSpline curve;
        curve.setClosed(true);
        ASSERT_NO_THROW(curve.setSurface(c.mesh));
        ASSERT_NO_THROW(curve.setControlPoints(asPoints(loop)));
        if (vtkPolyData* drawn = curve.drawnCurve())
            EXPECT_TRUE(geom::allPointsFinite(drawn));

        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(RegionBadInputTest, MarkersAndValuesThatAreNotNumbersAreRefused)
{
    const auto head = smallHead(3000);
    const MeshSnapshot before = MeshSnapshot::of(head);
    const auto cells = selectRegionInsideLoop(head, asPoints(sideLoop()));
    ASSERT_FALSE(cells.empty());

    struct Case {
        const char* name;
        std::vector<RegionPushPoint> loop, line;
        double depth, profile;
    };
    auto nanLoop = sideLoop();
    nanLoop[3][1] = kNaN;
    auto farLoop = sideLoop();
    farLoop[2][2] = 1e12;
    const Case refused[] = {
        {"NaN depth", sideLoop(), kLine, kNaN, 1.0},
        {"infinite depth", sideLoop(), kLine, kInf, 1.0},
        {"depth of 10 km", sideLoop(), kLine, 1e7, 1.0},
        {"NaN profile", sideLoop(), kLine, 3.0, kNaN},
        {"NaN loop marker", nanLoop, kLine, 3.0, 1.0},
        {"loop marker 1e12 mm away", farLoop, kLine, 3.0, 1.0},
        {"infinite line marker", sideLoop(), {{53.0, 0.0, 49.5}, {kInf, 0.0, 0.0}}, 3.0, 1.0},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(pushRegionAlongNormals(head, cells, c.loop, c.line, c.depth, c.profile));
    }
    EXPECT_TRUE(selectRegionInsideLoop(head, asPoints(nanLoop)).empty());
    EXPECT_TRUE(selectRegionInsideLoop(head, asPoints(farLoop)).empty());

    RegionLoopSpline curve;
    curve.setSurface(head);
    curve.setControlPoints(asPoints(nanLoop));
    EXPECT_FALSE(curve.curveActor()->GetVisibility()) << "a curve through a NaN marker is hidden";
    EXPECT_TRUE(MeshSnapshot::of(head) == before);
}

TEST(RegionBadInputTest, AStrayVertexDoesNotTurnThePushOutward)
{
    // A scanner's stray vertex a metre above the head moves the centre of
    // the bounding box far up; the push must still go into the head.
    const auto head = smallHead(3000);
    const auto stray = strayVertexOneMetreUp(head).mesh;
    const auto loop = sideLoop();
    for (vtkPolyData* mesh : {head.Get(), stray.Get()}) {
        const auto cells = selectRegionInsideLoop(mesh, asPoints(loop));
        ASSERT_FALSE(cells.empty());
        const auto pushed = pushRegionAlongNormals(mesh, cells, loop, kLine, 3.0, 1.0);
        ASSERT_TRUE(pushed);
        EXPECT_LT(meanOutwardMove(mesh, pushed), 0.0) << "a positive depth moves the region inward";
    }
}

} // namespace regionbadinput
