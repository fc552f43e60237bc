// The lasso cleanup side tool on a fixed 400 x 400 view (no rendering):
// projection, the even-odd rule, cell removal through the whole depth, the
// command and the event handling.

#include "tools/sidetools/SideToolCleanupTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/sidetools/LassoCleanup.h"
#include "viewport/BrushStrokeEvents.h"

#include <gtest/gtest.h>

#include <vtkActor2DCollection.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <memory>

namespace {

/// A 40 x 40 mm cube centred on the origin, seen from +z in a 400 x 400 view.
class LassoCleanupTest : public testing::Test {
protected:
    LassoCleanupTest()
    {
        EventBus::SetInstance(bus);
        // The fixed size makes the display coordinates predictable. The projection needs only size
        // and camera, so nothing is rendered.
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        module.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(40.0, 4)));
        renderer->AddActor(scan()->actor);
        view.addActor(scan()->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        // Looking down from +z with y up, world x runs right and y runs up, and the origin falls
        // on pixel (200, 200).
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 200);
        camera->SetViewUp(0, 1, 0);
        // The camera was moved by hand, so the clipping range has to be fitted to the cube again.
        renderer->ResetCameraClippingRange();
        SideToolCleanupContext context {nullptr, &module, bus.get(), &commands, renderer, &view};
        tool = std::make_unique<SideToolCleanupTool>(context);
        // Counts each time the tool reports a changed mesh, which includes undo.
        tool->onApplied = [this] { ++applied; };
        tool->registerEvents();
        tool->registerEvents(); // a second call subscribes nothing more
        tool->activate();
    }
    ~LassoCleanupTest() override
    {
        // The tool goes first, while the bus, module, view and renderer it points to are still
        // there.
        tool.reset();
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }
    Mesh* scan() { return scene::defaultMesh(&module); }
    std::array<double, 2> displayOf(double x, double y, double z)
    {
        // The renderer keeps the point as state: the world point is set, converted, then read
        // back. This is the reference the tool's own projection is compared with.
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return {d[0], d[1]};
    }
    /// Draws a lasso through the display positions of world points (z = 20).
    void lasso(const std::vector<std::array<double, 2>>& world)
    {
        // The first point starts the stroke, the others extend it. The loop is not closed by
        // repeating the first point, so the tool must join the ends itself. Casting to int can
        // shift a point by up to a pixel, so corners should keep clear of vertices.
        bool first = true;
        for (const auto& w : world) {
            const auto d = displayOf(w[0], w[1], 20.0);
            if (first)
                bus->publish(LassoCleanupStartedEvent {int(d[0]), int(d[1])});
            else
                bus->publish(LassoCleanupUpdatedEvent {int(d[0]), int(d[1])});
            first = false;
        }
        bus->publish(LassoCleanupFinishedEvent {});
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    std::unique_ptr<SideToolCleanupTool> tool;
    int applied = 0;
};

TEST_F(LassoCleanupTest, ProjectionMatchesTheRenderer)
{
    // A tilted camera mixes all three axes, so a mistake in one matrix term that a straight view
    // would hide shows up here.
    renderer->GetActiveCamera()->Azimuth(30);
    renderer->GetActiveCamera()->Elevation(20);
    renderer->ResetCameraClippingRange();
    DisplayProjection projection;
    ASSERT_TRUE(displayProjectionOf(renderer, projection));
    for (const auto& w : {std::array<double, 3> {0, 0, 0}, {20, -20, 20}, {-13, 7, 4}}) {
        const auto expected = displayOf(w[0], w[1], w[2]);
        const auto got = projection.project(w.data());
        EXPECT_NEAR(got[0], expected[0], 1e-6);
        EXPECT_NEAR(got[1], expected[1], 1e-6);
    }
    // Without a renderer there is no projection, and the function reports it by returning false.
    EXPECT_FALSE(displayProjectionOf(nullptr, projection));
}

TEST(LassoRuleTest, EvenOddWithHalfOpenEdges)
{
    // The last corner joins the first without being repeated.
    const std::vector<std::array<double, 2>> square {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A bow tie: its two lobes are inside, nothing else.
    const std::vector<std::array<double, 2>> bowTie {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // Two overlapping loops drawn in one stroke: the overlap is enclosed twice.
    const std::vector<std::array<double, 2>> twice {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}};
    struct Case {
        const std::vector<std::array<double, 2>>* lasso;
        double x, y;
        bool inside;
    };
    // Crossings to the right of the point are counted, and an odd number means inside. In the bow
    // tie at (5, 2), edges are crossed at x = 8 and x = 10, so it is outside; at (2, 5) there are
    // three crossings, at 5, 5 and 10, so it is inside. On the square, y = 0 still meets both
    // upright edges, while y = 10 meets none.
    for (const Case c : {Case {&square, 5, 5, true}, Case {&square, 15, 5, false}, Case {&square, 5, 0, true},
             Case {&square, 5, 10, false}, // half-open: the top edge's height is outside
             Case {&bowTie, 2, 5, true}, Case {&bowTie, 5, 2, false}, Case {&twice, 7, 7, false},
             Case {&twice, 2, 2, true}, Case {&twice, 12, 12, true}})
        EXPECT_EQ(pointInLasso(*c.lasso, c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST_F(LassoCleanupTest, ALassoAroundEverythingEmptiesTheMeshAndUndoRestoresIt)
{
    const vtkIdType points = scan()->polyData->GetNumberOfPoints();
    lasso({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    // The mesh stays in the scene with no cells; it is not removed.
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), 0);
    EXPECT_EQ(applied, 1);
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(scan()->polyData->GetNumberOfPoints(), points);
    // Undo reports a change too, so listeners refresh in both directions.
    EXPECT_EQ(applied, 2);
}

TEST_F(LassoCleanupTest, CellsWithAVertexInsideGoThroughTheWholeDepth)
{
    const vtkIdType cells = scan()->polyData->GetNumberOfCells();
    // A small loop around the centre of the top face, which reaches the
    // bottom face behind it too.
    lasso({{-3, -3}, {3, -3}, {3, 3}, {-3, 3}});
    ASSERT_EQ(commands.undoStack().size(), 1u);
    // The pointer is fetched after the lasso, since the command may have put a new mesh in place.
    vtkPolyData* cut = scan()->polyData;
    EXPECT_LT(cut->GetNumberOfCells(), cells);
    double bounds[6];
    cut->GetBounds(bounds);
    // Entry 4 is the lowest z. It is still -20 because only cells near the centre of the bottom
    // face went.
    EXPECT_NEAR(bounds[4], -20.0, 1e-9) << "the sides still reach the bottom";
    bool topCentre = false;
    bool bottomCentre = false;
    for (vtkIdType i = 0; i < cut->GetNumberOfPoints(); ++i) {
        const double* p = cut->GetPoint(i);
        // Exact comparison works because removing cells does not move the points that remain.
        topCentre = topCentre || (p[0] == 0 && p[1] == 0 && p[2] == 20);
        bottomCentre = bottomCentre || (p[0] == 0 && p[1] == 0 && p[2] == -20);
    }
    EXPECT_FALSE(topCentre);
    // The camera is 180 from the top and 220 from the bottom, so the loop of 3 mm half width
    // covers about 3.7 mm there and still holds the centre vertex.
    EXPECT_FALSE(bottomCentre) << "hidden parts inside the loop are removed as well";
    // The array of original ids is a helper of the cut and must not stay on the scan.
    EXPECT_FALSE(cut->GetPointData()->GetArray("vtkOriginalPointIds"));
}

TEST_F(LassoCleanupTest, ShortOrEmptyLassosAndInactiveToolsChangeNothing)
{
    const vtkIdType cells = scan()->polyData->GetNumberOfCells();
    bus->publish(LassoCleanupStartedEvent {200, 200}); // a tap
    bus->publish(LassoCleanupFinishedEvent {});
    lasso({{-3, -3}, {3, 3}}); // two points: an open line, no loop
    lasso({{31, 31}, {35, 31}, {35, 35}, {31, 35}}); // encloses no vertex
    // None of the three strokes may leave an undo step that does nothing.
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cells);

    // An update or finish without a start does nothing.
    bus->publish(LassoCleanupUpdatedEvent {10, 10});
    // Without a start event no stroke is open, so the point is not kept.
    EXPECT_TRUE(tool->lassoPoints.empty());
    tool->deactivate();
    EXPECT_FALSE(tool->overlayActor);
    lasso({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}});
    EXPECT_TRUE(commands.undoStack().empty()) << "inactive: ignored";
    EXPECT_EQ(applied, 0);
}

TEST_F(LassoCleanupTest, TheOverlayFollowsTheLassoAndPointsKeepTwoPixelsApart)
{
    bus->publish(LassoCleanupStartedEvent {100, 100});
    // The distance is sqrt(2), about 1.41 pixels, so the point is dropped.
    bus->publish(LassoCleanupUpdatedEvent {101, 101}); // closer than 2 px
    EXPECT_EQ(tool->lassoPoints.size(), 1u);
    ASSERT_TRUE(tool->overlayPolyData);
    EXPECT_EQ(tool->overlayPolyData->GetNumberOfLines(), 0);
    // This lies exactly 2 pixels from the last kept point (100, 100), so the limit itself is
    // accepted. Measured from the dropped point it would be only 1.41 and fail.
    bus->publish(LassoCleanupUpdatedEvent {102, 100});
    EXPECT_EQ(tool->overlayPolyData->GetNumberOfLines(), 1) << "two points draw the open line";
    EXPECT_TRUE(renderer->HasViewProp(tool->overlayActor));
    bus->publish(LassoCleanupFinishedEvent {});
    EXPECT_TRUE(tool->lassoPoints.empty());
    EXPECT_EQ(tool->overlayPolyData->GetNumberOfPoints(), 0) << "the line is cleared, the overlay stays";
    tool->deactivate();
    // Deactivation removes the overlay actor from the renderer as well.
    EXPECT_EQ(renderer->GetActors2D()->GetNumberOfItems(), 0);
}

TEST_F(LassoCleanupTest, ALockedHistoryLeavesTheMeshUnchanged)
{
    const vtkIdType cells = scan()->polyData->GetNumberOfCells();
    // The lease is held until the end of the test and keeps the history from taking new commands.
    // The cut must then not happen at all, since it could not be undone.
    auto lease = commands.acquireHistoryLease();
    lasso({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}});
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cells);
    // The callback stays silent too, so nobody is told of a change that did not take place.
    EXPECT_EQ(applied, 0);
}

} // namespace
