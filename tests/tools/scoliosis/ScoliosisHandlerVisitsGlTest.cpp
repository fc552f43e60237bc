// The visit comparison on a real viewport: the earlier scan is drawn in the
// viewport's own scene and leaves it with the comparison.

#include "ScoliosisHandlerGlFixture.h"
#include "ScoliosisStagedStates.h"

#include "core/WorkspaceBootstrapEvents.h"
#include "tools/scoliosis/geometry/VisitStore.h"

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProperty.h>

namespace scoliosis_test {
namespace {

using ScoliosisHandlerVisitsGlTest = ScoliosisHandlerGlFixture;

TEST_F(ScoliosisHandlerVisitsGlTest, TheEarlierScanIsOverlaidInTheSceneUntilTheComparisonEnds)
{
    loadTorso(coarseAlignedTorso());
    stageAnalysis(*handler);
    bus->publish(scoliosis::ScoliosisVisitSaveRequestedEvent {"P", {}});
    runJobs();
    const std::vector<scoliosis::VisitRecord> visits = scoliosis::loadStoredVisits(QStringLiteral("P"));
    ASSERT_EQ(visits.size(), 1u);

    bus->publish(scoliosis::ScoliosisVisitCompareRequestedEvent {"P", visits[0].id});
    runJobs();
    vtkSmartPointer<vtkActor> overlay = Access::compareActor(*handler);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(inScene(overlay));
    double colour[3];
    overlay->GetProperty()->GetColor(colour);
    EXPECT_NEAR(colour[0], 0.96, 1e-9);
    EXPECT_NEAR(colour[1], 0.55, 1e-9);
    EXPECT_NEAR(colour[2], 0.15, 1e-9);
    widget->renderWindow()->Render(); // the translucent overlay draws over the scan

    // A second comparison replaces the actor; the teardown removes it.
    bus->publish(scoliosis::ScoliosisVisitCompareRequestedEvent {"P", visits[0].id});
    runJobs();
    EXPECT_FALSE(inScene(overlay));
    overlay = Access::compareActor(*handler);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(inScene(overlay));
    bus->publish(WorkspaceTeardownEvent {});
    EXPECT_FALSE(inScene(overlay));
    EXPECT_TRUE(Access::comparedVisitId(*handler).empty());
}

} // namespace
} // namespace scoliosis_test
