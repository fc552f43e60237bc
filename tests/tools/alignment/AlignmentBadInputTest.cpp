// The alignment kernels (principal-axis turn, wider-end test, bounds
// centring) on hostile scans: each leaves a scan it cannot use exactly as it
// was and gives finite points and matrices otherwise; none crashes or throws.

#include "scene/GeometryInputChecks.h"
#include "tools/alignment/geometry/AlignmentHistory.h"
#include "tools/alignment/geometry/PrincipalAxesAlignment.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>

#include <cmath>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace alignmentbadinput {

using namespace testsupport::badinput;

TEST(AlignmentBadInputTest, KernelsRefuseOrStayFiniteOnHostileMeshes)
{
    const auto head = smallHead(3000);
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool unusable = !geom::pointsUsable(c.mesh);

        ASSERT_NO_THROW(alignmenthistory::boundsCentringMatrix(c.mesh));
        const auto centring = alignmenthistory::boundsCentringMatrix(c.mesh);
        for (int k = 0; k < 16; ++k)
            EXPECT_TRUE(std::isfinite(centring->GetElement(k / 4, k % 4)));
        bool wider = false;
        ASSERT_NO_THROW(wider = isBottomEndWider(c.mesh));
        if (unusable)
            EXPECT_FALSE(wider);

        // The turn works in place: on a copy, unchanged when refused.
        auto turned = vtkSmartPointer<vtkPolyData>::New();
        turned->DeepCopy(c.mesh);
        ASSERT_NO_THROW(alignToPrincipalAxes({.widerEndUp = true}, turned));
        if (unusable)
            EXPECT_TRUE(MeshSnapshot::of(turned) == before);
        else
            EXPECT_TRUE(geom::allPointsFinite(turned));
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

} // namespace alignmentbadinput
