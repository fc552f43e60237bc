// Whole sculpt strokes through the handler's events on a fixed 400 x 400
// view (picks use a real camera; nothing is rendered).

#include "tools/sculpt/SculptHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/sculpt/SculptEvents.h"
#include "viewport/BrushStrokeEvents.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <memory>

namespace {

/// A 40 x 40 mm grid (1 mm) seen from +z; the brush radius is 3 mm.
class SculptStrokeTest : public testing::Test {
protected:
    SculptStrokeTest()
    {
        // The bus is installed before the handler exists, because subscribeToEvents has to
        // register on the bus that the tests publish to.
        EventBus::SetInstance(bus);
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        module.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::flatGrid(40, 40, 1.0)));
        renderer->AddActor(scan()->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        // Looking straight down from 200 mm with VTK's default 30 degree view angle, 400 pixels
        // cover about 107 mm, so 1 mm is a little under 4 pixels.
        camera->SetFocalPoint(20, 20, 0);
        camera->SetPosition(20, 20, 200);
        camera->SetViewUp(0, 1, 0);
        // Comes after the actor and the camera are in place, since the clipping range is computed
        // from both.
        renderer->ResetCameraClippingRange();
        handler = std::make_unique<SculptHandler>(&context);
        handler->subscribeToEvents();
        handler->brushes[0]->size = 3.0f;
        events.watch<SculptStrokeAppliedEvent>("stroke");
    }
    ~SculptStrokeTest() override
    {
        // The handler goes first, while the bus and the context it points to still exist. Clearing
        // the global instance afterwards keeps this bus from leaking into the next test.
        handler.reset();
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }
    Mesh* scan() { return scene::defaultMesh(&module); }
    std::array<int, 2> displayOf(double x, double y)
    {
        // The fourth value is the homogeneous coordinate, 1 for a position. Cutting the result to
        // whole pixels, as a mouse would report it, shifts a pick by up to about a quarter of a
        // millimetre.
        renderer->SetWorldPoint(x, y, 0.0, 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return {int(d[0]), int(d[1])};
    }
    /// A drag along y = 20 from x0 to x1 in 1 mm steps.
    void drag(double x0, double x1, bool alt = false)
    {
        // The alt flag is given once, at the start, and holds for the whole stroke.
        bus->publish(SculptPaintStartEvent {alt});
        // Whole numbers are exact in double, so x1 itself is included: 10 to 30 makes 21 moves.
        for (double x = x0; x <= x1; x += 1.0) {
            const auto d = displayOf(x, 20.0);
            bus->publish(SculptMouseMoveEvent {d[0], d[1]});
        }
        bus->publish(SculptPaintEndEvent {});
    }
    /// The brush's mask value at grid point (i, j); 0 where the mask is
    /// shorter (an unpainted brush has an empty mask).
    float maskAt(int i, int j)
    {
        // Rows hold 41 points, one more than the 40 cells.
        const auto& mask = handler->brushes[0]->mask;
        const auto k = static_cast<std::size_t>(j * 41 + i);
        return k < mask.size() ? mask[k] : 0.0f;
    }

    // Order matters in these members: the context stores addresses of the module, the commands and
    // the view, and the recorder needs the bus, so each is declared after what it uses and
    // destroyed before it.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    SculptToolContext context {&module, &commands, nullptr, &view, renderer};
    std::unique_ptr<SculptHandler> handler;
    testsupport::EventRecorder events {*bus};
};

TEST_F(SculptStrokeTest, ARaiseStrokePaintsARegionThatUndoTakesBack)
{
    drag(10.0, 30.0);
    // One event for the 21 moves, because a stroke is reported as a whole.
    EXPECT_EQ(events.count<SculptStrokeAppliedEvent>(), 1u);
    EXPECT_EQ(maskAt(20, 20), 1.0f);
    EXPECT_EQ(maskAt(20, 22), 1.0f);
    EXPECT_EQ(maskAt(20, 25), 0.0f) << "beyond the 3 mm radius";
    ASSERT_EQ(handler->brushes[0]->regions.size(), 1u);
    // The tolerance leaves room for the whole-pixel picks, which can shift the painted band
    // slightly in y.
    EXPECT_NEAR(handler->brushes[0]->regions[0].centre[1], 20.0, 0.5);
    auto* shown = vtkFloatArray::SafeDownCast(scan()->polyData->GetPointData()->GetArray("sculptPaintMask"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetValue(20 * 41 + 20), 1.0f);
    EXPECT_EQ(scan()->polyData->GetPoint(20 * 41 + 20)[2], 0.0) << "painting moves nothing";

    // The whole drag is a single undo step, not one per dab.
    ASSERT_EQ(commands.undoStack().size(), 1u);
    ASSERT_TRUE(commands.undo());
    // Undo has to bring back the mask and also the regions derived from it; a region left behind
    // would still be raised by a later strength change.
    EXPECT_EQ(maskAt(20, 20), 0.0f);
    EXPECT_TRUE(handler->brushes[0]->regions.empty());

    // Apply with strength: the region rises (the relaxation passes round
    // the 6 mm wide ridge off a little).
    ASSERT_TRUE(commands.redo());
    handler->brushes[0]->strength = 1.5;
    // Setting the strength alone is only a value in the brush; refresh applies it to the redone
    // region.
    handler->refresh();
    const double ridge = scan()->polyData->GetPoint(20 * 41 + 20)[2];
    EXPECT_GT(ridge, 1.3);
    // The relaxation may lower the ridge but must not lift it over the strength, apart from
    // rounding.
    EXPECT_LE(ridge, 1.5 + 1e-9);
    // Point (1, 20) is 9 mm from the start of the drag and so 6 mm outside the painted band.
    EXPECT_EQ(scan()->polyData->GetPoint(20 * 41 + 1)[2], 0.0) << "beyond the smoothing zone";
}

TEST_F(SculptStrokeTest, AnAltStrokeSoftensInsteadOfPainting)
{
    drag(10.0, 30.0);
    // Exactly 3 mm off the line, so pixel rounding may decide whether it is painted. The test
    // therefore only asks that the value changes, which holds from 0 as well as from 1 when the
    // neighbours are mixed.
    const float edgeBefore = maskAt(20, 23);
    drag(10.0, 30.0, true);
    EXPECT_NE(maskAt(20, 23), edgeBefore) << "the mask's edge is softened";
    // Softening must not carry paint outwards: this point is twice the radius away.
    EXPECT_EQ(maskAt(20, 26), 0.0f);
}

TEST_F(SculptStrokeTest, ASmoothStrokeRelaxesTheSurfaceAndIsUndoable)
{
    vtkPoints* points = scan()->polyData->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // With 41 points in a row the heights 0 and 0.2 alternate in both directions, which gives
        // the Smooth brush something to level all along the drag.
        points->SetPoint(i, p[0], p[1], (i % 2) * 0.2);
    }
    points->Modified();
    // Id 841 is odd, so this point starts at 0.2 and has lower row and column neighbours that pull
    // it down.
    const double before = scan()->polyData->GetPoint(20 * 41 + 21)[2];
    handler->brushes[0]->type = BrushType::Smooth;
    handler->brushes[0]->strength = 4.0;
    drag(10.0, 30.0);
    EXPECT_NE(scan()->polyData->GetPoint(20 * 41 + 21)[2], before);
    // 15 mm from the drag. Its id 1456 is even, so the expected height is exactly 0.
    EXPECT_EQ(scan()->polyData->GetPoint(35 * 41 + 21)[2], (35 * 41 + 21) % 2 * 0.2) << "far away: untouched";
    ASSERT_TRUE(commands.undo());
    // Compared exactly: undo puts back the stored position and does not compute an inverse.
    EXPECT_EQ(scan()->polyData->GetPoint(20 * 41 + 21)[2], before);
}

} // namespace
