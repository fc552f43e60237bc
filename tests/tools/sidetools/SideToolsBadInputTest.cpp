// The side tools' kernels (lasso cleanup, the local smooth, inflate and
// density brushes, the measurements) on scans and values no clinic should
// hand them: hostile meshes, a stray vertex a metre up, picks, stamps and
// projections that are not numbers. Each gives a finite result or refuses in
// its own terms; none crashes, hangs or throws, and no input changes.

#include "scene/GeometryInputChecks.h"
#include "tools/sculpt/Brush.h"
#include "tools/sidetools/LassoCleanup.h"
#include "tools/sidetools/LocalInflateEngine.h"
#include "tools/sidetools/LocalRemeshEngine.h"
#include "tools/sidetools/LocalSmoothEngine.h"
#include "tools/sidetools/MeasureKernels.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace sidetoolsbadinput {

using namespace testsupport::badinput;
using measuretool::Point3;

// Feeds the same set of kernels from two sides: the first test varies the mesh and keeps the
// arguments ordinary, the second keeps a sound head and spoils one argument at a time. A refusal
// shows as an empty update list, a null mesh or path, or a cleared valid flag, depending on the
// kernel. Snapshots taken before and compared afterwards show that the input mesh was left alone.
// The last test covers the opposite case, a far but finite point that must be accepted.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// Looking down -z with display pixels equal to world millimetres.
LassoCleanupParams squareLasso(double half)
{
    LassoCleanupParams p;
    // The identity matrix, so x and y pass through unchanged; entry 5 is the y scale, which a
    // later test spoils.
    p.projection.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p.lasso = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    return p;
}

// GetPoint does no range check, so an id beyond the mesh, such as 0 on an empty one, gets a fixed
// finite point instead.
Point3 pointOf(vtkPolyData* mesh, vtkIdType id)
{
    Point3 p {0.0, 0.0, 70.0};
    if (id < mesh->GetNumberOfPoints())
        mesh->GetPoint(id, p.data());
    return p;
}

std::vector<vtkIdType> idsWithin(vtkPolyData* mesh, const Point3& c, double r)
{
    std::vector<vtkIdType> ids;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        // A comparison with NaN is false, so points with NaN coordinates are left out and a NaN
        // centre gives an empty list.
        if (std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]) <= r)
            ids.push_back(i);
    }
    return ids;
}

// An empty list passes, so a kernel that refuses also satisfies this check.
bool finitePositions(const auto& updates)
{
    for (const auto& u : updates) {
        if (!geom::finitePoint(u.position))
            return false;
    }
    return true;
}

TEST(SideToolsBadInputTest, KernelsStayFiniteOrRefuseOnHostileMeshes)
{
    const auto head = smallHead(2000);
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        // Two grades of bad mesh: the lasso, volume and section must refuse one with non-finite
        // points, while the smooth and remesh stamps must also refuse one whose points are merely
        // unusable.
        const bool notFinite = !geom::allPointsFinite(c.mesh);
        const bool unusable = !geom::pointsUsable(c.mesh);
        const Point3 a = pointOf(c.mesh, 0), b = pointOf(c.mesh, c.mesh->GetNumberOfPoints() / 3);

        LassoCleanupResult lasso;
        // The result is declared outside because the macro wraps its statement in a block of its
        // own, and the checks below need the value.
        ASSERT_NO_THROW(lasso = removeCellsInLasso(c.mesh, squareLasso(20.0)));
        if (notFinite)
            EXPECT_FALSE(lasso.mesh);
        if (lasso.mesh)
            EXPECT_TRUE(geom::allPointsFinite(lasso.mesh));

        Brush brush;
        brush.size = 12.0f;
        brush.strength = 4.0;
        LocalSmoothEngine smooth;
        std::vector<LocalSmoothUpdate> smoothed;
        ASSERT_NO_THROW(smoothed = smooth.computeStamp(c.mesh, &brush, a));
        EXPECT_TRUE(finitePositions(smoothed));
        if (unusable)
            EXPECT_TRUE(smoothed.empty());

        LocalInflateEngine inflate;
        std::vector<LocalInflateUpdate> inflated;
        ASSERT_NO_THROW(
            inflated = inflate.computeStamp(c.mesh, idsWithin(c.mesh, a, 12.0), a, 12.0, 3.0, 0.5));
        EXPECT_TRUE(finitePositions(inflated));

        LocalRemeshEngine remesh;
        remesh.bindBrush(&brush);
        LocalRemeshStampResult stamp;
        ASSERT_NO_THROW(stamp = remesh.computeStamp(c.mesh, &brush, 1.0, a));
        // New points are held to the stricter usable test, not just to being finite.
        EXPECT_TRUE(geom::allPointsUsable(stamp.newPoints));
        if (unusable)
            EXPECT_TRUE(stamp.empty());

        measuretool::SurfaceSegment path;
        // Whether a path exists is left open here; its length must be finite either way.
        ASSERT_NO_THROW(path = measuretool::computeGeodesicPath(c.mesh, a, b));
        EXPECT_TRUE(std::isfinite(path.length));
        measuretool::BoxVolumeResult volume;
        ASSERT_NO_THROW(volume = measuretool::measureVolumeInBox(c.mesh, {-30, 30, -30, 30, -30, 30}));
        EXPECT_TRUE(std::isfinite(volume.volume) && std::isfinite(volume.surfaceArea));
        if (notFinite)
            EXPECT_FALSE(volume.valid);
        measuretool::SectionCut section;
        ASSERT_NO_THROW(section = measuretool::cutNearestSection(c.mesh, {0, 0, 0}, {0, 0, 1}, {75, 0, 0}));
        EXPECT_TRUE(std::isfinite(section.perimeter));
        if (notFinite)
            EXPECT_FALSE(section.valid);

        // Compared once after all the kernels, so a failure says that one of them changed the
        // mesh, not which.
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(SideToolsBadInputTest, PicksStampsAndProjectionsThatAreNotNumbersAreRefused)
{
    const auto head = smallHead(2000);
    const MeshSnapshot before = MeshSnapshot::of(head);
    const Point3 top = pointOf(head, 0);
    // The far point is finite, so a check for NaN and infinity alone would let it through.
    const Point3 nanPoint {kNaN, 0.0, 0.0}, infPoint {0.0, kInf, 0.0}, farPoint {1e12, 0.0, 0.0};

    for (const Point3& bad : {nanPoint, infPoint, farPoint}) {
        Brush brush;
        brush.size = 12.0f;
        brush.strength = 4.0;
        EXPECT_TRUE(LocalSmoothEngine().computeStamp(head, &brush, bad).empty());
        LocalRemeshEngine remesh;
        remesh.bindBrush(&brush);
        EXPECT_TRUE(remesh.computeStamp(head, &brush, 1.0, bad).empty());
        // The ids are gathered around the sound point. Gathered around the bad one, the list could
        // be empty and the stamp would have nothing to do whatever its centre.
        EXPECT_TRUE(
            LocalInflateEngine().computeStamp(head, idsWithin(head, top, 12.0), bad, 12.0, 3.0, 0.5).empty());
        EXPECT_FALSE(measuretool::computeGeodesicPath(head, top, bad).path);
        EXPECT_FALSE(measuretool::cutNearestSection(head, bad, {0, 0, 1}, top).valid);
        if (!geom::finitePoint(bad)) // a long normal is still a direction
            EXPECT_FALSE(measuretool::cutNearestSection(head, {0, 0, 0}, bad, top).valid);
        // The bad x becomes the box's lower x and the bad y its upper y: the NaN point gives a NaN
        // bound, the infinite one an infinite bound, and the far one an inverted range from 1e12
        // to 30.
        EXPECT_FALSE(measuretool::measureVolumeInBox(head, {bad[0], 30, -30, bad[1], -30, 30}).valid);
        // This kernel returns a path and has no flag for refusing, so the check is that all three
        // points come back.
        EXPECT_EQ(measuretool::relaxPathOnSurface(head, {top, bad, top}).size(), 3u);
    }
    // Each call gets one bad value beside sound ones, so a refusal can be traced to that value.
    for (double value : {kNaN, kInf}) {
        Brush brush;
        brush.size = 12.0f;
        LocalRemeshEngine remesh;
        remesh.bindBrush(&brush);
        EXPECT_TRUE(remesh.computeStamp(head, &brush, value, top).empty()) << "target length " << value;
        const auto ids = idsWithin(head, top, 12.0);
        EXPECT_TRUE(LocalInflateEngine().computeStamp(head, ids, top, value, 3.0, 0.5).empty()) << value;
        EXPECT_TRUE(LocalInflateEngine().computeStamp(head, ids, top, 12.0, value, 0.5).empty()) << value;
        EXPECT_TRUE(LocalInflateEngine().computeStamp(head, ids, top, 12.0, 3.0, value).empty()) << value;
        brush.size = static_cast<float>(value);
        EXPECT_TRUE(LocalSmoothEngine().computeStamp(head, &brush, top).empty()) << "size " << value;

        LassoCleanupParams lasso = squareLasso(20.0);
        // One coordinate of one corner is enough to make the whole outline unusable.
        lasso.lasso[2][0] = value;
        EXPECT_FALSE(removeCellsInLasso(head, lasso).mesh);
        lasso = squareLasso(20.0);
        lasso.projection.worldToView[5] = value;
        EXPECT_FALSE(removeCellsInLasso(head, lasso).mesh);
    }
    // The control for the refusals above: with the same head and square but no bad value, a mesh
    // does come back.
    EXPECT_TRUE(removeCellsInLasso(head, squareLasso(20.0)).mesh) << "the sound lasso still cuts";
    EXPECT_TRUE(MeshSnapshot::of(head) == before);
}

TEST(SideToolsBadInputTest, TheLassoCutsAStrayVertexAway)
{
    // Refusing far points would leave the lasso unable to do its work.
    const auto head = smallHead(2000);
    // 1e9 is exact even in float, where neighbouring values there are 64 apart, so the stray
    // vertex lies inside a lasso reaching just 1 mm to each side of it.
    const auto stray = withStrayVertex(head, 0.0, 1e9, 20.0);
    LassoCleanupParams params = squareLasso(1.0);
    // Replaces the square from the helper, of which just the identity projection is kept.
    params.lasso = {{-1.0, 1e9 - 1.0}, {1.0, 1e9 - 1.0}, {1.0, 1e9 + 1.0}, {-1.0, 1e9 + 1.0}};
    const LassoCleanupResult r = removeCellsInLasso(stray, params);
    ASSERT_TRUE(r.mesh);
    EXPECT_EQ(r.removedCells, 1);
    // Removing the triangle is not enough: the far point itself must be gone from the result, or
    // its points would still be unusable.
    EXPECT_TRUE(geom::pointsUsable(r.mesh));
}

} // namespace sidetoolsbadinput
