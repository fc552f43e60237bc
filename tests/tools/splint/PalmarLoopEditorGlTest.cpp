#include "tools/splint/PalmarLoopEditor.h"

#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "tools/splint/PalmarTestHand.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <array>
#include <cmath>

namespace {

using Point = PalmarLoopEditor::Point;

/// The flat hand seen from above (+z) in an 800 x 600 offscreen window,
/// about 0.5 mm per pixel, with the editor drawing into its renderer.
class PalmarLoopEditorGlTest : public testing::Test {
protected:
    PalmarLoopEditorGlTest()
    {
        scene.getMeshHandler()->setMesh("default", Mesh(splinttest::flatHand(60)));
        mesh = scene.getMeshHandler()->meshes.at("default").get();
        locator->SetDataSet(mesh->polyData);
        locator->BuildLocator();
        window->SetOffScreenRendering(1);
        window->SetSize(800, 600);
        window->AddRenderer(renderer);
        renderer->AddActor(mesh->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 500);
        camera->SetViewUp(0, 1, 0);
        camera->SetViewAngle(30.0);
        renderer->ResetCameraClippingRange();
        window->Render();
        editor.setOnChanged([this] { ++changes; });
        editor.setMeshAndLocator(mesh->polyData, locator);
    }

    std::array<double, 2> onScreen(const Point& p)
    {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {d[0], d[1]};
    }
    /// Handles on the top face of the hand, snapped to it by the editor.
    void topHandles(std::initializer_list<Point> points) { editor.setHandles(points); }

    MeshModule scene;
    Mesh* mesh = nullptr;
    vtkNew<vtkStaticPointLocator> locator;
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    int grabbed = -2;
    int renders = 0;
    int changes = 0;
    PalmarLoopEditor editor {&scene,
        PalmarLoopEditorView {[this] { return renderer.Get(); }, [this] { ++renders; },
            [this](int handle) { grabbed = handle; }}};
};

} // namespace

TEST_F(PalmarLoopEditorGlTest, PicksByPixelRadiusNearestFirst)
{
    topHandles({{-40, 0, 20}, {40, 0, 20}, {0, 30, 20}, {0, -30, 20}});
    ASSERT_EQ(changes, 1);
    EXPECT_EQ(editor.handleActors().size(), 4u);
    // Radius 1 % of the diagonal (about 2 mm, 4 px on screen): the 16 px floor holds.
    EXPECT_NEAR(editor.handleRadius(), 0.01 * std::sqrt(180.0 * 180 + 90.0 * 90 + 30.0 * 30), 0.5);

    const auto c0 = onScreen(editor.handles()[0]);
    struct Case {
        double dx, dy;
        int expected;
    };
    for (const Case& c :
        {Case {0, 0, 0}, Case {10, 10, 0}, Case {15.5, 0, 0}, Case {16.5, 0, -1}, Case {0, -30, -1}})
        EXPECT_EQ(editor.pickHandle(renderer, c0[0] + c.dx, c0[1] + c.dy).first, c.expected)
            << c.dx << ", " << c.dy;

    // Two handles about 10 px apart: the nearer centre wins; of two handles
    // on the same spot the earlier one.
    const Point a = editor.handles()[0];
    const Point b {a[0] + 5.0 * 0.97, a[1], a[2]};
    editor.restore(PalmarLoopSnapshot {{a, b, a}, nullptr});
    const auto pa = onScreen(a);
    const auto pb = onScreen(b);
    EXPECT_EQ(editor.pickHandle(renderer, pb[0] + 1, pb[1]).first, 1);
    EXPECT_EQ(editor.pickHandle(renderer, pa[0] - 1, pa[1]).first, 0);
    EXPECT_EQ(editor.pickHandle(renderer, pa[0] + 2, pa[1]).first, 0);

    // Seen from close up the sphere is large on screen and the pick radius grows with it.
    renderer->GetActiveCamera()->SetPosition(a[0], a[1], a[2] + 40);
    renderer->GetActiveCamera()->SetFocalPoint(a[0], a[1], a[2]);
    renderer->ResetCameraClippingRange();
    window->Render();
    const auto near = onScreen(a);
    EXPECT_EQ(editor.pickHandle(renderer, near[0] + 30, near[1]).first, 0);
}

TEST_F(PalmarLoopEditorGlTest, GrabDragReleaseAndInsert)
{
    topHandles({{-40, -20, 20}, {40, -20, 20}, {40, 20, 20}, {-40, 20, 20}});
    const auto before = editor.handles();

    // A miss grabs nothing.
    editor.onHandleClick(5, 5);
    EXPECT_EQ(editor.grabbedHandle(), -1);
    EXPECT_EQ(grabbed, -2);

    const auto h1 = onScreen(before[1]);
    editor.onHandleClick(h1[0], h1[1]);
    EXPECT_EQ(editor.grabbedHandle(), 1);
    EXPECT_EQ(grabbed, 1) << "the style drags instead of orbiting";
    double colour[3];
    editor.handleActors()[1]->GetProperty()->GetColor(colour);
    EXPECT_NEAR(colour[0], 1.0, 1e-9);

    // Dragging over the surface moves the handle; over the background it stays.
    const auto target = onScreen({50, 0, 14});
    editor.onHandleDrag(target[0], target[1]);
    const Point moved = editor.handles()[1];
    EXPECT_NEAR(moved[0], 50.0, 2.0);
    EXPECT_NEAR(moved[1], 0.0, 2.0);
    editor.onHandleDrag(2, 2);
    EXPECT_EQ(editor.handles()[1], moved);
    EXPECT_EQ(changes, 1) << "no recomputation while dragging";

    editor.onHandleDragEnd();
    EXPECT_EQ(editor.grabbedHandle(), -1);
    EXPECT_EQ(grabbed, -1);
    EXPECT_EQ(changes, 2);
    // Snapped onto a mesh point.
    const Point snapped = editor.handles()[1];
    double q[3];
    mesh->polyData->GetPoint(locator->FindClosestPoint(snapped.data()), q);
    EXPECT_EQ(snapped, (Point {q[0], q[1], q[2]}));

    // A click next to the closing edge (last to first handle) appends the new handle.
    const auto onClosing = onScreen({-40, 0, 14});
    editor.onHandleInsert(onClosing[0], onClosing[1]);
    ASSERT_EQ(editor.handles().size(), 5u);
    EXPECT_NEAR(editor.handles()[4][0], -40.0, 3.0);
    EXPECT_EQ(changes, 3);
    // Next to the first edge it goes between the first two.
    const auto onFirst = onScreen({0, -20, 14});
    editor.onHandleInsert(onFirst[0], onFirst[1]);
    ASSERT_EQ(editor.handles().size(), 6u);
    EXPECT_NEAR(editor.handles()[1][1], -20.0, 3.0);
    // A click on the background inserts nothing.
    editor.onHandleInsert(2, 2);
    EXPECT_EQ(editor.handles().size(), 6u);
    EXPECT_EQ(changes, 4);

    // Fewer than 3 handles: a release does not report an edit.
    editor.clear();
    EXPECT_EQ(editor.mesh(), nullptr);
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 1) << "only the hand is left";
    editor.onHandleDragEnd();
    EXPECT_EQ(changes, 4);
}
