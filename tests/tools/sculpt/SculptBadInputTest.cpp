// The sculpt brushes' spatial index and dabs (paint mask, Smooth) on scans and
// dabs no clinic should hand them: hostile meshes, a stray vertex a metre up,
// dab points and sizes that are not numbers, a jump across the scan with a
// fine brush. A refused mesh gets no locator and no dab changes it; a worked
// one stays finite; nothing crashes, hangs or throws.

#include "scene/GeometryInputChecks.h"
#include "scene/Mesh.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptPaintService.h"
#include "tools/sculpt/SculptSmoothingService.h"
#include "tools/sculpt/SculptSpatialIndex.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace sculptbadinput {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

vtkSmartPointer<vtkPolyData> copyOf(vtkPolyData* mesh)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    return copy;
}

bool anyPainted(const Brush& brush)
{
    return std::any_of(brush.mask.begin(), brush.mask.end(), [](float v) { return v != 0.0f; });
}

TEST(SculptBadInputTest, UnusableMeshesGetNoIndexAndNoDabChangesThem)
{
    const auto head = smallHead(2000);
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool unusable = !geom::pointsUsable(c.mesh);
        ASSERT_NO_THROW(buildSculptTopology(c.mesh, c.mesh->GetNumberOfPoints()));
        if (unusable) {
            EXPECT_FALSE(buildPointLocator(c.mesh));
            EXPECT_FALSE(buildCellLocator(c.mesh));
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before) << "the index only reads";

        // The dabs work on the mesh in place, as the brushes do: on a copy.
        Mesh mesh(copyOf(c.mesh));
        const MeshSnapshot copyBefore = MeshSnapshot::of(mesh.polyData);
        double at[3] = {0.0, 0.0, 70.0};
        if (c.mesh->GetNumberOfPoints() > 0)
            c.mesh->GetPoint(0, at);
        Brush brush;
        brush.type = BrushType::Smooth;
        brush.size = 15.0f;
        brush.strength = 4.0;
        SculptPaintService paint;
        SculptSmoothingService smoothing;
        paint.beginStroke(&brush);
        smoothing.beginStroke(&brush);
        ASSERT_NO_THROW(paint.paintDab(&mesh, &brush, at[0], at[1], at[2]));
        ASSERT_NO_THROW(paint.softenDab(&mesh, &brush, at[0] + 4.0, at[1], at[2]));
        ASSERT_NO_THROW(smoothing.smoothDab(&mesh, &brush, at[0], at[1], at[2]));
        if (unusable) {
            EXPECT_FALSE(anyPainted(brush));
            EXPECT_TRUE(MeshSnapshot::of(mesh.polyData) == copyBefore);
        } else {
            EXPECT_TRUE(geom::allPointsFinite(mesh.polyData));
        }
    }
}

TEST(SculptBadInputTest, DabsThatAreNotNumbersDoNothing)
{
    struct Case {
        const char* name;
        double x, y, z;
        float size;
    };
    const Case cases[] = {
        {"NaN point", kNaN, 0.0, 70.0, 10.0f},
        {"infinite point", 0.0, kInf, 70.0, 10.0f},
        {"point 1e12 mm away", 1e12, 0.0, 0.0, 10.0f},
        {"NaN size", 0.0, 0.0, 70.0, std::numeric_limits<float>::quiet_NaN()},
        {"infinite size", 0.0, 0.0, 70.0, std::numeric_limits<float>::infinity()},
        {"size of 10 km", 0.0, 0.0, 70.0, 1e7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(smallHead(2000));
        const MeshSnapshot before = MeshSnapshot::of(mesh.polyData);
        Brush brush;
        brush.size = c.size;
        brush.strength = 4.0;
        SculptPaintService paint;
        SculptSmoothingService smoothing;
        paint.paintDab(&mesh, &brush, c.x, c.y, c.z);
        paint.softenDab(&mesh, &brush, c.x, c.y, c.z);
        smoothing.smoothDab(&mesh, &brush, c.x, c.y, c.z);
        EXPECT_FALSE(anyPainted(brush));
        EXPECT_TRUE(MeshSnapshot::of(mesh.polyData) == before);
    }
}

TEST(SculptBadInputTest, AJumpAcrossTheScanWithAFineBrushEnds)
{
    // Two dabs 5 m apart with a 0.01 mm brush: the fill between them asked
    // for two million point look-ups; it now takes at most a few thousand.
    auto head = smallHead(2000);
    auto wide = withStrayVertex(head, 0.0, 0.0, 5000.0);
    Mesh mesh(wide);
    Brush brush;
    brush.size = 0.01f;
    SculptPaintService paint;
    paint.beginStroke(&brush);
    const double* top = wide->GetPoint(0);
    paint.paintDab(&mesh, &brush, top[0], top[1], top[2]);
    paint.paintDab(&mesh, &brush, 0.0, 0.0, 5000.0);
    EXPECT_TRUE(anyPainted(brush));
}

} // namespace sculptbadinput
