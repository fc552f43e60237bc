// The bridge tool's point drag in an offscreen window of fixed size with a
// known camera: the drag picks the shell in display pixels, so it needs a
// real renderer. Picks and drags are published as the interactor style would.

#include "tools/splint/SplintBridgeEvents.h"
#include "tools/splint/geometry/SplintBridgeGeometry.h"
#include "tools/splint/SplintBridgeHandler.h"
#include "tools/splint/SplintToolContext.h"

#include "scene/ToolClickEvents.h"
#include "tools/MeshToolTestScene.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProp.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <string>

namespace bridgedragtest {

/// The viewport's scene layer in miniature: props go into the renderer and
/// every render request draws the window.
class RendererSceneView : public ortivex::ISceneView {
public:
    explicit RendererSceneView(vtkRenderer* renderer)
        : renderer_(renderer)
    {
    }
    void requestRender() override { renderer_->GetRenderWindow()->Render(); }
    void addActor(vtkProp* prop) override { renderer_->AddViewProp(prop); }
    void removeActor(vtkProp* prop) override { renderer_->RemoveViewProp(prop); }
    bool hasProp(vtkProp* prop) override { return renderer_->HasViewProp(prop) != 0; }
    void focusCameraOnBounds(const double*) override { }

private:
    vtkRenderer* renderer_;
};

/// The shell seen from the front and above in an 800 x 600 window (about
/// 0.4 mm per pixel at the tube): the front half of the top rim, the outer
/// wall below it and the inner far wall through the opening all show.
/// Points 1, 2 and 3 are top rim vertices 28, 34 and 40 on the front.
class SplintBridgeDragGlTest : public testing::Test {
protected:
    static constexpr double kRadius = 40.0;
    static constexpr double kHeight = 80.0;
    static constexpr int kSegments = 48;
    static constexpr int kRows = 8;

    /// Open cylinder shell of triangles around +z, from z = 0 to kHeight: two
    /// rims of kSegments vertices, rim vertex j at angle 2 pi j / kSegments.
    static vtkSmartPointer<vtkPolyData> openCylinder()
    {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        for (int i = 0; i <= kRows; ++i)
            for (int j = 0; j < kSegments; ++j) {
                const double phi = 2.0 * M_PI * j / kSegments;
                points->InsertNextPoint(
                    kRadius * std::cos(phi), kRadius * std::sin(phi), kHeight * i / kRows);
            }
        auto id = [](int i, int j) { return static_cast<vtkIdType>(i * kSegments + (j % kSegments)); };
        auto triangles = vtkSmartPointer<vtkCellArray>::New();
        for (int i = 0; i < kRows; ++i)
            for (int j = 0; j < kSegments; ++j) {
                const vtkIdType a[3] = {id(i, j), id(i, j + 1), id(i + 1, j + 1)};
                const vtkIdType b[3] = {id(i, j), id(i + 1, j + 1), id(i + 1, j)};
                triangles->InsertNextCell(3, a);
                triangles->InsertNextCell(3, b);
            }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(triangles);
        return mesh;
    }

    SplintBridgeDragGlTest()
    {
        s.setScan(openCylinder());
        static_cast<MeshToolDependencies&>(context) = s.deps;
        context.sceneView = &view;
        context.renderer = renderer;
        context.style = style;
        style->setSceneRenderer(renderer);
        s.recorder.watch<SplintBridgeCompletedEvent>("completed");

        window->SetOffScreenRendering(1);
        window->SetSize(800, 600);
        window->AddRenderer(renderer);
        renderer->AddActor(s.scan()->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(0, 0, 40);
        camera->SetPosition(0, -400, 220);
        camera->SetViewUp(0, 0, 1);
        camera->SetViewAngle(30.0);
        renderer->ResetCameraClippingRange();
        window->Render();

        handler = std::make_unique<SplintBridgeHandler>(&context);
        handler->subscribeEvents();
        s.bus->publish(BridgeSegmentPickRequestedEvent {1});
        for (int j : {28, 34, 40})
            s.bus->publish(BridgeSegmentPickedEvent {rimPoint(j)});
    }

    static std::array<double, 3> rimPoint(double j, double z = kHeight)
    {
        const double phi = 2.0 * M_PI * j / kSegments;
        return {kRadius * std::cos(phi), kRadius * std::sin(phi), z};
    }
    /// Display pixel of a world point, as the interactor style reports it.
    std::array<int, 2> onScreen(const std::array<double, 3>& p)
    {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {static_cast<int>(std::lround(d[0])), static_cast<int>(std::lround(d[1]))};
    }
    void moveTo(const std::array<double, 3>& world)
    {
        const auto d = onScreen(world);
        ASSERT_TRUE(d[0] > 0 && d[0] < 800 && d[1] > 0 && d[1] < 600) << "target in the window";
        s.bus->publish(BridgePointDragMoveEvent {d[0], d[1]});
    }
    /// Loop and vertex of top rim vertex j in the handler's loops.
    std::pair<int, vtkIdType> topRim(int j) const
    {
        const vtkIdType meshId = kRows * kSegments + j;
        const auto& loops = handler->loops();
        for (std::size_t l = 0; l < loops.size(); ++l)
            for (std::size_t k = 0; k < loops[l].pointIds.size(); ++k)
                if (loops[l].pointIds[k] == meshId)
                    return {static_cast<int>(l), static_cast<vtkIdType>(k)};
        return {-1, -1};
    }
    /// The three points as top rim vertex numbers (-1 where not on the top rim).
    std::array<int, 3> points() const
    {
        auto rimNumber = [this](int loop, vtkIdType vertex) {
            for (int j = 0; j < kSegments; ++j)
                if (topRim(j) == std::make_pair(loop, vertex))
                    return j;
            return -1;
        };
        const auto& a = handler->segment1();
        const auto& b = handler->segment2();
        EXPECT_EQ(a.endVertex, b.startVertex) << "point 2 is shared by both arcs";
        return {rimNumber(a.loopIndex, a.startVertex), rimNumber(a.loopIndex, a.endVertex),
            rimNumber(b.loopIndex, b.endVertex)};
    }
    int propCount() { return renderer->GetViewProps()->GetNumberOfItems(); }

    testsupport::MeshToolTestScene s;
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    RendererSceneView view {renderer};
    vtkSmartPointer<CustomInteractorStyle> style = vtkSmartPointer<CustomInteractorStyle>::New();
    SplintToolContext context;
    std::unique_ptr<SplintBridgeHandler> handler;
};

} // namespace bridgedragtest

using bridgedragtest::SplintBridgeDragGlTest;
using testsupport::pointsOf;

TEST_F(SplintBridgeDragGlTest, MiddlePointFollowsTheRimAndStaysWhereTheDragCannotGo)
{
    ASSERT_EQ(handler->pickStep(), 4);
    ASSERT_EQ(points(), (std::array<int, 3> {28, 34, 40}));
    ASSERT_EQ(style->bridgeHandles.enabled, true);
    const int props = propCount();
    ASSERT_EQ(style->hitBridgePoint(onScreen(rimPoint(34))[0], onScreen(rimPoint(34))[1]), 1);

    s.bus->publish(BridgePointDragStartedEvent {1});
    struct Move {
        std::array<double, 3> target;
        int expected; ///< top rim vertex of point 2 afterwards
        const char* what;
    };
    const Move moves[] = {
        {rimPoint(35.3, kHeight - 2), 35, "outer wall just below the rim"},
        {rimPoint(36.7, kHeight - 2), 37, "between two rim vertices: the nearer"},
        {rimPoint(32.2, kHeight - 2), 32, "back past its start"},
        {rimPoint(30, kHeight / 2), 30, "down the wall: the nearest top rim vertex"},
        {rimPoint(33, 2.0), 33, "over the other rim: still point 1's rim"},
        {rimPoint(28, kHeight - 2), 33, "onto point 1: refused"},
        {rimPoint(40, kHeight - 2), 33, "onto point 3: refused"},
        {{kRadius + 25, 0, kHeight}, 33, "off the mesh, beside the tube"},
    };
    for (const Move& m : moves) {
        moveTo(m.target);
        EXPECT_EQ(points(), (std::array<int, 3> {28, m.expected, 40})) << m.what;
        // The style's record follows the rim vertex itself.
        const auto rim = rimPoint(m.expected);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(style->bridgeHandles.points[1][c], rim[c], 1e-9) << m.what;
        EXPECT_EQ(propCount(), props) << "markers and lines replaced, not added: " << m.what;
    }
    s.bus->publish(BridgePointDragMoveEvent {3, 3}); // the window's corner: background
    EXPECT_EQ(points(), (std::array<int, 3> {28, 33, 40}));

    s.bus->publish(BridgePointDragEndEvent {});
    // Each arc takes the shorter walk between its new ends.
    const auto& rim = handler->loops()[static_cast<std::size_t>(handler->segment1().loopIndex)].points;
    for (const auto* arc : {&handler->segment1(), &handler->segment2()})
        EXPECT_EQ(splint::arcVertexIndices(rim, arc->startVertex, arc->endVertex, arc->forward).size(),
            arc == &handler->segment1() ? 6u : 8u);
    const auto there = onScreen(rimPoint(33));
    EXPECT_EQ(style->hitBridgePoint(there[0], there[1]), 1) << "the handle sits under the new spot";
    moveTo(rimPoint(36, kHeight - 2));
    EXPECT_EQ(points()[1], 33) << "a move after the drag ended changes nothing";
    EXPECT_FALSE(handler->previewShown()) << "no preview before: none at drag end";
}

TEST_F(SplintBridgeDragGlTest, EndPointsMoveOnlyTheirOwnArc)
{
    struct Drag {
        int handle;
        int target; ///< top rim vertex under the pointer
        std::array<int, 3> expected;
        const char* what;
    };
    const Drag drags[] = {
        {0, 34, {28, 34, 40}, "point 1 onto point 2: refused"},
        {0, 26, {26, 34, 40}, "point 1 along the rim"},
        {2, 34, {26, 34, 40}, "point 3 onto point 2: refused"},
        {2, 42, {26, 34, 42}, "point 3 along the rim"},
    };
    for (const Drag& d : drags) {
        s.bus->publish(BridgePointDragStartedEvent {d.handle});
        moveTo(rimPoint(d.target, kHeight - 2));
        s.bus->publish(BridgePointDragEndEvent {});
        EXPECT_EQ(points(), d.expected) << d.what;
    }
}

TEST_F(SplintBridgeDragGlTest, PreviewIsRebuiltAtDragEndAndApplyIsOneUndoStep)
{
    s.bus->publish(SplintBridgePreviewRequestedEvent {16, 0.3});
    ASSERT_TRUE(s.recorder.all<SplintBridgeCompletedEvent>().back().success);
    vtkPolyData* first = handler->previewSurface();
    ASSERT_NE(first, nullptr);
    const auto firstPoints = pointsOf(first);

    s.bus->publish(BridgePointDragStartedEvent {1});
    moveTo(rimPoint(36, kHeight - 2));
    moveTo(rimPoint(37, kHeight - 2));
    ASSERT_EQ(points(), (std::array<int, 3> {28, 37, 40}));
    EXPECT_EQ(handler->previewSurface(), first) << "the strip is not rebuilt while dragging";
    s.recorder.clear();
    s.bus->publish(BridgePointDragEndEvent {});

    // Rebuilt from the moved points with the last preview's parameters.
    const auto completed = s.recorder.all<SplintBridgeCompletedEvent>();
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_TRUE(completed[0].success) << completed[0].statusText;
    ASSERT_TRUE(handler->previewShown());
    const auto& loops = handler->loops();
    const auto& a = handler->segment1();
    const auto& b = handler->segment2();
    auto expected = splint::buildBridgeSurface({&loops[static_cast<std::size_t>(a.loopIndex)],
        &loops[static_cast<std::size_t>(b.loopIndex)], a, b, s.scan()->polyData, 16, 0.3});
    ASSERT_TRUE(expected);
    const auto rebuilt = pointsOf(handler->previewSurface());
    EXPECT_EQ(rebuilt, pointsOf(expected));
    EXPECT_NE(rebuilt, firstPoints);
    // Its first row is arc 1 from point 1 to the dragged point 2.
    for (int j = 28; j <= 37; ++j) {
        const auto rim = rimPoint(j);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rebuilt[static_cast<std::size_t>(j - 28)][c], rim[c], 1e-9) << j;
    }

    const auto original = pointsOf(s.scan()->polyData);
    const vtkIdType originalCells = s.scan()->polyData->GetNumberOfPolys();
    s.bus->publish(ApplySplintBridgeRequestedEvent {16, 0.3});
    EXPECT_EQ(s.recorder.all<SplintBridgeCompletedEvent>().back().statusText, "Bridge: applied");
    ASSERT_EQ(s.commands.undoStack().size(), 1u) << "one undo step";
    EXPECT_GT(s.scan()->polyData->GetNumberOfPolys(), originalCells);
    EXPECT_FALSE(style->bridgeHandles.enabled);
    ASSERT_TRUE(s.commands.undo());
    EXPECT_EQ(pointsOf(s.scan()->polyData), original);
    EXPECT_EQ(s.scan()->polyData->GetNumberOfPolys(), originalCells);
}
