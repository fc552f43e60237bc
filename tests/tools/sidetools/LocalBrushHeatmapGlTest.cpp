// The inflation brush on a shown viewport: the stroke raises the surface
// under the picked pixel and its heat map is drawn over the surface there,
// and only there.

#include "tools/sidetools/SideToolLocalInflateTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "support/TestUtils.h"
#include "viewport/BrushStrokeEvents.h"
#include "viewport/ISceneView.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QImage>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <array>
#include <cstdlib>
#include <memory>

// Runs one inflation stroke through a real VtkWidget and checks the result in the mesh and in the
// grabbed picture. The tool gets its input as bus events, its jobs finish when waited for, and
// their completions take effect when the queued dispatcher runs them. World points are projected
// to display pixels, both to aim the stroke and to find the pixels to read. The inner block ends
// the tool, viewport and module before the bus is cleared and taken down.
TEST(LocalBrushHeatmap, InflationStrokeShowsItsHeatMapOverTheRaisedSurface)
{
    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    {
        MeshModule module;
        CommandManager commands;
        testsupport::QueuedDispatcher dispatcher;
        VtkWidget viewport(nullptr, bus.get(), false);
        viewport.resize(400, 400);

        // A flat 60 x 60 mm patch centred on the origin, facing the camera.
        auto grid = testsupport::MeshFactory::flatGrid(60, 60, 1.0);
        for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
            double p[3];
            grid->GetPoint(i, p);
            // Shifts the grid from 0..60 to -30..30 on both axes, so the patch is centred under
            // the camera.
            grid->GetPoints()->SetPoint(i, p[0] - 30.0, p[1] - 30.0, 0.0);
        }
        // A flat patch has no sharp edges to split, so the filter adds normals without changing
        // the point count or order that the centre index below relies on.
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(grid);
        normals->Update();
        module.getMeshHandler()->setMesh("default", Mesh(normals->GetOutput()));
        Mesh* scan = scene::defaultMesh(&module);
        scan->actor->GetProperty()->SetColor(0.8, 0.8, 0.8);
        scan->actor->GetProperty()->SetAmbient(1.0);
        // Fully ambient grey ignores the lighting and has equal red and blue, so the bare surface
        // gives a red minus blue of about 0.
        scan->actor->GetProperty()->SetDiffuse(0.0);
        viewport.sceneView()->addActor(scan->actor);
        vtkRenderer* renderer = viewport.sceneLayer()->renderer();
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 150);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();

        viewport.show();
        ASSERT_TRUE(
            testsupport::processEventsUntil([&] { return viewport.isVisible() && viewport.isValid(); }));
        viewport.renderWindow()->Render();
        // The condition never holds, so events are processed until the limit runs out.
        testsupport::processEventsUntil([] { return false; }, 100);

        auto displayOf = [&](double x, double y) {
            renderer->SetWorldPoint(x, y, 0.0, 1.0);
            renderer->WorldToDisplay();
            double d[3];
            renderer->GetDisplayPoint(d);
            return std::array<int, 2> {static_cast<int>(d[0]), static_cast<int>(d[1])};
        };

        LocalBrushToolContext context {&viewport, &module, bus.get(), &commands, &dispatcher};
        SideToolLocalInflateTool tool(context);
        tool.registerEvents();
        tool.activate();
        bus->publish(LocalInflatePaintStartEvent {});
        for (double x : {-4.0, 0.0, 4.0}) {
            const auto d = displayOf(x, 0.0);
            bus->publish(LocalInflateMouseMoveEvent {d[0], d[1]});
            // Finishing each stamp before the next move keeps the three moves from merging into
            // one.
            tool.waitForJob();
            dispatcher.runAll();
        }
        bus->publish(LocalInflatePaintEndEvent {});
        ASSERT_TRUE(tool.heatmap().visible());

        double raised[3];
        // 61 x 61 points make 3721, and half of that is 1860 = 30 * 61 + 30, the middle of the
        // middle row.
        scan->polyData->GetPoint(scan->polyData->GetNumberOfPoints() / 2, raised); // the grid's centre point
        EXPECT_GT(raised[2], 0.3);

        viewport.requestRender();
        testsupport::processEventsUntil([] { return false; }, 100);
        const QImage picture = viewport.grabFramebuffer();
        ASSERT_FALSE(picture.isNull());
        // The picture may have more pixels than the render window: 800 against 400 gives a scale
        // of 2.
        const double scale = static_cast<double>(picture.width()) / viewport.renderWindow()->GetSize()[0];
        auto pixelAt = [&](double x, double y) {
            const auto d = displayOf(x, y);
            // Display y counts up from the bottom and image rows count down from the top, so y 0
            // maps to the last row.
            return picture.pixel(
                static_cast<int>(d[0] * scale), picture.height() - 1 - static_cast<int>(d[1] * scale));
        };
        const QRgb inside = pixelAt(0.0, 0.0);
        // About 31 mm from the nearest stamp at (4, 0), yet still on the patch, which ends at 30.
        const QRgb outside = pixelAt(24.0, 24.0);
        EXPECT_GT(qRed(inside) - qBlue(inside), 40) << std::hex << inside; // orange over the bump
        EXPECT_LT(std::abs(qRed(outside) - qBlue(outside)), 12) << std::hex << outside; // plain surface
    }
    bus->clearSubscriptions();
    EventBus::SetInstance(nullptr);
}
