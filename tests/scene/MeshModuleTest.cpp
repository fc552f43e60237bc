/*
 * Checks the life cycle of a MeshModule: what it owns after construction, after a second
 * initialize() and after destruction. The handlers are reached through the getters, and a helper
 * gathers them as plain addresses so that handlers of different types can be compared. Shared and
 * weak pointers to meshes and rings then show who still owns an object once its handler is
 * replaced or gone. No renderer or event bus is set up here.
 */
#include "scene/AlignRingHandler.h"
#include "scene/AnchorHandler.h"
#include "scene/AngleResultVisualizationHandler.h"
#include "scene/AxesHandler.h"
#include "scene/HeadLayerHandler.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/LineHandler.h"
#include "scene/MarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/PlaneHandler.h"
#include "scene/RingHandler.h"
#include "scene/SideToolAngleToolLineHandler.h"
#include "scene/SideToolAngleToolMarkerHandler.h"
#include "scene/SplineMarkerHandler.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Erases the handler types so the addresses fit in one list. The order must stay fixed, because
// two calls are compared element by element. A handler added to the module needs an entry here and
// a new count in the test below.
std::vector<const void*> allHandlers(IMeshModule& m)
{
    return {m.getMeshHandler(), m.getMarkerHandler(), m.getLineHandler(), m.getPlaneHandler(),
            m.getRingHandler(), m.getAlignRingHandler(), m.getHeadMarkerHandler(), m.getAxesHandler(),
            m.getHeadLayerHandler(), m.getSideToolAngleToolMarkerHandler(),
            m.getSideToolAngleToolLineHandler(), m.getAngleResultVisualizationHandler(),
            m.getSecondaryMarkerHandler(), m.getSplineMarkerHandler(), m.getAnchorHandler()};
}

TEST(MeshModuleTest, ConstructionCreatesFifteenDistinctHandlersInTheirStartState)
{
    MeshModule module;
    IMeshModule& scene = module;

    const std::vector<const void*> handlers = allHandlers(scene);
    ASSERT_EQ(handlers.size(), 15u);
    // The set drops duplicates, so 15 entries mean that no two getters share an object. A single
    // null would still count as one distinct entry, which is why null is looked for separately.
    const std::set<const void*> distinct(handlers.begin(), handlers.end());
    EXPECT_EQ(distinct.size(), 15u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    // The getters hand out the same objects every time.
    EXPECT_EQ(allHandlers(scene), handlers);
    // The watcher is not part of the handler list, so its presence and stable address are checked
    // on their own.
    ASSERT_NE(scene.getMeshIdentityWatcher(), nullptr);
    EXPECT_EQ(scene.getMeshIdentityWatcher(), scene.getMeshIdentityWatcher());

    EXPECT_TRUE(scene.getMeshHandler()->meshes.empty());
    EXPECT_TRUE(scene.getMarkerHandler()->markers.empty());
    EXPECT_EQ(scene.getMarkerHandler()->markerShape, 0);
    EXPECT_TRUE(scene.getSecondaryMarkerHandler()->markers.empty());
    EXPECT_TRUE(scene.getSplineMarkerHandler()->markers.empty());
    // With no ring present, -1 is the value for no selection; the axes handler below starts its
    // axis the same way.
    EXPECT_EQ(scene.getRingHandler()->selectedRingId, -1);
    EXPECT_TRUE(scene.getRingHandler()->rings.empty());
    EXPECT_FALSE(scene.getRingHandler()->unitConnection);
    for (const auto& ring : scene.getAlignRingHandler()->rings)
        EXPECT_EQ(ring, nullptr);

    AxesHandler* axes = scene.getAxesHandler();
    EXPECT_FALSE(axes->dragging);
    EXPECT_EQ(axes->axis, -1);
    EXPECT_EQ(axes->offset, (std::array<double, 3>{0, 0, 0}));
    // The axes object must exist before its members are read, so this check ends the test on
    // failure while the next two only report.
    ASSERT_TRUE(axes->axes);
    EXPECT_TRUE(axes->axes->actor);
    EXPECT_TRUE(axes->axes->planes);
}

TEST(MeshModuleTest, InitializeReplacesHandlersButSnapshotsSurvive)
{
    MeshModule module;
    module.getMeshHandler()->meshes["default"] =
        std::make_shared<Mesh>(testsupport::MeshFactory::cube(), nullptr, nullptr);
    // Takes a second share in the mesh, as a snapshot would. When initialize() discards the old
    // handler and its map, this share alone keeps the mesh alive.
    std::shared_ptr<Mesh> held = module.getMeshHandler()->meshes.at("default");

    module.initialize();

    EXPECT_TRUE(module.getMeshHandler()->meshes.empty());
    EXPECT_EQ(module.getMeshHandler()->meshes.count("default"), 0u);
    ASSERT_TRUE(held);
    // A cube has 6 faces of 2 triangles, so 12 cells show that the geometry is still intact.
    EXPECT_EQ(held->polyData->GetNumberOfCells(), 12);
    EXPECT_EQ(allHandlers(module).size(), 15u);
}

// The weak pointers live outside the inner block, while the module and the local shared pointers
// end with it. Expiry afterwards means that destroying the module left no other owner behind, such
// as a reference cycle.
TEST(MeshModuleTest, DestroyingTheModuleReleasesWhatItsHandlersHold)
{
    std::weak_ptr<Mesh> mesh;
    std::weak_ptr<Ring> ring;
    {
        MeshModule module;
        auto m = std::make_shared<Mesh>();
        module.getMeshHandler()->meshes["default"] = m;
        mesh = m;
        auto r = std::make_shared<Ring>(std::vector<Ring::Point>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0.5, 0.0);
        module.getRingHandler()->rings[1] = r;
        ring = r;
    }
    EXPECT_TRUE(mesh.expired());
    EXPECT_TRUE(ring.expired());
}

} // namespace
