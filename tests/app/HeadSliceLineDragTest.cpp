#include "app/HeadClinicalController.h"
#include "core/CommandManager.h"
#include "app/HeadSliceLineDrag.h"
#include "support/SliceLineFactory.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

namespace {

using P = HeadSlicer::Point;
using Cursor = HeadSlicerLineDragContext::Cursor;

/// Unprojection through the camera leaves rounding in the last digits.
void expectPoint(const P& actual, const P& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "coordinate " << i;
}

class CountingController : public application::HeadClinicalController {
public:
    void refreshSelectedSliceDetails() override { ++refreshes; }
    int refreshes = 0;
};

constexpr double kHeight = 10.0;
constexpr double kHalfWindow = 100.0;

/// A top-down parallel view of 200 x 200 pixels in which one pixel is one
/// millimetre: display (100 + x, 100 + y) looks at world (x, y).
class HeadSliceLineDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window->SetSize(200, 200);
        window->AddRenderer(renderer);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->ParallelProjectionOn();
        camera->SetParallelScale(kHalfWindow);
        camera->SetPosition(0.0, 0.0, 200.0);
        camera->SetFocalPoint(0.0, 0.0, kHeight);
        camera->SetViewUp(0.0, 1.0, 0.0);
        camera->SetClippingRange(1.0, 1000.0);

        HeadSlicer::SliceRecord slice;
        slice.id = 2;
        slice.heightMm = kHeight;
        slice.center = {0.0, 0.0, kHeight};
        slice.apLineActor = testsupport::sliceLine({0, -50, kHeight + 0.5}, {0, 50, kHeight + 0.5});
        slice.mlLineActor = testsupport::sliceLine({-40, 0, kHeight + 0.5}, {40, 0, kHeight + 0.5});
        slice.rmaxLineActor = testsupport::sliceLine({10, 30, kHeight}, {50, 30, kHeight});
        service.slicer()->slices[2] = slice;
        container.headSlicerService = &service;
        controller.focusedSliceId = 2;
        controller.editMode = true;

        context.renderer = renderer;
        context.toolContainer = &container;
        context.controller = &controller;
        context.commandManager = &manager;
        context.workspaceToken = &manager;
        context.setSliceDragFlag = [this](bool on) { dragFlag = on; };
        context.setCursor = [this](Cursor c) { cursors.push_back(c); };
        context.render = [this] { ++renders; };
    }

    bool press(double x, double y)
    {
        return headslicedrag::beginDrag(state, context, kHalfWindow + x, kHalfWindow + y);
    }
    bool move(double x, double y) { return headslicedrag::moveDrag(state, context, kHalfWindow + x, kHalfWindow + y); }
    HeadSlicer::SliceRecord& slice() { return service.slicer()->slices[2]; }

    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    HeadSlicerService service;
    ToolContainer container;
    CountingController controller;
    CommandManager manager;
    HeadSlicerLineDragContext context;
    HeadSlicerLineDragState state;
    bool dragFlag = false;
    std::vector<Cursor> cursors;
    int renders = 0;
};

TEST(HeadSliceLineDragMappingTest, HandleKindsMapToLineTypes)
{
    const int expected[] = {-1, 5, 4, 0, 1, 2, 3, -1};
    for (int kind = 0; kind <= 7; ++kind)
        EXPECT_EQ(headslicedrag::lineTypeForHandleKind(kind), expected[kind]) << "kind " << kind;
}

TEST_F(HeadSliceLineDragTest, DisplayPositionsMeetTheSlicePlane)
{
    P p;
    ASSERT_TRUE(headslicedrag::displayToSlicePlane(renderer, 130.0, 80.0, kHeight, p));
    EXPECT_NEAR(p[0], 30.0, 1e-6);
    EXPECT_NEAR(p[1], -20.0, 1e-6);
    EXPECT_DOUBLE_EQ(p[2], kHeight);
    EXPECT_FALSE(headslicedrag::displayToSlicePlane(nullptr, 0, 0, kHeight, p));
}

TEST_F(HeadSliceLineDragTest, HitScoresPickTheLineAndEndpoint)
{
    struct Case {
        double x, y;
        int kind;     // 0: no line within reach
        int endpoint;
    };
    const Case cases[] = {
        {10.0, 20.0, 0, 0},  // 10 from AP, ML and Rmax: out of reach
        {7.0, 20.0, 3, 2},   // 7 from the middle of AP: its nearer (upper) end
        {-7.0, -20.0, 3, 1},
        {3.0, 6.0, 3, 2},    // AP (3) beats ML (6)
        {6.0, 3.0, 4, 2},
        {45.0, 5.0, 4, 2},   // beyond ML's end: scored by the endpoint distance
        {5.0, 30.0, 3, 2},   // AP and Rmax both score 25: AP is tested first
        {12.0, 28.0, 1, 1},  // near Rmax's first end
    };
    for (const Case& c : cases) {
        const auto hit = headslicedrag::hitTestSliceLines(slice(), c.x, c.y);
        EXPECT_EQ(hit.handleKind, c.kind) << c.x << ", " << c.y;
        EXPECT_EQ(hit.endpoint, c.endpoint) << c.x << ", " << c.y;
    }

    // A line whose end is within 14 scores by that end's distance, so a line
    // passing a little farther away but with distant ends wins.
    HeadSlicer::SliceRecord pair;
    pair.rmaxLineActor = testsupport::sliceLine({10, 30, 0}, {50, 30, 0});  // segment 2, end sqrt(8) away
    pair.rminLineActor = testsupport::sliceLine({-60, 25.5, 0}, {60, 25.5, 0}); // segment 2.5 away
    EXPECT_EQ(headslicedrag::hitTestSliceLines(pair, 12.0, 28.0).handleKind, 2);
}

TEST_F(HeadSliceLineDragTest, DragSlidesAlongTheLinePinsAtTheCentreAndUndoes)
{
    ASSERT_TRUE(press(7.0, 20.0));
    EXPECT_TRUE(dragFlag);
    EXPECT_EQ(cursors.back(), Cursor::ClosedHand);
    EXPECT_EQ(state.handleKind, 3);
    EXPECT_EQ(state.draggedEndpoint, 2);
    EXPECT_EQ(state.sideSign, 1);

    ASSERT_TRUE(move(3.0, 30.0)); // sideways offset is dropped: the end stays on the line
    auto [m, f] = testsupport::lineEnds(slice().apLineActor);
    expectPoint(m, {0, 30, kHeight});
    expectPoint(f, {0, -50, kHeight});
    EXPECT_NEAR(slice().apChordMm, 80.0, 1e-9);

    ASSERT_TRUE(move(0.0, -20.0)); // across the centre: pinned 0.5 on its own side
    std::tie(m, f) = testsupport::lineEnds(slice().apLineActor);
    expectPoint(m, {0, 0.5, kHeight});
    EXPECT_EQ(controller.refreshes, 2);
    EXPECT_EQ(renders, 2);

    headslicedrag::endDrag(state, context);
    EXPECT_FALSE(state.sliceDragging);
    EXPECT_EQ(state.dragSliceId, -1);
    EXPECT_FALSE(dragFlag);
    EXPECT_EQ(cursors.back(), Cursor::OpenHand);
    ASSERT_EQ(manager.undoStack().size(), 1u);

    manager.undo();
    EXPECT_EQ(testsupport::lineEnds(slice().apLineActor),
              std::make_pair(P{0, -50, kHeight + 0.5}, P{0, 50, kHeight + 0.5}));
    manager.redo();
    std::tie(m, f) = testsupport::lineEnds(slice().apLineActor);
    expectPoint(m, {0, 0.5, kHeight});
    expectPoint(f, {0, -50, kHeight});
}

TEST_F(HeadSliceLineDragTest, NothingHappensWithoutEditingSelectionOrDrag)
{
    controller.editMode = false;
    EXPECT_FALSE(press(7.0, 20.0));
    controller.editMode = true;
    controller.focusedSliceId = -1;
    EXPECT_FALSE(press(7.0, 20.0));
    controller.focusedSliceId = 2;
    EXPECT_FALSE(press(20.0, 20.0)) << "no line within reach";
    EXPECT_FALSE(move(3.0, 30.0)) << "moves outside a drag do nothing";

    // A release without a drag only resets the state and the cursor.
    controller.editMode = false;
    headslicedrag::endDrag(state, context);
    EXPECT_TRUE(manager.undoStack().empty());
    EXPECT_EQ(cursors.back(), Cursor::Unset);
    EXPECT_EQ(controller.refreshes, 0);
}

TEST_F(HeadSliceLineDragTest, ReleaseWithoutWorkspaceLeavesTheLineWithoutHistory)
{
    context.workspaceToken = nullptr;
    ASSERT_TRUE(press(45.0, 5.0)); // ML's second end
    ASSERT_TRUE(move(20.0, 0.0));
    headslicedrag::endDrag(state, context);
    EXPECT_TRUE(manager.undoStack().empty());
    expectPoint(testsupport::lineEnds(slice().mlLineActor).first, {20, 0, kHeight});
}

} // namespace
