/*
 * Builds rings on each axis and measures their VTK geometry and colour, then checks who keeps a
 * ring's mesh alive. The second test puts a ring into a handler slot and replaces the handler by
 * move assignment, which has to destroy the old ring.
 */
#include "scene/AlignRing.h"
#include "scene/AlignRingHandler.h"
#include "scene/Mesh.h"

#include <gtest/gtest.h>

#include <vtkProperty.h>

#include <array>

namespace {

TEST(AlignRingTest, TorusLiesAroundItsAxisInItsColour)
{
    struct Case {
        int axis;
        std::array<double, 3> colour;
    };
    const Case cases[] = {{0, {0.95, 0.28, 0.28}}, {1, {0.3, 0.85, 0.35}}, {2, {0.3, 0.5, 0.98}}};
    const double ring = 10.0;
    const double tube = 1.2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        const AlignRing r(c.axis, ring, tube);
        EXPECT_EQ(r.axis, c.axis);
        ASSERT_TRUE(r.torus);
        ASSERT_TRUE(r.mesh);
        EXPECT_EQ(r.mesh->mapper->GetInput(), r.mesh->polyData.Get());
        EXPECT_GT(r.mesh->polyData->GetNumberOfCells(), 0);
        double b[6];
        r.mesh->polyData->GetBounds(b);
        // Thin along its own axis, ring plus tube wide across it (sampling 50 × 20
        // reaches the outer rim within 1 %).
        for (int axis = 0; axis < 3; ++axis) {
            // Half the bounding-box width. With ring 10 and tube 1.2 that is 1.2 along the ring's
            // own axis and 11.2 along the other two.
            const double extent = (b[2 * axis + 1] - b[2 * axis]) / 2.0;
            if (axis == c.axis)
                EXPECT_NEAR(extent, tube, 0.01 * tube);
            else
                EXPECT_NEAR(extent, ring + tube, 0.01 * (ring + tube));
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(r.mesh->actor->GetProperty()->GetColor()[i], c.colour[i]);
    }
}

TEST(AlignRingTest, MovingAnEmptyHandlerInReleasesTheRings)
{
    AlignRingHandler handler;
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(handler.rings[axis], nullptr);
    handler.rings[1] = std::make_unique<AlignRing>(1, 10.0, 1.0);
    // A weak pointer adds no owner, so it expires once the last shared owner lets go; a shared
    // pointer here would itself keep the mesh alive.
    std::weak_ptr<Mesh> ringMesh = handler.rings[1]->mesh;

    handler = AlignRingHandler{};
    EXPECT_EQ(handler.rings[1], nullptr);
    EXPECT_TRUE(ringMesh.expired());
}

} // namespace
